#include "processing/CaptureSteps.h"

#include "processing/CvCompat.h"
#include "processing/PageFilters.h"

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
    const cv::Mat turn = cv::getRotationMatrix2D(page.center, plan.angle, 1.0);
    cv::Mat straight;
    cv::warpAffine(image, straight, turn, image.size(), cv::INTER_CUBIC, cv::BORDER_CONSTANT,
                   cv::Scalar::all(0));
    cv::Mat patch;
    cv::getRectSubPix(straight, plan.size, page.center, patch);
    return patch;
}

cv::Mat denoise(const cv::Mat& image, int delNoise)
{
    if (delNoise != 1)
        return image;
    cv::Mat out;
    cv::medianBlur(image, out, kMedianAperture);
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
