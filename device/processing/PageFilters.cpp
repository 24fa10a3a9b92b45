#include "processing/PageFilters.h"

#include "processing/CvCompat.h"
#include "processing/RowStrips.h"

#include <QDebug>
#include <QString>

#include <opencv2/core/hal/intrin.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <utility>
#include <vector>

namespace qv::proc {

namespace {

// The whole-image working pictures; a slot has one user at a time, and nothing that leaves this
// file refers to one.
enum class Scratch { Lines, Mask, Grey, Mean, Above, Below, Page, Count };

} // namespace

struct PageScratch::Pictures
{
    cv::Mat pictures[static_cast<int>(Scratch::Count)];
    // The grey-value counts of the border lines' bands.
    std::vector<int> greyCounts;
};

PageScratch::PageScratch()
    : m_pictures(std::make_unique<Pictures>())
{
}

PageScratch::~PageScratch() = default;

std::size_t PageScratch::bytes() const
{
    std::size_t total = m_pictures->greyCounts.capacity() * sizeof(int);
    for (const cv::Mat& picture : m_pictures->pictures)
        total += picture.total() * picture.elemSize();
    return total;
}

namespace {

// The pictures lent to the calling thread by a PageScratchScope, if any.
thread_local PageScratch::Pictures* t_lent = nullptr;

constexpr double kDetectionThreshold = 80.0;
constexpr int kAdaptiveBlock = 179;
constexpr double kAdaptiveConstant = 19.0;
constexpr int kNearGreyTolerance = 30;
constexpr int kRedDominance = 80;
constexpr float kGamma = 0.4f;
constexpr int kContourAreaLimit = 30000;
constexpr int kRunLength = 3;

// The run rule of the four edge scans, fed with the positions of a line's 255 pixels in scan
// order; the drawn lines are thin, so the scans jump from one such pixel to the next (memchr)
// instead of testing every pixel.
struct RunScan
{
    int run = 0;
    int last = 0;
    int start = 0;

    // Takes the next 255 pixel at position p; true when the run is complete (its first pixel
    // is `start`).
    bool take(int p)
    {
        if (std::abs(p - last) == 1) {
            ++run;
        } else {
            run = 0;
            start = p;
        }
        last = p;
        return run > 1;
    }
};

// Position of the first pixel of the first run from the left, or -1 when the row holds none.
int runFromLeft(const uchar* row, int cols)
{
    RunScan scan;
    const uchar* end = row + cols;
    for (const uchar* p = row; p < end; ++p) {
        p = static_cast<const uchar*>(std::memchr(p, 255, static_cast<size_t>(end - p)));
        if (!p)
            break;
        if (scan.take(static_cast<int>(p - row)))
            return scan.start;
    }
    return -1;
}

// The same from the right.
int runFromRight(const uchar* row, int cols)
{
    RunScan scan;
    size_t left = static_cast<size_t>(cols);
    while (left > 0) {
        const auto* p = static_cast<const uchar*>(memrchr(row, 255, left));
        if (!p)
            break;
        left = static_cast<size_t>(p - row);
        if (scan.take(static_cast<int>(left)))
            return scan.start;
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
            const int left = runFromLeft(in, cols);
            const int leftEnd = left < 0 ? cols : std::min(left + kRunLength, cols);
            std::fill(out, out + leftEnd, uchar(255));
            const int right = runFromRight(in, cols);
            const int rightBegin = right < 0 ? 0 : std::max(right - kRunLength + 1, 0);
            std::fill(out + rightBegin, out + cols, uchar(255));
        }
    });
}

// Columns, read row by row so that every access goes through a row pointer: each column keeps
// its own scan state while the rows pass by.
struct ColumnScan
{
    RunScan scan;
    int found = -1;
};

