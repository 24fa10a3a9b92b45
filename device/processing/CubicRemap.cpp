#include "processing/CubicRemap.h"

#include <opencv2/core/hal/intrin.hpp>
#include <opencv2/imgproc.hpp>

#include <cstring>
#include <vector>

namespace qv::proc {

namespace {

constexpr int kFractionBits = 5;
constexpr int kFractions = 1 << kFractionBits;
constexpr int kWeightBits = 15;
constexpr int kWeightScale = 1 << kWeightBits;

// OpenCV's bicubic kernel (a = -0.75) at a fraction x in [0, 1), in float as OpenCV computes it.
void cubicKernel(float x, float* k)
{
    const float a = -0.75f;
    k[0] = ((a * (x + 1) - 5 * a) * (x + 1) + 8 * a) * (x + 1) - 4 * a;
    k[1] = ((a + 2) * x - (a + 3)) * x * x + 1;
    k[2] = ((a + 2) * (1 - x) - (a + 3)) * (1 - x) * (1 - x) + 1;
    k[3] = 1.f - k[0] - k[1] - k[2];
}

// The fixed-point weights remap uses for 8-bit pictures: for each of the 32 x 32 fractions, 16
// weights (row-major over the 4 x 4 neighbourhood) rounded from the float products and then
// corrected so that they sum to exactly 2^15. The correction goes to the largest (or smallest)
// of the weights at rows and columns 2 and 3, searched in OpenCV's order; checked against
// cv::remap for every fraction by the tests.
//
// `pairs` holds the same weights laid out for the vector loop: per pair of neighbourhood rows,
// the 12 bytes of a row (4 pixels x 3 channels, byte e belongs to column e / 3) interleaved with
// the next row's, so that one multiply-add gives row r's and row r+1's products of one byte.
struct CubicWeights
{
    short w[kFractions * kFractions][16];
    short pairs[kFractions * kFractions][2][3][8];

