#include "processing/CaptureSteps.h"

#include "processing/CvCompat.h"
#include "processing/PageFilters.h"
#include "processing/RowStrips.h"

#include <opencv2/imgproc.hpp>

#include <cmath>

namespace qv::proc {

namespace {

constexpr double kBlackWhiteThreshold = 60.0;
constexpr int kMedianAperture = 5;

} // namespace

cv::Mat rotateImage(const cv::Mat& image, int degrees)
{
    const double a = degrees * CV_PI / 180.0;
    const double s = std::sin(a);
    const double c = std::cos(a);
    const int w = image.cols;
    const int h = image.rows;
    const cv::Size out(static_cast<int>(h * std::fabs(s) + w * std::fabs(c)),
                       static_cast<int>(w * std::fabs(s) + h * std::fabs(c)));
    const int side = static_cast<int>(std::sqrt(double(w) * w + double(h) * h) + 10);
    const cv::Point offset((side + 1) / 2 - w / 2, (side + 1) / 2 - h / 2);
    const float m[6] = {static_cast<float>(c),  static_cast<float>(s), static_cast<float>(side * 0.5),
                        static_cast<float>(-s), static_cast<float>(c), static_cast<float>(side * 0.5)};
    return quadrangleSubPixOnBlackCanvas(image, offset, m, out);
}

cv::Mat applyRotation(const cv::Mat& image, int rotateAngle)
{
    if (rotateAngle == 270 || rotateAngle == 180 || rotateAngle == 90)
        return rotateImage(image, rotateAngle);
    return image;
}

cv::Mat deskew(const cv::Mat& image, const cv::RotatedRect& page, const DeskewPlan& plan)
{
    if (plan.size.width <= 0 || plan.size.height <= 0)
        return image;
    // The cut reads the straightened image only from floor(centre - (size - 1) / 2) on, size + 1
    // pixels each way, so only that region (one pixel more on each side) is straightened; where
    // it meets the image's edge the cut repeats the same edge pixels as on the whole image.
    const cv::Point2f corner(page.center.x - (plan.size.width - 1) * 0.5f,
                             page.center.y - (plan.size.height - 1) * 0.5f);
    const cv::Rect needed(cvFloor(corner.x) - 1, cvFloor(corner.y) - 1, plan.size.width + 3,
                          plan.size.height + 3);
    cv::Rect region = needed & cv::Rect(0, 0, image.cols, image.rows);
    if (region.empty())
        region = cv::Rect(0, 0, image.cols, image.rows);
    const cv::Mat turn = cv::getRotationMatrix2D(page.center, plan.angle, 1.0);
    cv::Mat straight;
    warpAffineRegion(image, straight, turn, region, cv::INTER_CUBIC);
    // The centre moves by whole pixels, which is exact in float for any centre inside the image.
    const cv::Point2f centre(page.center.x - static_cast<float>(region.x),
                             page.center.y - static_cast<float>(region.y));
    cv::Mat patch;
    rectSubPix(straight, plan.size, centre, patch);
    return patch;
}

cv::Mat denoise(const cv::Mat& image, int delNoise)
{
    if (delNoise != 1)
        return image;
    // OpenCV runs this median filter on one thread; bands of rows with two rows of context on
    // each side give the same pixels (the filter repeats the edge only at the image's own edge).
    cv::Mat out(image.size(), image.type());
    const int context = kMedianAperture / 2;
    forRowBands(image.rows, 64, [&](int first, int end) {
        const int from = std::max(first - context, 0);
        const int to = std::min(end + context, image.rows);
        cv::Mat band;
        cv::medianBlur(image.rowRange(from, to), band, kMedianAperture);
        band.rowRange(first - from, end - from).copyTo(out.rowRange(first, end));
    });
    return out;
}

cv::Mat applyColorType(const cv::Mat& image, int colorType)
{
    if (colorType != 1 && colorType != 2)
        return image;
    cv::Mat grey = greyOfStoredOrder(image);
    if (colorType == 2)
        cv::threshold(grey, grey, kBlackWhiteThreshold, 255, cv::THRESH_BINARY);
    return grey;
}

} // namespace qv::proc
