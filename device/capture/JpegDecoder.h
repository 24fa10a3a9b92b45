#pragma once

// Fast decoding of camera JPEG frames. Frames are large (8-12 megapixels) and arrive many times a
// second, so each streaming thread decodes into a few reused pictures instead of a fresh buffer
// per frame: first touching a new 48 MB buffer costs more than the decode itself.

#include <QImage>

namespace qv {

// Decodes a three-component (YCbCr) JPEG into a 32-bit RGB picture from the calling thread's
// pool. `handled` is false when these bytes are better left to the general decoder (another
// colour space, or bytes this decoder refuses outright); the result is then null. A truncated
// frame decodes with its missing part filled, as libjpeg does.
QImage decodeJpegPooled(const uchar* data, uint length, bool* handled);

// Mirrors a picture in place. Only for a picture no other thread can see yet (one just decoded).
void mirrorInPlace(QImage& image, bool horizontal, bool vertical);

} // namespace qv
