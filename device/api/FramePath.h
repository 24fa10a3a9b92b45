#pragma once

// The checks and conversions every camera frame goes through, as plain functions and one small
// class: decode with the format's decoder, mirror as the camera reports, and scale to the
// delivery size when the frame arrived at another size.
//
// The streaming thread keeps each frame compressed (CameraFrame) and decodes it only at the size
// the preview shows it; the full frame is decoded when a request needs it, on the worker's thread.

#include "capture/VideoFormat.h"
#include "processing/FrameSource.h"

#include <QImage>
#include <QSize>

#include <memory>
#include <vector>

// The full frame. A null image when the frame cannot be shown: no buffer, no bytes, no decoder
// for the format, undecodable bytes. `deliverySize` is the size asked of the camera (empty: keep
// the frame's).
QImage decodeCameraFrame(const unsigned char* buffer, int length, const VideoFormat& format, QSize deliverySize);

// One frame as it came from the camera, with what turns it into the full frame. Immutable once
// made, so it is shared between threads without a lock.
class CameraFrame : public qv::proc::FrameSource
{
public:
    CameraFrame(const unsigned char* buffer, int length, const VideoFormat& format, QSize deliverySize);

    // The same, from the calling thread's few reused frames: a frame is taken again once nobody
    // holds it any more, so the bytes of a new frame land in memory that is already mapped.
    static std::shared_ptr<const CameraFrame> make(const unsigned char* buffer, int length, const VideoFormat& format,
                                                   QSize deliverySize);

    // The full frame, as decodeCameraFrame gives it.
    QImage image() const;
    // The same pixels as 8-bit blue, green, red (see FrameSource).
    cv::Mat bgr(cv::Mat& reuse) const override;

    // A picture of the frame for the preview, mirrored like the full frame, and the size of the
    // full frame it stands for (`*fullSize`). When `atLeast` (in full-frame pixels) can be covered
    // by one of the decoder's reduced scales, the picture is the smallest such decode and is not
    // scaled to the delivery size; otherwise it is the full frame itself. Null when the frame
    // cannot be shown.
    QImage preview(QSize atLeast, QSize* fullSize) const;

private:
    void assign(const unsigned char* buffer, int length, const VideoFormat& format, QSize deliverySize);
    const unsigned char* data() const { return m_bytes.data(); }
    uint length() const { return uint(m_bytes.size()); }
    // The size the fast MJPG decoder would give, or empty when the frame is left to the format's
    // own decoder (another format, another colour space, a side above the limit).
    QSize fastSize() const;

    std::vector<unsigned char> m_bytes;
    VideoFormat m_format;
    QSize m_delivery;
};
