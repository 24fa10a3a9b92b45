/*
 * Holds the table of formats a camera may be offered in, together with the frame decoders.
 * findCaptureFormat scans the table, which has one MJPG entry, by subtype. decodeMjpeg first reads
 * the JPEG frame header itself to refuse oversized pictures. It then tries the pooled fast decoder
 * and falls back to Qt's reader. The uncompressed decoders check the buffer length against the row
 * stride, wrap the bytes in a QImage and copy them with red and blue exchanged.
 */
#include "capture/CaptureFormat.h"

#include "capture/JpegDecoder.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

namespace {

// Order matters: findCaptureFormat returns the first entry with a matching subtype.
const CaptureFormat kFormats[] = {
    {"MJPG", vcap::MEDIASUBTYPE_MJPG, decodeMjpeg},
};

} // namespace

const CaptureFormat* captureFormats()
{
    return kFormats;
}

int captureFormatCount()
{
    return int(sizeof kFormats / sizeof kFormats[0]);
}

const CaptureFormat* findCaptureFormat(const vcap::GUID& subtype)
{
    for (const CaptureFormat& format : kFormats) {
        if (format.subtype == subtype)
            return &format;
    }
    return nullptr;
}

bool jpegDeclaredSize(const uchar* data, uint length, int& width, int& height)
{
    // A JPEG must begin with the start-of-image marker FF D8; anything shorter than four bytes
    // cannot hold a marker with its length.
    if (!data || length < 4 || data[0] != 0xFF || data[1] != 0xD8)
        return false;
    uint pos = 2;
    // Four bytes are needed to read a marker and its two-byte length.
    while (pos + 4 <= length) {
        if (data[pos] != 0xFF) {
            ++pos; // not at a marker: resynchronise
            continue;
        }
        const uchar marker = data[pos + 1];
        if (marker == 0xFF) {
            ++pos; // fill byte
            continue;
        }
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            pos += 2; // markers without a length
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA)
            return false; // end of image or start of scan before any frame header
        // The big-endian segment length counts its own two bytes, so any value below 2 is
        // malformed.
        const uint segment = uint(data[pos + 2]) << 8 | data[pos + 3];
        if (segment < 2)
            return false;
        // SOF markers C0 to CF, except C4, C8 and CC, which are not frame headers.
        const bool frameHeader = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frameHeader) {
            // A frame header holds the marker, length, precision, height and width. For FF C0 00
            // 11 08 04 38 07 80, the height is 0x0438 = 1080 and the width is 0x0780 = 1920.
            if (pos + 9 > length)
                return false;
            height = int(uint(data[pos + 5]) << 8 | data[pos + 6]);
            width = int(uint(data[pos + 7]) << 8 | data[pos + 8]);
            return true;
        }
        // Skips the two marker bytes plus the segment, whose length already includes its length
        // field.
        pos += 2 + segment;
    }
    return false;
}

QImage decodeMjpeg(const uchar* data, uint length, uint, uint)
{
    if (!data || length == 0)
        return QImage();
    int w = 0, h = 0;
    // Only a header that is found and oversized refuses here; bytes without a readable header go
    // on to the decoders, which check the size again.
    if (jpegDeclaredSize(data, length, w, h) && (w > kMaxJpegSide || h > kMaxJpegSide))
        return QImage();
    bool handled = false;
    QImage fast = qv::decodeJpegPooled(data, length, &handled);
    // When handled is false, the fast decoder declined these bytes and its null result is ignored.
    if (handled)
        return fast;
    // Other colour spaces and damaged bytes: Qt's own decoder decides, once it has confirmed the
    // size the picture would have. The bytes are read in place; the picture owns its pixels.
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(length));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "JPEG");
    // size() reads only the header, so an oversized picture is refused before any pixel memory is
    // allocated.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > kMaxJpegSide || size.height() > kMaxJpegSide)
        return QImage();
    QImage image;
    if (!reader.read(&image))
        return QImage();
    return image;
}

QImage imageFromBuffer(const uchar* data, uint length, uint width, uint height, QImage::Format format)
{
    // The same side limit as MJPG keeps stride times height well within 64 bits.
    if (!data || width == 0 || height == 0 || width > uint(kMaxJpegSide) || height > uint(kMaxJpegSide))
        return QImage();
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    // QImage's default stride for wrapped data: whole 32-bit words per row.
    const quint64 stride = (quint64(width) * quint64(depth) + 31) / 32 * 4;
    if (quint64(length) < stride * height)
        return QImage();
    // This constructor wraps the caller's bytes without copying them; rgbSwapped in the callers
    // makes the copy that outlives the buffer.
    return QImage(data, int(width), int(height), int(stride), format);
}

namespace {

QImage swapped(const QImage& wrapper)
{
    // A null wrapper (too short or bad size) stays null instead of being swapped.
    return wrapper.isNull() ? QImage() : wrapper.rgbSwapped();
}

} // namespace

QImage decodeRgb24(const uchar* data, uint length, uint width, uint height)
{
    return swapped(imageFromBuffer(data, length, width, height, QImage::Format_RGB888));
}

QImage decodeRgb32(const uchar* data, uint length, uint width, uint height)
{
    return swapped(imageFromBuffer(data, length, width, height, QImage::Format_RGB32));
}

QImage decodeArgb32(const uchar* data, uint length, uint width, uint height)
{
    return swapped(imageFromBuffer(data, length, width, height, QImage::Format_ARGB32));
}

QImage decodeRgb555(const uchar* data, uint length, uint width, uint height)
{
    return swapped(imageFromBuffer(data, length, width, height, QImage::Format_RGB555));
}

QImage decodeRgb565(const uchar* data, uint length, uint width, uint height)
{
    return swapped(imageFromBuffer(data, length, width, height, QImage::Format_RGB16));
}

QImage decodeNull(const uchar*, uint, uint, uint)
{
    // Always null, which callers read as an undecodable frame.
    return QImage();
}
