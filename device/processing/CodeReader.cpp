/*
 * Finds and decodes one barcode or QR code in a colour frame. findCode runs searchCode, turning
 * any OpenCV exception into false. searchCode binarises the grey frame, takes the first large
 * shape's angle to rotate the frame about that shape's corner, enlarges the result if small, then
 * looks for larger shapes again and hands each one's grey bounding box at three scales to
 * decodeCode. decodeCode builds and destroys its own zbar scanner and image on each call, which is
 * what lets the three scales decode in parallel.
 */
#include "processing/CodeReader.h"

#include "processing/CaptureRules.h"
#include "processing/CvCompat.h"

#include <QDebug>

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <zbar.h>

#include <array>
#include <iterator>
#include <vector>

namespace qv::proc {

namespace {

// The first search runs on the frame as taken; the second runs on the straightened, possibly
// enlarged image and asks for larger shapes.
constexpr float kFirstSearchMinimum = 60.0f;
constexpr float kSecondSearchMinimum = 100.0f;
// Each scale applies to the previous scaled crop, so the three crops are 1.0, 1.2 and 1.44 times
// the original.
constexpr double kDecodeScales[] = {1.0, 1.2, 1.2};

// Contours (tree mode, every point) of the Otsu binarisation of `grey` whose minimum-area
// rectangle is at least `minimum` on both sides, in list order.
std::vector<std::vector<cv::Point>> largeShapes(const cv::Mat& grey, float minimum)
{
    cv::Mat binary;
    // With THRESH_OTSU the given threshold 0 is ignored and Otsu's value is used.
    cv::threshold(grey, binary, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
    std::vector<std::vector<cv::Point>> contours;
    findContoursLegacy(binary, contours, cv::RETR_TREE);
    std::vector<std::vector<cv::Point>> kept;
    for (auto& contour : contours) {
        const cv::RotatedRect r = minAreaRectLegacy(contour);
        // Both sides are tested, so the order of width and height in the rectangle does not
        // matter.
        if (r.size.width >= minimum && r.size.height >= minimum)
            kept.push_back(std::move(contour));
    }
    return kept;
}

bool searchCode(const cv::Mat& frame, CodeKind kind, QString& text)
{
    if (frame.empty())
        return false;
    cv::Mat grey;
    // A frame with a channel count this conversion rejects throws cv::Exception here, which
    // findCode turns into false.
    cv::cvtColor(frame, grey, cv::COLOR_BGR2GRAY);
    const auto first = largeShapes(grey, kFirstSearchMinimum);
    if (first.empty())
        return false;

    // Straighten about the first corner of the first shape (not its centre); an upright shape
    // turns nothing.
    const cv::RotatedRect r0 = minAreaRectLegacy(first.front());
    cv::Point2f corners[4];
    r0.points(corners);
    const cv::Mat turn = cv::getRotationMatrix2D(corners[0], codeStraighteningAngle(r0.angle), 1.0);
    cv::Mat warped;
    // The output keeps the frame's size: parts turned outside are lost, and uncovered areas are
    // black.
    cv::warpAffine(frame, warped, turn, frame.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                   cv::Scalar::all(0));

    const cv::Size enlarged = codeEnlargedSize(warped.size());
    if (enlarged != warped.size())
        cv::resize(warped, warped, enlarged, 0, 0, cv::INTER_LINEAR);

    cv::Mat grey2;
    cv::cvtColor(warped, grey2, cv::COLOR_BGR2GRAY);
    // Only the grey copy is used from here on, so the colour image is freed early.
    warped.release();
    const auto second = largeShapes(grey2, kSecondSearchMinimum);
    for (const auto& contour : second) {
        // The clone gives a continuous buffer, which decodeCode needs because it reads width x
        // height packed bytes with no row step.
        cv::Mat crop = grey2(cv::boundingRect(contour)).clone();
        if (crop.empty())
            continue;
        // The scaled crops build on each other (1.0, 1.2, 1.44), so they are made in turn; the
        // decodes are independent and run side by side, and the first success in scale order
        // wins, exactly as when they are tried one after the other.
        std::array<cv::Mat, std::size(kDecodeScales)> scaled;
        for (size_t i = 0; i < scaled.size(); ++i) {
            const cv::Mat& previous = i == 0 ? crop : scaled[i - 1];
            // At scale 1.0 scaledSize returns the same size, so the first entry is a same-size
            // copy of the crop.
            cv::resize(previous, scaled[i], scaledSize(previous.size(), kDecodeScales[i]), 0, 0, cv::INTER_LINEAR);
        }
        std::array<QString, std::size(kDecodeScales)> decoded;
        std::array<bool, std::size(kDecodeScales)> found{};
        // Each index is written by exactly one range, so the arrays need no locking.
        cv::parallel_for_(cv::Range(0, int(scaled.size())), [&](const cv::Range& range) {
            for (int i = range.start; i < range.end; ++i)
                found[size_t(i)] = decodeCode(scaled[size_t(i)].data, scaled[size_t(i)].cols, scaled[size_t(i)].rows,
                                              kind, decoded[size_t(i)]);
        });
        for (size_t i = 0; i < scaled.size(); ++i) {
            if (found[i]) {
                // decodeCode cleared only its own slot, so this appends to the caller's text
                // instead of replacing it.
                text += decoded[i];
                return true;
            }
        }
    }
    return false;
}

} // namespace

bool findCode(const cv::Mat& frame, CodeKind kind, QString& text)
{
    try {
        return searchCode(frame, kind, text);
    } catch (const cv::Exception&) {
        return false;
    }
}

bool decodeCode(const unsigned char* pixels, int width, int height, CodeKind kind, QString& text)
{
    // Clearing first means every failure path leaves `text` empty.
    text.clear();
    if (!pixels || width <= 0 || height <= 0)
        return false;

    zbar::zbar_image_scanner_t* scanner = zbar::zbar_image_scanner_create();
    zbar::zbar_image_scanner_set_config(scanner, zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_ENABLE, 1);
    zbar::zbar_image_t* image = zbar::zbar_image_create();
    zbar::zbar_image_set_format(image, zbar_fourcc('Y', '8', '0', '0'));
    zbar::zbar_image_set_size(image, static_cast<unsigned>(width), static_cast<unsigned>(height));
    // The null cleanup handler means zbar never frees the caller's pixels.
    zbar::zbar_image_set_data(image, pixels, static_cast<unsigned long>(width) * height, nullptr);

    bool decoded = false;
    // A result of 1 means exactly one symbol; an image holding two codes decodes nothing.
    if (zbar::zbar_scan_image(scanner, image) == 1) {
        const zbar::zbar_symbol_t* symbol = zbar::zbar_image_first_symbol(image);
        if (!symbol)
            qDebug() << "Query qr code failed, please check the pictures";
        for (; symbol && !decoded; symbol = zbar::zbar_symbol_next(symbol)) {
            const bool isQr = qstrcmp(zbar::zbar_get_symbol_name(zbar::zbar_symbol_get_type(symbol)),
                                      "QR-Code") == 0;
            // Equality selects a QR code for a QR decode and any symbol that is not a QR code for
            // a barcode decode.
            if (isQr == (kind == CodeKind::Qrcode)) {
                text += QString::fromUtf8(zbar::zbar_symbol_get_data(symbol));
                decoded = true;
            }
        }
    }

    if (!decoded) {
        // On failure the scanner's results for the image are recycled and the caller's pixel
        // pointer is detached before the image is destroyed.
        zbar::zbar_image_scanner_recycle_image(scanner, image);
        zbar::zbar_image_set_data(image, nullptr, 0, nullptr);
    }
    zbar::zbar_image_destroy(image);
    zbar::zbar_image_scanner_destroy(scanner);
    return decoded;
}

} // namespace qv::proc