// Scans columns c0 .. c1 - 1 for their runs; with `open`, only the columns whose byte there is
// 255 (the others come out without a run).
void scanColumnRange(const cv::Mat& bin, int c0, int c1, bool fromTop, std::vector<uchar> open,
                     std::vector<int>& result)
{
    const int width = c1 - c0;
    std::vector<ColumnScan> state(static_cast<size_t>(width));
    // 255 while a column's run is still to be found: the lines of a page are long, and once a
    // column has its run its line pixels further on are skipped sixteen at a time.
    if (open.empty())
        open.assign(static_cast<size_t>(width), 255);
    int remaining = static_cast<int>(std::count(open.begin(), open.end(), uchar(255)));
    const auto take = [&](int k, int p) {
        ColumnScan& s = state[static_cast<size_t>(k)];
        if (s.scan.take(p)) {
            s.found = s.scan.start;
            open[static_cast<size_t>(k)] = 0;
            --remaining;
        }
    };
    for (int i = 0; i < bin.rows && remaining > 0; ++i) {
        const int p = fromTop ? i : bin.rows - 1 - i;
        const uchar* in = bin.ptr<uchar>(p) + c0;
        int k = 0;
#if CV_SIMD128
        const cv::v_uint8x16 white = cv::v_setall_u8(255);
        for (; k + 16 <= width; k += 16) {
            const cv::v_uint8x16 hits = (cv::v_load(in + k) == white) & cv::v_load(open.data() + k);
            for (unsigned bits = static_cast<unsigned>(cv::v_signmask(hits)); bits != 0; bits &= bits - 1)
                take(k + __builtin_ctz(bits), p);
        }
#endif
        for (; k < width; ++k)
            if (in[k] == 255 && open[static_cast<size_t>(k)])
                take(k, p);
    }
    for (int c = c0; c < c1; ++c)
        result[c] = state[static_cast<size_t>(c - c0)].found;
}

void scanColumns(const cv::Mat& bin, cv::Mat& mask)
{
    const int cols = bin.cols;
    const int rows = bin.rows;
    std::vector<int> top(cols), bottom(cols);
    // One wide strip of columns a thread: a strip is read row by row, and narrow strips would
    // read a few bytes of each row.
    cv::parallel_for_(cv::Range(0, cols), [&](const cv::Range& range) {
        scanColumnRange(bin, range.start, range.end, true, {}, top);
        // A column without a run from the top is white from top to bottom whatever the scan from
        // the bottom finds, so that scan reads only the other columns: beside the page most
        // columns have no run and would be read a second time whole.
        std::vector<uchar> open(static_cast<size_t>(range.size()));
        for (int c = range.start; c < range.end; ++c)
            open[static_cast<size_t>(c - range.start)] = top[c] >= 0 ? 255 : 0;
        scanColumnRange(bin, range.start, range.end, false, std::move(open), bottom);
    }, std::max(1, cv::getNumThreads()));
    // Rows 0 .. start + 2 from the top, start - 2 .. last row from the bottom; whole columns
    // where no run was found.
    std::vector<int> topEnd(cols), bottomBegin(cols);
    for (int c = 0; c < cols; ++c) {
        topEnd[c] = top[c] < 0 ? rows : std::min(top[c] + kRunLength, rows);
        bottomBegin[c] = bottom[c] < 0 ? 0 : std::max(bottom[c] - kRunLength + 1, 0);
    }
    // Columns without a run (beside the page) are white from top to bottom: they are filled as
    // spans of whole columns, a few calls a row.
    std::vector<std::pair<int, int>> whole;
    for (int c = 0; c < cols; ++c) {
        if (topEnd[c] < bottomBegin[c])
            continue;
        if (!whole.empty() && whole.back().second == c)
            whole.back().second = c + 1;
        else
            whole.emplace_back(c, c + 1);
    }
    // Most rows lie between the top and bottom runs of every other column of a chunk; such
    // chunks are skipped whole.
    constexpr int kChunk = 64;
    const int chunks = (cols + kChunk - 1) / kChunk;
    std::vector<int> chunkTop(chunks, 0), chunkBottom(chunks, rows);
    for (int c = 0; c < cols; ++c) {
        if (topEnd[c] >= bottomBegin[c])
            continue;
        chunkTop[c / kChunk] = std::max(chunkTop[c / kChunk], topEnd[c]);
        chunkBottom[c / kChunk] = std::min(chunkBottom[c / kChunk], bottomBegin[c]);
    }
    // The row bounds as 16-bit values for the vector loop (camera frames are far shorter).
    const bool narrow = rows <= 0xFFFF;
    std::vector<ushort> topEnd16, bottomBegin16;
    if (narrow) {
        topEnd16.assign(topEnd.begin(), topEnd.end());
        bottomBegin16.assign(bottomBegin.begin(), bottomBegin.end());
    }
    cv::parallel_for_(cv::Range(0, rows), [&](const cv::Range& range) {
        for (int r = range.start; r < range.end; ++r) {
            uchar* out = mask.ptr<uchar>(r);
            for (const auto& span : whole)
                std::memset(out + span.first, 255, static_cast<size_t>(span.second - span.first));
            for (int chunk = 0; chunk < chunks; ++chunk) {
                if (r >= chunkTop[chunk] && r < chunkBottom[chunk])
                    continue;
                const int end = std::min(cols, (chunk + 1) * kChunk);
                int c = chunk * kChunk;
#if CV_SIMD128
                if (narrow) {
                    const cv::v_uint16x8 row = cv::v_setall_u16(static_cast<ushort>(r));
                    for (; c + 16 <= end; c += 16) {
                        const cv::v_uint16x8 edge0 = (row < cv::v_load(topEnd16.data() + c))
                                                     | (row >= cv::v_load(bottomBegin16.data() + c));
                        const cv::v_uint16x8 edge1 = (row < cv::v_load(topEnd16.data() + c + 8))
                                                     | (row >= cv::v_load(bottomBegin16.data() + c + 8));
                        cv::v_store(out + c, cv::v_load(out + c) | cv::v_pack(edge0, edge1));
                    }
                }
#endif
                for (; c < end; ++c) {
                    const bool edge = (r < topEnd[c]) | (r >= bottomBegin[c]);
                    out[c] = edge ? uchar(255) : out[c];
                }
            }
        }
    });
}

