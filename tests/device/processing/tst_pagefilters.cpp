#include "processing/CvCompat.h"
#include "processing/PageFilters.h"

#include "ProcessingFixtures.h"
#include "QvTest.h"

#include <opencv2/imgproc.hpp>

#include <thread>

using namespace qv::proc;

Q_DECLARE_METATYPE(cv::Vec3b)

class TestPageFilters : public QObject
{
    Q_OBJECT
private slots:
    // OpenCV 4.6 reports (0, 90]; the page processing expects 2.4's [-90, 0).
    void legacyAngle_data()
    {
        QTest::addColumn<float>("angle");
        QTest::addColumn<float>("w");
        QTest::addColumn<float>("h");
        QTest::addColumn<float>("legacyAngle");
        QTest::addColumn<float>("legacyW");
        QTest::addColumn<float>("legacyH");
        QTest::newRow("upright 90 keeps sides") << 90.f << 100.f << 160.f << -90.f << 100.f << 160.f;
        QTest::newRow("8 swaps") << 8.f << 160.f << 100.f << -82.f << 100.f << 160.f;
        QTest::newRow("78 swaps") << 78.f << 100.f << 160.f << -12.f << 160.f << 100.f;
        QTest::newRow("0 swaps") << 0.f << 10.f << 20.f << -90.f << 20.f << 10.f;
        QTest::newRow("already legacy") << -45.f << 10.f << 20.f << -45.f << 10.f << 20.f;
    }
    void legacyAngle()
    {
        QFETCH(float, angle);
        QFETCH(float, w);
        QFETCH(float, h);
        QFETCH(float, legacyAngle);
        QFETCH(float, legacyW);
        QFETCH(float, legacyH);
        const cv::RotatedRect r = toLegacyRect(cv::RotatedRect(cv::Point2f(5, 6), cv::Size2f(w, h), angle));
        QCOMPARE(r.angle, legacyAngle);
        QCOMPARE(r.size.width, legacyW);
        QCOMPARE(r.size.height, legacyH);
        QCOMPARE(r.center, cv::Point2f(5, 6));
    }

    void legacyAngleFromOpenCv()
    {
        // An upright box comes out at -90, as 2.4 gave it.
        std::vector<cv::Point> box{{10, 10}, {109, 10}, {109, 59}, {10, 59}};
        const cv::RotatedRect r = minAreaRectLegacy(box);
        QCOMPARE(r.angle, -90.f);
        QVERIFY(r.angle >= -90.f && r.angle < 0.f);
        // No points: the all-zero rectangle instead of OpenCV 4's exception.
        const cv::RotatedRect none = minAreaRectLegacy({});
        QCOMPARE(none.size.width, 0.f);
        QCOMPARE(none.size.height, 0.f);
        QCOMPARE(none.angle, 0.f);
        QCOMPARE(none.center, cv::Point2f(0, 0));
    }

    void contourSearchZeroesTheFrame()
    {
        cv::Mat bin(50, 60, CV_8UC1, cv::Scalar(255));
        std::vector<std::vector<cv::Point>> contours;
        findContoursLegacy(bin, contours, cv::RETR_EXTERNAL);
        QCOMPARE(int(contours.size()), 1);
        const cv::Rect box = cv::boundingRect(contours[0]);
        QCOMPARE(box, cv::Rect(1, 1, 58, 48));
        QCOMPARE(int(bin.at<uchar>(0, 0)), 0);
        QCOMPARE(int(bin.at<uchar>(49, 30)), 0);
    }

    void detectDark()
    {
        const cv::Mat frame(480, 640, CV_8UC3, cv::Scalar::all(80));
        const cv::RotatedRect r = detectDocument(frame);
        QCOMPARE(r.size.area(), 0.f);
        QCOMPARE(r.center, cv::Point2f(0, 0));
        QCOMPARE(r.angle, 0.f);
    }

