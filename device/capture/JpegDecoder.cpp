#include "capture/JpegDecoder.h"

#include "capture/CaptureFormat.h"
#include "capture/platform/Faults.h"

#include <turbojpeg.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

namespace qv {
namespace {

// The pictures one streaming thread decodes into. A picture is free again once every holder
// (the last frame, the preview mailbox, a request) has let go of it, which QImage's shared
// reference count tells without any lock. Only the thread that owns the pool writes its
// pictures, and only one that nobody else holds.
class FramePool
{
public:
    ~FramePool()
    {
        if (m_handle)
            tjDestroy(m_handle);
    }

    tjhandle handle()
    {
        if (!m_handle)
            m_handle = tjInitDecompress();
        return m_handle;
    }

    // A picture of the size that only the pool holds, with a pointer to write into it.
    QImage acquire(int width, int height, uchar** pixels)
    {
        const QSize size(width, height);
        // Pictures of another size (the camera changed size) go as soon as they are free.
        m_images.erase(std::remove_if(m_images.begin(), m_images.end(),
                                      [&](const QImage& image) { return image.size() != size && image.isDetached(); }),
                       m_images.end());
        vcap::Faults::hit(vcap::FaultStep::PoolHandOut);
        for (QImage& image : m_images) {
            // A picture of another size may have become free since the sweep above (the GUI let go
            // of the one it painted): size and sole holder are read off the very picture handed
            // out, and neither can change once read, since only this thread takes new holders.
            if (image.size() == size && image.isDetached()) {
                // The last other holder let go on another thread: its reads of the pixels come
                // before the writes that follow (the count itself is read without ordering).
                std::atomic_thread_fence(std::memory_order_acquire);
                *pixels = image.bits(); // the pool is the only holder: no copy is made
                return image;
            }
        }
        QImage fresh(size, QImage::Format_RGB32);
        if (fresh.isNull()) {
            *pixels = nullptr;
            return fresh;
        }
        if (m_images.size() < kMaxPictures) {
            m_images.push_back(fresh);
            *pixels = m_images.back().bits();
            return m_images.back();
        }
        *pixels = fresh.bits();
        return fresh;
    }

