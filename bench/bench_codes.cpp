// Code reading: findQrcode and findBarcode on 40 synthetic camera frames (the virtual camera's
// page, which carries a QR code and an EAN-13 barcode, tilted 0 to 30 degrees, scaled and lightly
// blurred, at 3264x2448), against zbar scanning the whole grey frame as zbarimg does.

#include "BenchSupport.h"

#include "capture/platform/virtual/VirtualCamera.h"
#include "processing/HandlerImage.h"
#include "processing/ScanOperation.h"

#include <QApplication>
#include <QPainter>

#include <opencv2/imgproc.hpp>
#include <zbar.h>

namespace {

// A read counts only when the decoded text equals these exactly; a symbol that decodes to any
// other text is a miss, for findQrcode and findBarcode as for zbar.
const char* const kQrText = "QorVistolen virtual document camera";
const char* const kEanText = "5901234123457";

cv::Mat frameAt(const QImage& page, QSize size, double degrees, double fill)
{
    QImage scene(size, QImage::Format_RGB32);
    scene.fill(QColor(0x2E, 0x29, 0x25));
    QPainter painter(&scene);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The page is drawn fill times the frame's height, whatever its own size: with fill 0.6 and a
    // 2448-pixel frame it is 1468.8 pixels high.
    const double scale = fill * size.height() / page.height();
    // Qt applies these steps to the page's points in reverse order: the page centre moves to the
    // origin, is scaled, is rotated about it, then moves to the frame centre. The tilt therefore
    // turns the page about its own middle.
    QTransform t;
    t.translate(size.width() / 2.0, size.height() / 2.0);
    t.rotate(degrees);
    t.scale(scale, scale);
    t.translate(-page.width() / 2.0, -page.height() / 2.0);
    painter.setTransform(t);
    painter.drawImage(0, 0, page);
    painter.end();
    cv::Mat frame = HandlerImage().qImageToCvMat(scene);
    // A 3x3 Gaussian with sigma 0.8 softens the edges of the symbols a little after the smooth
    // scaling.
    cv::GaussianBlur(frame, frame, cv::Size(3, 3), 0.8);
    return frame;
}

// zbar over the whole grey frame: the texts of the QR and EAN-13 symbols it finds.
void wholeFrameScan(const cv::Mat& frame, bool* qr, bool* ean)
{
    cv::Mat grey;
    cv::cvtColor(frame, grey, cv::COLOR_BGR2GRAY);
    zbar::zbar_image_scanner_t* scanner = zbar::zbar_image_scanner_create();
    // Setting the enable option on ZBAR_NONE turns on every symbology, so zbar searches for all of
    // them.
    zbar::zbar_image_scanner_set_config(scanner, zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 1);
    zbar::zbar_image_t* image = zbar::zbar_image_create();
    // Y800 is one byte per grey pixel, which matches the single-channel Mat, so grey.total() is
    // the byte count. No cleanup is passed because grey owns the buffer and outlives the zbar
    // image.
    zbar::zbar_image_set_format(image, zbar_fourcc('Y', '8', '0', '0'));
    zbar::zbar_image_set_size(image, unsigned(grey.cols), unsigned(grey.rows));
    zbar::zbar_image_set_data(image, grey.data, grey.total(), nullptr);
    zbar::zbar_scan_image(scanner, image);
    *qr = *ean = false;
    // Each symbol found is checked; several matching symbols of one type still count as a single
    // read for the frame.
    for (const zbar::zbar_symbol_t* s = zbar::zbar_image_first_symbol(image); s; s = zbar::zbar_symbol_next(s)) {
        const std::string data = zbar::zbar_symbol_get_data(s);
        if (zbar::zbar_symbol_get_type(s) == zbar::ZBAR_QRCODE && data == kQrText)
            *qr = true;
        if (zbar::zbar_symbol_get_type(s) == zbar::ZBAR_EAN13 && data == kEanText)
            *ean = true;
    }
    zbar::zbar_image_destroy(image);
    zbar::zbar_image_scanner_destroy(scanner);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // At least 4 frames keeps count - 1 above zero in the tilt step below.
    const int count = argc > 1 ? std::max(4, atoi(argv[1])) : 40;
    const QImage page = vcap::VirtualCameraHub::pageImage();
    int oursQr = 0, oursEan = 0, theirsQr = 0, theirsEan = 0;
    std::vector<double> qrTimes, eanTimes, scanTimes;
    for (int i = 0; i < count; ++i) {
        // Tilts run evenly from 0 to 30 degrees inclusive: with 40 frames, frame 39 gets exactly
        // 30.
        const double degrees = 30.0 * i / (count - 1);
        // Fill ranges from 0.6 up to just below 0.9. The (i * 7) % count term shuffles it so the
        // scale does not rise with the tilt: with 40 frames, frame 3 gets 0.6 + 0.3 * 21 / 40 =
        // 0.7575.
        const double fill = 0.6 + 0.3 * ((i * 7) % count) / double(count);
        const cv::Mat frame = frameAt(page, QSize(3264, 2448), degrees, fill);

        QString text;
        double t0 = bench::now();
        const bool qr = ScanOperation::findQrcode(frame, text) && text == kQrText;
        qrTimes.push_back(bench::now() - t0);
        // The text is cleared so that a QR text left in it cannot be mistaken for findBarcode's
        // result.
        text.clear();
        t0 = bench::now();
        const bool ean = ScanOperation::findBarcode(frame, text) && text == kEanText;
        eanTimes.push_back(bench::now() - t0);
        bool wholeQr = false, wholeEan = false;
        t0 = bench::now();
        wholeFrameScan(frame, &wholeQr, &wholeEan);
        // A single whole-frame zbar pass looks for both codes, so its median time is the baseline
        // for both time reports.
        scanTimes.push_back(bench::now() - t0);

        oursQr += qr;
        oursEan += ean;
        theirsQr += wholeQr;
        theirsEan += wholeEan;
        // A second argument turns on the per-frame lines, each showing the project's result
        // against zbar's.
        if (argc > 2)
            std::printf("  frame %2d: %5.1f deg fill %.2f  qr %d/%d  ean %d/%d\n", i, degrees, fill, qr, wholeQr, ean,
                        wholeEan);
    }
    std::printf("code reading, %d frames 3264x2448 tilted 0-30 degrees, scaled, blurred\n", count);
    std::printf("%-46s project %6d/%d     baseline %6d/%d     (target: project >= baseline)\n", "QR codes read",
                oursQr, count, theirsQr, count);
    std::printf("%-46s project %6d/%d     baseline %6d/%d     (target: project >= baseline)\n", "EAN-13 codes read",
                oursEan, count, theirsEan, count);
    bench::report("findQrcode time (ms/frame)", bench::median(qrTimes) * 1000, bench::median(scanTimes) * 1000, "ms",
                  "<= 2");
    bench::report("findBarcode time (ms/frame)", bench::median(eanTimes) * 1000, bench::median(scanTimes) * 1000, "ms",
                  "<= 2");
    return 0;
}
