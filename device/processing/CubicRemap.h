#pragma once

// Bicubic remapping of 8-bit 3-channel pictures with vector instructions. OpenCV's own remap runs
// a scalar loop for this case, which made the deskew of a capture its slowest step. Plain
// functions; safe on any thread.

#include <opencv2/core.hpp>

namespace qv::proc {

// The same pixels as cv::remap(src, dst, xy, fraction, cv::INTER_CUBIC, cv::BORDER_CONSTANT, 0)
// for an 8-bit 3-channel `src`, with `xy` (CV_16SC2: whole source column and row per destination
// pixel) and `fraction` (CV_16UC1: row fraction * 32 + column fraction, in 1/32 pixel) of one size.
// Pixels whose 4 x 4 neighbourhood lies wholly inside the source use OpenCV's fixed-point weights
// (16 per fraction, scaled by 2^15) and its rounding here; the rest are handed to cv::remap.
// `dst` is created with the maps' size unless it already has that size and type (a view into a
// larger picture is written in place). Any other source type goes to cv::remap whole.
void remapCubic(const cv::Mat& src, cv::Mat& dst, const cv::Mat& xy, const cv::Mat& fraction);

// The kernel remapCubic() uses for whole neighbourhoods: the widest this processor runs (256-bit
// AVX2 where it has it; the default) or the 128-bit baseline one everywhere. Both give the same
// pixels; the tests run each. Takes effect for calls that start after it, from any thread.
enum class CubicKernel { Widest, Baseline };
void setCubicKernel(CubicKernel kernel);

// Whether this processor runs a kernel wider than the baseline one.
bool hasWideCubicKernel();

} // namespace qv::proc
