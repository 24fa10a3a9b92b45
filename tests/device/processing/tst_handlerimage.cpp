/*
 * Checks HandlerImage's helpers: rectangle intersection and containment, quarter and half turns,
 * conversions between QImage, QPixmap, cv::Mat and IplImage, packing a matrix into a caller's
 * buffer, sharpening and the rotated rectangle of the largest contour. All slots share one
 * HandlerImage. The numbered() matrix tags each pixel in its first channel, so tag() can show
 * where a pixel ended up after a turn or a round trip. Messages that the helpers log on empty or
 * unsupported input are declared with ignoreMessage, so each such case also checks that the
 * message appears.
 */
#include "processing/HandlerImage.h"

#include "QvTest.h"

#include <opencv2/core/core_c.h>
#include <opencv2/imgproc.hpp>

#include <vector>

// Needed so cv::Rect can be a QTest data column.
Q_DECLARE_METATYPE(cv::Rect)

namespace {

// A 3 x 2 BGR matrix whose pixels are all different: pixel (r, c) = (10 r + c, 100, 200).
cv::Mat numbered()
{
    // Two rows of three columns, so cv::Size reports it as (3, 2).
    cv::Mat m(2, 3, CV_8UC3);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            m.at<cv::Vec3b>(r, c) = cv::Vec3b(uchar(10 * r + c), 100, 200);
    return m;
}

int tag(const cv::Mat& m, int r, int c)
{
    // Reads only the first channel, which is the tag that numbered() wrote.
    return m.at<cv::Vec3b>(r, c)[0];
}

} // namespace

class TestHandlerImage : public QObject
{
    Q_OBJECT
    HandlerImage h;

private slots:
    void intersectRects_data()
    {
        QTest::addColumn<cv::Rect>("a");
        QTest::addColumn<cv::Rect>("b");
        QTest::addColumn<cv::Rect>("expected");
        // Rectangles that share only an edge have no common pixel; the result is the all-zero
        // rectangle, not an empty one at (10, 0).
        QTest::newRow("touching") << cv::Rect(0, 0, 10, 10) << cv::Rect(10, 0, 10, 10) << cv::Rect(0, 0, 0, 0);
        // The overlap runs from (5, 5) to the first rectangle's corner at (10, 10), which gives 5
        // x 5.
        QTest::newRow("overlap") << cv::Rect(0, 0, 10, 10) << cv::Rect(5, 5, 10, 10) << cv::Rect(5, 5, 5, 5);
        QTest::newRow("inside") << cv::Rect(0, 0, 10, 10) << cv::Rect(2, 3, 4, 4) << cv::Rect(2, 3, 4, 4);
        QTest::newRow("apart") << cv::Rect(0, 0, 10, 10) << cv::Rect(50, 50, 10, 10) << cv::Rect(0, 0, 0, 0);
        QTest::newRow("vertical touch") << cv::Rect(0, 0, 10, 10) << cv::Rect(0, 10, 10, 10) << cv::Rect(0, 0, 0, 0);
    }
    void intersectRects()
    {
        QFETCH(cv::Rect, a);
        QFETCH(cv::Rect, b);
        QFETCH(cv::Rect, expected);
        QCOMPARE(h.intersectRects(a, b), expected);
    }

    void rectInside_data()
    {
        QTest::addColumn<cv::Rect>("a");
        QTest::addColumn<cv::Rect>("b");
        QTest::addColumn<bool>("inside");
        QTest::newRow("inside") << cv::Rect(2, 2, 4, 4) << cv::Rect(0, 0, 10, 10) << true;
        QTest::newRow("sticks out") << cv::Rect(8, 8, 4, 4) << cv::Rect(0, 0, 10, 10) << false;
        QTest::newRow("equal") << cv::Rect(0, 0, 10, 10) << cv::Rect(0, 0, 10, 10) << true;
        // An empty rectangle counts as inside only when it is all zero, as this row and the next
        // show.
        QTest::newRow("empty not at origin") << cv::Rect(5, 5, 0, 0) << cv::Rect(0, 0, 10, 10) << false;
        QTest::newRow("all zero") << cv::Rect(0, 0, 0, 0) << cv::Rect(0, 0, 10, 10) << true;
    }
    void rectInside()
    {
        QFETCH(cv::Rect, a);
        QFETCH(cv::Rect, b);
        QFETCH(bool, inside);
        QCOMPARE(h.rectInside(a, b), inside);
    }

