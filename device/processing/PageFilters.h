#pragma once

// Page detection and the two cleanup filters (background-colour removal and
// black-edge removal), with the border mask and gamma correction they share. Plain functions
// over 8-bit cv::Mat; colour images are 3 channels stored blue, green, red. They keep nothing
// from one call to the next but their working pictures (PageScratch) and may run on any thread at
// the same time on different images.

#include <opencv2/core.hpp>

#include <array>
#include <cstddef>
#include <memory>
#include <vector>

namespace qv::proc {

// The whole-image working pictures of the routines below (some 42 MB for a 3264x2448 frame),
// allocated when first needed and reused from then on. A thread works in its own set, freed when
// the thread ends, unless a PageScratchScope lends it one. A worker that starts a new thread for
// each job lends them all one set that it keeps: a set freed with its thread is handed back to the
// system when the program trims its memory (after each picture it adds), and the next job would
// fault it in again, some 8600 pages. A set serves one thread at a time.
class PageScratch
{
public:
    PageScratch();
    ~PageScratch();
    PageScratch(const PageScratch&) = delete;
    PageScratch& operator=(const PageScratch&) = delete;

    // Bytes of the pictures held.
    std::size_t bytes() const;

    struct Pictures;

private:
    friend class PageScratchScope;
    std::unique_ptr<Pictures> m_pictures;
};

// Lends `scratch` to the routines below on the calling thread until the scope ends.
class PageScratchScope
{
public:
    explicit PageScratchScope(PageScratch& scratch);
    ~PageScratchScope();
    PageScratchScope(const PageScratchScope&) = delete;
    PageScratchScope& operator=(const PageScratchScope&) = delete;

private:
    PageScratch::Pictures* m_previous;
};

// Grey conversion of the page processing: OpenCV's RGB-to-grey applied to the stored BGR order, so
// grey = 0.299 blue + 0.587 green + 0.114 red (red and blue weights exchanged on purpose).
cv::Mat greyOfStoredOrder(const cv::Mat& colour);

// The page under the camera: the minimum-area rectangle (2.4 angle convention, [-90, 0)) of the
// largest external contour of the frame's grey values above 80. The all-zero rectangle means no
// page. The frame is not changed. An OpenCV error is logged alone and the rectangle found so far
// (all zero) is returned.
cv::RotatedRect detectDocument(const cv::Mat& frame);

// detectDocument() of the frame as it comes, and deleteBackgroundColor() of the frame, in one
// call: the two share the frame's grey picture and run side by side.
cv::RotatedRect detectDocumentAndDeleteBackground(cv::Mat& frame);

// Otsu's level of a grey histogram, as cv::threshold with THRESH_OTSU finds it for an image of
// those values (0 for an empty histogram).
int otsuLevel(const std::array<int, 256>& histogram);

// Gamma table: T[i] = (i / 255 as float)^gamma * 255, rounded half to even,
// clamped to 0..255.
cv::Mat gammaTable(float gamma);

// Grey values of the gamma-corrected colour image (gammaTable(0.4), then greyOfStoredOrder()) in
// one pass, as the border mask computes them, with their counts into `histogram` when given.
// 8-bit 3-channel images only.
cv::Mat gammaCorrectedGrey(const cv::Mat& colour, std::array<int, 256>* histogram = nullptr);

// `dst` becomes a corrected deep copy of `src` (1 or 3 channels; any other channel count gives
// an unchanged copy).
void gammaCorrect(const cv::Mat& src, cv::Mat& dst, float gamma);

// Region outside the page of a colour image: a new 1-channel mask, 255 from each edge up to and
// including the first three consecutive pixels of a drawn contour line, and over every row and
// column without such a run (border mask). `drewContour`, when given, tells whether
// any contour exceeded the 30000-pixel area limit; when none did, the mask is all 255.
// A non-3-channel or empty image gives an empty mask and false.
cv::Mat buildBorderMask(const cv::Mat& image, bool* drewContour = nullptr);

// The parts of buildBorderMask(), exposed for tests. borderLines(): the lines of the contours
// above the area limit (from the first such contour in OpenCV's list on, every later one too),
// drawn in 255 on black, with `drew` telling whether there was any. borderMaskFromLines(): the
// four edge scans over such a line image.
cv::Mat borderLines(const cv::Mat& image, bool* drew);

// Draws contours first .. last of `contours` in 255 into the 8-bit `lines`, two pixels wide, as
// cv::drawContours does with thickness 2 and 8-connected lines (exposed for tests).
void drawContourLines(cv::Mat& lines, const std::vector<std::vector<cv::Point>>& contours, std::size_t first);
cv::Mat borderMaskFromLines(const cv::Mat& lines);

// Paints the border mask of `image` white in `image`. When no contour exceeds the area limit
// the image is left unchanged (painting the mask would turn it all white). Images that are not 8-bit
// 3-channel are left unchanged.
void deleteBlackEdge(cv::Mat& image);

// Background-colour removal, in place: light near-grey paper becomes white, dark
// near-grey writing keeps its captured value, coloured marks take the sharpened colour (red
// pushed further to red), and the border mask becomes white. When no contour exceeds the area
// limit the border mask is not applied (as for deleteBlackEdge). Empty or non-3-channel images
// are ignored.
void deleteBackgroundColor(cv::Mat& image);

// One pixel of background-colour removal, exposed for tests: `pixel` holds the image's own
// value on entry and the result on return; (b, g, r) is the sharpened pixel, `adaptive` the
// adaptive-threshold value and `mask` the border-mask value.
void backgroundPixel(unsigned char* pixel, const unsigned char* sharp, unsigned char adaptive,
                     unsigned char mask);

} // namespace qv::proc
