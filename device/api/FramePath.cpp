#include "api/FramePath.h"

#include "capture/CaptureFormat.h"
#include "capture/JpegDecoder.h"

#include <opencv2/imgproc.hpp>

#include <atomic>
#include <cmath>

namespace {

bool hasSize(QSize size)
{
    return size.width() > 0 && size.height() > 0;
}

// Mirrors a picture that was just decoded; passed on by move, it is mirrored in place.
QImage mirrored(QImage image, const VideoFormat& format)
{
    if (image.isNull() || (!format.flipHorizontal && !format.flipVertical))
        return image;
    if (image.depth() == 32)
        qv::mirrorInPlace(image, format.flipHorizontal, format.flipVertical);
    else
        image = image.mirrored(format.flipHorizontal, format.flipVertical);
    return image;
}

// The MJPG entry's decoder is the one that can decode at reduced scales and straight into BGR.
bool isMjpeg(const CaptureFormat* capture)
{
    return capture && capture->subtype == vcap::MEDIASUBTYPE_MJPG;
}

// A size given in pixels of a `from` picture, in pixels of a `to` picture (rounded up).
QSize rescaled(QSize size, QSize from, QSize to)
{
    if (!hasSize(size) || !hasSize(from))
        return size;
    return QSize(int(std::ceil(double(size.width()) * to.width() / from.width())),
                 int(std::ceil(double(size.height()) * to.height() / from.height())));
}

} // namespace

QImage decodeCameraFrame(const unsigned char* buffer, int length, const VideoFormat& format, QSize deliverySize)
{
    if (!buffer || length <= 0)
        return QImage();
    const CaptureFormat* capture = findCaptureFormat(format.subtype);
    if (!capture)
        return QImage();
    QImage image = capture->decoder(buffer, uint(length), uint(std::max(0, format.width)),
                                    uint(std::max(0, format.height)));
    if (image.isNull())
        return QImage();
    image = mirrored(std::move(image), format);
    if (image.isNull())
        return QImage();
    // Frames arrive at the asked size unless the camera runs at its widest size for a larger one.
    if (hasSize(deliverySize) && image.size() != deliverySize)
        image = image.scaled(deliverySize, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    return image;
}

CameraFrame::CameraFrame(const unsigned char* buffer, int length, const VideoFormat& format, QSize deliverySize)
{
    assign(buffer, length, format, deliverySize);
}

void CameraFrame::assign(const unsigned char* buffer, int length, const VideoFormat& format, QSize deliverySize)
{
    if (buffer && length > 0)
        m_bytes.assign(buffer, buffer + length);
    else
        m_bytes.clear();
    m_format = format;
    m_delivery = deliverySize;
}

std::shared_ptr<const CameraFrame> CameraFrame::make(const unsigned char* buffer, int length,
                                                     const VideoFormat& format, QSize deliverySize)
{
    // The last frame, one waiting for the preview, one a request holds, and the one being made.
    constexpr size_t kPoolSize = 4;
    thread_local std::vector<std::shared_ptr<CameraFrame>> pool;
    for (auto& frame : pool) {
        if (frame.use_count() == 1) {
            // The last other holder let go on another thread: its reads of the bytes come first.
            std::atomic_thread_fence(std::memory_order_acquire);
            frame->assign(buffer, length, format, deliverySize);
            return frame;
        }
    }
    auto frame = std::make_shared<CameraFrame>(buffer, length, format, deliverySize);
    if (pool.size() < kPoolSize)
        pool.push_back(frame);
    return frame;
}

QImage CameraFrame::image() const
{
    return decodeCameraFrame(m_bytes.empty() ? nullptr : data(), int(length()), m_format, m_delivery);
}

QSize CameraFrame::fastSize() const
{
    if (m_bytes.empty() || !isMjpeg(findCaptureFormat(m_format.subtype)))
        return QSize();
    // The same refusal as the MJPG decoder's: a side above the limit by either reading.
    int width = 0, height = 0;
    if (jpegDeclaredSize(data(), length(), width, height) && (width > kMaxJpegSide || height > kMaxJpegSide))
        return QSize();
    return qv::jpegDecodableSize(data(), length());
}

cv::Mat CameraFrame::bgr(cv::Mat& reuse) const
{
    const QSize size = fastSize();
    const auto prepare = [&reuse](QSize wanted) -> cv::Mat& {
        // A buffer someone else still reads is left to them.
        const bool shared = reuse.u && reuse.u->refcount > 1;
        if (shared || reuse.cols != wanted.width() || reuse.rows != wanted.height() || reuse.type() != CV_8UC3)
            reuse = cv::Mat(wanted.height(), wanted.width(), CV_8UC3);
        else // written in place: the reads of a holder that let go on another thread come first
            std::atomic_thread_fence(std::memory_order_acquire);
        return reuse;
    };
    if (hasSize(size) && (!hasSize(m_delivery) || m_delivery == size)) {
        // The common case: decoded straight into the blue-green-red buffer, mirrored there.
        cv::Mat& out = prepare(size);
        if (qv::decodeJpegBgr(data(), length(), out.data, int(out.step))) {
            if (m_format.flipHorizontal || m_format.flipVertical)
                cv::flip(out, out, m_format.flipHorizontal && m_format.flipVertical ? -1 : m_format.flipHorizontal ? 1 : 0);
            return out;
        }
    }
    // Scaled to the delivery size, another decoder, or bytes the fast path refused: the full frame
    // as the preview would show it, converted. (A grey JPEG comes as a grey picture: its grey
    // values go into all three channels.)
    QImage full = image();
    if (full.isNull())
        return cv::Mat();
    if (full.format() != QImage::Format_RGB32)
        full = full.convertToFormat(QImage::Format_RGB32);
    cv::Mat& out = prepare(full.size());
    const cv::Mat wrapped(full.height(), full.width(), CV_8UC4, const_cast<uchar*>(full.constBits()),
                          size_t(full.bytesPerLine()));
    cv::cvtColor(wrapped, out, cv::COLOR_BGRA2BGR);
    return out;
}

QImage CameraFrame::preview(QSize atLeast, QSize* fullSize) const
{
    const QSize native = hasSize(atLeast) ? fastSize() : QSize();
    if (hasSize(native)) {
        const QSize full = hasSize(m_delivery) ? m_delivery : native;
        const QSize wanted = rescaled(atLeast, full, native);
        if (qv::jpegScaledSize(native, wanted) != native) {
            bool handled = false;
            QImage picture = qv::decodeJpegPooledScaled(data(), length(), wanted, nullptr, &handled);
            if (handled) {
                picture = mirrored(std::move(picture), m_format);
                if (picture.isNull())
                    return QImage();
                if (fullSize)
                    *fullSize = full;
                return picture;
            }
        }
    }
    QImage picture = image();
    if (fullSize)
        *fullSize = picture.size();
    return picture;
}