    void quarterTurns()
    {
        // A turn swaps the sides: 3 wide by 2 tall becomes 2 wide by 3 tall.
        const cv::Mat cw = h.rotateClockwise(numbered());
        QCOMPARE(cw.size(), cv::Size(2, 3));
        // A quarter turn clockwise: the bottom-left pixel goes to the top-left.
        QCOMPARE(tag(cw, 0, 0), 10);
        QCOMPARE(tag(cw, 0, 1), 0);
        // Tag 2, the source's top-right, lands bottom-right.
        QCOMPARE(tag(cw, 2, 1), 2);

        const cv::Mat ccw = h.rotateCounterClockwise(numbered());
        QCOMPARE(ccw.size(), cv::Size(2, 3));
        QCOMPARE(tag(ccw, 0, 0), 2);   // top-right goes to top-left
        // The source's top-left (tag 0) ends up bottom-left.
        QCOMPARE(tag(ccw, 2, 0), 0);

        const cv::Mat half = h.rotate180(numbered());
        QCOMPARE(half.size(), cv::Size(3, 2));
        // The half turn's top-left holds tag 12, the source's bottom-right.
        QCOMPARE(tag(half, 0, 0), 12);
        QCOMPARE(tag(half, 1, 2), 0);

        // transposeFlip gives exactly the counter-clockwise turn.
        QCOMPARE(cv::norm(h.transposeFlip(numbered()), ccw, cv::NORM_INF), 0.0);

        cv::Mat four = numbered();
        // Four quarter turns in either direction must return the original pixels.
        for (int i = 0; i < 4; ++i)
            four = h.rotateClockwise(four);
        QCOMPARE(cv::norm(four, numbered(), cv::NORM_INF), 0.0);
        cv::Mat back = numbered();
        for (int i = 0; i < 4; ++i)
            back = h.rotateCounterClockwise(back);
        QCOMPARE(cv::norm(back, numbered(), cv::NORM_INF), 0.0);
    }

    void emptyTurns()
    {
        // The expected text must match the logged message exactly, or the test fails.
        QTest::ignoreMessage(QtDebugMsg, "RorateMat src is empty!");
        QVERIFY(h.rotateClockwise(cv::Mat()).empty());
        QTest::ignoreMessage(QtDebugMsg, "RorateMat src is empty!");
        QVERIFY(h.rotate180(cv::Mat()).empty());
        QTest::ignoreMessage(QtDebugMsg, "RorateMat src is empty!");
        QVERIFY(h.rotateCounterClockwise(cv::Mat()).empty());
        QTest::ignoreMessage(QtDebugMsg, "mat is empty!");
        QVERIFY(h.transposeFlip(cv::Mat()).empty());
    }

    void qImageRgbFormats()
    {
        QImage rgb32(4, 3, QImage::Format_RGB32);
        rgb32.fill(qRgb(10, 20, 30));
        // RGB32 becomes a three-channel matrix, with the alpha byte dropped.
        cv::Mat m = h.qImageToCvMat(rgb32, true);
        QCOMPARE(m.type(), CV_8UC3);
        QCOMPARE(m.size(), cv::Size(4, 3));
        // qRgb(10, 20, 30) is stored blue first, so the matrix reads (30, 20, 10).
        QCOMPARE(m.at<cv::Vec3b>(2, 3), cv::Vec3b(30, 20, 10));

        QImage rgb888(5, 2, QImage::Format_RGB888);
        rgb888.fill(qRgb(1, 2, 3));
        QTest::ignoreMessage(QtWarningMsg,
                             "CVS::QImageToCvMat() - Conversion requires cloning because we use a temporary QImage");
        // RGB888 is converted through a temporary image, so even without clone=true the result is
        // a copy, and the warning says so.
        m = h.qImageToCvMat(rgb888, false);
        QCOMPARE(m.at<cv::Vec3b>(1, 4), cv::Vec3b(3, 2, 1));
        QVERIFY(m.data != rgb888.constBits());
    }

    void qImageSharedFormats()
    {
        QImage indexed(6, 2, QImage::Format_Indexed8);
        indexed.fill(7);
        // Indexed8 with clone=false wraps the QImage's own bytes, as the pointer check shows;
        // clone=true copies them.
        cv::Mat shared = h.qImageToCvMat(indexed, false);
        QCOMPARE(shared.type(), CV_8UC1);
        QCOMPARE(int(shared.at<uchar>(1, 5)), 7);
        QVERIFY(shared.data == indexed.constBits());
        cv::Mat copied = h.qImageToCvMat(indexed, true);
        QVERIFY(copied.data != indexed.constBits());

        QImage argb(3, 3, QImage::Format_ARGB32);
        argb.fill(qRgba(1, 2, 3, 4));
        // ARGB32 keeps all four channels and shares the image's bytes, in blue, green, red, alpha
        // order.
        cv::Mat four = h.qImageToCvMat(argb, false);
        QCOMPARE(four.type(), CV_8UC4);
        QCOMPARE(four.at<cv::Vec4b>(2, 2), cv::Vec4b(3, 2, 1, 4));
        QVERIFY(four.data == argb.constBits());
    }

