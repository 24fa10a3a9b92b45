/*
 * Maps a reply body to an optional answer: malformed or non-object JSON gives code 1 with a
 * message, and a reply without "error_code" gives nothing.
 */
#include "upload/OcrReply.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

std::optional<OcrAnswer> parseOcrReply(const QByteArray& body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        return OcrAnswer{1, error.errorString()};
    if (!document.isObject())
        return OcrAnswer{1, QStringLiteral("error, shoud json object")};
    const QJsonObject object = document.object();
    if (!object.contains(QLatin1String("error_code")))
        return std::nullopt;
    const QJsonValue code = object.value(QLatin1String("error_code"));
    // Only the JSON number 0 means success; the string "0" does not.
    if (code.isDouble() && code.toDouble() == 0.0) {
        // On success "url" wins over "message"; with neither, no answer comes.
        if (object.contains(QLatin1String("url")))
            return OcrAnswer{0, object.value(QLatin1String("url")).toString()};
        if (object.contains(QLatin1String("message")))
            return OcrAnswer{0, object.value(QLatin1String("message")).toString()};
        return std::nullopt;
    }
    // Any other code, including the string "0", is a failure and needs "message" for an answer.
    if (object.contains(QLatin1String("message")))
        return OcrAnswer{1, object.value(QLatin1String("message")).toString()};
    return std::nullopt;
}
