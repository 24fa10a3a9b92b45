/*
 * Exercises the code reader on synthetic images. The QR and EAN decoders are called directly on
 * packed one-byte grey pixels, and findQrcode/findBarcode run on frames where a code is centred on
 * a white page placed on a desk at a tilt. Decoders replace the text, or clear it on failure; the
 * searches append to it and leave it unchanged when they fail. The helper arithmetic the search
 * relies on is checked too: the straightening angle, the enlarged frame size and the repeated
 * decode scaling.
 */
#include "processing/CaptureRules.h"
#include "processing/CodeReader.h"
#include "processing/ScanOperation.h"

#include "ProcessingFixtures.h"
#include "QvTest.h"

#include <opencv2/imgproc.hpp>

using namespace qv::proc;

// Needed so cv::Size can be a QTest data column in enlargedSize_data.
Q_DECLARE_METATYPE(cv::Size)

namespace {

// A page with a QR code of `module` pixels a module, tilted on the desk.
cv::Mat qrOnPage(int module, double tilt, cv::Size pageSize = cv::Size(420, 360),
                 cv::Size frameSize = cv::Size(800, 600))
{
    cv::Mat content = fixtures::whitePage(pageSize);
    const cv::Mat qr = fixtures::qrCode(module);
    // Integer division centres the code; an odd leftover pixel goes to the right and bottom
    // margins.
    fixtures::place(content, qr, cv::Point((pageSize.width - qr.cols) / 2, (pageSize.height - qr.rows) / 2));
    return fixtures::onDesk(content, frameSize, tilt);
}

// Same layout as qrOnPage with a fixed 460 x 300 page and an 800 x 600 frame.
cv::Mat eanOnPage(double tilt)
{
    cv::Mat content = fixtures::whitePage(cv::Size(460, 300));
    const cv::Mat ean = fixtures::eanCode(3, 3);
    fixtures::place(content, ean, cv::Point((460 - ean.cols) / 2, (300 - ean.rows) / 2));
    return fixtures::onDesk(content, cv::Size(800, 600), tilt);
}

} // namespace

class TestCodeReader : public QObject
{
    Q_OBJECT
private slots:
    void fixturesPresent()
    {
        QVERIFY(!fixtures::qrCode(1).empty());
        QVERIFY(!fixtures::eanCode(1, 1).empty());
    }

    void decodeDirect()
    {
        // The decoders alone, on packed grey pixels with a quiet zone.
        cv::Mat qr;
        // The decoders take one byte per pixel with the width as the row length, so the BGR
        // fixture is turned to grey first.
        cv::cvtColor(fixtures::qrCode(4), qr, cv::COLOR_BGR2GRAY);
        // A 16-pixel white border gives the code a quiet zone; without it the direct decode is not
        // expected to find the symbol.
        cv::copyMakeBorder(qr, qr, 16, 16, 16, 16, cv::BORDER_CONSTANT, cv::Scalar(255));
        // Starting from "stale" shows that a successful decode replaces the text rather than
        // appending to it.
        QString text = "stale";
        QVERIFY(ScanOperation::decodeQrcode(qr.data, qr.cols, qr.rows, text));
        QCOMPARE(text, QString(fixtures::qrText()));
        QVERIFY(!ScanOperation::decodeBarcode(qr.data, qr.cols, qr.rows, text));
        // A failed decode clears the text that the previous QR decode left.
        QVERIFY(text.isEmpty());

        cv::Mat ean;
        cv::cvtColor(fixtures::eanCode(2, 2), ean, cv::COLOR_BGR2GRAY);
        QVERIFY(ScanOperation::decodeBarcode(ean.data, ean.cols, ean.rows, text));
        QCOMPARE(text, QString(fixtures::eanText()));
        QVERIFY(!ScanOperation::decodeQrcode(ean.data, ean.cols, ean.rows, text));

        cv::Mat blank(100, 100, CV_8UC1, cv::Scalar(255));
        QVERIFY(!ScanOperation::decodeQrcode(blank.data, blank.cols, blank.rows, text));
        // A null pixel pointer is rejected and gives false.
        QVERIFY(!ScanOperation::decodeQrcode(nullptr, 10, 10, text));
    }

