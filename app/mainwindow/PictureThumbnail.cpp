#include "PictureThumbnail.h"

#include "PictureListRules.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPointer>
#include <QRunnable>

#include <algorithm>
#include <cmath>

#include <sched.h>
#include <turbojpeg.h>

namespace PictureThumbnail {

namespace {

// A JPEG decoded by libjpeg-turbo straight at the thumbnail's scale: the decoder's nearest scale
// (M/8) not below the thumbnail size, as Qt's reader picks it, into the 32-bit form the list
// shows, then smoothed to the exact size. The same pixels as Qt's reader gives, without its
// per-line conversion. Null when the bytes are no JPEG the decoder can turn into colour pixels
// (CMYK, damaged data): the caller then goes through Qt's reader.
QImage decodeJpegThumbnail(const QByteArray& bytes)
{
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const auto size = static_cast<unsigned long>(bytes.size());
    tjhandle handle = tjInitDecompress();
    if (!handle)
        return QImage();
    QImage image;
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    if (tjDecompressHeader3(handle, data, size, &width, &height, &subsampling, &colorspace) == 0
        && width > 0 && height > 0 && colorspace != TJCS_CMYK && colorspace != TJCS_YCCK) {
        const QSize full(width, height);
        const QSize thumbnail = PictureListRules::thumbnailSize(full);
        int eighths = 8;
        if (thumbnail != full) {
            const double factor =
                std::min(double(width) / thumbnail.width(), double(height) / thumbnail.height());
            eighths = std::clamp(int(std::ceil(8 / factor)), 1, 8);
        }
        const tjscalingfactor scale{eighths, 8};
        QImage decoded(TJSCALED(width, scale), TJSCALED(height, scale), QImage::Format_RGB32);
        if (!decoded.isNull()
            && tjDecompress2(handle, data, size, decoded.bits(), decoded.width(),
                             int(decoded.bytesPerLine()), decoded.height(), TJPF_BGRX, 0) == 0) {
            image = decoded.size() == thumbnail
                        ? decoded
                        : decoded.scaled(thumbnail, Qt::IgnoreAspectRatio,
                                         Qt::SmoothTransformation);
        }
    }
    tjDestroy(handle);
    return image;
}

bool looksLikeJpeg(const QByteArray& head)
{
    return head.size() >= 3 && uchar(head[0]) == 0xFF && uchar(head[1]) == 0xD8
           && uchar(head[2]) == 0xFF;
}

QImage readWithQt(QImageReader& reader)
{
    const QSize full = reader.size();
    if (full.isValid()) {
        const QSize thumbnail = PictureListRules::thumbnailSize(full);
        if (thumbnail != full)
            reader.setScaledSize(thumbnail);
        return reader.read();
    }
    // A format that cannot tell its size before decoding.
    const QImage image = reader.read();
    if (image.isNull())
        return image;
    const QSize thumbnail = PictureListRules::thumbnailSize(image.size());
    return thumbnail == image.size()
               ? image
               : image.scaled(thumbnail, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace

QImage read(const QString& path)
{
    bool deferred = false;
    const QImage jpeg = readIfQuick(path, &deferred);
    if (!deferred)
        return jpeg;
    QImageReader reader(path);
    return readWithQt(reader);
}

QImage readIfQuick(const QString& path, bool* deferred)
{
    *deferred = true;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !looksLikeJpeg(file.peek(3)))
        return QImage();
    const QByteArray bytes = file.readAll();
    QImage image = decodeJpegThumbnail(bytes);
    if (image.isNull()) {
        // Let Qt's reader try the bytes already read.
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        image = readWithQt(reader);
    }
    *deferred = false;
    return image;
}

} // namespace PictureThumbnail

ThumbnailLoader::ThumbnailLoader(QObject* parent)
    : QObject(parent)
{
    m_pool.setMaxThreadCount(readerThreads());
}

ThumbnailLoader::~ThumbnailLoader()
{
    m_pool.clear();
    m_pool.waitForDone();
}

int ThumbnailLoader::readerThreads()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    int cores = 1;
    if (sched_getaffinity(0, sizeof(set), &set) == 0)
        cores = CPU_COUNT(&set);
    return std::max(1, cores - 1);
}

void ThumbnailLoader::request(const QString& path, QObject* context, Done done)
{
    ++m_pending;
    QPointer<QObject> guard(context);
    // The pool is waited for in the destructor, so the loader outlives every reading.
    m_pool.start(QRunnable::create([this, path, guard, done] {
        const QImage thumbnail = PictureThumbnail::read(path);
        QMetaObject::invokeMethod(
            this,
            [this, thumbnail, guard, done] {
                --m_pending;
                if (guard)
                    done(thumbnail);
            },
            Qt::QueuedConnection);
    }));
}