    // The pool lets go of its own reference to `image` (true when it held it), so that a caller
    // who is then its only holder may write it in place; `adopt` takes it back.
    bool release(const QImage& image)
    {
        const auto it = std::find_if(m_images.begin(), m_images.end(), [&](const QImage& pooled) {
            return pooled.constBits() == image.constBits();
        });
        if (it == m_images.end())
            return false;
        m_images.erase(it);
        return true;
    }
    void adopt(const QImage& image)
    {
        if (m_images.size() < kMaxPictures)
            m_images.push_back(image);
    }

private:
    // One shown by the preview, one waiting in the preview mailbox and the one being decoded,
    // plus one held a little longer (a pixmap made from it).
    static constexpr size_t kMaxPictures = 4;
    std::vector<QImage> m_images;
    tjhandle m_handle = nullptr;
};

thread_local FramePool t_pool;

} // namespace

namespace {

// The picture's size and colour space as the decoder reads them; false when it reads no header
// or the picture is not YCbCr (left to the general decoder).
bool readHeader(tjhandle handle, const uchar* data, uint length, int& width, int& height)
{
    int subsampling = 0, colourspace = 0;
    return handle && data && length > 0 &&
           tjDecompressHeader3(handle, data, length, &width, &height, &subsampling, &colourspace) == 0 &&
           colourspace == TJCS_YCbCr && width > 0 && height > 0;
}

// A decode that ends in a warning (a truncated frame, filled in) still gives a picture.
bool decoded(tjhandle handle, int result)
{
    return result == 0 || tjGetErrorCode(handle) == TJERR_WARNING;
}

} // namespace

QSize jpegScaledSize(QSize full, QSize atLeast)
{
    if (full.isEmpty() || atLeast.isEmpty())
        return full;
    int count = 0;
    const tjscalingfactor* factors = tjGetScalingFactors(&count);
    QSize best = full;
    for (int i = 0; factors && i < count; ++i) {
        const tjscalingfactor& f = factors[i];
        // Only the halvings: the decoder reduces by 1/2, 1/4 and 1/8 with its fast transforms,
        // while 3/8, 5/8, 3/4 and 7/8 cost as much as a full decode.
        if (f.num != 1 || f.denom < 2)
            continue;
        const QSize scaled(TJSCALED(full.width(), f), TJSCALED(full.height(), f));
        if (scaled.width() >= atLeast.width() && scaled.height() >= atLeast.height() &&
            qint64(scaled.width()) * scaled.height() < qint64(best.width()) * best.height())
            best = scaled;
    }
    return best;
}

QImage decodeJpegPooledScaled(const uchar* data, uint length, QSize atLeast, QSize* fullSize, bool* handled)
{
    *handled = false;
    tjhandle handle = t_pool.handle();
    int width = 0, height = 0;
    if (!readHeader(handle, data, length, width, height))
        return QImage();
    if (fullSize)
        *fullSize = QSize(width, height);
    // The frame header the decoder itself reads decides: a damaged segment before it can hide it
    // from a quicker look at the bytes.
    if (width > kMaxJpegSide || height > kMaxJpegSide) {
        *handled = true;
        return QImage();
    }
    const QSize size = jpegScaledSize(QSize(width, height), atLeast);
    uchar* pixels = nullptr;
    QImage image = t_pool.acquire(size.width(), size.height(), &pixels);
    if (!pixels)
        return QImage();
    if (!decoded(handle, tjDecompress2(handle, data, length, pixels, size.width(), int(image.bytesPerLine()),
                                       size.height(), TJPF_BGRX, 0)))
        return QImage(); // not handled: the general decoder has the last word on damaged bytes
    *handled = true;
    return image;
}

QImage decodeJpegPooled(const uchar* data, uint length, bool* handled)
{
    return decodeJpegPooledScaled(data, length, QSize(), nullptr, handled);
}

QSize jpegDecodableSize(const uchar* data, uint length)
{
    int width = 0, height = 0;
    if (!readHeader(t_pool.handle(), data, length, width, height) || width > kMaxJpegSide || height > kMaxJpegSide)
        return QSize();
    return QSize(width, height);
}

bool decodeJpegBgr(const uchar* data, uint length, uchar* pixels, int stride)
{
    tjhandle handle = t_pool.handle();
    int width = 0, height = 0;
    if (!pixels || !readHeader(handle, data, length, width, height) || width > kMaxJpegSide || height > kMaxJpegSide)
        return false;
    return decoded(handle, tjDecompress2(handle, data, length, pixels, width, stride, height, TJPF_BGR, 0));
}

void mirrorInPlace(QImage& image, bool horizontal, bool vertical)
{
    if (image.isNull() || image.depth() != 32 || (!horizontal && !vertical))
        return;
    // The pool steps aside while the pixels are written: a picture the caller alone holds (one
    // just decoded) is written in place, one somebody else still holds is copied first by
    // bits(), so no holder ever sees its pixels change.
    const bool pooled = t_pool.release(image);
    uchar* base = image.bits();
    // bits() decides between copying and writing in place; when it found the picture unshared,
    // the last other holder may have let go on another thread just before, and its reads of the
    // pixels must come before the writes below (as in FramePool::acquire). A copy needs no order,
    // but the fence is issued anyway: it must follow the load that decided, whichever it saw.
    std::atomic_thread_fence(std::memory_order_acquire);
    if (pooled)
        t_pool.adopt(image);
    const int width = image.width();
    const int height = image.height();
    const qsizetype stride = image.bytesPerLine();
    if (vertical) {
        std::vector<uchar> row(static_cast<size_t>(stride));
        for (int y = 0; y < height / 2; ++y) {
            uchar* top = base + y * stride;
            uchar* bottom = base + (height - 1 - y) * stride;
            std::memcpy(row.data(), top, size_t(stride));
            std::memcpy(top, bottom, size_t(stride));
            std::memcpy(bottom, row.data(), size_t(stride));
        }
    }
    if (horizontal) {
        for (int y = 0; y < height; ++y) {
            auto* line = reinterpret_cast<quint32*>(base + y * stride);
            std::reverse(line, line + width);
        }
    }
}

} // namespace qv
