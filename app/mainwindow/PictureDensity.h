#pragma once

// The density (DPI) fields of an encoded picture, read and written exactly as the file stores
// them: a JPEG's JFIF header, a PNG's pHYs chunk, a BMP's pixels-per-metre pair. The properties
// dialog shows them; a turned picture gets back the fields its file had, whatever its encoder
// would have written. Plain functions on bytes, any thread.

#include <QByteArray>
#include <QtGlobal>

namespace PictureDensity {

enum class Format { Unknown, Jpeg, Png, Bmp };

// The format by the bytes' signature.
Format formatOf(const QByteArray& data);

struct Stored
{
    Format format = Format::Unknown;
    // Whether the file has the fields at all (a JPEG without a JFIF header, a PNG without pHYs,
    // a BMP with the old 12-byte header have none).
    bool present = false;
    // JPEG: 0 aspect ratio only, 1 dots per inch, 2 dots per centimetre. PNG: 0 aspect ratio
    // only, 1 pixels per metre. BMP: always pixels per metre (1).
    int unit = 0;
    quint32 x = 0;
    quint32 y = 0;
};

Stored read(const QByteArray& data);

// Puts `stored` into `data`, which must be of the same format. Fields that were not present are
// written as "no density": a JFIF aspect ratio of 1:1 without unit, no pHYs chunk, a BMP's zeros.
// False when `data` is not of that format or has no JFIF header (JPEG) or info header (BMP) to
// hold them; `data` is then unchanged.
bool write(QByteArray* data, const Stored& stored);

// The stored density in dots per inch, rounded to whole dots; false when the fields hold none (no
// fields, no unit, or a density of 0).
bool dotsPerInch(const Stored& stored, int* x, int* y);

} // namespace PictureDensity
