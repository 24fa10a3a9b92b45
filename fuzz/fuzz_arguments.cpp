// The first message a command-server client sends, arbitrary bytes, read as an argument list.

#include "FuzzSupport.h"

#include "common/Arguments.h"

#include <QDataStream>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size));
    QDataStream in(bytes);
    Arguments args;
    in >> args;

    // Never more entries, nor more bytes in them, than the input holds.
    qint64 held = 0;
    for (const QByteArray& entry : args)
        held += 4 + entry.size();
    FUZZ_CHECK(held + (size >= 4 ? 4 : 0) <= qint64(size));

    // A list read whole is written back as exactly the bytes it was read from.
    if (in.status() == QDataStream::Ok) {
        QByteArray written;
        QDataStream out(&written, QIODevice::WriteOnly);
        out << args;
        FUZZ_CHECK(written == bytes.left(int(in.device()->pos())));
    }
    return 0;
}
