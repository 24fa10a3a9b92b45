#include "processing/PageFilters.h"

#include "processing/CvCompat.h"

#include <QDebug>
#include <QString>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace qv::proc {

namespace {

constexpr double kDetectionThreshold = 80.0;
constexpr int kAdaptiveBlock = 179;
constexpr double kAdaptiveConstant = 19.0;
constexpr int kNearGreyTolerance = 30;
constexpr int kRedDominance = 80;
constexpr float kGamma = 0.4f;
constexpr int kContourAreaLimit = 30000;
constexpr int kRunLength = 3;

// The four edge scans of the border mask on one line of pixels. `at(i)`
// reads the i-th pixel in scan order, `position(i)` is its position on the line. Answers the
// position of the run's first pixel, or -1 when the line holds no run.
template <class At, class Position>
int firstRunStart(int length, At at, Position position)
{
    int run = 0;
    int last = 0;
    int start = 0;
    for (int i = 0; i < length; ++i) {
        if (at(i) != 255)
            continue;
        const int p = position(i);
        if (std::abs(p - last) == 1) {
            ++run;
        } else {
            run = 0;
            start = p;
        }
        last = p;
        if (run > 1)
            return start;
    }
    return -1;
}

// Rows: from the left, columns 0 .. start + 2; from the right, start - 2 .. last column.
void scanRows(const cv::Mat& bin, cv::Mat& mask)
{
    const int cols = bin.cols;
    cv::parallel_for_(cv::Range(0, bin.rows), [&](const cv::Range& range) {
        for (int r = range.start; r < range.end; ++r) {
            const uchar* in = bin.ptr<uchar>(r);
            uchar* out = mask.ptr<uchar>(r);
            const int left = firstRunStart(
                cols, [in](int i) { return in[i]; }, [](int i) { return i; });
            const int leftEnd = left < 0 ? cols : std::min(left + kRunLength, cols);
            std::fill(out, out + leftEnd, uchar(255));
            const int right = firstRunStart(
                cols, [in, cols](int i) { return in[cols - 1 - i]; },
                [cols](int i) { return cols - 1 - i; });
            const int rightBegin = right < 0 ? 0 : std::max(right - kRunLength + 1, 0);
            std::fill(out + rightBegin, out + cols, uchar(255));
        }
    });
}

// Columns, read row by row so that every access goes through a row pointer: each column keeps
// its own scan state while the rows pass by.
struct ColumnScan
{
    int run = 0;
    int last = 0;
    int start = 0;
    int found = -1;
};

void scanColumnRange(const cv::Mat& bin, int c0, int c1, bool fromTop, std::vector<int>& result)
{
    std::vector<ColumnScan> state(c1 - c0);
    int open = c1 - c0;
    for (int i = 0; i < bin.rows && open > 0; ++i) {
        const int p = fromTop ? i : bin.rows - 1 - i;
        const uchar* in = bin.ptr<uchar>(p);
        for (int c = c0; c < c1; ++c) {
            ColumnScan& s = state[c - c0];
            if (s.found >= 0 || in[c] != 255)
                continue;
            if (std::abs(p - s.last) == 1) {
                ++s.run;
            } else {
                s.run = 0;
                s.start = p;
            }
            s.last = p;
            if (s.run > 1) {
                s.found = s.start;
                --open;
            }
        }
    }
    for (int c = c0; c < c1; ++c)
        result[c] = state[c - c0].found;
}

void scanColumns(const cv::Mat& bin, cv::Mat& mask)
{
    const int cols = bin.cols;
    const int rows = bin.rows;
    std::vector<int> top(cols), bottom(cols);
    cv::parallel_for_(cv::Range(0, cols), [&](const cv::Range& range) {
        scanColumnRange(bin, range.start, range.end, true, top);
        scanColumnRange(bin, range.start, range.end, false, bottom);
    });
    // Rows 0 .. start + 2 from the top, start - 2 .. last row from the bottom; whole columns
    // where no run was found.
    std::vector<int> topEnd(cols), bottomBegin(cols);
    for (int c = 0; c < cols; ++c) {
        topEnd[c] = top[c] < 0 ? rows : std::min(top[c] + kRunLength, rows);
        bottomBegin[c] = bottom[c] < 0 ? 0 : std::max(bottom[c] - kRunLength + 1, 0);
    }
    cv::parallel_for_(cv::Range(0, rows), [&](const cv::Range& range) {
        for (int r = range.start; r < range.end; ++r) {
            uchar* out = mask.ptr<uchar>(r);
            for (int c = 0; c < cols; ++c) {
                if (r < topEnd[c] || r >= bottomBegin[c])
                    out[c] = 255;
            }
        }
    });
}

// The outlines that bound the page: the large contours of the gamma-corrected, Otsu-thresholded
// image, drawn in 255 on black (the first one above the area limit and every one after it).
// Answers whether anything was drawn.
bool drawLargeContours(const cv::Mat& image, cv::Mat& lines)
{
    cv::Mat corrected;
    gammaCorrect(image, corrected, kGamma);
    cv::Mat bin = greyOfStoredOrder(corrected);
    corrected.release();
    cv::threshold(bin, bin, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
    std::vector<std::vector<cv::Point>> contours;
    findContoursLegacy(bin, contours, cv::RETR_EXTERNAL);

    // 2.4's contour search left no 255 in bin; start the drawing from that state. Drawing a
    // contour at depth 2 of the linked list drew it and every contour after it, so everything
    // from the first contour above the limit on is drawn.
    lines = std::move(bin);
    lines.setTo(0);
    std::size_t first = contours.size();
    for (std::size_t i = 0; i < contours.size(); ++i) {
        if (static_cast<long long>(std::fabs(cv::contourArea(contours[i]))) > kContourAreaLimit) {
            first = i;
            break;
        }
    }
    for (std::size_t i = first; i < contours.size(); ++i)
        cv::drawContours(lines, contours, static_cast<int>(i), cv::Scalar(255), 2, cv::LINE_8);
    return first < contours.size();
}

bool isColour(const cv::Mat& image)
{
    return !image.empty() && image.type() == CV_8UC3;
}

} // namespace

cv::Mat greyOfStoredOrder(const cv::Mat& colour)
{
    cv::Mat grey;
    cv::cvtColor(colour, grey, cv::COLOR_RGB2GRAY);
    return grey;
}

cv::RotatedRect detectDocument(const cv::Mat& frame)
{
    cv::RotatedRect rect;
    try {
        cv::Mat bin = greyOfStoredOrder(frame);
        cv::threshold(bin, bin, kDetectionThreshold, 255, cv::THRESH_BINARY);
        std::vector<std::vector<cv::Point>> contours;
        if (!bin.empty())
            findContoursLegacy(bin, contours, cv::RETR_EXTERNAL);
        double bestArea = 0.0;
        const std::vector<cv::Point>* best = nullptr;
        for (const auto& contour : contours) {
            const double area = std::fabs(cv::contourArea(contour));
            if (area > bestArea) {
                bestArea = area;
                best = &contour;
            }
        }
        rect = best ? minAreaRectLegacy(*best) : cv::RotatedRect();
    } catch (const cv::Exception& e) {
        qDebug().noquote() << QString::fromLocal8Bit(e.what());
    }
    return rect;
}

cv::Mat gammaTable(float gamma)
{
    cv::Mat table(1, 256, CV_8U);
    uchar* t = table.ptr<uchar>();
    for (int i = 0; i < 256; ++i) {
        const float value = powf(static_cast<float>(i / 255.0), gamma) * 255.0f;
        t[i] = cv::saturate_cast<uchar>(value);
    }
    return table;
}

void gammaCorrect(const cv::Mat& src, cv::Mat& dst, float gamma)
{
    if (src.depth() != CV_8U || (src.channels() != 1 && src.channels() != 3)) {
        dst = src.clone();
        return;
    }
    cv::LUT(src, gammaTable(gamma), dst);
}

cv::Mat borderLines(const cv::Mat& image, bool* drew)
{
    cv::Mat lines;
    const bool any = drawLargeContours(image, lines);
    if (drew)
        *drew = any;
    return lines;
}

cv::Mat borderMaskFromLines(const cv::Mat& lines)
{
    cv::Mat mask = cv::Mat::zeros(lines.size(), CV_8UC1);
    scanRows(lines, mask);
    scanColumns(lines, mask);
    return mask;
}

cv::Mat buildBorderMask(const cv::Mat& image, bool* drewContour)
{
    if (drewContour)
        *drewContour = false;
    if (!isColour(image))
        return cv::Mat();
    return borderMaskFromLines(borderLines(image, drewContour));
}

void deleteBlackEdge(cv::Mat& image)
{
    bool drew = false;
    const cv::Mat mask = buildBorderMask(image, &drew);
    if (!drew)
        return;
    image.setTo(cv::Scalar::all(255), mask);
}

void backgroundPixel(unsigned char* pixel, const unsigned char* sharp, unsigned char adaptive,
                     unsigned char mask)
{
    const int b = sharp[0];
    const int g = sharp[1];
    const int r = sharp[2];
    const int avg = (b + g + r) / 3;
    const bool nearGrey = std::abs(avg - b) <= kNearGreyTolerance
                          && std::abs(avg - g) <= kNearGreyTolerance
                          && std::abs(avg - r) <= kNearGreyTolerance;
    if (nearGrey) {
        if (adaptive == 255)
            pixel[0] = pixel[1] = pixel[2] = 255;
    } else if (r - g > kRedDominance || r - b > kRedDominance) {
        pixel[0] = static_cast<uchar>(std::max(b - 40, 0));
        pixel[1] = static_cast<uchar>(std::max(g - 40, 0));
        pixel[2] = static_cast<uchar>(std::min(r + 80, 255));
    } else {
        pixel[0] = static_cast<uchar>(b);
        pixel[1] = static_cast<uchar>(g);
        pixel[2] = static_cast<uchar>(r);
    }
    if (mask == 255)
        pixel[0] = pixel[1] = pixel[2] = 255;
}

void deleteBackgroundColor(cv::Mat& image)
{
    if (!isColour(image))
        return;
    cv::Mat grey = greyOfStoredOrder(image);
    cv::adaptiveThreshold(grey, grey, 255, cv::ADAPTIVE_THRESH_MEAN_C, cv::THRESH_BINARY,
                          kAdaptiveBlock, kAdaptiveConstant);
    bool drew = false;
    cv::Mat mask = buildBorderMask(image, &drew);
    if (!drew)
        mask.setTo(0);

    // Per channel: 5 x pixel - 2 x the pixel above - 1.5 x the pixel below.
    const cv::Mat kernel = (cv::Mat_<float>(3, 3) << 0, -2, 0, 0, 5, 0, 0, -1.5f, 0);
    cv::Mat sharp;
    cv::filter2D(image, sharp, -1, kernel, cv::Point(-1, -1), 0, cv::BORDER_REFLECT_101);

    cv::parallel_for_(cv::Range(0, image.rows), [&](const cv::Range& range) {
        for (int row = range.start; row < range.end; ++row) {
            uchar* px = image.ptr<uchar>(row);
            const uchar* sh = sharp.ptr<uchar>(row);
            const uchar* g = grey.ptr<uchar>(row);
            const uchar* m = mask.ptr<uchar>(row);
            for (int c = 0; c < image.cols; ++c, px += 3, sh += 3)
                backgroundPixel(px, sh, g[c], m[c]);
        }
    });
}

} // namespace qv::proc
