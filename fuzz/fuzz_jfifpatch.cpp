// Arbitrary files through the JPEG density patch. A file that is not JFIF stays byte for byte as
// it was; a JFIF file keeps its length and changes only in the five density bytes.
//
// Input: the DPI (int16), then the file's contents.

#include "FuzzSupport.h"

#include "processing/CaptureRules.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace {

constexpr int kDensityOffset = 13;
constexpr int kDensityLength = 5;

QString scratchPath()
{
    return QDir::temp().filePath(QStringLiteral("qv-fuzz-jfif-%1.jpg").arg(QCoreApplication::applicationPid()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in(data, size);
    const int dpi = in.signedWord();
    const QByteArray before(reinterpret_cast<const char*>(in.rest()), int(in.restSize()));

    static const QString path = scratchPath();
    {
        QFile file(path);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_CHECK(file.write(before) == before.size());
    }
    const bool patched = qv::proc::patchJfifDensity(path, dpi);
    QByteArray after;
    {
        QFile file(path);
        FUZZ_CHECK(file.open(QIODevice::ReadOnly));
        after = file.readAll();
    }

    FUZZ_CHECK(patched == qv::proc::isJfifHeader(before.left(18)));
    FUZZ_CHECK(after.size() == before.size());
    if (!patched) {
        FUZZ_CHECK(after == before);
        return 0;
    }
    FUZZ_CHECK(after.left(kDensityOffset) == before.left(kDensityOffset));
    FUZZ_CHECK(after.mid(kDensityOffset, kDensityLength) == qv::proc::jfifDensityBytes(dpi));
    FUZZ_CHECK(after.mid(kDensityOffset + kDensityLength) == before.mid(kDensityOffset + kDensityLength));
    return 0;
}