    // Decoded data holding a zero byte is cut there ("Before\0After" reads "Before"), directly
    // and through the search on a page.
    void zeroByteCutsTheText()
    {
        const cv::Mat code = fixtures::code("qr_zero_byte.png", 6, 6);
        QVERIFY(!code.empty());
        cv::Mat grey;
        cv::cvtColor(code, grey, cv::COLOR_BGR2GRAY);
        cv::copyMakeBorder(grey, grey, 24, 24, 24, 24, cv::BORDER_CONSTANT, cv::Scalar(255));
        QString text;
        // Decoded directly, the text ends at the zero byte.
        QVERIFY(ScanOperation::decodeQrcode(grey.data, grey.cols, grey.rows, text));
        QCOMPARE(text, QStringLiteral("Before"));

        cv::Mat content = fixtures::whitePage(cv::Size(420, 360));
        fixtures::place(content, code, cv::Point((420 - code.cols) / 2, (360 - code.rows) / 2));
        // The "x:" prefix shows that the page search appends the cut text instead of replacing it.
        QString found = "x:";
        QVERIFY(ScanOperation::findQrcode(fixtures::onDesk(content, cv::Size(800, 600), 12), found));
        QCOMPARE(found, QStringLiteral("x:Before"));
    }

    void qrOnTiltedPage_data()
    {
        QTest::addColumn<double>("tilt");
        QTest::newRow("10") << 10.0;
        QTest::newRow("-17") << -17.0;
        QTest::newRow("33") << 33.0;
    }
    void qrOnTiltedPage()
    {
        QFETCH(double, tilt);
        const cv::Mat frame = qrOnPage(6, tilt);
        // The copy lets the last check prove that the search leaves the caller's frame untouched.
        const cv::Mat before = frame.clone();
        QString text;
        QVERIFY(ScanOperation::findQrcode(frame, text));
        QCOMPARE(text, QString(fixtures::qrText()));
        QString none;
        QVERIFY(!ScanOperation::findBarcode(frame, none));
        QVERIFY(none.isEmpty());
        QCOMPARE(cv::norm(frame, before, cv::NORM_INF), 0.0);
    }

    void textIsAppended()
    {
        QString text = "prefix:";
        QVERIFY(ScanOperation::findQrcode(qrOnPage(6, 10), text));
        QCOMPARE(text, QString("prefix:") + fixtures::qrText());
    }

    void barcode_data()
    {
        QTest::addColumn<double>("tilt");
        QTest::newRow("0") << 0.0;
        QTest::newRow("7") << 7.0;
        QTest::newRow("-9") << -9.0;
    }
    void barcode()
    {
        QFETCH(double, tilt);
        const cv::Mat frame = eanOnPage(tilt);
        QString text;
        QVERIFY(ScanOperation::findBarcode(frame, text));
        QCOMPARE(text, QString(fixtures::eanText()));
        QString none;
        QVERIFY(!ScanOperation::findQrcode(frame, none));
        QVERIFY(none.isEmpty());
    }

    void bothCodesInOneCropFail()
    {
        // Both codes small enough that no shape of theirs reaches 100 x 100: the only crop is
        // the page, zbar reports two symbols and both searches reject it.
        cv::Mat content = fixtures::whitePage(cv::Size(520, 360));
        fixtures::place(content, fixtures::qrCode(3), cv::Point(40, 40));
        fixtures::place(content, fixtures::eanCode(2, 2), cv::Point(220, 200));
        const cv::Mat frame = fixtures::onDesk(content, cv::Size(800, 600), 0);
        cv::Mat grey;
        // The page content, not the desk frame, is converted, so this decode sees only the single
        // page-sized crop.
        cv::cvtColor(content, grey, cv::COLOR_BGR2GRAY);
        QString text;
        // decodeCode is called on that crop directly to show that the two-symbol crop fails before
        // the searches are tried.
        QVERIFY(!decodeCode(grey.data, grey.cols, grey.rows, CodeKind::Qrcode, text));
        QVERIFY(!ScanOperation::findQrcode(frame, text));
        QVERIFY(text.isEmpty());
        QVERIFY(!ScanOperation::findBarcode(frame, text));
        QVERIFY(text.isEmpty());
    }

    void uprightCodeIsFound()
    {
        // The first shape is the upright page (angle -90): no turn, so the code stays in view.
        const cv::Mat frame = qrOnPage(6, 0);
        QString text;
        QVERIFY(ScanOperation::findQrcode(frame, text));
        QCOMPARE(text, QString(fixtures::qrText()));
        const cv::Mat ean = eanOnPage(0);
        QVERIFY(ScanOperation::findBarcode(ean, text));
    }