    void detectBrightEverywhere()
    {
        const cv::Mat frame(480, 640, CV_8UC3, cv::Scalar::all(81));
        const cv::RotatedRect r = detectDocument(frame);
        // One contour just inside the border.
        QCOMPARE(r.angle, -90.f);
        QVERIFY(std::max(r.size.width, r.size.height) >= 636.f);
        QVERIFY(std::min(r.size.width, r.size.height) >= 476.f);
        QVERIFY(std::abs(r.center.x - 319.5f) < 1.f);
        QVERIFY(std::abs(r.center.y - 239.5f) < 1.f);
    }

    void detectUsesStoredOrderWeights()
    {
        // grey = 0.299 b + 0.587 g + 0.114 r: pure red 255 gives 29 (dark), pure blue 76, both
        // under the threshold; a usual luma would make red 76 and blue 29.
        cv::Mat frame(200, 200, CV_8UC3, cv::Scalar(0, 0, 0));
        frame(cv::Rect(20, 20, 100, 100)).setTo(cv::Scalar(0, 0, 255));
        QCOMPARE(detectDocument(frame).size.area(), 0.f);
        const cv::Mat grey = greyOfStoredOrder(cv::Mat(1, 1, CV_8UC3, cv::Scalar(255, 0, 0)));
        QCOMPARE(int(grey.at<uchar>(0, 0)), 76);
        // Blue 255 with green 20: 76 + 12 = 88, above 80.
        frame(cv::Rect(20, 20, 100, 100)).setTo(cv::Scalar(255, 20, 0));
        QVERIFY(detectDocument(frame).size.area() > 9000.f);
    }

    void detectTiltedPage_data()
    {
        QTest::addColumn<double>("tilt");
        QTest::addColumn<float>("expectedAngle"); // 2.4 convention
        QTest::newRow("0") << 0.0 << -90.f;
        QTest::newRow("8") << 8.0 << -8.f;
        QTest::newRow("-12") << -12.0 << -78.f;
        QTest::newRow("25") << 25.0 << -25.f;
    }
    void detectTiltedPage()
    {
        QFETCH(double, tilt);
        QFETCH(float, expectedAngle);
        const cv::Mat frame = fixtures::tiltedPage(tilt);
        const cv::Mat before = frame.clone();
        const cv::RotatedRect r = detectDocument(frame);
        QVERIFY(std::abs(r.angle - expectedAngle) < 1.0f);
        QVERIFY(std::abs(r.center.x - 399.5f) < 2.f);
        QVERIFY(std::abs(r.center.y - 299.5f) < 2.f);
        const float longSide = std::max(r.size.width, r.size.height);
        const float shortSide = std::min(r.size.width, r.size.height);
        QVERIFY2(std::abs(longSide - 480.f) < 4.f, qPrintable(QString::number(longSide)));
        QVERIFY2(std::abs(shortSide - 360.f) < 4.f, qPrintable(QString::number(shortSide)));
        QCOMPARE(cv::norm(frame, before, cv::NORM_INF), 0.0); // not changed
    }

    void detectEqualAreasEarlierWins()
    {
        cv::Mat frame(300, 400, CV_8UC3, cv::Scalar::all(0));
        frame(cv::Rect(20, 20, 100, 60)).setTo(cv::Scalar::all(200));
        frame(cv::Rect(220, 150, 100, 60)).setTo(cv::Scalar::all(200));
        cv::Mat bin = greyOfStoredOrder(frame);
        cv::threshold(bin, bin, 80, 255, cv::THRESH_BINARY);
        std::vector<std::vector<cv::Point>> contours;
        findContoursLegacy(bin, contours, cv::RETR_EXTERNAL);
        QCOMPARE(int(contours.size()), 2);
        const cv::RotatedRect first = minAreaRectLegacy(contours[0]);
        const cv::RotatedRect r = detectDocument(frame);
        QCOMPARE(r.center, first.center);
    }

