#include "processing/CubicRemap.h"

#include <opencv2/core/hal/intrin.hpp>
#include <opencv2/imgproc.hpp>

#include <atomic>
#include <cstring>
#include <vector>

// The wider kernel is compiled for AVX2 function by function and chosen at run time, so the
// library still runs on processors without it and no inline function is built twice for two
// instruction sets.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QV_CUBIC_AVX2 1
#include <immintrin.h>
#endif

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
// `pairs` holds the same weights laid out for the vector loops: the 12 bytes of a row (4 pixels x
// 3 channels, byte e belongs to column e / 3) interleaved with the next row's, so that one
// multiply-add gives row r's and row r+1's products of one byte; per quarter of the row (bytes 0-3,
// 4-7, 8-11) the 8 weights of rows 0 and 1, then those of rows 2 and 3, so that a 256-bit register
// holds both pairs of rows.
struct CubicWeights
{
    short w[kFractions * kFractions][16];
    short pairs[kFractions * kFractions][3][2][8];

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
                        pairs[fy * kFractions + fx][e / 4][pair][2 * (e % 4)] = t[(2 * pair) * 4 + column];
                        pairs[fy * kFractions + fx][e / 4][pair][2 * (e % 4) + 1] = t[(2 * pair + 1) * 4 + column];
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
    for (int pair = 0; pair < 2; ++pair, s += 2 * step, pw += 8) {
        // Bytes 0-7 and 4-11 of two rows; lanes 4-7 of the second load are bytes 8-11.
        const cv::v_int16x8 r0 = cv::v_reinterpret_as_s16(cv::v_load_expand(s));
        const cv::v_int16x8 r0High = cv::v_reinterpret_as_s16(cv::v_load_expand(s + 4));
        const cv::v_int16x8 r1 = cv::v_reinterpret_as_s16(cv::v_load_expand(s + step));
        const cv::v_int16x8 r1High = cv::v_reinterpret_as_s16(cv::v_load_expand(s + step + 4));
        cv::v_int16x8 z0, z1, z2, z3;
        cv::v_zip(r0, r1, z0, z1);
        cv::v_zip(r0High, r1High, z2, z3);
        a += cv::v_dotprod(z0, cv::v_load(pw));
        b += cv::v_dotprod(z1, cv::v_load(pw + 16));
        c += cv::v_dotprod(z3, cv::v_load(pw + 32));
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

#ifdef QV_CUBIC_AVX2
// cubicPixel()'s sums with 256-bit registers: the low half works on rows 0 and 1, the high half on
// rows 2 and 3, each exactly as cubicPixel() does on its 128-bit registers; each half ends with its
// four column sums added (channels in elements 0-2). Reads 16 bytes from each row where 12 are
// used: the caller makes sure that the 4 bytes past the neighbourhood still lie in the source.
__attribute__((target("avx2"))) inline __m256i cubicSumsAvx2(const uchar* s, size_t step, const short* pw)
{
    const __m256i rows02 = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 2 * step)), 1);
    const __m256i rows13 = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + step))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 3 * step)), 1);
    // Bytes 0-7 and 8-15 of a row interleaved with the next row's, then widened to 16 bits.
    const __m256i zero = _mm256_setzero_si256();
    const __m256i low = _mm256_unpacklo_epi8(rows02, rows13);
    const __m256i high = _mm256_unpackhi_epi8(rows02, rows13);
    const __m256i a = _mm256_madd_epi16(_mm256_unpacklo_epi8(low, zero),
                                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pw)));
    const __m256i b = _mm256_madd_epi16(_mm256_unpackhi_epi8(low, zero),
                                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pw + 16)));
    const __m256i c = _mm256_madd_epi16(_mm256_unpacklo_epi8(high, zero),
                                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pw + 32)));
    return _mm256_add_epi32(_mm256_add_epi32(a, _mm256_alignr_epi8(b, a, 12)),
                            _mm256_add_epi32(_mm256_alignr_epi8(c, b, 8), _mm256_srli_si256(c, 4)));
}

