#pragma once

// The image steps of one capture job: the quarter-turn rotation, the deskew of an
// automatic cut, noise removal and colour output. Plain functions over 8-bit
// cv::Mat (3 channels stored blue, green, red); safe on any thread.

#include "processing/CaptureRules.h"

#include <opencv2/core.hpp>

#include <QString>

#include <vector>

namespace qv::proc {

// General rotation by `degrees` into a new image (rotateImage): the output has
// trunc(H|sin| + W|cos|) columns and trunc(W|sin| + H|cos|) rows and is sampled bilinearly, as
// the old quadrangle sub-pixel call did, from a black square canvas of side
// trunc(sqrt(W^2 + H^2) + 10) with the input near its centre. 90 turns a quarter turn clockwise,
// 180 a half turn, 270 a quarter turn counter-clockwise; the sampling falls between pixels, so
// the result is slightly smoothed and its outer rows and columns mix with black. The canvas is
// not built (samples outside the input read 0); the result is bit-identical to building it.
cv::Mat rotateImage(const cv::Mat& image, int degrees);

// The rotation step of a job: 270, 180 or 90 rotate (tested in that order); any other angle
// leaves the image as it is.
cv::Mat applyRotation(const cv::Mat& image, int rotateAngle);

// Straightens and cuts the page: rotates the whole image by plan.angle about the page's centre
// (bicubic, black border), then takes the plan.size patch centred on the page's centre, sampled
// bilinearly, edges repeated. Only the part of the rotated image that the patch reads is
// computed; the patch is the same as from the whole rotated image. A plan of zero width or
// height cuts nothing: the image itself is answered.
cv::Mat deskew(const cv::Mat& image, const cv::RotatedRect& page, const DeskewPlan& plan);

// Median filter with a 5 x 5 aperture when `delNoise` is 1; otherwise the image itself.
cv::Mat denoise(const cv::Mat& image, int delNoise);

// Colour output: 2 black and white (grey above 60 becomes 255, else 0), 1 grey, any other code
// the image itself. Grey uses the stored-order weights of greyOfStoredOrder().
cv::Mat applyColorType(const cv::Mat& image, int colorType);

} // namespace qv::proc