// OpenCV's RGB-to-grey conversion of 8-bit pixels: weights scaled by 2^15, rounded (the same
// values for all 2^24 colours; tested against cvtColor).
constexpr int kGreyBits = 15;
constexpr int kGreyWeight0 = 9798;
constexpr int kGreyWeight1 = 19235;
constexpr int kGreyWeight2 = 3735;

// The grey value of the gamma-corrected pixel, as cv::LUT with gammaTable() followed by
// cvtColor would give it: the table folds the correction into each channel's weight.
struct GammaGrey
{
    int weighted[3][256];

    GammaGrey()
    {
        const cv::Mat table = gammaTable(kGamma);
        for (int v = 0; v < 256; ++v) {
            const int corrected = table.ptr<uchar>()[v];
            weighted[0][v] = corrected * kGreyWeight0;
            weighted[1][v] = corrected * kGreyWeight1;
            weighted[2][v] = corrected * kGreyWeight2 + (1 << (kGreyBits - 1));
        }
    }

    uchar value(const uchar* pixel) const
    {
        return static_cast<uchar>((weighted[0][pixel[0]] + weighted[1][pixel[1]] + weighted[2][pixel[2]]) >> kGreyBits);
    }

    // Converts one row; with `count` (four histograms of 256, taken in turn so that runs of one
    // value do not wait on each other) also counts the grey values.
    void convert(const uchar* colour, uchar* grey, int cols, int* count = nullptr) const
    {
        int c = 0;
#if CV_SIMD128
        // After background removal most of the picture is white, which stays 255.
        const cv::v_uint8x16 white = cv::v_setall_u8(255);
        for (; c + 16 <= cols; c += 16) {
            const uchar* p = colour + 3 * c;
            if (cv::v_check_all((cv::v_load(p) & cv::v_load(p + 16) & cv::v_load(p + 32)) == white)) {
                cv::v_store(grey + c, white);
                if (count)
                    count[255] += 16;
                continue;
            }
            for (int k = 0; k < 16; ++k)
                grey[c + k] = value(p + 3 * k);
            if (count)
                for (int k = 0; k < 16; ++k)
                    ++count[256 * (k & 3) + grey[c + k]];
        }
#endif
        for (; c < cols; ++c) {
            grey[c] = value(colour + 3 * c);
            if (count)
                ++count[256 * (c & 3) + grey[c]];
        }
    }
};

const GammaGrey& gammaGrey()
{
    static const GammaGrey table;
    return table;
}

// The working pictures of the calling thread: those lent to it, else its own, which last as long
// as the thread. A fresh picture of a camera frame's size costs thousands of page faults, which
// in a virtual machine or on a busy one take longer than the work done in it.
PageScratch::Pictures& scratchPictures()
{
    if (t_lent)
        return *t_lent;
    thread_local PageScratch::Pictures own;
    return own;
}

cv::Mat& scratch(Scratch slot)
{
    return scratchPictures().pictures[static_cast<int>(slot)];
}