// cubicPixel() from cubicSumsAvx2().
__attribute__((target("avx2"))) inline void cubicPixelAvx2(const uchar* s, size_t step, const CubicWeights& weights,
                                                           int fraction, uchar* d, bool wholeWord)
{
    const __m256i sums = cubicSumsAvx2(s, step, weights.pairs[fraction][0][0]);
    const __m128i sum = _mm_add_epi32(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
    const __m128i shifted = _mm_srai_epi32(_mm_add_epi32(sum, _mm_set1_epi32(1 << (kWeightBits - 1))), kWeightBits);
    const __m128i rounded = _mm_packs_epi32(shifted, shifted);
    const unsigned packed = static_cast<unsigned>(_mm_cvtsi128_si32(_mm_packus_epi16(rounded, rounded)));
    if (wholeWord)
        std::memcpy(d, &packed, 4);
    else
        std::memcpy(d, &packed, 3);
}

// Two neighbouring destination pixels (at `d` and `d` + 3) from the neighbourhoods at `s0` and
// `s1` with the weights `w0` and `w1` (CubicWeights::pairs of their fractions): the halves of both
// are gathered so that one rounding and packing serves both.
__attribute__((target("avx2"))) inline void cubicPixelPairAvx2(const uchar* s0, const uchar* s1, size_t step,
                                                               const short* w0, const short* w1, uchar* d,
                                                               bool wholeWord)
{
    const __m256i first = cubicSumsAvx2(s0, step, w0);
    const __m256i second = cubicSumsAvx2(s1, step, w1);
    // Low half: the first pixel's sums, high half: the second's.
    const __m256i sum = _mm256_add_epi32(_mm256_permute2x128_si256(first, second, 0x20),
                                         _mm256_permute2x128_si256(first, second, 0x31));
    const __m256i shifted =
        _mm256_srai_epi32(_mm256_add_epi32(sum, _mm256_set1_epi32(1 << (kWeightBits - 1))), kWeightBits);
    const __m256i rounded = _mm256_packs_epi32(shifted, shifted);
    const __m256i packed = _mm256_packus_epi16(rounded, rounded);
    const unsigned low = static_cast<unsigned>(_mm_cvtsi128_si32(_mm256_castsi256_si128(packed)));
    const unsigned high = static_cast<unsigned>(_mm_cvtsi128_si32(_mm256_extracti128_si256(packed, 1)));
    // Each fourth byte is the next pixel's first, which is written after it.
    std::memcpy(d, &low, 4);
    if (wholeWord)
        std::memcpy(d + 3, &high, 4);
    else
        std::memcpy(d + 3, &high, 3);
}

bool avx2Available()
{
    static const bool available = __builtin_cpu_supports("avx2");
    return available;
}
#endif

std::atomic<bool> baselineOnly{false};

// The rows of a remap: the pixels whose neighbourhood lies wholly inside the source are written,
// the others listed in `outside`. The neighbourhood of whole position (x, y) is columns
// x - 1 .. x + 2 and rows y - 1 .. y + 2.
void remapInside(const cv::Mat& src, cv::Mat& dst, const cv::Mat& xy, const cv::Mat& fraction,
                 std::vector<cv::Point>& outside)
{
    const CubicWeights& weights = cubicWeights();
    const unsigned lastColumn = static_cast<unsigned>(std::max(src.cols - 3, 0));
    const unsigned lastRow = static_cast<unsigned>(std::max(src.rows - 3, 0));
    const size_t step = src.step;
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
}

#ifdef QV_CUBIC_AVX2
// remapInside() with the wide kernel, eight or two pixels of a row at a time where all of them
// allow it, else one. The kernel reads 16 bytes of each row, which stays inside the source for all
// but the last few neighbourhoods of the source's last row; those get cubicPixel().
__attribute__((target("avx2"))) void remapInsideAvx2(const cv::Mat& src, cv::Mat& dst, const cv::Mat& xy,
                                                     const cv::Mat& fraction, std::vector<cv::Point>& outside)
{
    constexpr int kFractionMask = kFractions * kFractions - 1;
    const CubicWeights& weights = cubicWeights();
    const unsigned lastColumn = static_cast<unsigned>(std::max(src.cols - 3, 0));
    const unsigned lastRow = static_cast<unsigned>(std::max(src.rows - 3, 0));
    const size_t step = src.step;
    const uchar* const data = src.data;
    // Byte offsets from the source's first byte: a neighbourhood's fourth row starts 3 rows after
    // its first byte and is read up to 16 bytes from there; the source ends with its last row.
    const size_t fourthRow = 3 * step + 16;
    const size_t end = static_cast<size_t>(src.rows - 1) * step + 3 * static_cast<size_t>(src.cols);
    // Local copies: the stores below may alias anything, which would make the compiler reload the
    // matrices' fields for every pixel.
    const int rows = xy.rows;
    const int cols = xy.cols;
    // Byte offset of a neighbourhood the wide kernel may read, or -1.
    const auto wideOffset = [&](const short* position) -> ptrdiff_t {
        const int sx = position[0] - 1;
        const int sy = position[1] - 1;
        if (static_cast<unsigned>(sx) >= lastColumn || static_cast<unsigned>(sy) >= lastRow)
            return -1;
        const size_t offset = static_cast<size_t>(sy) * step + 3 * static_cast<size_t>(sx);
        return offset + fourthRow <= end ? static_cast<ptrdiff_t>(offset) : -1;
    };

    // Eight pixels at a time, when all eight may use the wide kernel, have their checks, source
    // offsets and weights found together: per pixel that work cost as much as the kernel. The
    // checks in 16 and 32 bits may refuse pixels that wideOffset() accepts, never the reverse;
    // refused ones go one by one. The offsets are 3 (x - 1) + step (y - 1) in one multiply-add,
    // which needs rows of at most 32767 bytes.
    const bool groups = step <= 32767 && end >= fourthRow;
    const int columnLimit = static_cast<int>(std::min(lastColumn + 1, 32767u));
    const int rowLimit = static_cast<int>(std::min(lastRow + 1, 32767u));
    const __m256i zero = _mm256_setzero_si256();
    const __m256i below = _mm256_set1_epi32(static_cast<int>((static_cast<unsigned>(rowLimit) << 16) |
                                                             static_cast<unsigned>(columnLimit)));
    const __m256i one = _mm256_set1_epi16(1);
    const __m256i factors = _mm256_set1_epi32(static_cast<int>((static_cast<unsigned>(step) << 16) | 3u));
    const __m256i lastOffset = _mm256_set1_epi32(
        groups ? static_cast<int>(std::min<size_t>(end - fourthRow, 0x7fffffff)) : 0);
    const __m128i fractionMask = _mm_set1_epi16(kFractionMask);
    const short* const pairs = weights.pairs[0][0][0];
    constexpr int kPairsPerFraction = 3 * 2 * 8;

    for (int y = 0; y < rows; ++y) {
        const short* p = xy.ptr<short>(y);
        const ushort* f = fraction.ptr<ushort>(y);
        uchar* d = dst.ptr<uchar>(y);
        for (int x = 0; x < cols;) {
            // The last pair's fourth byte goes to pixel x + 8, which must exist.
            if (groups && x + 8 < cols) {
                const __m256i position = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 2 * x));
                const __m256i inside = _mm256_and_si256(_mm256_cmpgt_epi16(position, zero),
                                                        _mm256_cmpgt_epi16(below, position));
                const __m256i offsets = _mm256_madd_epi16(_mm256_sub_epi16(position, one), factors);
                const __m256i wide = _mm256_andnot_si256(_mm256_cmpgt_epi32(offsets, lastOffset), inside);
                if (_mm256_movemask_epi8(wide) == -1) {
                    const __m256i fractions = _mm256_cvtepu16_epi32(
                        _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(f + x)), fractionMask));
                    static_assert(kPairsPerFraction == 32 + 16, "weights are found with two shifts");
                    const __m256i weightIndex =
                        _mm256_add_epi32(_mm256_slli_epi32(fractions, 5), _mm256_slli_epi32(fractions, 4));
                    alignas(32) int offset[8];
                    alignas(32) int weightAt[8];
                    _mm256_store_si256(reinterpret_cast<__m256i*>(offset), offsets);
                    _mm256_store_si256(reinterpret_cast<__m256i*>(weightAt), weightIndex);
                    for (int k = 0; k < 8; k += 2)
                        cubicPixelPairAvx2(data + offset[k], data + offset[k + 1], step, pairs + weightAt[k],
                                           pairs + weightAt[k + 1], d + 3 * k, true);
                    x += 8;
                    d += 24;
                    continue;
                }
            }
            const ptrdiff_t offset = wideOffset(p + 2 * x);
            const int fx = f[x] & kFractionMask;
            if (offset >= 0) {
                const ptrdiff_t next = x + 1 < cols ? wideOffset(p + 2 * x + 2) : -1;
                if (next >= 0) {
                    cubicPixelPairAvx2(data + offset, data + next, step, pairs + fx * kPairsPerFraction,
                                       pairs + (f[x + 1] & kFractionMask) * kPairsPerFraction, d, x + 2 < cols);
                    x += 2;
                    d += 6;
                    continue;
                }
                cubicPixelAvx2(data + offset, step, weights, fx, d, x + 1 < cols);
            } else {
                const int sx = p[2 * x] - 1;
                const int sy = p[2 * x + 1] - 1;
                if (static_cast<unsigned>(sx) < lastColumn && static_cast<unsigned>(sy) < lastRow)
                    cubicPixel(data + static_cast<size_t>(sy) * step + 3 * static_cast<size_t>(sx), step, weights,
                               fx, d, x + 1 < cols);
                else
                    outside.emplace_back(x, y);
            }
            ++x;
            d += 3;
        }
    }
}
#endif

} // namespace

