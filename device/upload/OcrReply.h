#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// What a reply of the text-recognition service means: a code (0 success, 1 failure) and a text,
// or nothing at all when the reply carries no usable member.
struct OcrAnswer
{
    int code = 1;
    QString text;
};

// Turns the service's reply body into an answer. Never throws.
std::optional<OcrAnswer> parseOcrReply(const QByteArray& body);