    void detectOnGreyImageLogsAndGivesZero()
    {
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(".*"));
        const cv::RotatedRect r = detectDocument(cv::Mat(20, 20, CV_8UC1, cv::Scalar(200)));
        QCOMPARE(r.size.area(), 0.f);
    }

    void gammaTableValues()
    {
        const cv::Mat t = gammaTable(0.4f);
        const uchar* v = t.ptr<uchar>();
        QCOMPARE(int(v[0]), 0);
        QCOMPARE(int(v[1]), 28);
        QCOMPARE(int(v[10]), 70);
        QCOMPARE(int(v[64]), 147);
        QCOMPARE(int(v[128]), 194);
        QCOMPARE(int(v[254]), 255);
        QCOMPARE(int(v[255]), 255);
    }

    void gammaCorrectChannels()
    {
        cv::Mat one(2, 2, CV_8UC1, cv::Scalar(64));
        cv::Mat out;
        gammaCorrect(one, out, 0.4f);
        QCOMPARE(int(out.at<uchar>(1, 1)), 147);
        QVERIFY(out.data != one.data);

        cv::Mat three(2, 2, CV_8UC3, cv::Scalar(1, 10, 128));
        gammaCorrect(three, out, 0.4f);
        QCOMPARE(out.at<cv::Vec3b>(0, 0), cv::Vec3b(28, 70, 194));

        cv::Mat four(2, 2, CV_8UC4, cv::Scalar(1, 10, 128, 64));
        gammaCorrect(four, out, 0.4f);
        QCOMPARE(cv::norm(out, four, cv::NORM_INF), 0.0);
        QVERIFY(out.data != four.data);
    }

    // The edge scans: a run is three consecutive line pixels; the mask reaches its third pixel.
    // Rows 0-2 and 9-11 are full lines, so every column scan stops there and rows 3-8 show the
    // row scans alone.
    void edgeScans()
    {
        cv::Mat lines = cv::Mat::zeros(12, 30, CV_8UC1);
        lines.rowRange(0, 3).setTo(255);
        lines.rowRange(9, 12).setTo(255);
        auto set = [&](int r, std::initializer_list<int> cols) {
            for (int c : cols)
                lines.at<uchar>(r, c) = 255;
        };
        set(3, {1, 2, 20, 21, 22});        // column 1 counts as following position 0
        set(4, {10, 11, 12, 20, 21, 22});  // plain runs from both sides
        set(5, {5, 7, 8, 9, 25, 26, 27});  // a broken start
        // row 6: no line; row 7: a lone pixel
        set(7, {15});
        set(8, {0, 1, 2, 27, 28, 29});

        const cv::Mat mask = borderMaskFromLines(lines);
        auto expectRow = [&](int r, int firstClear, int lastClear) {
            for (int c = 0; c < 30; ++c) {
                const bool clear = c >= firstClear && c <= lastClear;
                if ((mask.at<uchar>(r, c) == 0) != clear)
                    return false;
            }
            return true;
        };
        QVERIFY(expectRow(0, 1, 0)); // whole
        QVERIFY(expectRow(3, 3, 19));
        QVERIFY(expectRow(4, 13, 19));
        QVERIFY(expectRow(5, 10, 24));
        QVERIFY(expectRow(6, 1, 0));
        QVERIFY(expectRow(7, 1, 0));
        QVERIFY(expectRow(8, 3, 26));
        QVERIFY(expectRow(11, 1, 0));

        // The column scans follow the same rule: the mask of the transposed lines is the
        // transposed mask.
        const cv::Mat transposed = borderMaskFromLines(lines.t());
        QCOMPARE(cv::norm(transposed, mask.t(), cv::NORM_INF), 0.0);
    }

    void edgeScansInnerPage()
    {
        // A drawn rectangle outline (2 px) leaves its inside unmasked.
        cv::Mat lines = cv::Mat::zeros(100, 120, CV_8UC1);
        cv::rectangle(lines, cv::Rect(20, 30, 60, 40), cv::Scalar(255), 2, cv::LINE_8);
        const cv::Mat mask = borderMaskFromLines(lines);
        QCOMPARE(int(mask.at<uchar>(50, 50)), 0);    // inside the page
        QCOMPARE(int(mask.at<uchar>(50, 5)), 255);   // left of it
        QCOMPARE(int(mask.at<uchar>(50, 110)), 255); // right of it
        QCOMPARE(int(mask.at<uchar>(10, 50)), 255);  // a row above the page: whole row
        QCOMPARE(int(mask.at<uchar>(90, 50)), 255);  // below
        QCOMPARE(int(mask.at<uchar>(29, 50)), 255);  // the line itself is reached
    }

    void borderMaskOfPageOnDesk()
    {
        const cv::Mat frame = fixtures::tiltedPage(8);
        bool drew = false;
        const cv::Mat mask = buildBorderMask(frame, &drew);
        QVERIFY(drew);
        QCOMPARE(mask.size(), frame.size());
        QCOMPARE(mask.type(), CV_8UC1);
        QCOMPARE(int(mask.at<uchar>(5, 5)), 255);
        QCOMPARE(int(mask.at<uchar>(300, 400)), 0);
        QCOMPARE(int(mask.at<uchar>(595, 795)), 255);
    }

    void deleteBlackEdgeWhitensDesk()
    {
        cv::Mat frame = fixtures::tiltedPage(-12);
        deleteBlackEdge(frame);
        QCOMPARE(frame.at<cv::Vec3b>(5, 5), cv::Vec3b(255, 255, 255));
        QCOMPARE(frame.at<cv::Vec3b>(590, 790), cv::Vec3b(255, 255, 255));
        QCOMPARE(frame.at<cv::Vec3b>(300, 400), cv::Vec3b(fixtures::kPaper, fixtures::kPaper, fixtures::kPaper));
    }

    void deleteBlackEdgeWithoutLargeContourChangesNothing()
    {
        // A page of 150 x 150 (22500 pixels) stays under the 30000 limit: painting the mask would
        // whiten the whole capture; the image is left as it is.
        cv::Mat frame = fixtures::onDesk(fixtures::page(cv::Size(150, 150)), cv::Size(640, 480), 0);
        const cv::Mat before = frame.clone();
        bool drew = true;
        const cv::Mat mask = buildBorderMask(frame, &drew);
        QVERIFY(!drew);
        QCOMPARE(cv::countNonZero(mask), int(mask.total())); // the bare mask: everything
        deleteBlackEdge(frame);
        QCOMPARE(cv::norm(frame, before, cv::NORM_INF), 0.0);
    }

    void pageFillingFrameKeepsItsContent()
    {
        // Without the zeroed border, OpenCV 4 traces the frame itself and the whole image ends
        // up masked.
        cv::Mat frame = fixtures::page(cv::Size(640, 480));
        const cv::Mat before = frame.clone();
        deleteBlackEdge(frame);
        const cv::Rect inner(20, 20, 600, 440);
        QCOMPARE(cv::norm(frame(inner), before(inner), cv::NORM_INF), 0.0);
        QVERIFY(fixtures::meanGrey(frame, cv::Rect(40, 30, 100, 70)) < 40.0); // marker
    }

    void backgroundPixelRules_data()
    {
        QTest::addColumn<cv::Vec3b>("own");
        QTest::addColumn<cv::Vec3b>("sharp");
        QTest::addColumn<int>("adaptive");
        QTest::addColumn<int>("mask");
        QTest::addColumn<cv::Vec3b>("expected");
        const cv::Vec3b own(11, 12, 13);
        // avg = (70 + 130 + 100) / 3 = 100: each channel exactly 30 away -> near-grey.
        QTest::newRow("near-grey at 30, light") << own << cv::Vec3b(70, 130, 100) << 255 << 0
                                                << cv::Vec3b(255, 255, 255);
        QTest::newRow("near-grey at 30, dark keeps own") << own << cv::Vec3b(70, 130, 100) << 0
                                                         << 0 << own;
        // avg = (69 + 131 + 100) / 3 = 100: 31 away -> not near-grey, no red dominance.
        QTest::newRow("not near-grey keeps sharp") << own << cv::Vec3b(69, 131, 100) << 255 << 0
                                                   << cv::Vec3b(69, 131, 100);
        // red margin of exactly 80 is not emphasised, 81 is.
        QTest::newRow("red margin 80") << own << cv::Vec3b(100, 100, 180) << 0 << 0
                                       << cv::Vec3b(100, 100, 180);
        QTest::newRow("red margin 81") << own << cv::Vec3b(100, 100, 181) << 0 << 0
                                       << cv::Vec3b(60, 60, 255);
        QTest::newRow("red floor and ceiling") << own << cv::Vec3b(20, 30, 250) << 0 << 0
                                               << cv::Vec3b(0, 0, 255);
        QTest::newRow("mask wins") << own << cv::Vec3b(100, 100, 181) << 0 << 255
                                   << cv::Vec3b(255, 255, 255);
    }
    void backgroundPixelRules()
    {
        QFETCH(cv::Vec3b, own);
        QFETCH(cv::Vec3b, sharp);
        QFETCH(int, adaptive);
        QFETCH(int, mask);
        QFETCH(cv::Vec3b, expected);
        cv::Vec3b pixel = own;
        backgroundPixel(pixel.val, sharp.val, uchar(adaptive), uchar(mask));
        QCOMPARE(pixel, expected);
    }

    void deleteBackgroundColorOnPage()
    {
        cv::Mat content = fixtures::page(cv::Size(480, 360), false);
        cv::rectangle(content, cv::Rect(100, 100, 200, 8), cv::Scalar::all(30), cv::FILLED);  // writing
        cv::rectangle(content, cv::Rect(100, 200, 60, 30), cv::Scalar(40, 40, 200), cv::FILLED); // red stamp
        cv::Mat frame = fixtures::onDesk(content, cv::Size(800, 600), 0);
        deleteBackgroundColor(frame);
        QCOMPARE(frame.at<cv::Vec3b>(5, 5), cv::Vec3b(255, 255, 255));          // desk
        QCOMPARE(frame.at<cv::Vec3b>(300, 330), cv::Vec3b(255, 255, 255));      // paper
        QCOMPARE(frame.at<cv::Vec3b>(120 + 104, 160 + 150), cv::Vec3b(30, 30, 30)); // writing kept
        const cv::Vec3b stamp = frame.at<cv::Vec3b>(120 + 215, 160 + 130);
        QVERIFY2(stamp[2] == 255 && stamp[0] < 40, "the red mark is pushed to red");
    }

    // A coloured mark takes the sharpened colour: per channel 5 x the pixel - 2 x the one above
    // - 1.5 x the one below, so flat colour grows by half and a vertical step is sharpened
    // unevenly. The mark's rows repeat blue 30, 40, 50 over green 120 and red 60, all far from
    // grey and not red.
    void backgroundRemovalSharpensColour()
    {
        cv::Mat content = fixtures::page(cv::Size(480, 360), false);
        const cv::Rect mark(100, 100, 120, 60);
        for (int r = 0; r < mark.height; ++r)
            content(cv::Rect(mark.x, mark.y + r, mark.width, 1)).setTo(cv::Scalar(30 + 10 * (r % 3), 120, 60));
        cv::Mat frame = fixtures::onDesk(content, cv::Size(800, 600), 0);
        deleteBackgroundColor(frame);
        const cv::Point page(160, 120);
        const int column = page.x + mark.x + mark.width / 2;
        // Row with blue 40 (30 above, 50 below): 200 - 60 - 75 = 65; green 600 - 240 - 180 =
        // 180; red 300 - 120 - 90 = 90.
        QCOMPARE(frame.at<cv::Vec3b>(page.y + mark.y + 31, column), cv::Vec3b(65, 180, 90));
        // Row with blue 50 (40 above, 30 below): 250 - 80 - 45 = 125.
        QCOMPARE(frame.at<cv::Vec3b>(page.y + mark.y + 32, column), cv::Vec3b(125, 180, 90));
    }

    void deleteBackgroundColorIgnoresOthers()
    {
        cv::Mat empty;
        deleteBackgroundColor(empty);
        QVERIFY(empty.empty());
        cv::Mat grey(10, 10, CV_8UC1, cv::Scalar(7));
        deleteBackgroundColor(grey);
        QCOMPARE(int(grey.at<uchar>(3, 3)), 7);
    }

    void deleteBackgroundColorWithoutLargeContour()
    {
        // No contour above the limit: the bare mask would cover everything and whiten the
        // page's dark marker too; without the mask the marker keeps its value.
        cv::Mat frame = fixtures::onDesk(fixtures::page(cv::Size(150, 150)), cv::Size(640, 480), 0);
        const cv::Point marker(245 + 9 + 12, 165 + 9 + 12);
        QCOMPARE(int(frame.at<cv::Vec3b>(marker)[0]), fixtures::kMarker);
        deleteBackgroundColor(frame);
        QCOMPARE(int(frame.at<cv::Vec3b>(marker)[0]), fixtures::kMarker);
    }

    // Of the contours in OpenCV's list, the first one above the area limit and every one after
    // it are drawn; small ones before it are not. Small squares around a large page, above and
    // below it, fall on both sides of it in the list.
    void contoursAfterTheFirstLargeOneAreDrawn()
    {
        cv::Mat image(600, 800, CV_8UC3, cv::Scalar::all(0));
        const cv::Rect large(250, 200, 300, 200);
        const std::vector<cv::Rect> small{{20, 20, 40, 40},   {700, 20, 40, 40},  {380, 60, 40, 40},
                                          {20, 520, 40, 40},  {700, 520, 40, 40}, {380, 480, 40, 40}};
        image(large).setTo(cv::Scalar::all(255));
        for (const cv::Rect& r : small)
            image(r).setTo(cv::Scalar::all(255));

        // The list order, as the filter's own contour search gives it.
        cv::Mat bin;
        cv::cvtColor(image, bin, cv::COLOR_BGR2GRAY);
        std::vector<std::vector<cv::Point>> contours;
        findContoursLegacy(bin, contours, cv::RETR_EXTERNAL);
        QCOMPARE(contours.size(), small.size() + 1);
        const auto indexOf = [&](const cv::Rect& r) {
            for (std::size_t i = 0; i < contours.size(); ++i) {
                if (cv::boundingRect(contours[i]) == r)
                    return int(i);
            }
            return -1;
        };
        const int largeIndex = indexOf(large);
        QVERIFY(largeIndex >= 0);
        int before = 0;
        int after = 0;
        bool drew = false;
        const cv::Mat lines = borderLines(image, &drew);
        QVERIFY(drew);
        QCOMPARE(int(lines.at<uchar>(large.tl())), 255);
        for (const cv::Rect& r : small) {
            const int index = indexOf(r);
            QVERIFY(index >= 0);
            const bool drawn = lines.at<uchar>(r.tl()) == 255 && lines.at<uchar>(r.br() - cv::Point(1, 1)) == 255;
            QCOMPARE(drawn, index > largeIndex);
            QCOMPARE(cv::countNonZero(lines(r + cv::Size(2, 2) - cv::Point(1, 1))) > 0, index > largeIndex);
            ++(index > largeIndex ? after : before);
        }
        QVERIFY2(before > 0 && after > 0, qPrintable(QStringLiteral("%1 before, %2 after").arg(before).arg(after)));
    }

    void parallelLoopsMatchOneThread()
    {
        // The row loops run in parallel; the result must be the one a single thread gives.
        cv::Mat content = fixtures::page(cv::Size(1100, 800));
        cv::rectangle(content, cv::Rect(300, 300, 400, 12), cv::Scalar::all(30), cv::FILLED);
        cv::rectangle(content, cv::Rect(300, 500, 90, 50), cv::Scalar(40, 40, 200), cv::FILLED);
        const cv::Mat frame = fixtures::onDesk(content, cv::Size(1600, 1200), 11);
        const int threads = cv::getNumThreads();
        cv::setNumThreads(1);
        const cv::Mat maskOne = buildBorderMask(frame);
        cv::Mat bgOne = frame.clone();
        deleteBackgroundColor(bgOne);
        cv::setNumThreads(std::max(threads, 4));
        const cv::Mat maskMany = buildBorderMask(frame);
        cv::Mat bgMany = frame.clone();
        deleteBackgroundColor(bgMany);
        cv::setNumThreads(threads);
        QCOMPARE(cv::norm(maskOne, maskMany, cv::NORM_INF), 0.0);
        QCOMPARE(cv::norm(bgOne, bgMany, cv::NORM_INF), 0.0);
        QVERIFY(cv::countNonZero(maskOne) > 0);
    }

    // The capture worker runs each job on a new thread and lends the filters one set of working
    // pictures for all of them: the set outlives each thread, the next job reuses it, the pixels
    // are those of a thread's own set, and once the scope ends the thread works in its own again.
    void lentScratchOutlivesTheJobThread_data()
    {
        QTest::addColumn<int>("routine");
        QTest::newRow("page search") << 0;
        QTest::newRow("background") << 1;
        QTest::newRow("black edge") << 2;
        QTest::newRow("page search beside background") << 3;
    }
    void lentScratchOutlivesTheJobThread()
    {
        QFETCH(int, routine);
        const auto run = [routine](cv::Mat& image) {
            switch (routine) {
            case 0:
                return detectDocument(image);
            case 1:
                deleteBackgroundColor(image);
                return cv::RotatedRect();
            case 2:
                deleteBlackEdge(image);
                return cv::RotatedRect();
            default:
                return detectDocumentAndDeleteBackground(image);
            }
        };
        const cv::Mat frame = fixtures::tiltedPage(8);
        cv::Mat own = frame.clone();
        const cv::RotatedRect ownPage = run(own);

        PageScratch scratch;
        QCOMPARE(scratch.bytes(), std::size_t(0));
        std::size_t held = 0;
        for (int job = 0; job < 2; ++job) {
            cv::Mat lent = frame.clone();
            cv::RotatedRect lentPage;
            std::thread worker([&] {
                const PageScratchScope scope(scratch);
                lentPage = run(lent);
            });
            worker.join();
            QVERIFY2(scratch.bytes() >= frame.total(), qPrintable(QString::number(scratch.bytes())));
            if (job == 0)
                held = scratch.bytes();
            QCOMPARE(scratch.bytes(), held);
            QCOMPARE(cv::norm(lent, own, cv::NORM_INF), 0.0);
            QCOMPARE(lentPage.center, ownPage.center);
            QCOMPARE(lentPage.size, ownPage.size);
            QCOMPARE(lentPage.angle, ownPage.angle);
        }

        {
            const PageScratchScope scope(scratch);
        }
        cv::Mat other = fixtures::tiltedPage(-12, cv::Size(300, 200), cv::Size(500, 400));
        run(other);
        QCOMPARE(scratch.bytes(), held);
    }
};

QV_TEST_MAIN(TestPageFilters)
#include "tst_pagefilters.moc"
