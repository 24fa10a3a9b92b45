#include "ExportFiles.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>

#include <turbojpeg.h>

#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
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

// A new file is first written under a hidden name beside the target (a dot file ending in
// ".part", which no picture pattern matches) and takes the target's name only when complete, so
// that a process ended half-way never leaves a picture cut short under a real name. With
// `replace` it takes that name even from a file already there, in one rename.
class StagedFile
{
public:
    explicit StagedFile(const QString& target, bool replace = false)
        : m_target(target)
        , m_replace(replace)
    {
    }
    ~StagedFile()
    {
        if (!m_staged.isEmpty())
            QFile::remove(m_staged);
    }
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    WriteResult open(QFile& out)
    {
        // A taken name is told before anything is written; the final step checks again.
        if (!m_replace && (QFileInfo::exists(m_target) || QFileInfo(m_target).isSymLink()))
            return WriteResult::Taken;
        const int slash = m_target.lastIndexOf(QLatin1Char('/'));
        const QString folder = m_target.left(slash + 1);
        const QString name = m_target.mid(slash + 1);
        for (int attempt = 0; attempt < 100; ++attempt) {
            const QString candidate = QStringLiteral("%1.%2.%3.part")
                                          .arg(folder, name)
                                          .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
            out.setFileName(candidate);
            if (out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
                m_staged = candidate;
                return WriteResult::Written;
            }
            if (!QFileInfo::exists(candidate))
                return WriteResult::Failed;
        }
        return WriteResult::Failed;
    }

    // Gives the complete file its name, without replacing anything there unless asked to.
    WriteResult place()
    {
        const QByteArray from = QFile::encodeName(m_staged);
        const QByteArray to = QFile::encodeName(m_target);
        if (m_replace) {
            if (::rename(from.constData(), to.constData()) != 0)
                return WriteResult::Failed;
            m_staged.clear();
            return WriteResult::Written;
        }
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) {
            m_staged.clear();
            return WriteResult::Written;
        }
        if (errno == EEXIST)
            return WriteResult::Taken;
        if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP && errno != EOPNOTSUPP)
            return WriteResult::Failed;
        // A file system without that rename: a hard link refuses a taken name as well.
        if (::link(from.constData(), to.constData()) != 0)
            return errno == EEXIST ? WriteResult::Taken : WriteResult::Failed;
        ::unlink(from.constData());
        m_staged.clear();
        return WriteResult::Written;
    }

private:
    QString m_target;
    QString m_staged;
    bool m_replace = false;
};

} // namespace

WriteResult writeNewFile(const QString& target, const QByteArray& bytes)
{
    StagedFile staged(target);
    QFile out;
    const WriteResult opened = staged.open(out);
    if (opened != WriteResult::Written)
        return opened;
    if (!finish(out, out.write(bytes) == bytes.size()))
        return WriteResult::Failed;
    return staged.place();
}

bool replaceFile(const QString& target, const QByteArray& bytes)
{
    QFile out(target);
    if (openTarget(out, true) != WriteResult::Written)
        return false;
    return finish(out, out.write(bytes) == bytes.size());
}

WriteResult copyFile(const QString& source, const QString& target, Existing existing)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return WriteResult::Failed;
    const bool inPlace = existing == Existing::Overwrite;
    StagedFile staged(target, existing == Existing::Replace);
    QFile out(target);
    const WriteResult opened = inPlace ? openTarget(out, true) : staged.open(out);
    if (opened != WriteResult::Written)
        return opened;
    bool started = false;
    bool ok = kernelCopy(in.handle(), out.handle(), in.size(), &started);
    if (!ok && !started)
        ok = bufferedCopy(in, out);
    ok = ok && out.size() == in.size();
    if (!finish(out, ok))
        return WriteResult::Failed;
    return inPlace ? WriteResult::Written : staged.place();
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

namespace {

// One decompressor per call: the exports decode on several threads at once.
struct Decompressor
{
    Decompressor() : handle(tjInitDecompress()) {}
    ~Decompressor()
    {
        if (handle)
            tjDestroy(handle);
    }
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;

    // Header size, false for what this decoder leaves to Qt's.
    bool header(const QByteArray& bytes, QSize* size)
    {
        int width = 0;
        int height = 0;
        int subsampling = 0;
        int colourspace = 0;
        if (!handle
            || tjDecompressHeader3(handle, reinterpret_cast<const uchar*>(bytes.constData()), ulong(bytes.size()),
                                   &width, &height, &subsampling, &colourspace) != 0
            || (colourspace != TJCS_YCbCr && colourspace != TJCS_GRAY) || width <= 0 || height <= 0)
            return false;
        *size = QSize(width, height);
        return true;
    }

    tjhandle handle;
};

} // namespace

bool jpegSize(const QByteArray& bytes, QSize* size)
{
    Decompressor decompressor;
    return decompressor.header(bytes, size);
}

QSize jpegScaledSize(QSize full, QSize atLeast)
{
    int factorCount = 0;
    const tjscalingfactor* factors = tjGetScalingFactors(&factorCount);
    QSize best = full;
    for (int i = 0; factors && i < factorCount; ++i) {
        const tjscalingfactor f = factors[i];
        if (f.num > f.denom)
            continue;
        const QSize scaled(TJSCALED(full.width(), f), TJSCALED(full.height(), f));
        if (scaled.width() >= atLeast.width() && scaled.height() >= atLeast.height() && scaled.width() < best.width())
            best = scaled;
    }
    return best;
}

bool decodeJpeg(const QByteArray& bytes, QImage& image)
{
    Decompressor decompressor;
    QSize full;
    if (!decompressor.header(bytes, &full) || image.format() != QImage::Format_RGB32 || image.isNull())
        return false;
    // Format_RGB32 is BGRX in memory on the little-endian machines this runs on; the decoder
    // sets X to 0xFF.
    const int rc = tjDecompress2(decompressor.handle, reinterpret_cast<const uchar*>(bytes.constData()),
                                 ulong(bytes.size()), image.bits(), image.width(), int(image.bytesPerLine()),
                                 image.height(), TJPF_BGRX, 0);
    // A warning (a damaged or cut-off segment) still leaves a whole picture, as Qt's decoder does.
    return rc == 0 || tjGetErrorCode(decompressor.handle) == TJERR_WARNING;
}

void scaleNearest(const QImage& source, QImage& target)
{
    const int sw = source.width();
    const int sh = source.height();
    const int tw = target.width();
    const int th = target.height();
    QVector<int> columns(tw);
    for (int x = 0; x < tw; ++x)
        columns[x] = int((qint64(x) * 2 + 1) * sw / (qint64(tw) * 2));
    for (int y = 0; y < th; ++y) {
        const auto* in = reinterpret_cast<const quint32*>(source.constScanLine(int((qint64(y) * 2 + 1) * sh / (qint64(th) * 2))));
        auto* out = reinterpret_cast<quint32*>(target.scanLine(y));
        for (int x = 0; x < tw; ++x)
            out[x] = in[columns[x]];
    }
}

} // namespace ExportFiles
