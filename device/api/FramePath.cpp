#include "api/FramePath.h"

#include "capture/CaptureFormat.h"
#include "capture/JpegDecoder.h"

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
    if (format.flipHorizontal || format.flipVertical) {
        // The picture was just decoded and nobody else sees it yet: turn it over where it is.
        if (image.depth() == 32)
            qv::mirrorInPlace(image, format.flipHorizontal, format.flipVertical);
        else
            image = image.mirrored(format.flipHorizontal, format.flipVertical);
        if (image.isNull())
            return QImage();
    }
    // Frames arrive at the asked size unless the camera runs at its widest size for a larger one.
    if (deliverySize.width() > 0 && deliverySize.height() > 0 && image.size() != deliverySize)
        image = image.scaled(deliverySize, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    return image;
}