// Kept like the pictures: freeing a buffer of this size (some 600 kB) at the top of the heap let
// the allocator hand back the pages of the whole-image buffers freed before it, and a two-core
// capture spent some 60 ms faulting them in again.
std::vector<int>& greyCounts()
{
    return scratchPictures().greyCounts;
}

// The gamma-corrected grey values of `image` into `grey` (already of its size), in bands on every
// core; with `histogram`, also their counts, for Otsu's level: OpenCV counts them on one thread.
void gammaGreyInto(const cv::Mat& image, cv::Mat& grey, std::array<int, 256>* histogram)
{
    const GammaGrey& table = gammaGrey();
    constexpr int kBandRows = 16;
    constexpr size_t kCounts = 4 * 256;
    const int bands = (image.rows + kBandRows - 1) / kBandRows;
    std::vector<int>& counts = greyCounts();
    if (histogram)
        counts.assign(static_cast<size_t>(std::max(bands, 0)) * kCounts, 0);
    forRowBands(image.rows, kBandRows, [&](int first, int end) {
        int* count = histogram ? counts.data() + static_cast<size_t>(first / kBandRows) * kCounts : nullptr;
        for (int r = first; r < end; ++r)
            table.convert(image.ptr<uchar>(r), grey.ptr<uchar>(r), image.cols, count);
    });
    if (!histogram)
        return;
    histogram->fill(0);
    for (size_t i = 0; i < counts.size(); ++i)
        (*histogram)[i % 256] += counts[i];
}

// The pixels a two-pixel-wide line from (0, 0) - step to (0, 0) covers, round ends included, for
// each of the nine steps of at most one pixel: a contour drawn with thickness 2 is the union of
// such lines between its consecutive points, and OpenCV's drawing does not depend on where in
// the picture a line lies.
struct StepStencils
{
    std::vector<cv::Point> offsets[9];

    StepStencils()
    {
        constexpr int kSide = 9;
        const cv::Point centre(kSide / 2, kSide / 2);
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                cv::Mat canvas = cv::Mat::zeros(kSide, kSide, CV_8UC1);
                cv::line(canvas, centre - cv::Point(dx, dy), centre, cv::Scalar(255), 2, cv::LINE_8);
                for (int y = 0; y < kSide; ++y)
                    for (int x = 0; x < kSide; ++x)
                        if (canvas.at<uchar>(y, x))
                            offsets[index(dx, dy)].emplace_back(x - centre.x, y - centre.y);
            }
        }
    }

    static int index(int dx, int dy) { return (dy + 1) * 3 + dx + 1; }
};

const StepStencils& stepStencils()
{
    static const StepStencils stencils;
    return stencils;
}

// The outlines that bound the page: the large contours of the gamma-corrected, Otsu-thresholded
// image, drawn in 255 on black (the first one above the area limit and every one after it).
// Answers whether anything was drawn.
bool drawLargeContours(const cv::Mat& image, cv::Mat& lines)
{
    // Gamma correction and grey conversion in one pass, without a corrected copy of the image.
    lines.create(image.size(), CV_8UC1);
    cv::Mat& bin = lines;
    std::array<int, 256> histogram;
    gammaGreyInto(image, bin, &histogram);
    const int level = otsuLevel(histogram);
    forRowBands(image.rows, 64, [&](int first, int end) {
        cv::Mat band = bin.rowRange(first, end);
        cv::threshold(band, band, level, 255, cv::THRESH_BINARY);
    });
    std::vector<std::vector<cv::Point>> contours;
    findContoursLegacy(bin, contours, cv::RETR_EXTERNAL);

    // 2.4's contour search left no 255 in bin; start the drawing from that state. Drawing a
    // contour at depth 2 of the linked list drew it and every contour after it, so everything
    // from the first contour above the limit on is drawn.
    forRowBands(lines.rows, 64, [&](int first, int end) { lines.rowRange(first, end).setTo(0); });
    std::size_t first = contours.size();
    for (std::size_t i = 0; i < contours.size(); ++i) {
        if (static_cast<long long>(std::fabs(cv::contourArea(contours[i]))) > kContourAreaLimit) {
            first = i;
            break;
        }
    }
    drawContourLines(lines, contours, first);
    return first < contours.size();
}

bool isColour(const cv::Mat& image)
{
    return !image.empty() && image.type() == CV_8UC3;
}

void maskFromLines(const cv::Mat& lines, cv::Mat& mask)
{
    mask.create(lines.size(), CV_8UC1);
    mask.setTo(0);
    scanRows(lines, mask);
    scanColumns(lines, mask);
}