    void qImageUnhandledFormats()
    {
        // Greyscale frames are not converted: the worker then gets an empty matrix.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^CVS::QImageToCvMat\\(\\) - QImage format not handled in switch: 24$"));
        QVERIFY(h.qImageToCvMat(QImage(4, 4, QImage::Format_Grayscale8)).empty());
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^CVS::QImageToCvMat\\(\\) - QImage format not handled in switch: 7$"));
        QVERIFY(h.qImageToCvMat(QImage(4, 4, QImage::Format_RGB16)).empty());
    }

    void pixmapToMat()
    {
        QPixmap pixmap(8, 6);
        pixmap.fill(QColor(200, 100, 50));
        // The pixmap's image format can vary, so only three or more channels are required, and the
        // byte offsets use the actual channel count.
        const cv::Mat m = h.qPixmapToCvMat(pixmap, true);
        QCOMPARE(m.size(), cv::Size(8, 6));
        QVERIFY(m.channels() >= 3);
        // Byte 3 x channels is the first byte of pixel x = 3: blue is 50, and two bytes on, red is
        // 200.
        QCOMPARE(int(m.at<uchar>(5, 3 * m.channels() + 0)), 50);
        QCOMPARE(int(m.at<uchar>(5, 3 * m.channels() + 2)), 200);
    }

    void matToQImage()
    {
        cv::Mat grey(3, 5, CV_8UC1, cv::Scalar(77));
        // A grey matrix becomes Indexed8 with a 256-entry grey colour table, so byte 77 reads back
        // as (77, 77, 77).
        QImage gi = h.cvMatToQImage(grey);
        QCOMPARE(gi.format(), QImage::Format_Indexed8);
        QCOMPARE(gi.colorCount(), 256);
        QCOMPARE(gi.pixel(4, 2), qRgb(77, 77, 77));

        // A sub-matrix has a row step larger than its width.
        cv::Mat big(10, 10, CV_8UC3, cv::Scalar(30, 20, 10));
        cv::Mat part = big(cv::Rect(1, 1, 3, 2));
        // The sub-matrix's row step is larger than its width, so the conversion has to copy row by
        // row, not take the buffer as one block.
        QImage ci = h.cvMatToQImage(part);
        QCOMPARE(ci.format(), QImage::Format_RGB888);
        QCOMPARE(ci.size(), QSize(3, 2));
        // BGR (30, 20, 10) shows as qRgb(10, 20, 30) once the channels are swapped into RGB888.
        QCOMPARE(ci.pixel(2, 1), qRgb(10, 20, 30));
        big.setTo(cv::Scalar::all(0));
        QCOMPARE(ci.pixel(2, 1), qRgb(10, 20, 30)); // a deep copy

        cv::Mat four(2, 2, CV_8UC4, cv::Scalar(3, 2, 1, 255));
        QImage fi = h.cvMatToQImage(four);
        QCOMPARE(fi.format(), QImage::Format_ARGB32);
        QCOMPARE(fi.pixel(1, 1), qRgba(1, 2, 3, 255));

        QTest::ignoreMessage(QtDebugMsg, "ERROR: Mat could not be converted to QImage.");
        // A float matrix is not supported: a null image is returned and the error is logged.
        QVERIFY(h.cvMatToQImage(cv::Mat(2, 2, CV_32FC1, cv::Scalar(1))).isNull());

        const QPixmap pm = h.cvMatToQPixmap(part);
        QCOMPARE(pm.size(), QSize(3, 2));
    }

    void roundTrip()
    {
        const cv::Mat m = numbered();
        // Three-channel BGR goes to RGB888 and back to BGR, so every tag must survive unchanged.
        const cv::Mat back = h.qImageToCvMat(h.cvMatToQImage(m), true);
        QCOMPARE(cv::norm(back, m, cv::NORM_INF), 0.0);
    }

    void iplImages()
    {
        QImage img(4, 3, QImage::Format_RGB32);
        img.fill(qRgb(9, 8, 7));
        // RGB32 gives a three-channel IplImage that the caller must free with cvReleaseImage.
        IplImage* ipl = h.qImageToIplImage(img);
        QVERIFY(ipl);
        QCOMPARE(ipl->nChannels, 3);
        QCOMPARE(ipl->width, 4);
        // Row 2 starts widthStep bytes per row into the data, and pixel 3 is 3 x 3 bytes further
        // on; its first byte is blue (7) and its third is red (9).
        const auto* px = reinterpret_cast<const uchar*>(ipl->imageData + 2 * ipl->widthStep) + 3 * 3;
        QCOMPARE(int(px[0]), 7);
        QCOMPARE(int(px[2]), 9);
        // Returns a heap QImage owned by the caller, which is deleted below.
        QImage* back = h.iplImageToQImage(ipl);
        QCOMPARE(back->format(), QImage::Format_RGB32);
        QCOMPARE(back->pixel(3, 2), qRgb(9, 8, 7));
        delete back;
        cvReleaseImage(&ipl);

        IplImage* grey = cvCreateImage(cvSize(2, 2), IPL_DEPTH_8U, 1);
        cvSet(grey, cvScalarAll(66));
        // A single-channel image is converted as grey, so 66 reads back as (66, 66, 66).
        QImage* gq = h.iplImageToQImage(grey);
        QCOMPARE(gq->pixel(1, 1), qRgb(66, 66, 66));
        delete gq;
        cvReleaseImage(&grey);
        QVERIFY(!h.iplImageToQImage(nullptr));
    }

