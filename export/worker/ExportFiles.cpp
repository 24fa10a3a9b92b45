#include "ExportFiles.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>

#include <cerrno>
#include <unistd.h>

namespace ExportFiles {
namespace {

// Kernel-side copy of the whole source; false when the kernel cannot do it for these files, in
// which case nothing has been written yet.
bool kernelCopy(int in, int out, qint64 size, bool* started)
{
    qint64 left = size;
    while (left > 0) {
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size_t(qMin<qint64>(left, 1 << 30)), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        *started = true;
        left -= n;
    }
    return true;
}

bool bufferedCopy(QFile& in, QFile& out)
{
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(chunk.data(), chunk.size());
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        if (out.write(chunk.constData(), n) != n)
            return false;
    }
}

// Closes a file this export created, keeping it only when everything reached the disk.
bool finish(QFile& out, bool ok)
{
    ok = ok && out.error() == QFileDevice::NoError && out.flush();
    out.close();
    ok = ok && out.error() == QFileDevice::NoError;
    if (!ok)
        out.remove();
    return ok;
}

WriteResult openTarget(QFile& out, bool replace)
{
    const QIODevice::OpenMode mode = replace ? QIODevice::WriteOnly | QIODevice::Truncate
                                             : QIODevice::WriteOnly | QIODevice::NewOnly;
    if (out.open(mode))
        return WriteResult::Written;
    // NewOnly refuses an existing name atomically; tell that apart from a folder we cannot write.
    return !replace && QFileInfo::exists(out.fileName()) ? WriteResult::Taken : WriteResult::Failed;
}

} // namespace

WriteResult writeNewFile(const QString& target, const QByteArray& bytes)
{
    QFile out(target);
    const WriteResult opened = openTarget(out, false);
    if (opened != WriteResult::Written)
        return opened;
    return finish(out, out.write(bytes) == bytes.size()) ? WriteResult::Written : WriteResult::Failed;
}

bool replaceFile(const QString& target, const QByteArray& bytes)
{
    QFile out(target);
    if (openTarget(out, true) != WriteResult::Written)
        return false;
    return finish(out, out.write(bytes) == bytes.size());
}

WriteResult copyFile(const QString& source, const QString& target, bool replace)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return WriteResult::Failed;
    QFile out(target);
    const WriteResult opened = openTarget(out, replace);
    if (opened != WriteResult::Written)
        return opened;
    bool started = false;
    bool ok = kernelCopy(in.handle(), out.handle(), in.size(), &started);
    if (!ok && !started)
        ok = bufferedCopy(in, out);
    ok = ok && out.size() == in.size();
    return finish(out, ok) ? WriteResult::Written : WriteResult::Failed;
}

QByteArray formatOfSuffix(const QString& suffix)
{
    const QByteArray format = suffix.toLower().toLatin1();
    if (format == "jpeg")
        return QByteArrayLiteral("jpg");
    if (format == "tif")
        return QByteArrayLiteral("tiff");
    return format;
}

bool copyableAsIs(const QString& path, QSize* size)
{
    QImageReader reader(path);
    // The content decides, so that a PNG named .jpg is not passed off as a JPEG.
    reader.setDecideFormatFromContent(true);
    if (!reader.canRead())
        return false;
    if (formatOfSuffix(QString::fromLatin1(reader.format())) != formatOfSuffix(QFileInfo(path).suffix()))
        return false;
    const QSize header = reader.size();
    if (header.width() <= 0 || header.height() <= 0)
        return false;
    if (size)
        *size = header;
    return true;
}

int encoderQuality(int quality, const QByteArray& format)
{
    if (quality < 100)
        return quality;
    return format == "jpg" || format == "webp" ? 95 : -1;
}

QByteArray encode(const QImage& picture, const QByteArray& format, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    if (!writer.write(picture))
        return QByteArray();
    return bytes;
}

QImage load(const QString& path)
{
    QImageReader reader(path);
    return reader.read();
}

} // namespace ExportFiles