// The border mask of a colour image into `mask`; answers whether a contour was drawn.
bool borderMaskInto(const cv::Mat& image, cv::Mat& mask)
{
    cv::Mat& lines = scratch(Scratch::Lines);
    const bool drew = drawLargeContours(image, lines);
    maskFromLines(lines, mask);
    return drew;
}

// Rows a band of the in-place loops holds.
constexpr int kBandRows = 32;

// The mean of each pixel's 179 x 179 neighbourhood (edges repeated) as cv::adaptiveThreshold
// computes it, a band at a time: OpenCV's box filter runs on one thread, and a band of the
// whole image reads its context rows from the image as the whole filter does. Each band first
// sums the 178 rows of context around it, so bands are as tall as two per thread allows: with
// 64-row bands the context made the filter about four times its whole-image cost, which on two
// cores cost a capture some 20 ms.
void adaptiveMean(const cv::Mat& grey, cv::Mat& mean)
{
    mean.create(grey.size(), CV_8UC1);
    const int bands = 2 * std::max(1, cv::getNumThreads());
    const int rowsPerBand = std::max(64, (grey.rows + bands - 1) / bands);
    forRowBands(grey.rows, rowsPerBand, [&](int first, int end) {
        cv::Mat out = mean.rowRange(first, end);
        cv::boxFilter(grey.rowRange(first, end), out, CV_8U, cv::Size(kAdaptiveBlock, kAdaptiveBlock),
                      cv::Point(-1, -1), true, cv::BORDER_REPLICATE);
    });
}

// cv::adaptiveThreshold's mean method, binary, maximum 255: 255 when the grey value exceeds the
// mean minus the constant (rounded up, as OpenCV does), else 0.
uchar adaptiveValue(uchar grey, uchar mean)
{
    static const int constant = cvCeil(kAdaptiveConstant);
    return int(grey) - int(mean) > -constant ? 255 : 0;
}

// The sharpening of background removal, one channel value: 5 x pixel - 2 x the pixel above -
// 1.5 x the pixel below, rounded half to even and saturated, as cv::filter2D gives it with that
// kernel (its float sums of these values are exact). Twice the sum is an integer.
inline int sharpValue(int pixel, int above, int below)
{
    const int twice = 10 * pixel - 4 * above - 3 * below;
    const int half = twice >> 1;
    return std::clamp(half + (twice & half & 1), 0, 255);
}

#if CV_SIMD128
cv::v_uint8x16 sharpVector(const cv::v_uint8x16& pixel, const cv::v_uint8x16& above, const cv::v_uint8x16& below)
{
    cv::v_uint16x8 p[2], a[2], b[2];
    cv::v_expand(pixel, p[0], p[1]);
    cv::v_expand(above, a[0], a[1]);
    cv::v_expand(below, b[0], b[1]);
    cv::v_int16x8 out[2];
    const cv::v_int16x8 one = cv::v_setall_s16(1);
    for (int i = 0; i < 2; ++i) {
        const cv::v_int16x8 pi = cv::v_reinterpret_as_s16(p[i]);
        const cv::v_int16x8 ai = cv::v_reinterpret_as_s16(a[i]);
        const cv::v_int16x8 bi = cv::v_reinterpret_as_s16(b[i]);
        const cv::v_int16x8 twice = (pi << 3) + (pi << 1) - (ai << 2) - ((bi << 1) + bi);
        const cv::v_int16x8 half = twice >> 1;
        out[i] = half + (twice & half & one);
    }
    return cv::v_pack_u(out[0], out[1]);
}
#endif

