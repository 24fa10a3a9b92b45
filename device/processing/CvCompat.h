#pragma once

// OpenCV 4 calls made to answer as OpenCV 2.4 did, which is what the page processing and code search assume.
// Every page detection, border mask and code search goes through these, so the conventions are
// kept in one place. Plain functions; safe on any thread.

#include <opencv2/core.hpp>

#include <vector>

namespace qv::proc {

// OpenCV 4.5+ reports minimum-area rectangles with angles in (0, 90]; 2.4 reported [-90, 0).
// Converts a 4.x rectangle to the 2.4 form: 90 becomes -90 with the sides kept; an angle in
// [0, 90) has its sides exchanged and 90 subtracted. An angle already in [-90, 0) is kept.
// Degrees; positive angles turn clockwise on screen (y axis down).
cv::RotatedRect toLegacyRect(const cv::RotatedRect& rect);

// Minimum-area rectangle of the points in the 2.4 convention. No points give the all-zero
// rectangle (OpenCV 4 throws there).
cv::RotatedRect minAreaRectLegacy(const std::vector<cv::Point>& points);

// Contour search as 2.4 ran it: the outermost 1-pixel frame of `binary` is set to 0 first (2.4
// did so itself; 4.x would trace regions touching the border). `binary` is an 8-bit 1-channel
// image and is changed by that; 4.x leaves the rest of it as it was. Every boundary point is
// kept (no approximation). `mode` is cv::RETR_EXTERNAL, cv::RETR_TREE, ...
void findContoursLegacy(cv::Mat& binary, std::vector<std::vector<cv::Point>>& contours, int mode);

// The 2.4 quadrangle sub-pixel extraction (cvGetQuadrangleSubPix) of a source of the same depth:
// dst(x, y) = src(m0 x' + m1 y' + m2, m3 x' + m4 y' + m5) with x' = x - (width - 1) / 2 and
// y' = y - (height - 1) / 2, bilinear, positions outside the source repeat its nearest edge.
// `m` holds the six entries as 32-bit floats, as the old CvMat did. Bit-identical to the old call.
cv::Mat quadrangleSubPix(const cv::Mat& src, const float m[6], cv::Size dstSize);

// Same sampling as quadrangleSubPix() on a canvas that is zero everywhere except for `src`, which
// sits with its top-left corner at `offset` inside a canvas wide enough that no sample reaches
// the canvas's own edge. The canvas is never built: outside `src` the samples read 0.
cv::Mat quadrangleSubPixOnBlackCanvas(const cv::Mat& src, cv::Point offset, const float m[6],
                                      cv::Size dstSize);

// The part `region` of cv::warpAffine(src, dst, forward, size, interpolation, BORDER_CONSTANT, 0)
// for any destination size that holds `region`, computed without the rest of the destination:
// the same fixed-point source positions and the same remap per pixel (bicubic through
// remapCubic(), which gives cv::remap's pixels), so every pixel is bit-identical to the whole
// warp's (tested against it). `forward` is a 2 x 3 forward matrix;
// `interpolation` is cv::INTER_LINEAR, cv::INTER_CUBIC or cv::INTER_LANCZOS4.
void warpAffineRegion(const cv::Mat& src, cv::Mat& dst, const cv::Mat& forward, cv::Rect region,
                      int interpolation);

// cv::getRectSubPix(src, size, centre, dst) for an 8-bit picture, the same pixels, in bands of rows
// on every core (OpenCV's runs on one thread): a window wholly inside `src` is cut with OpenCV's
// fixed-point bilinear weights and rounding (tested against it); any other goes to OpenCV whole.
void rectSubPix(const cv::Mat& src, cv::Size size, cv::Point2f centre, cv::Mat& dst);

} // namespace qv::proc
