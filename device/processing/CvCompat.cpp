/*
 * Adapts OpenCV 4 calls to give OpenCV 2.4's answers, and adds faster routes that keep OpenCV's
 * own pixels. The rectangle and contour helpers adjust inputs or results around single OpenCV
 * calls. The two quadrangle extractions share inverseMap() to turn the old centred matrix into a
 * warpAffine inverse map. warpAffineRegion() rebuilds warpAffine's fixed-point source positions
 * block by block and hands them to remapCubic() or cv::remap, while rectSubPix() cuts inner
 * windows through bilinearRow(). No function keeps state between calls.
 */
#include "processing/CvCompat.h"

#include "processing/CubicRemap.h"
#include "processing/RowStrips.h"

#include <opencv2/imgproc.hpp>

#include <vector>

namespace qv::proc {

cv::RotatedRect toLegacyRect(const cv::RotatedRect& rect)
{
    cv::RotatedRect r = rect;
    // Example: a 4.x rectangle of 10 x 20 at 30 degrees becomes 20 x 10 at -60 degrees; one at 90
    // becomes -90 with 10 x 20 kept.
    if (r.angle >= 90.0f) {
        r.angle -= 180.0f;
    } else if (r.angle >= 0.0f) {
        std::swap(r.size.width, r.size.height);
        r.angle -= 90.0f;
    }
    return r;
}

cv::RotatedRect minAreaRectLegacy(const std::vector<cv::Point>& points)
{
    // Checked before cv::minAreaRect, so that call is never reached with no points.
    if (points.empty())
        return cv::RotatedRect();
    return toLegacyRect(cv::minAreaRect(points));
}

void findContoursLegacy(cv::Mat& binary, std::vector<std::vector<cv::Point>>& contours, int mode)
{
    contours.clear();
    if (binary.empty())
        return;
    const int last = binary.rows - 1;
    // The frame is cleared on the caller's own image; for a one-row or one-column image the first
    // and last lines are the same line.
    binary.row(0).setTo(0);
    binary.row(last).setTo(0);
    binary.col(0).setTo(0);
    binary.col(binary.cols - 1).setTo(0);
    cv::findContours(binary, contours, mode, cv::CHAIN_APPROX_NONE);
}

namespace {

// The old call's matrix, shifted so that warpAffine's inverse map starts at the output's
// top-left corner instead of its centre, and moved by `offset` into the source's own frame.
cv::Mat inverseMap(const float m[6], cv::Size dstSize, cv::Point offset)
{
    cv::Mat map(2, 3, CV_64F);
    double* d = map.ptr<double>();
    for (int i = 0; i < 6; ++i)
        d[i] = m[i];
    // Example: for a 5 x 3 output dx = 2 and dy = 1, so with m0 = m4 = 1 and m1 = m3 = 0 the
    // output's (0, 0) reads source x = m2 - 2 - offset.x and y = m5 - 1 - offset.y, and the
    // output's centre lands on (m2, m5) of the canvas.
    const double dx = (dstSize.width - 1) * 0.5;
    const double dy = (dstSize.height - 1) * 0.5;
    d[2] -= d[0] * dx + d[1] * dy + offset.x;
    d[5] -= d[3] * dx + d[4] * dy + offset.y;
    return map;
}

} // namespace

cv::Mat quadrangleSubPix(const cv::Mat& src, const float m[6], cv::Size dstSize)
{
    cv::Mat dst;
    // BORDER_REPLICATE repeats the nearest edge for positions outside the source.
    cv::warpAffine(src, dst, inverseMap(m, dstSize, cv::Point()), dstSize,
                   cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_REPLICATE);
    return dst;
}

cv::Mat quadrangleSubPixOnBlackCanvas(const cv::Mat& src, cv::Point offset, const float m[6],
                                      cv::Size dstSize)
{
    cv::Mat dst;
    // Subtracting `offset` turns canvas positions into source positions, and BORDER_CONSTANT with
    // 0 stands in for the rest of the canvas.
    cv::warpAffine(src, dst, inverseMap(m, dstSize, offset), dstSize,
                   cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_CONSTANT,
                   cv::Scalar::all(0));
    return dst;
}

void warpAffineRegion(const cv::Mat& src, cv::Mat& dst, const cv::Mat& forward, cv::Rect region,
                      int interpolation)
{
    // cv::warpAffine inverts the forward matrix in double precision, then maps each destination
    // pixel (x, y) to round(m0 x * 1024) + round((m1 y + m2) * 1024) + 16 in 1/1024 pixel, whose
    // integer part and 1/32 fraction select the source pixel and the interpolation weights.
    double m[6];
    // `matrix` wraps `m` with the 2 x 3 double layout, so for a 2 x 3 `forward` convertTo() writes
    // straight into `m`.
    cv::Mat matrix(2, 3, CV_64F, m);
    forward.convertTo(matrix, CV_64F);
    double d = m[0] * m[4] - m[1] * m[3];
    // A singular matrix gives d = 0 and so an all-zero inverse; the steps below turn [A | t] into
    // [A^-1 | -A^-1 t].
    d = d != 0 ? 1. / d : 0;
    const double a11 = m[4] * d;
    const double a22 = m[0] * d;
    m[0] = a11;
    m[1] *= -d;
    m[3] *= -d;
    m[4] = a22;
    const double b1 = -m[0] * m[2] - m[1] * m[5];
    const double b2 = -m[3] * m[2] - m[4] * m[5];
    m[2] = b1;
    m[5] = b2;

    constexpr int kAbBits = 10;
    constexpr int kAbScale = 1 << kAbBits;
    constexpr int kInterBits = 5;
    constexpr int kTableSize = 1 << kInterBits;
    // This is 16, half of one 1/32 step in 1/1024 units, so the shifts below round to the nearest
    // 1/32 instead of truncating.
    constexpr int kRoundDelta = kAbScale / kTableSize / 2;
    std::vector<int> dx(region.width), dy(region.width);
    // The column terms use absolute destination columns region.x + i, which keeps each pixel's
    // position equal to the one the whole warp computes there.
    for (int i = 0; i < region.width; ++i) {
        const int x = region.x + i;
        dx[i] = cv::saturate_cast<int>(m[0] * x * kAbScale);
        dy[i] = cv::saturate_cast<int>(m[3] * x * kAbScale);
    }

    dst.create(region.size(), src.type());
    constexpr int kBlockRows = 32;
    constexpr int kBlockCols = 128;
    // Each band builds its own position and weight buffers and writes only its own rows of `dst`;
    // m, dx and dy are only read.
    forRowBands(region.height, kBlockRows, [&](int first, int end) {
        cv::Mat positions(kBlockRows, kBlockCols, CV_16SC2);
        cv::Mat weights(kBlockRows, kBlockCols, CV_16UC1);
        for (int x0 = 0; x0 < region.width; x0 += kBlockCols) {
            const cv::Rect block(0, 0, std::min(kBlockCols, region.width - x0), end - first);
            cv::Mat xy = positions(block);
            cv::Mat alpha = weights(block);
            for (int row = 0; row < block.height; ++row) {
                const int y = region.y + first + row;
                const int x0Fixed = cv::saturate_cast<int>((m[1] * y + m[2]) * kAbScale) + kRoundDelta;
                const int y0Fixed = cv::saturate_cast<int>((m[4] * y + m[5]) * kAbScale) + kRoundDelta;
                short* p = xy.ptr<short>(row);
                ushort* a = alpha.ptr<ushort>(row);
                for (int i = 0; i < block.width; ++i) {
                    // Example: a source x of 10.53125 is 10784 in 1/1024; adding 16 gives 10800,
                    // and the first shift gives 337, so column 10 (337 >> 5) and fraction 17/32
                    // (337 & 31).
                    const int sx = (x0Fixed + dx[x0 + i]) >> (kAbBits - kInterBits);
                    const int sy = (y0Fixed + dy[x0 + i]) >> (kAbBits - kInterBits);
                    p[2 * i] = cv::saturate_cast<short>(sx >> kInterBits);
                    p[2 * i + 1] = cv::saturate_cast<short>(sy >> kInterBits);
                    // The weight index packs row fraction * 32 + column fraction, the layout that
                    // remapCubic() and cv::remap read.
                    a[i] = static_cast<ushort>((sy & (kTableSize - 1)) * kTableSize + (sx & (kTableSize - 1)));
                }
            }
            // `out` is a view with exactly the block's size and type, so both remap calls write
            // into `dst` rather than into a new matrix.
            cv::Mat out = dst(cv::Rect(x0, first, block.width, block.height));
            if (interpolation == cv::INTER_CUBIC)
                remapCubic(src, out, xy, alpha);
            else
                cv::remap(src, out, xy, alpha, interpolation, cv::BORDER_CONSTANT, cv::Scalar::all(0));
        }
    });
}

namespace {

struct BilinearWeights
{
    // Each field is one corner's bilinear weight, scaled by 2^16 and rounded: w11 top-left, w12
    // top-right, w21 bottom-left, w22 bottom-right.
    int w11, w12, w21, w22;
};

// One row of the cut: `values` bytes from two source rows, the right neighbour `step` bytes on.
// Cloned for AVX2, where the compiler widens the 32-bit products eight at a time; the sums are
// the same integers on every path.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
__attribute__((target_clones("avx2", "default")))
#endif
void bilinearRow(const uchar* __restrict top, const uchar* __restrict bottom, uchar* __restrict out, int values,
                 int step, BilinearWeights w)
{
    // The 3-channel case has its own loop with the stride fixed at 3; its arithmetic is the same
    // as the general loop's.
    if (step == 3) {
        for (int j = 0; j < values; ++j) {
            const int sum = top[j] * w.w11 + top[j + 3] * w.w12 + bottom[j] * w.w21 + bottom[j + 3] * w.w22;
            // Adding 2^15 before the shift by 16 rounds the weighted sum to the nearest integer,
            // with halves rounded up.
            out[j] = static_cast<uchar>((sum + (1 << 15)) >> 16);
        }
        return;
    }
    for (int j = 0; j < values; ++j) {
        const int sum = top[j] * w.w11 + top[j + step] * w.w12 + bottom[j] * w.w21 + bottom[j + step] * w.w22;
        out[j] = static_cast<uchar>((sum + (1 << 15)) >> 16);
    }
}

} // namespace

void rectSubPix(const cv::Mat& src, cv::Size size, cv::Point2f centre, cv::Mat& dst)
{
    // The window's corner and weights as OpenCV computes them, float for float, so that the
    // weights are the same integers.
    cv::Point2f corner = centre;
    // Example: a 5 x 5 window centred at (10.3, 7.6) has its corner at (8.3, 5.6), so x0 = 8, y0 =
    // 5, and the fractions are about 0.3 and 0.6.
    corner.x -= (size.width - 1) * 0.5f;
    corner.y -= (size.height - 1) * 0.5f;
    const int x0 = cvFloor(corner.x);
    const int y0 = cvFloor(corner.y);
    // The right and lower neighbours are read at x0 + width and y0 + height, so both must stay
    // strictly below the source's size.
    const bool inside = 0 <= x0 && x0 + size.width < src.cols && 0 <= y0 && y0 + size.height < src.rows;
    // In-place calls also go to OpenCV, because the cut reads `src` while it writes `dst`.
    if (src.depth() != CV_8U || size.width <= 0 || size.height <= 0 || !inside || src.data == dst.data) {
        cv::getRectSubPix(src, size, centre, dst);
        return;
    }
    const float a = corner.x - x0;
    const float b = corner.y - y0;
    const auto fixed = [](float w) { return cvRound(w * (1 << 16)); };
    const BilinearWeights w{fixed((1.f - a) * (1.f - b)), fixed(a * (1.f - b)), fixed((1.f - a) * b), fixed(a * b)};

    dst.create(size, src.type());
    const int cn = src.channels();
    forRowBands(size.height, 64, [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            // Row y of the window blends source rows y0 + y and y0 + y + 1, starting x0 pixels in.
            const uchar* top = src.ptr<uchar>(y0 + y) + x0 * cn;
            const uchar* bottom = src.ptr<uchar>(y0 + y + 1) + x0 * cn;
            bilinearRow(top, bottom, dst.ptr<uchar>(y), size.width * cn, cn, w);
        }
    });
}

} // namespace qv::proc