void setCubicKernel(CubicKernel kernel)
{
    baselineOnly.store(kernel == CubicKernel::Baseline, std::memory_order_relaxed);
}

bool hasWideCubicKernel()
{
#ifdef QV_CUBIC_AVX2
    return avx2Available();
#else
    return false;
#endif
}

void remapCubic(const cv::Mat& src, cv::Mat& dst, const cv::Mat& xy, const cv::Mat& fraction)
{
    CV_Assert(xy.type() == CV_16SC2 && fraction.type() == CV_16UC1 && xy.size() == fraction.size());
    if (src.type() != CV_8UC3 || src.empty()) {
        cv::remap(src, dst, xy, fraction, cv::INTER_CUBIC, cv::BORDER_CONSTANT, cv::Scalar::all(0));
        return;
    }
    dst.create(xy.size(), CV_8UC3);
    std::vector<cv::Point> outside;
#ifdef QV_CUBIC_AVX2
    if (avx2Available() && !baselineOnly.load(std::memory_order_relaxed))
        remapInsideAvx2(src, dst, xy, fraction, outside);
    else
#endif
        remapInside(src, dst, xy, fraction, outside);
    if (outside.empty())
        return;
    // Near or beyond the source's edge the border rule decides; OpenCV's own remap does these, laid
    // out in rows since it takes no map of 32767 or more columns. The last row's spare places
    // point well outside and are not used.
    const int n = static_cast<int>(outside.size());
    const int width = std::min(n, 4096);
    const int height = (n + width - 1) / width;
    cv::Mat xyOut(height, width, CV_16SC2, cv::Scalar(-8, -8));
    cv::Mat fractionOut(height, width, CV_16UC1, cv::Scalar(0));
    for (int i = 0; i < n; ++i) {
        const cv::Point q = outside[i];
        xyOut.at<cv::Vec2s>(i / width, i % width) = xy.at<cv::Vec2s>(q.y, q.x);
        fractionOut.at<ushort>(i / width, i % width) = fraction.at<ushort>(q.y, q.x);
    }
    cv::Mat out;
    cv::remap(src, out, xyOut, fractionOut, cv::INTER_CUBIC, cv::BORDER_CONSTANT, cv::Scalar::all(0));
    for (int i = 0; i < n; ++i)
        dst.at<cv::Vec3b>(outside[i].y, outside[i].x) = out.at<cv::Vec3b>(i / width, i % width);
}

} // namespace qv::proc
