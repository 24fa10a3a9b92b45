// The text-recognition service's reply body, arbitrary bytes, through the function that turns a
// reply into a code and a text.

#include "FuzzSupport.h"

#include "upload/OcrReply.h"

#include <QJsonDocument>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char*>(data), int(size));
    const std::optional<OcrAnswer> answer = parseOcrReply(body);
    FUZZ_CHECK(!answer || answer->code == 0 || answer->code == 1);
    // Only a JSON object can carry success.
    FUZZ_CHECK(!answer || answer->code != 0 || QJsonDocument::fromJson(body).isObject());
    return 0;
}
