#pragma once

// Image helpers, shared by the exported class, the preview widget and the capture
// worker: conversions between QImage / QPixmap and OpenCV matrices (and the old IplImage
// headers), quarter turns, the page rectangle of a frame and two rectangle tests.
//
// No state: every member depends only on its arguments and may run on any thread at once,
// except the QPixmap conversions, which belong on the GUI thread as Qt requires of pixmaps.
// Matrices are 8-bit: 1 channel grey, 3 channels blue-green-red, 4 channels blue-green-red-alpha.

#include <opencv2/core.hpp>
#include <opencv2/core/types_c.h>

#include <QImage>
#include <QPixmap>

#include <cstddef>

class HandlerImage
{
public:
    HandlerImage() = default;
    ~HandlerImage() = default;

    // QImage to matrix, by format: Indexed8 -> 1 channel (indices as grey), ARGB32 and
    // ARGB32_Premultiplied -> 4 channels, both over the image's bytes when cloneData is false and
    // deep copies when true; RGB32 and RGB888 -> always a deep 3-channel BGR copy (a warning is
    // logged when cloneData is false); any other format (Grayscale8, RGB16, ...) warns and gives
    // an empty matrix.
    cv::Mat qImageToCvMat(const QImage& image, bool cloneData = true) const;

    // The pixmap's image converted with qImageToCvMat(). The image is a temporary, so formats
    // that would share its bytes are always copied.
    cv::Mat qPixmapToCvMat(const QPixmap& pixmap, bool cloneData = true) const;

    // Matrix to a new QImage (always a deep copy): 1 channel -> Indexed8 with a 256-grey table,
    // 3 channels -> RGB888, 4 channels -> ARGB32; any other type logs
    // "ERROR: Mat could not be converted to QImage." and gives a null image.
    QImage cvMatToQImage(const cv::Mat& mat) const;
    QPixmap cvMatToQPixmap(const cv::Mat& mat) const;

    // Quarter and half turns. Each takes the matrix by value and returns it turned; the mirror
    // steps work in place on the pixels they are given (and so does the transpose of a square
    // matrix), so hand in pixels that may change. An empty matrix logs
    // "RorateMat src is empty!" (transposeFlip: "mat is empty!") and comes back empty.
    cv::Mat rotateClockwise(cv::Mat src) const;        // transpose, mirror left-right
    cv::Mat rotate180(cv::Mat src) const;              // mirror top-bottom, then left-right
    cv::Mat rotateCounterClockwise(cv::Mat src) const; // transpose, mirror top-bottom
    cv::Mat transposeFlip(cv::Mat src) const;          // same turn as rotateCounterClockwise

    // The page rectangle of a BGR frame: the page detection (all zero: no page).
    cv::RotatedRect largestContourRect(const cv::Mat& frame) const;

    // Overlap of a and b by a centre-distance test, or (0, 0, 0, 0) when they do not
    // overlap (touching rectangles do not).
    cv::Rect intersectRects(const cv::Rect& a, const cv::Rect& b) const;

    // Whether a lies wholly inside b (their intersection equals a).
    bool rectInside(const cv::Rect& a, const cv::Rect& b) const;

    // A new 32-bit RGB QImage (caller owns) of the header's size: 3 channels read as BGR, 1
    // channel as grey, other channel counts give black pixels. Null header: null pointer.
    QImage* iplImageToQImage(const IplImage* image) const;

    // A new 8-bit 3-channel header (caller releases with cvReleaseImage) holding the image's
    // blue, green and red. A null image gives a null pointer.
    IplImage* qImageToIplImage(const QImage& image) const;

    // Copies an 8-bit matrix's pixels, rows packed, into `buffer` of `capacity` bytes and sets
    // *width = columns, *height = rows, *bits = channels x 8. A 1- or 3-channel matrix needs
    // rows x columns x channels bytes; other channel counts copy nothing and still answer true.
    // False for an empty or non-8-bit matrix, a null pointer, or a buffer that is too small.
    bool matToBuffer(const cv::Mat& mat, unsigned char* buffer, std::size_t capacity, int* width,
                     int* height, int* bits) const;

    // `dst` becomes `src` filtered with (0,-1,0; -1,5,-1; 0,-1,0), borders reflected without
    // repeating the edge pixel, in the source's depth.
    void sharpen(const cv::Mat& src, cv::Mat& dst) const;
};