// One row of background removal: `pixel` is the row as captured, `above` and `below` its
// neighbours as captured (reflected at the image's edges), `out` receives the result (it may be
// the image's own row when `pixel` is a copy of it). Vector form of backgroundPixel() with the
// sharpening and the adaptive threshold folded in.
void backgroundRow(const uchar* pixel, const uchar* above, const uchar* below, const uchar* grey,
                   const uchar* mean, const uchar* mask, uchar* out, int cols)
{
    static const int constant = cvCeil(kAdaptiveConstant);
    int c = 0;
#if CV_SIMD128
    const cv::v_uint8x16 white = cv::v_setall_u8(255);
    const cv::v_uint8x16 tolerance = cv::v_setall_u8(kNearGreyTolerance);
    const cv::v_uint8x16 dominance = cv::v_setall_u8(kRedDominance);
    const cv::v_uint8x16 darker = cv::v_setall_u8(40);
    const cv::v_uint8x16 redder = cv::v_setall_u8(80);
    const cv::v_uint8x16 adaptiveLimit = cv::v_setall_u8(static_cast<uchar>(constant));
    const cv::v_uint16x8 third = cv::v_setall_u16(21846); // (sum * 21846) >> 16 = sum / 3 for sums to 765
    for (; c + 16 <= cols; c += 16) {
        const cv::v_uint8x16 masked = cv::v_load(mask + c) == white;
        if (cv::v_check_all(masked)) {
            cv::v_store_interleave(out + 3 * c, white, white, white);
            continue;
        }
        cv::v_uint8x16 p0, p1, p2, a0, a1, a2, b0, b1, b2;
        cv::v_load_deinterleave(pixel + 3 * c, p0, p1, p2);
        cv::v_load_deinterleave(above + 3 * c, a0, a1, a2);
        cv::v_load_deinterleave(below + 3 * c, b0, b1, b2);
        const cv::v_uint8x16 sb = sharpVector(p0, a0, b0);
        const cv::v_uint8x16 sg = sharpVector(p1, a1, b1);
        const cv::v_uint8x16 sr = sharpVector(p2, a2, b2);
        cv::v_uint16x8 lo[3], hi[3];
        cv::v_expand(sb, lo[0], hi[0]);
        cv::v_expand(sg, lo[1], hi[1]);
        cv::v_expand(sr, lo[2], hi[2]);
        const cv::v_uint8x16 avg = cv::v_pack(cv::v_mul_hi(lo[0] + lo[1] + lo[2], third),
                                              cv::v_mul_hi(hi[0] + hi[1] + hi[2], third));
        const cv::v_uint8x16 nearGrey = (cv::v_absdiff(avg, sb) <= tolerance) & (cv::v_absdiff(avg, sg) <= tolerance)
                                        & (cv::v_absdiff(avg, sr) <= tolerance);
        // Saturating sums: g + 80 at 255 leaves no r above it, as with exact sums.
        const cv::v_uint8x16 red = (sr > sg + dominance) | (sr > sb + dominance);
        // grey - mean > -constant, that is mean - grey < constant (0 when grey >= mean).
        const cv::v_uint8x16 adaptive = (cv::v_load(mean + c) - cv::v_load(grey + c)) < adaptiveLimit;
        const cv::v_uint8x16 keepWhite = masked | (nearGrey & adaptive);
        const cv::v_uint8x16 keepPixel = nearGrey & ~adaptive;
        cv::v_uint8x16 o0 = cv::v_select(red, sb - darker, sb);
        cv::v_uint8x16 o1 = cv::v_select(red, sg - darker, sg);
        cv::v_uint8x16 o2 = cv::v_select(red, sr + redder, sr);
        o0 = cv::v_select(keepWhite, white, cv::v_select(keepPixel, p0, o0));
        o1 = cv::v_select(keepWhite, white, cv::v_select(keepPixel, p1, o1));
        o2 = cv::v_select(keepWhite, white, cv::v_select(keepPixel, p2, o2));
        cv::v_store_interleave(out + 3 * c, o0, o1, o2);
    }
#endif
    for (; c < cols; ++c) {
        uchar* px = out + 3 * c;
        if (mask[c] == 255) {
            px[0] = px[1] = px[2] = 255;
            continue;
        }
        uchar sharp[3];
        for (int k = 0; k < 3; ++k)
            sharp[k] = static_cast<uchar>(sharpValue(pixel[3 * c + k], above[3 * c + k], below[3 * c + k]));
        px[0] = pixel[3 * c];
        px[1] = pixel[3 * c + 1];
        px[2] = pixel[3 * c + 2];
        backgroundPixel(px, sharp, adaptiveValue(grey[c], mean[c]), mask[c]);
    }
}