    CubicWeights()
    {
        float kernel[kFractions][4];
        for (int i = 0; i < kFractions; ++i)
            cubicKernel(static_cast<float>(i) * (1.f / kFractions), kernel[i]);
        for (int fy = 0; fy < kFractions; ++fy) {
            for (int fx = 0; fx < kFractions; ++fx) {
                short* t = w[fy * kFractions + fx];
                int sum = 0;
                for (int r = 0; r < 4; ++r) {
                    for (int c = 0; c < 4; ++c) {
                        t[r * 4 + c] = cv::saturate_cast<short>(kernel[fy][r] * kernel[fx][c] * kWeightScale);
                        sum += t[r * 4 + c];
                    }
                }
                if (sum != kWeightScale) {
                    const int diff = sum - kWeightScale;
                    int low = 2 * 4 + 2;
                    int high = low;
                    for (int r = 2; r < 4; ++r) {
                        for (int c = 2; c < 4; ++c) {
                            if (t[r * 4 + c] < t[low])
                                low = r * 4 + c;
                            else if (t[r * 4 + c] > t[high])
                                high = r * 4 + c;
                        }
                    }
                    if (diff < 0)
                        t[high] = static_cast<short>(t[high] - diff);
                    else
                        t[low] = static_cast<short>(t[low] - diff);
                }
                for (int pair = 0; pair < 2; ++pair) {
                    for (int e = 0; e < 12; ++e) {
                        const int column = e / 3;
                        pairs[fy * kFractions + fx][pair][e / 4][2 * (e % 4)] = t[(2 * pair) * 4 + column];
                        pairs[fy * kFractions + fx][pair][e / 4][2 * (e % 4) + 1] = t[(2 * pair + 1) * 4 + column];
                    }
                }
            }
        }
    }
};

const CubicWeights& cubicWeights()
{
    static const CubicWeights weights;
    return weights;
}

// One destination pixel from the 4 x 4 neighbourhood whose top-left byte is `s`. With `wholeWord`
// four bytes are stored, the last of them a placeholder in the next pixel of the row.
inline void cubicPixel(const uchar* s, size_t step, const CubicWeights& weights, int fraction, uchar* d,
                       bool wholeWord)
{
#if CV_SIMD128
    const short* pw = weights.pairs[fraction][0][0];
    cv::v_int32x4 a = cv::v_setzero_s32();
    cv::v_int32x4 b = a;
    cv::v_int32x4 c = a;
    for (int pair = 0; pair < 2; ++pair, s += 2 * step, pw += 24) {
        // Bytes 0-7 and 4-11 of two rows; lanes 4-7 of the second load are bytes 8-11.
        const cv::v_int16x8 r0 = cv::v_reinterpret_as_s16(cv::v_load_expand(s));
        const cv::v_int16x8 r0High = cv::v_reinterpret_as_s16(cv::v_load_expand(s + 4));
        const cv::v_int16x8 r1 = cv::v_reinterpret_as_s16(cv::v_load_expand(s + step));
        const cv::v_int16x8 r1High = cv::v_reinterpret_as_s16(cv::v_load_expand(s + step + 4));
        cv::v_int16x8 z0, z1, z2, z3;
        cv::v_zip(r0, r1, z0, z1);
        cv::v_zip(r0High, r1High, z2, z3);
        a += cv::v_dotprod(z0, cv::v_load(pw));
        b += cv::v_dotprod(z1, cv::v_load(pw + 8));
        c += cv::v_dotprod(z3, cv::v_load(pw + 16));
    }
    // a, b, c hold the sums of bytes 0-11 (column e / 3, channel e % 3); add the four columns.
    const cv::v_int32x4 sum = a + cv::v_extract<3>(a, b) + cv::v_extract<2>(b, c) + cv::v_rotate_right<1>(c);
    const cv::v_int16x8 rounded = cv::v_rshr_pack<kWeightBits>(sum, sum);
    const unsigned packed = cv::v_extract_n<0>(cv::v_reinterpret_as_u32(cv::v_pack_u(rounded, rounded)));
    // The fourth byte is the next pixel's first, which is written after this one.
    if (wholeWord)
        std::memcpy(d, &packed, 4);
    else
        std::memcpy(d, &packed, 3);
#else
    (void)wholeWord;
    const short* w = weights.w[fraction];
    for (int k = 0; k < 3; ++k) {
        int sum = 0;
        const uchar* row = s + k;
        for (int r = 0; r < 4; ++r, row += step)
            sum += row[0] * w[r * 4] + row[3] * w[r * 4 + 1] + row[6] * w[r * 4 + 2] + row[9] * w[r * 4 + 3];
        d[k] = cv::saturate_cast<uchar>((sum + (1 << (kWeightBits - 1))) >> kWeightBits);
    }
#endif
}

} // namespace

void remapCubic(const cv::Mat& src, cv::Mat& dst, const cv::Mat& xy, const cv::Mat& fraction)
{
    CV_Assert(xy.type() == CV_16SC2 && fraction.type() == CV_16UC1 && xy.size() == fraction.size());
    if (src.type() != CV_8UC3 || src.empty()) {
        cv::remap(src, dst, xy, fraction, cv::INTER_CUBIC, cv::BORDER_CONSTANT, cv::Scalar::all(0));
        return;
    }
    dst.create(xy.size(), CV_8UC3);
    const CubicWeights& weights = cubicWeights();
    // The neighbourhood of whole position (x, y) is columns x - 1 .. x + 2 and rows y - 1 .. y + 2.
    const unsigned lastColumn = static_cast<unsigned>(std::max(src.cols - 3, 0));
    const unsigned lastRow = static_cast<unsigned>(std::max(src.rows - 3, 0));
    const size_t step = src.step;
    std::vector<cv::Point> outside;
    for (int y = 0; y < xy.rows; ++y) {
        const short* p = xy.ptr<short>(y);
        const ushort* f = fraction.ptr<ushort>(y);
        uchar* d = dst.ptr<uchar>(y);
        for (int x = 0; x < xy.cols; ++x, d += 3) {
            const int sx = p[2 * x] - 1;
            const int sy = p[2 * x + 1] - 1;
            if (static_cast<unsigned>(sx) < lastColumn && static_cast<unsigned>(sy) < lastRow)
                cubicPixel(src.ptr<uchar>(sy) + 3 * sx, step, weights, f[x] & (kFractions * kFractions - 1), d,
                           x + 1 < xy.cols);
            else
                outside.emplace_back(x, y);
        }
    }
    if (outside.empty())
        return;
    // Near or beyond the source's edge the border rule decides; OpenCV's own remap does these.
    const int n = static_cast<int>(outside.size());
    cv::Mat xyOut(1, n, CV_16SC2);
    cv::Mat fractionOut(1, n, CV_16UC1);
    for (int i = 0; i < n; ++i) {
        const cv::Point q = outside[i];
        xyOut.at<cv::Vec2s>(0, i) = xy.at<cv::Vec2s>(q.y, q.x);
        fractionOut.at<ushort>(0, i) = fraction.at<ushort>(q.y, q.x);
    }
    cv::Mat out;
    cv::remap(src, out, xyOut, fractionOut, cv::INTER_CUBIC, cv::BORDER_CONSTANT, cv::Scalar::all(0));
    for (int i = 0; i < n; ++i)
        dst.at<cv::Vec3b>(outside[i].y, outside[i].x) = out.at<cv::Vec3b>(0, i);
}

} // namespace qv::proc
