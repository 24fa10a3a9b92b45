#include "ImagePool.h"

#include <QMutexLocker>

#include <sys/mman.h>

#include <atomic>

namespace {

struct Mapping
{
    void* address;
    size_t length;
};

void unmap(void* info)
{
    auto* mapping = static_cast<Mapping*>(info);
    munmap(mapping->address, mapping->length);
    delete mapping;
}

// A picture in its own anonymous mapping, marked for transparent huge pages (one fault per 2 MB
// instead of 512). Null when no mapping could be made.
QImage mappedImage(QSize size, QImage::Format format)
{
    const int depth = QImage(1, 1, format).depth();
    if (depth <= 0 || size.isEmpty())
        return QImage();
    const qint64 bytesPerLine = ((qint64(size.width()) * depth + 31) / 32) * 4;
    const qint64 bytes = bytesPerLine * size.height();
    if (bytesPerLine > INT_MAX || bytes <= 0)
        return QImage();
    constexpr size_t kHugePage = 2u << 20;
    const size_t length = (size_t(bytes) + kHugePage - 1) / kHugePage * kHugePage;
    void* address = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (address == MAP_FAILED)
        return QImage();
    madvise(address, length, MADV_HUGEPAGE);
    return QImage(static_cast<uchar*>(address), size.width(), size.height(), int(bytesPerLine), format, unmap,
                  new Mapping { address, length });
}

} // namespace

QImage ImagePool::acquire(QSize size, QImage::Format format)
{
    {
        QMutexLocker lock(&m_mutex);
        for (int i = 0; i < m_free.size(); ++i) {
            if (m_free.at(i).size() == size && m_free.at(i).format() == format)
                return m_free.takeAt(i);
        }
    }
    // Small pictures gain nothing from a mapping of their own.
    if (qint64(size.width()) * size.height() >= (1 << 20)) {
        QImage mapped = mappedImage(size, format);
        if (!mapped.isNull())
            return mapped;
    }
    return QImage(size, format);
}

void ImagePool::recycle(QImage&& image)
{
    if (image.isNull() || !image.isDetached())
        return;
    // The other holder may have let go on another thread just before: its reads of the pixels
    // come before the writes of whoever takes the picture next (the count is read without order).
    std::atomic_thread_fence(std::memory_order_acquire);
    QMutexLocker lock(&m_mutex);
    if (m_free.size() >= kKept)
        m_free.removeFirst();
    m_free.append(std::move(image));
}
