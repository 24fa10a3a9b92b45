#include "PictureThumbnail.h"

#include "PictureListRules.h"

#include <QImageReader>
#include <QPointer>
#include <QRunnable>

#include <algorithm>

#include <sched.h>

namespace PictureThumbnail {

QImage read(const QString& path)
{
    QImageReader reader(path);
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
