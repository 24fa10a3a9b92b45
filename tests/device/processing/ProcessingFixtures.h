#pragma once

// Synthetic frames with known answers for the processing tests: a light page with a dark marker
// in its top-left corner, tilted by a known angle on a dark desk, and pages carrying the
// committed QR-code and EAN-13 fixtures (tests/device/processing/data, made by
// make-fixtures.sh).

#include "QvTest.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace fixtures {

constexpr int kDesk = 35;    // dark desk grey
constexpr int kPaper = 225;  // light paper grey
constexpr int kMarker = 20;  // dark marker grey

inline const char* qrText()
{
    return "QorVistolen QR sample";
}

inline const char* eanText()
{
    return "5901234123457";
}

// An upright page of `size` with a dark marker inset at its top-left corner.
inline cv::Mat page(cv::Size size, bool marker = true)
{
    cv::Mat p(size, CV_8UC3, cv::Scalar::all(kPaper));
    if (marker) {
        const cv::Rect m(size.width / 16, size.height / 16, size.width / 6, size.height / 6);
        p(m).setTo(cv::Scalar::all(kMarker));
    }
    return p;
}

// `content` turned by `tiltDegrees` (counter-clockwise on screen) about its centre and laid at
// the centre of a dark desk of `frameSize`.
inline cv::Mat onDesk(const cv::Mat& content, cv::Size frameSize, double tiltDegrees,
                      int desk = kDesk)
{
    cv::Mat frame(frameSize, CV_8UC3, cv::Scalar::all(desk));
    cv::Mat turn = cv::getRotationMatrix2D(
        cv::Point2f((content.cols - 1) * 0.5f, (content.rows - 1) * 0.5f), tiltDegrees, 1.0);
    turn.at<double>(0, 2) += (frameSize.width - content.cols) * 0.5;
    turn.at<double>(1, 2) += (frameSize.height - content.rows) * 0.5;
    cv::warpAffine(content, frame, turn, frameSize, cv::INTER_LINEAR, cv::BORDER_TRANSPARENT);
    return frame;
}

inline cv::Mat tiltedPage(double tiltDegrees, cv::Size pageSize = cv::Size(480, 360),
                          cv::Size frameSize = cv::Size(800, 600))
{
    return onDesk(page(pageSize), frameSize, tiltDegrees);
}

// A committed code image (one pixel a module), scaled by whole pixels and made BGR.
inline cv::Mat code(const char* file, int scaleX, int scaleY)
{
    const cv::Mat grey = cv::imread((qvtest::dataDir() + "/" + file).toStdString(),
                                    cv::IMREAD_GRAYSCALE);
    if (grey.empty())
        return cv::Mat();
    cv::Mat big;
    cv::resize(grey, big, cv::Size(grey.cols * scaleX, grey.rows * scaleY), 0, 0,
               cv::INTER_NEAREST);
    cv::Mat bgr;
    cv::cvtColor(big, bgr, cv::COLOR_GRAY2BGR);
    return bgr;
}

inline cv::Mat qrCode(int module)
{
    return code("qr_text.png", module, module);
}

inline cv::Mat eanCode(int module, int heightScale)
{
    return code("ean13.png", module, heightScale);
}

// Copies `picture` into a white page of `size` with its top-left corner at `at`.
inline void place(cv::Mat& target, const cv::Mat& picture, cv::Point at)
{
    picture.copyTo(target(cv::Rect(at, picture.size())));
}

inline cv::Mat whitePage(cv::Size size)
{
    return cv::Mat(size, CV_8UC3, cv::Scalar::all(245));
}

// Mean grey of a region of a 1- or 3-channel image.
inline double meanGrey(const cv::Mat& image, const cv::Rect& r)
{
    const cv::Scalar m = cv::mean(image(r & cv::Rect(0, 0, image.cols, image.rows)));
    return image.channels() == 1 ? m[0] : (m[0] + m[1] + m[2]) / 3.0;
}

} // namespace fixtures