// The page in the grey picture of a frame: `bin` receives the thresholded picture (it may be
// `grey` itself) and is then changed by the contour search. OpenCV errors are logged and give
// the rectangle found so far.
cv::RotatedRect pageOfGrey(const cv::Mat& grey, cv::Mat& bin)
{
    cv::RotatedRect rect;
    try {
        cv::threshold(grey, bin, kDetectionThreshold, 255, cv::THRESH_BINARY);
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

// Background removal of a colour image whose grey picture (greyOfStoredOrder) is `grey`.
void deleteBackgroundWithGrey(cv::Mat& image, const cv::Mat& grey)
{
    const int rows = image.rows;
    const int cols = image.cols;
    cv::Mat& mean = scratch(Scratch::Mean);
    adaptiveMean(grey, mean);
    cv::Mat& mask = scratch(Scratch::Mask);
    if (!borderMaskInto(image, mask))
        mask.setTo(0);

    // The image is changed in place band by band, and the sharpening reads one row above and one
    // below each band as they were before any band changed them.
    const int bands = (rows + kBandRows - 1) / kBandRows;
    cv::Mat& above = scratch(Scratch::Above);
    cv::Mat& below = scratch(Scratch::Below);
    above.create(bands, cols, CV_8UC3);
    below.create(bands, cols, CV_8UC3);
    for (int band = 0; band < bands; ++band) {
        const int first = band * kBandRows;
        const int end = std::min(rows, first + kBandRows);
        if (first > 0)
            image.row(first - 1).copyTo(above.row(band));
        if (end < rows)
            image.row(end).copyTo(below.row(band));
    }

    forRowBands(rows, kBandRows, [&](int first, int end) {
        const int band = first / kBandRows;
        const size_t rowBytes = static_cast<size_t>(cols) * 3;
        // The row being changed and the one before it, as captured.
        std::vector<uchar> copies(2 * rowBytes);
        uchar* current = copies.data();
        uchar* previous = current + rowBytes;
        // The rows above and below row r as captured: the one above is kept in `previous` (the
        // band's first row reads the saved one), the one below is not changed yet (the band's
        // last row reads the saved one). Past the image's edge the next row inward is read.
        const auto before = [&](int r) -> const uchar* { return r > first ? previous : above.ptr<uchar>(band); };
        const auto after = [&](int r) -> const uchar* {
            return r + 1 < end ? image.ptr<uchar>(r + 1) : below.ptr<uchar>(band);
        };
        for (int r = first; r < end; ++r) {
            std::memcpy(current, image.ptr<uchar>(r), rowBytes);
            const uchar* up = current;
            const uchar* down = current;
            if (rows > 1) {
                up = r > 0 ? before(r) : after(r);
                down = r + 1 < rows ? after(r) : before(r);
            }
            backgroundRow(current, up, down, grey.ptr<uchar>(r), mean.ptr<uchar>(r), mask.ptr<uchar>(r),
                          image.ptr<uchar>(r), cols);
            std::swap(current, previous);
        }
    });
}

} // namespace

cv::Mat greyOfStoredOrder(const cv::Mat& colour)
{
    cv::Mat grey;
    cv::cvtColor(colour, grey, cv::COLOR_RGB2GRAY);
    return grey;
}

int otsuLevel(const std::array<int, 256>& histogram)
{
    // OpenCV's own arithmetic, operation for operation, so that the level is the same on
    // histograms where two levels separate the classes almost equally well.
    long long total = 0;
    for (const int n : histogram)
        total += n;
    if (total <= 0)
        return 0;
    double mu = 0;
    const double scale = 1. / static_cast<double>(total);
    for (int i = 0; i < 256; ++i)
        mu += i * static_cast<double>(histogram[static_cast<size_t>(i)]);
    mu *= scale;
    double mu1 = 0;
    double q1 = 0;
    double maxSigma = 0;
    int level = 0;
    for (int i = 0; i < 256; ++i) {
        const double p = histogram[static_cast<size_t>(i)] * scale;
        mu1 *= q1;
        q1 += p;
        const double q2 = 1. - q1;
        if (std::min(q1, q2) < FLT_EPSILON || std::max(q1, q2) > 1. - FLT_EPSILON)
            continue;
        mu1 = (mu1 + i * p) / q1;
        const double mu2 = (mu - q1 * mu1) / q2;
        const double sigma = q1 * q2 * (mu1 - mu2) * (mu1 - mu2);
        if (sigma > maxSigma) {
            maxSigma = sigma;
            level = i;
        }
    }
    return level;
}

void drawContourLines(cv::Mat& lines, const std::vector<std::vector<cv::Point>>& contours, std::size_t first)
{
    CV_Assert(lines.type() == CV_8UC1);
    const StepStencils& stencils = stepStencils();
    // The stencils reach two pixels from their point.
    constexpr int kReach = 2;
    const cv::Rect inner(kReach, kReach, lines.cols - 2 * kReach, lines.rows - 2 * kReach);
    for (std::size_t i = first; i < contours.size(); ++i) {
        const std::vector<cv::Point>& contour = contours[i];
        const std::size_t n = contour.size();
        bool steps = n > 0;
        for (std::size_t k = 0; k < n && steps; ++k) {
            const cv::Point d = contour[k] - contour[(k + n - 1) % n];
            steps = std::abs(d.x) <= 1 && std::abs(d.y) <= 1;
        }
        // Contour search gives chains of neighbouring pixels; anything else is drawn by OpenCV.
        if (!steps) {
            cv::drawContours(lines, contours, static_cast<int>(i), cv::Scalar(255), 2, cv::LINE_8);
            continue;
        }
        for (std::size_t k = 0; k < n; ++k) {
            const cv::Point p = contour[k];
            const cv::Point d = p - contour[(k + n - 1) % n];
            const auto& offsets = stencils.offsets[StepStencils::index(d.x, d.y)];
            if (inner.contains(p)) {
                for (const cv::Point& o : offsets)
                    lines.ptr<uchar>(p.y + o.y)[p.x + o.x] = 255;
            } else {
                for (const cv::Point& o : offsets) {
                    const cv::Point q = p + o;
                    if (q.x >= 0 && q.y >= 0 && q.x < lines.cols && q.y < lines.rows)
                        lines.ptr<uchar>(q.y)[q.x] = 255;
                }
            }
        }
    }
}

cv::RotatedRect detectDocument(const cv::Mat& frame)
{
    cv::Mat& bin = scratch(Scratch::Lines);
    try {
        cv::cvtColor(frame, bin, cv::COLOR_RGB2GRAY);
    } catch (const cv::Exception& e) {
        qDebug().noquote() << QString::fromLocal8Bit(e.what());
        return cv::RotatedRect();
    }
    return pageOfGrey(bin, bin);
}

cv::RotatedRect detectDocumentAndDeleteBackground(cv::Mat& frame)
{
    if (!isColour(frame))
        return detectDocument(frame);
    // Both start from the frame's grey picture. The detection's contour search runs on one
    // thread, so it runs beside the background's mean, which reads the same grey picture; the
    // detection never reads the colour picture the background removal changes.
    cv::Mat& grey = scratch(Scratch::Grey);
    cv::cvtColor(frame, grey, cv::COLOR_RGB2GRAY);
    cv::Mat& bin = scratch(Scratch::Page);
    std::future<cv::RotatedRect> page = std::async(std::launch::async, [&] { return pageOfGrey(grey, bin); });
    deleteBackgroundWithGrey(frame, grey);
    return page.get();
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

cv::Mat gammaCorrectedGrey(const cv::Mat& colour, std::array<int, 256>* histogram)
{
    CV_Assert(colour.type() == CV_8UC3);
    cv::Mat grey(colour.size(), CV_8UC1);
    gammaGreyInto(colour, grey, histogram);
    return grey;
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
    cv::Mat mask;
    maskFromLines(lines, mask);
    return mask;
}

cv::Mat buildBorderMask(const cv::Mat& image, bool* drewContour)
{
    if (drewContour)
        *drewContour = false;
    if (!isColour(image))
        return cv::Mat();
    cv::Mat mask;
    const bool drew = borderMaskInto(image, mask);
    if (drewContour)
        *drewContour = drew;
    return mask;
}

void deleteBlackEdge(cv::Mat& image)
{
    if (!isColour(image))
        return;
    cv::Mat& mask = scratch(Scratch::Mask);
    if (!borderMaskInto(image, mask))
        return;
    forRowBands(image.rows, kBandRows, [&](int first, int end) {
        cv::Mat band = image.rowRange(first, end);
        band.setTo(cv::Scalar::all(255), mask.rowRange(first, end));
    });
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

PageScratchScope::PageScratchScope(PageScratch& scratch)
    : m_previous(t_lent)
{
    t_lent = scratch.m_pictures.get();
}

PageScratchScope::~PageScratchScope()
{
    t_lent = m_previous;
}

void deleteBackgroundColor(cv::Mat& image)
{
    if (!isColour(image))
        return;
    cv::Mat& grey = scratch(Scratch::Grey);
    cv::cvtColor(image, grey, cv::COLOR_RGB2GRAY);
    deleteBackgroundWithGrey(image, grey);
}

} // namespace qv::proc