    void matToBuffer()
    {
        const cv::Mat m = numbered();
        std::vector<unsigned char> buffer(18, 0);
        int w = 0, hgt = 0, bits = 0;
        // The matrix needs 3 x 2 x 3 = 18 bytes; with 17 the call fails before writing the width.
        QVERIFY(!h.matToBuffer(m, buffer.data(), 17, &w, &hgt, &bits)); // one byte short
        QCOMPARE(w, 0);
        QVERIFY(h.matToBuffer(m, buffer.data(), buffer.size(), &w, &hgt, &bits));
        QCOMPARE(w, 3);
        QCOMPARE(hgt, 2);
        QCOMPARE(bits, 24);
        // Rows are packed with no padding: byte 9 is row 1, column 0, whose tag is 10.
        QCOMPARE(int(buffer[3 * 3 + 0]), 10); // row 1, column 0
        // The last byte is the third channel of pixel (1, 2), which is 200.
        QCOMPARE(int(buffer[17]), 200);

        // Rows packed even when the matrix is a part of a larger one.
        cv::Mat big(4, 8, CV_8UC1, cv::Scalar(0));
        big(cv::Rect(2, 1, 3, 2)).setTo(5);
        std::vector<unsigned char> small(6, 0);
        // A 3 x 2 part of an 8-column matrix fills exactly 6 bytes because the row step is not
        // copied.
        QVERIFY(h.matToBuffer(big(cv::Rect(2, 1, 3, 2)), small.data(), small.size(), &w, &hgt, &bits));
        QCOMPARE(bits, 8);
        QCOMPARE(int(small[5]), 5);

        // Four channels: nothing copied, still true.
        std::vector<unsigned char> none(1, 42);
        // A four-channel matrix reports 32 bits and returns true but writes nothing, so the single
        // byte keeps its 42.
        QVERIFY(h.matToBuffer(cv::Mat(2, 2, CV_8UC4, cv::Scalar::all(1)), none.data(), 1, &w, &hgt, &bits));
        QCOMPARE(bits, 32);
        QCOMPARE(int(none[0]), 42);

        // An empty matrix and a null buffer both give false.
        QVERIFY(!h.matToBuffer(cv::Mat(), buffer.data(), buffer.size(), &w, &hgt, &bits));
        QVERIFY(!h.matToBuffer(m, nullptr, 100, &w, &hgt, &bits));
    }

    void sharpen()
    {
        cv::Mat src(5, 5, CV_8UC1, cv::Scalar(10));
        src.at<uchar>(2, 2) = 50;
        cv::Mat dst;
        // The output keeps the input's type; per the expected values, each pixel becomes 5 x
        // itself minus its four neighbours, clamped to 0..255.
        h.sharpen(src, dst);
        QCOMPARE(dst.type(), src.type());
        QCOMPARE(int(dst.at<uchar>(2, 2)), 5 * 50 - 40); // 210
        QCOMPARE(int(dst.at<uchar>(2, 1)), 0);           // 50 - 50 - 10 - 10 - 10 saturates
        QCOMPARE(int(dst.at<uchar>(0, 0)), 10);          // flat area: 5 x 10 - 4 x 10
    }

    void largestContourRect()
    {
        // A 120 x 80 bright block from (50, 40): its pixel centres run from 50 to 169 and from 40
        // to 119, so the centre is (109.5, 79.5).
        cv::Mat frame(200, 300, CV_8UC3, cv::Scalar::all(0));
        frame(cv::Rect(50, 40, 120, 80)).setTo(cv::Scalar::all(200));
        const cv::RotatedRect r = h.largestContourRect(frame);
        // An upright rectangle is reported at -90.
        QCOMPARE(r.angle, -90.f);
        QVERIFY(std::abs(r.center.x - 109.5f) < 0.6f);
        QVERIFY(std::abs(r.center.y - 79.5f) < 0.6f);
        // With no bright pixels there is no contour, and the result has zero area.
        QCOMPARE(h.largestContourRect(cv::Mat(10, 10, CV_8UC3, cv::Scalar::all(0))).size.area(), 0.f);
    }
};

QV_TEST_MAIN(TestHandlerImage)
#include "tst_handlerimage.moc"
