#pragma once

// Fast decoding of camera JPEG frames. Frames are large (8-12 megapixels) and arrive many times a
// second, so each streaming thread decodes into a few reused pictures instead of a fresh buffer
// per frame: first touching a new 48 MB buffer costs more than the decode itself.

#include <QImage>
#include <QSize>

namespace qv {

// Decodes a three-component (YCbCr) JPEG into a 32-bit RGB picture from the calling thread's
// pool. `handled` is false when these bytes are better left to the general decoder (another
// colour space, or bytes this decoder refuses outright); the result is then null. A truncated
// frame decodes with its missing part filled, as libjpeg does.
QImage decodeJpegPooled(const uchar* data, uint length, bool* handled);

// The same at a reduced scale: the smallest of 1/2, 1/4 and 1/8 of each side (the reductions the
// decoder makes cheaply) whose picture still covers `atLeast`; an empty `atLeast`, or one no
// reduced scale covers, decodes at full size. `*fullSize` is the picture's size at full scale.
QImage decodeJpegPooledScaled(const uchar* data, uint length, QSize atLeast, QSize* fullSize, bool* handled);

// The size the decoder gives a picture of `full` pixels at the scale chosen for `atLeast`.
QSize jpegScaledSize(QSize full, QSize atLeast);

// Decodes a three-component (YCbCr) JPEG at full size as 8-bit blue, green, red into `pixels`,
// `stride` bytes a row, which the caller sized for the picture the header declares
// (jpegDecodableSize). False, with the pixels undefined, where decodeJpegPooled would not handle
// the bytes. The colours are exactly those of decodeJpegPooled.
bool decodeJpegBgr(const uchar* data, uint length, uchar* pixels, int stride);
// The size decodeJpegBgr needs, or an empty size when it would not handle the bytes (another
// colour space, no readable header, or a side above kMaxJpegSide).
QSize jpegDecodableSize(const uchar* data, uint length);

// Mirrors a 32-bit picture. A picture that only `image` holds (one just decoded, passed on by
// move) is mirrored in place, without a copy; one that is shared with another holder is copied
// first, and the other holder keeps its pixels.
void mirrorInPlace(QImage& image, bool horizontal, bool vertical);

} // namespace qv
