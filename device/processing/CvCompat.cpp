#include "processing/CvCompat.h"

#include <opencv2/imgproc.hpp>

namespace qv::proc {

cv::RotatedRect toLegacyRect(const cv::RotatedRect& rect)
{
    cv::RotatedRect r = rect;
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
    cv::warpAffine(src, dst, inverseMap(m, dstSize, cv::Point()), dstSize,
                   cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_REPLICATE);
    return dst;
}

cv::Mat quadrangleSubPixOnBlackCanvas(const cv::Mat& src, cv::Point offset, const float m[6],
                                      cv::Size dstSize)
{
    cv::Mat dst;
    cv::warpAffine(src, dst, inverseMap(m, dstSize, offset), dstSize,
                   cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_CONSTANT,
                   cv::Scalar::all(0));
    return dst;
}

} // namespace qv::proc
