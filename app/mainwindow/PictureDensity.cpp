/*
 * Reads and rewrites the stored pixel density of JPEG, PNG and BMP files held as raw bytes.
 * formatOf tells the format from the leading bytes. read finds the JFIF APP0 segment, the pHYs
 * chunk before the image data or the BMP info header and fills a Stored. write puts a Stored back
 * in the same place and refuses bytes of another format. dotsPerInch converts a Stored by its
 * format's unit.
 */
#include "PictureDensity.h"

#include <array>
#include <cmath>

namespace PictureDensity {
namespace {

// The eight-byte PNG file signature; only kPngSignatureSize bytes are compared, so the literal's
// terminating zero plays no part.
const char kPngSignature[] = "\x89PNG\r\n\x1a\n";
constexpr int kPngSignatureSize = 8;
constexpr int kPhysDataSize = 9;

quint32 byteAt(const QByteArray& data, int at)
{
    return quint8(data.at(at));
}

quint32 bigEndian16(const QByteArray& data, int at)
{
    return (byteAt(data, at) << 8) | byteAt(data, at + 1);
}

quint32 bigEndian32(const QByteArray& data, int at)
{
    return (bigEndian16(data, at) << 16) | bigEndian16(data, at + 2);
}

quint32 littleEndian32(const QByteArray& data, int at)
{
    return byteAt(data, at) | (byteAt(data, at + 1) << 8) | (byteAt(data, at + 2) << 16)
           | (byteAt(data, at + 3) << 24);
}

void putBigEndian16(QByteArray* data, int at, quint32 value)
{
    (*data)[at] = char((value >> 8) & 0xff);
    (*data)[at + 1] = char(value & 0xff);
}

void putBigEndian32(QByteArray* data, int at, quint32 value)
{
    putBigEndian16(data, at, value >> 16);
    putBigEndian16(data, at + 2, value & 0xffff);
}

void putLittleEndian32(QByteArray* data, int at, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        (*data)[at + i] = char((value >> (8 * i)) & 0xff);
}

QByteArray bigEndian32Bytes(quint32 value)
{
    QByteArray bytes(4, '\0');
    putBigEndian32(&bytes, 0, value);
    return bytes;
}

// CRC-32 of PNG chunks (ISO 3309, reflected polynomial 0xEDB88320).
quint32 crc32(const QByteArray& bytes)
{
    // Holds each byte's CRC after eight shift steps and is built on the first call.
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    quint32 crc = 0xffffffffu;
    for (char ch : bytes)
        crc = table[(crc ^ quint8(ch)) & 0xff] ^ (crc >> 8);
    return crc ^ 0xffffffffu;
}

// Offset of the JFIF APP0 segment's marker (FF E0) among the segments before the scan; -1 when
// there is none.
int jfifSegment(const QByteArray& data)
{
    // Starts after the two-byte start-of-image marker; a segment that does not begin with FF ends
    // the walk.
    int pos = 2;
    while (pos + 4 <= data.size()) {
        if (quint8(data.at(pos)) != 0xff)
            return -1;
        const quint8 marker = quint8(data.at(pos + 1));
        if (marker == 0xff) { // fill byte
            ++pos;
            continue;
        }
        if (marker == 0xda || marker == 0xd9) // start of scan, end of image
            return -1;
        if ((marker >= 0xd0 && marker <= 0xd7) || marker == 0x01) { // no length field
            pos += 2;
            continue;
        }
        // The length counts its own two bytes but not the marker, so the next marker lies 2 +
        // length further on.
        const int length = int(bigEndian16(data, pos + 2));
        if (length < 2)
            return -1;
        // A length of 16 or more covers the unit at +11 and the densities at +12 and +14. These
        // follow the marker, the length, the five-byte identifier and the two-byte version.
        if (marker == 0xe0 && length >= 16 && pos + 2 + length <= data.size()
            && data.mid(pos + 4, 5) == QByteArray("JFIF\0", 5))
            return pos;
        pos += 2 + length;
    }
    return -1;
}

struct PngChunk
{
    int offset = -1; // of its length field
    int length = 0;
};

// The pHYs chunk before the first IDAT, and the offset just after IHDR (where one may go).
PngChunk findPhys(const QByteArray& data, int* afterHeader)
{
    int pos = kPngSignatureSize;
    if (afterHeader)
        *afterHeader = -1;
    while (pos + 12 <= data.size()) {
        const qint64 length = bigEndian32(data, pos);
        // A chunk whose length runs past the end stops the walk; the qint64 comparison keeps a
        // huge length from wrapping.
        if (length > data.size() - pos - 12)
            break;
        const QByteArray type = data.mid(pos + 4, 4);
        // Only chunks before the image data are searched; the end of IHDR is where a new pHYs is
        // inserted.
        if (type == "IDAT" || type == "IEND")
            break;
        if (type == "IHDR" && afterHeader)
            *afterHeader = pos + 12 + int(length);
        if (type == "pHYs" && length == kPhysDataSize)
            return PngChunk{pos, int(length)};
        pos += 12 + int(length);
    }
    return PngChunk{};
}

constexpr int kBmpInfoSizeAt = 14;
constexpr int kBmpDensityAt = 38;

bool bmpHasDensity(const QByteArray& data)
{
    // An info header of 40 bytes or more holds the horizontal and vertical pixels per metre at
    // offsets 38 and 42, which needs at least 46 bytes.
    return data.size() >= kBmpDensityAt + 8 && littleEndian32(data, kBmpInfoSizeAt) >= 40;
}

} // namespace

Format formatOf(const QByteArray& data)
{
    if (data.size() >= 3 && quint8(data.at(0)) == 0xff && quint8(data.at(1)) == 0xd8
        && quint8(data.at(2)) == 0xff)
        return Format::Jpeg;
    if (data.startsWith(QByteArray(kPngSignature, kPngSignatureSize)))
        return Format::Png;
    if (data.size() >= 18 && data.startsWith("BM"))
        return Format::Bmp;
    return Format::Unknown;
}

Stored read(const QByteArray& data)
{
    Stored stored;
    stored.format = formatOf(data);
    switch (stored.format) {
    case Format::Jpeg: {
        const int at = jfifSegment(data);
        if (at >= 0) {
            stored.present = true;
            // The JFIF unit byte, then the X and Y density as 16-bit big-endian values.
            stored.unit = int(byteAt(data, at + 11));
            stored.x = bigEndian16(data, at + 12);
            stored.y = bigEndian16(data, at + 14);
        }
        break;
    }
    case Format::Png: {
        const PngChunk phys = findPhys(data, nullptr);
        if (phys.offset >= 0) {
            stored.present = true;
            // The pHYs data follows the 8-byte length and type: X and Y per unit as 32-bit values,
            // then the unit byte.
            stored.x = bigEndian32(data, phys.offset + 8);
            stored.y = bigEndian32(data, phys.offset + 12);
            stored.unit = int(byteAt(data, phys.offset + 16));
        }
        break;
    }
    case Format::Bmp:
        if (bmpHasDensity(data)) {
            stored.present = true;
            // BMP densities are always per metre; dotsPerInch ignores this unit for BMP.
            stored.unit = 1;
            stored.x = littleEndian32(data, kBmpDensityAt);
            stored.y = littleEndian32(data, kBmpDensityAt + 4);
        }
        break;
    case Format::Unknown:
        break;
    }
    return stored;
}

bool write(QByteArray* data, const Stored& stored)
{
    // The target bytes must be of the Stored's format, so a Stored read from a PNG cannot be
    // written into a JPEG.
    if (!data || stored.format == Format::Unknown || formatOf(*data) != stored.format)
        return false;
    switch (stored.format) {
    case Format::Jpeg: {
        const int at = jfifSegment(*data);
        if (at < 0)
            return false;
        (*data)[at + 11] = char(stored.present ? stored.unit : 0);
        // With no density stored, the JFIF fields become unit 0 with a density of 1 by 1.
        putBigEndian16(data, at + 12, stored.present ? stored.x : 1);
        putBigEndian16(data, at + 14, stored.present ? stored.y : 1);
        return true;
    }
    case Format::Png: {
        int afterHeader = -1;
        const PngChunk phys = findPhys(*data, &afterHeader);
        if (!stored.present) {
            // Storing no density drops the pHYs chunk, which is 12 bytes plus its 9 data bytes.
            if (phys.offset >= 0)
                data->remove(phys.offset, 12 + phys.length);
            return true;
        }
        QByteArray body = QByteArray("pHYs") + bigEndian32Bytes(stored.x)
                          + bigEndian32Bytes(stored.y) + QByteArray(1, char(stored.unit));
        // The CRC covers the type and the data but not the length field, which is why body is
        // built without it.
        const QByteArray chunk = bigEndian32Bytes(kPhysDataSize) + body
                                 + bigEndian32Bytes(crc32(body));
        // Replaces an existing chunk, otherwise inserts one after IHDR; with neither chunk found
        // there is nowhere to put one.
        if (phys.offset >= 0)
            data->replace(phys.offset, 12 + phys.length, chunk);
        else if (afterHeader >= 0)
            data->insert(afterHeader, chunk);
        else
            return false;
        return true;
    }
    case Format::Bmp:
        if (!bmpHasDensity(*data))
            return false;
        putLittleEndian32(data, kBmpDensityAt, stored.present ? stored.x : 0);
        putLittleEndian32(data, kBmpDensityAt + 4, stored.present ? stored.y : 0);
        return true;
    case Format::Unknown:
        break;
    }
    return false;
}

bool dotsPerInch(const Stored& stored, int* x, int* y)
{
    if (!stored.present || stored.x == 0 || stored.y == 0)
        return false;
    double perInch = 0.0; // dots per inch of one stored unit
    switch (stored.format) {
    case Format::Jpeg:
        // JFIF unit 1 is dots per inch and unit 2 dots per centimetre, e.g. 118 per cm gives
        // lround(299.72) = 300; unit 0 gives false.
        perInch = stored.unit == 1 ? 1.0 : stored.unit == 2 ? 2.54 : 0.0;
        break;
    case Format::Png:
        // PNG unit 1 is per metre, e.g. 11811 per metre gives lround(299.9994) = 300.
        perInch = stored.unit == 1 ? 0.0254 : 0.0;
        break;
    case Format::Bmp:
        perInch = 0.0254;
        break;
    case Format::Unknown:
        break;
    }
    if (perInch == 0.0)
        return false;
    if (x)
        *x = int(std::lround(stored.x * perInch));
    if (y)
        *y = int(std::lround(stored.y * perInch));
    return true;
}

} // namespace PictureDensity
