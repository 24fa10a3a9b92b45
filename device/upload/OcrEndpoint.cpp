/*
 * Reads the upload address and time-out, each from an environment variable first and else from an
 * INI file in the working folder, then applies defaults; both getters read the settings again on
 * every call.
 */
#include "upload/OcrEndpoint.h"

#include <QDir>
#include <QSettings>

namespace {

QString setting(const char* environment, const QString& key)
{
    const QString fromEnvironment = qEnvironmentVariable(environment).trimmed();
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    const QString file = QDir::current().filePath(QStringLiteral("QorVistolenDev.ini"));
    if (!QFile::exists(file))
        return QString();
    QSettings settings(file, QSettings::IniFormat);
    return settings.value(key).toString().trimmed();
}

} // namespace

QString ocrEndpoint()
{
    QString url = setting("QORVISTOLEN_OCR_URL", QStringLiteral("ocr/url"));
    if (url.isEmpty())
        url = QLatin1String(kDefaultOcrServer);
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    if (!url.endsWith(QLatin1String(kOcrPath)))
        url += QLatin1String(kOcrPath);
    return url;
}

int ocrTimeoutMs()
{
    bool ok = false;
    const int value = setting("QORVISTOLEN_OCR_TIMEOUT_MS", QStringLiteral("ocr/timeout_ms")).toInt(&ok);
    return ok && value > 0 ? value : 60000;
}