    void smallFrameIsEnlarged()
    {
        // 640 x 480 grows to 800 x 600 before the second search.
        const cv::Mat frame = qrOnPage(5, 6, cv::Size(300, 260), cv::Size(640, 480));
        QString text;
        QVERIFY(ScanOperation::findQrcode(frame, text));
        QCOMPARE(text, QString(fixtures::qrText()));
    }

    void smallShapesGiveNothing()
    {
        cv::Mat frame(400, 400, CV_8UC3, cv::Scalar::all(0));
        // Each white square is 55 x 55, under the 100 x 100 a shape needs before it is cropped, so
        // neither search has anything to decode.
        for (int i = 0; i < 4; ++i)
            frame(cv::Rect(20 + 90 * i, 50, 55, 55)).setTo(cv::Scalar::all(255));
        QString text;
        QVERIFY(!ScanOperation::findQrcode(frame, text));
        QVERIFY(!ScanOperation::findBarcode(frame, text));
        QVERIFY(text.isEmpty());
    }

    void emptyAndOddFrames()
    {
        QString text;
        QVERIFY(!ScanOperation::findQrcode(cv::Mat(), text));
        QVERIFY(!ScanOperation::findBarcode(cv::Mat(), text));
        // A two-channel float frame is not a supported image type and gives false without touching
        // the text.
        QVERIFY(!ScanOperation::findBarcode(cv::Mat(50, 50, CV_32FC2, cv::Scalar::all(1)), text));
        QVERIFY(text.isEmpty());
    }

    void straighteningAngle_data()
    {
        QTest::addColumn<float>("a");
        QTest::addColumn<float>("expected");
        // Angles from -45 up to 0 are kept; below -45, 90 is added. For example, -60 becomes 30
        // and -45.5 becomes 44.5.
        QTest::newRow("-30 stays") << -30.f << -30.f;
        QTest::newRow("-45 stays") << -45.f << -45.f;
        QTest::newRow("-45.5") << -45.5f << 44.5f;
        QTest::newRow("-60") << -60.f << 30.f;
        QTest::newRow("-89.9") << -89.9f << 90.f - 89.9f;
        // An upright shape is reported at -90, and -90 + 90 gives no turn.
        QTest::newRow("-90 upright: no turn") << -90.f << 0.f;
        QTest::newRow("0") << 0.f << 0.f;
        QTest::newRow("-0.5") << -0.5f << -0.5f;
    }
    void straighteningAngle()
    {
        QFETCH(float, a);
        QFETCH(float, expected);
        QCOMPARE(codeStraighteningAngle(a), expected);
    }

    void enlargedSize_data()
    {
        QTest::addColumn<cv::Size>("in");
        QTest::addColumn<cv::Size>("out");
        // A short side under 600 is scaled up to 600 and the other side by the same ratio: 480 to
        // 600 is x1.25, so 640 becomes 800.
        QTest::newRow("640x480") << cv::Size(640, 480) << cv::Size(800, 600);
        QTest::newRow("500x2000") << cv::Size(500, 2000) << cv::Size(600, 2400);
        QTest::newRow("1920x1080") << cv::Size(1920, 1080) << cv::Size(1920, 1080);
        // 800 x 600 / 599 is about 801.3, which gives 801.
        QTest::newRow("599x800") << cv::Size(599, 800) << cv::Size(600, 801);
        // Sizes whose short side is already 600 or more come back unchanged.
        QTest::newRow("600x600") << cv::Size(600, 600) << cv::Size(600, 600);
        QTest::newRow("800x599") << cv::Size(800, 599) << cv::Size(801, 600);
    }
    void enlargedSize()
    {
        QFETCH(cv::Size, in);
        QFETCH(cv::Size, out);
        QCOMPARE(codeEnlargedSize(in), out);
    }

    void decodeScales()
    {
        // Each step multiplies both sides by the factor and drops the fraction: 101 x 1.2 = 121.2
        // gives 121, and applying it twice takes 100 to 120 and then 144.
        QCOMPARE(scaledSize(cv::Size(100, 50), 1.0), cv::Size(100, 50));
        QCOMPARE(scaledSize(cv::Size(100, 50), 1.2), cv::Size(120, 60));
        QCOMPARE(scaledSize(cv::Size(120, 60), 1.2), cv::Size(144, 72));
        QCOMPARE(scaledSize(cv::Size(101, 51), 1.2), cv::Size(121, 61));
    }
};

QV_TEST_MAIN(TestCodeReader)
#include "tst_codereader.moc"
