/*
 * Tests the scanning pipeline at three levels. The first is the pure rules: formats, file names,
 * density bytes, deskew plans, crop rectangles and PDF sizes. The second is single jobs run
 * through runScanJob with a ScanSettings built by saveSettings. The third is the ScanOperation
 * worker thread, driven by its setters and start() and observed through signal_scanner_result,
 * whose arguments are the action, the path and a success flag. Jobs write into the "out" folder,
 * which init deletes before every test, so folder listings can be compared exactly. Saved files
 * are checked by reading them back or by comparing their bytes with a direct OpenCV encode.
 */
#include "processing/CaptureFile.h"
#include "processing/CaptureRules.h"
#include "processing/CaptureSteps.h"
#include "processing/HandlerImage.h"
#include "processing/ScanJob.h"
#include "processing/ScanOperation.h"

#include "LockedFolder.h"
#include "ProcessingFixtures.h"
#include "QvTest.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTimer>

#include <opencv2/core/core_c.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/imgproc/imgproc_c.h>

#include <cmath>
#include <csignal>

#include <sys/resource.h>

using namespace qv::proc;

// Registering cv::Rect and cv::Size as metatypes lets them be QTest data columns and QFETCH
// targets in the data-driven tests below.
Q_DECLARE_METATYPE(cv::Rect)
Q_DECLARE_METATYPE(cv::Size)

namespace {

// The folder of the test's working directory where captures go, ending in "/".
QString outFolder()
{
    // mkpath is needed because init deletes "out" before every test, and the jobs do not create
    // the folder themselves: missingFolderGivesEmptyPath shows that a missing folder makes the job
    // fail.
    QDir().mkpath("out");
    // The trailing slash matters because capturePath joins the folder and the file name with no
    // separator, as fileNames shows.
    return QDir("out").absolutePath() + "/";
}

// Defaults to no cut (0) and format code 2, which captureFormat maps to png. The command "capture"
// makes the job save and emit a result.
ScanSettings saveSettings(int cutType = 0, int formatType = 2)
{
    ScanSettings s;
    s.folder = outFolder();
    s.command = "capture";
    s.cutType = cutType;
    s.formatType = formatType;
    return s;
}

// An unreadable or missing file gives an empty array, so a comparison against expected bytes fails
// instead of crashing.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

cv::Mat readBack(const QString& path)
{
    // IMREAD_UNCHANGED keeps the stored channel count, so a grey capture reads back with 1 channel
    // rather than being expanded to 3.
    return cv::imread(path.toStdString(), cv::IMREAD_UNCHANGED);
}

// Encodes the image in memory with the given parameters. The result is the reference bytes that a
// saved file must match exactly when no density patch applies.
QByteArray encoded(const char* ext, const cv::Mat& image, const std::vector<int>& params)
{
    std::vector<uchar> buf;
    cv::imencode(ext, image, buf, params);
    return QByteArray(reinterpret_cast<const char*>(buf.data()), int(buf.size()));
}

// The old 2.4 way of turning a frame: a black square canvas and cvGetQuadrangleSubPix.
cv::Mat legacyRotate(const cv::Mat& in, int degrees)
{
    // The output size is the bounding box of the turned frame. For 640 x 480 at 90 degrees, s = 1
    // and c is about 0, so wp = 480 and hp = 640.
    const double a = degrees * CV_PI / 180, s = std::sin(a), c = std::cos(a);
    const int w = in.cols, h = in.rows;
    const int wp = int(h * std::fabs(s) + w * std::fabs(c));
    const int hp = int(w * std::fabs(s) + h * std::fabs(c));
    // The canvas side is the frame's diagonal plus 10. For 640 x 480 this is sqrt(640² + 480²) +
    // 10 = 810, so the frame fits centred at any angle.
    const int side = int(std::sqrt(double(w) * w + double(h) * h) + 10);
    cv::Mat canvas = cv::Mat::zeros(side, side, in.type());
    in.copyTo(canvas(cv::Rect((side + 1) / 2 - w / 2, (side + 1) / 2 - h / 2, w, h)));
    // The 2 x 3 map for cvGetQuadrangleSubPix samples the canvas around its centre (side / 2) with
    // the rotation matrix, so each output pixel is taken from the turned, centred frame.
    float m[6] = {float(c), float(s), float(side * 0.5), float(-s), float(c), float(side * 0.5)};
    cv::Mat map(2, 3, CV_32F, m);
    cv::Mat out = cv::Mat::zeros(hp, wp, in.type());
    CvMat cm = cvMat(map);
    IplImage src = cvIplImage(canvas);
    IplImage dst = cvIplImage(out);
    cvGetQuadrangleSubPix(&src, &dst, &cm);
    return out;
}

// Counts the messages that a job logs, for the fallback tests.
QStringList g_messages;
// While installed with qInstallMessageHandler, this replaces Qt's default output. Every logged
// text lands in g_messages, which each user must clear first.
void collect(QtMsgType, const QMessageLogContext&, const QString& text)
{
    g_messages << text;
}

// Every entry of a folder, dot files included, sorted.
QStringList folderEntries(const QString& folder)
{
    // Hidden and System entries are listed so that a leftover temporary file starting with '.'
    // shows up. NoDotAndDotDot drops "." and "..", so an empty folder gives an empty list.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// Whether a name would be listed as a picture by the program's list.
bool looksLikeAPicture(const QString& name)
{
    // Uses QDir::match wildcard patterns, the same ones the picture list is said to use. A staged
    // file name must match none of them.
    for (const char* pattern : {"*.jpg", "*.png", "*.bmp", "*.jpeg", "*.tif"}) {
        if (QDir::match(QString::fromLatin1(pattern), name))
            return true;
    }
    return false;
}

// Random pixels: they do not compress, so the file is about as big as the picture.
cv::Mat noiseFrame(int width, int height)
{
    cv::Mat frame(height, width, CV_8UC3);
    // The upper bound of randu is exclusive, so 256 fills every channel with values from 0 to 255.
    cv::randu(frame, cv::Scalar::all(0), cv::Scalar::all(256));
    return frame;
}

} // namespace

class TestScanOperation : public QObject
{
    Q_OBJECT
private slots:
    // QtTest calls init before every test function and before every data row, so each run starts
    // with no "out" folder. Files a test writes straight into the working directory are not
    // removed here.
    void init()
    {
        QDir("out").removeRecursively();
    }

    // ---- rules --------------------------------------------------------------------------

    void formats_data()
    {
        // Codes 0 to 4 select jpg, bmp, png, tif and pdf. The -1 and 9 rows expect any code
        // outside that range to fall back to jpg.
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("extension");
        QTest::newRow("0") << 0 << "jpg";
        QTest::newRow("1") << 1 << "bmp";
        QTest::newRow("2") << 2 << "png";
        QTest::newRow("3") << 3 << "tif";
        QTest::newRow("4") << 4 << "pdf";
        QTest::newRow("-1") << -1 << "jpg";
        QTest::newRow("9") << 9 << "jpg";
    }
    void formats()
    {
        QFETCH(int, code);
        QFETCH(QString, extension);
        const CaptureFormat f = captureFormat(code);
        QCOMPARE(f.extension, extension);
        // pdf shares jpg's quality-100 parameter; bmp and tif are written with no parameters at
        // all.
        if (extension == "png")
            QCOMPARE(f.writeParams, (std::vector<int>{cv::IMWRITE_PNG_COMPRESSION, 3, cv::IMWRITE_PNG_STRATEGY, 0}));
        else if (extension == "jpg" || extension == "pdf")
            QCOMPARE(f.writeParams, (std::vector<int>{cv::IMWRITE_JPEG_QUALITY, 100}));
        else
            QVERIFY(f.writeParams.empty());
    }

    void fileNames()
    {
        // Each time field is zero-padded: hours, minutes and seconds to two digits, milliseconds
        // to three, joined by underscores.
        QCOMPARE(captureFileName(QTime(14, 5, 9, 123)), QString("14_05_09_123"));
        QCOMPARE(capturePath("C:/scan/data/out/", QTime(14, 5, 9, 123), "jpg"),
                 QString("C:/scan/data/out/14_05_09_123.jpg"));
        // An empty folder gives a bare file name, which the job then resolves against the working
        // directory, as emptyFolderWritesIntoTheWorkingFolder shows.
        QCOMPARE(capturePath("", QTime(0, 0, 0, 7), "png"), QString("00_00_00_007.png"));
    }

    void densityBytes_data()
    {
        QTest::addColumn<int>("dpi");
        QTest::addColumn<QByteArray>("bytes");
        // Each row pairs a dpi with the five bytes jfifDensityBytes must return for it. The same
        // bytes for 300 and 600 reappear in jpegDensity at offset 13 of a saved file.
        QTest::newRow("200") << 200 << QByteArray::fromHex("0100c800c8");
        QTest::newRow("300") << 300 << QByteArray::fromHex("01012c012c");
        QTest::newRow("600") << 600 << QByteArray::fromHex("0102580258");
    }
    void densityBytes()
    {
        QFETCH(int, dpi);
        QFETCH(QByteArray, bytes);
        QCOMPARE(jfifDensityBytes(dpi), bytes);
    }

    void densityRule()
    {
        // Only jpg is patched, and only for some positive densities: 300 is patched, 100, 0 and -1
        // are not. Every other extension, pdf included, is left alone even at 300.
        QVERIFY(needsDensityPatch("jpg", 300));
        QVERIFY(!needsDensityPatch("jpg", 100));
        QVERIFY(!needsDensityPatch("jpg", 0));  // start-up state: no density 0 written
        QVERIFY(!needsDensityPatch("jpg", -1));
        QVERIFY(!needsDensityPatch("png", 300));
        QVERIFY(!needsDensityPatch("bmp", 300));
        QVERIFY(!needsDensityPatch("pdf", 300));
    }

    void deskewPlans_data()
    {
        QTest::addColumn<float>("angle");
        QTest::addColumn<float>("planAngle");
        QTest::addColumn<bool>("swapped");
        // Angles above -30 are kept with the sides in order. From -30 down, the plan adds 90 (for
        // example -30 becomes 60 and -90 becomes 0) and swaps width and height.
        QTest::newRow("-12 stays") << -12.f << -12.f << false;
        QTest::newRow("-29.99 stays") << -29.99f << -29.99f << false;
        QTest::newRow("-30 turns") << -30.f << 60.f << true;
        QTest::newRow("-89.5") << -89.5f << 0.5f << true;
        QTest::newRow("-90 upright") << -90.f << 0.f << true;
        QTest::newRow("zero rect") << 0.f << 0.f << false;
    }
    void deskewPlans()
    {
        QFETCH(float, angle);
        QFETCH(float, planAngle);
        QFETCH(bool, swapped);
        // The same 100.5 x 41.5 rectangle is used for every row, so only the angle decides whether
        // the rounded sides come out as 100 x 42 or 42 x 100.
        const DeskewPlan plan = deskewPlan(cv::RotatedRect(cv::Point2f(50, 50), cv::Size2f(100.5f, 41.5f), angle));
        QCOMPARE(plan.angle, planAngle);
        // Sides rounded half to even: 100.5 -> 100, 41.5 -> 42.
        QCOMPARE(plan.size, swapped ? cv::Size(42, 100) : cv::Size(100, 42));
    }

    void manualCrop_data()
    {
        QTest::addColumn<cv::Rect>("manual");
        QTest::addColumn<cv::Rect>("crop");
        const cv::Rect whole(0, 0, 200, 150);
        // The manual rectangle is clipped to the 200 x 150 image. A clipped area of 100 or less,
        // including empty, falls back to the whole image.
        QTest::newRow("area 99") << cv::Rect(10, 10, 9, 11) << whole;
        QTest::newRow("area 100") << cv::Rect(10, 10, 10, 10) << whole;
        QTest::newRow("area 101") << cv::Rect(10, 10, 101, 1) << cv::Rect(10, 10, 101, 1);
        // Clipping (190, 140, 20, 20) leaves 10 x 10 = 100, which falls back to the whole image.
        // Starting one column left leaves 11 x 10 = 110, which is kept.
        QTest::newRow("inside part 100") << cv::Rect(190, 140, 20, 20) << whole;
        QTest::newRow("inside part 110") << cv::Rect(189, 140, 20, 20) << cv::Rect(189, 140, 11, 10);
        QTest::newRow("outside") << cv::Rect(300, 300, 50, 50) << whole;
        // Negative sizes and a rectangle lying fully outside both clip to nothing and give the
        // whole image. One larger than the image clips to the whole image anyway.
        QTest::newRow("negative sizes") << cv::Rect(100, 100, -20, -20) << whole;
        QTest::newRow("larger than image") << cv::Rect(-10, -10, 400, 400) << whole;
    }
    void manualCrop()
    {
        QFETCH(cv::Rect, manual);
        QFETCH(cv::Rect, crop);
        QCOMPARE(manualCropRect(manual, cv::Size(200, 150)), crop);
    }

    void pdfSizes()
    {
        // A width above 1920 gives a fixed 1920 x 1080, even from 1921 x 500. Widths of 1920 or
        // less keep their size whatever the height.
        QCOMPARE(pdfCropSize(cv::Size(1921, 500)), cv::Size(1920, 1080));
        QCOMPARE(pdfCropSize(cv::Size(1920, 2000)), cv::Size(1920, 2000));
        QCOMPARE(pdfCropSize(cv::Size(300, 200)), cv::Size(300, 200));
    }

    // ---- rotation -----------------------------------------------------------------------

    void rotateIsTheOldCall_data()
    {
        QTest::addColumn<cv::Size>("size");
        QTest::addColumn<int>("type");
        QTest::newRow("640x480 colour") << cv::Size(640, 480) << CV_8UC3;
        QTest::newRow("641x479 colour") << cv::Size(641, 479) << CV_8UC3;
        QTest::newRow("3x2 grey") << cv::Size(3, 2) << CV_8UC1;
        QTest::newRow("1001x777 grey") << cv::Size(1001, 777) << CV_8UC1;
    }
    void rotateIsTheOldCall()
    {
        QFETCH(cv::Size, size);
        QFETCH(int, type);
        cv::Mat in(size, type);
        // The generator is seeded with the area, so each size gets its own random but repeatable
        // content.
        cv::RNG rng(size.area());
        rng.fill(in, cv::RNG::UNIFORM, 0, 256);
        for (int degrees : {90, 180, 270}) {
            // For each right-angle turn, rotateImage must match the reference exactly: the same
            // size, the input's type, and an infinity-norm difference of zero.
            const cv::Mat ours = rotateImage(in, degrees);
            const cv::Mat old = legacyRotate(in, degrees);
            QCOMPARE(ours.size(), old.size());
            QCOMPARE(ours.type(), in.type());
            QCOMPARE(cv::norm(ours, old, cv::NORM_INF), 0.0);
        }
    }

    void rotateTurnsClockwise()
    {
        cv::Mat in(48, 64, CV_8UC3, cv::Scalar::all(200));
        // A 12 x 12 black square at (4, 4) marks the top-left corner; each check then looks for it
        // in an 8 x 8 window inside where it should land.
        in(cv::Rect(4, 4, 12, 12)).setTo(cv::Scalar::all(0));
        const cv::Mat cw = rotateImage(in, 90);
        QCOMPARE(cw.size(), cv::Size(48, 64));
        // After a clockwise quarter turn the frame is 48 wide and 64 tall, and the square covers x
        // 32 to 44, y 4 to 16, so the window at (34, 6) lies inside it.
        QVERIFY(fixtures::meanGrey(cw, cv::Rect(48 - 14, 6, 8, 8)) < 20.0); // now top-right
        const cv::Mat half = rotateImage(in, 180);
        QCOMPARE(half.size(), cv::Size(64, 48));
        QVERIFY(fixtures::meanGrey(half, cv::Rect(64 - 14, 48 - 14, 8, 8)) < 20.0);
        const cv::Mat ccw = rotateImage(in, 270);
        // A 270-degree turn moves the square to the bottom-left corner, at x 4 to 16 and y 48 to
        // 60 of the 48 x 64 result.
        QVERIFY(fixtures::meanGrey(ccw, cv::Rect(6, 64 - 14, 8, 8)) < 20.0);
    }

    void rotationSetting_data()
    {
        QTest::addColumn<int>("angle");
        QTest::addColumn<cv::Size>("size");
        QTest::newRow("90") << 90 << cv::Size(48, 64);
        QTest::newRow("180") << 180 << cv::Size(64, 48);
        QTest::newRow("270") << 270 << cv::Size(48, 64);
        // Only 90, 180 and 270 change the picture. -90, 45 and 360 leave the 64 x 48 frame as it
        // is.
        QTest::newRow("-90") << -90 << cv::Size(64, 48);
        QTest::newRow("45") << 45 << cv::Size(64, 48);
        QTest::newRow("360") << 360 << cv::Size(64, 48);
    }
    void rotationSetting()
    {
        QFETCH(int, angle);
        QFETCH(cv::Size, size);
        for (int cut : {0, 1, 2}) {
            ScanSettings s = saveSettings(cut);
            s.rotateAngle = angle;
            // The cut rectangle covers more than the frame, so a manual cut clips to the whole
            // image. The uniform dark frame has no page, so the automatic cut also saves it uncut;
            // only rotation can change the size.
            s.cutRect = cv::Rect(0, 0, 1000, 1000);
            const ScanResult r = runScanJob(s, cv::Mat(48, 64, CV_8UC3, cv::Scalar::all(10)));
            QVERIFY(r.ok);
            QCOMPARE(readBack(r.path).size(), size);
        }
    }

    // ---- automatic cut ------------------------------------------------------------------

    void autoCut_data()
    {
        QTest::addColumn<double>("tilt");
        QTest::newRow("0") << 0.0;
        QTest::newRow("8") << 8.0;
        QTest::newRow("-12") << -12.0;
        QTest::newRow("25") << 25.0;
    }
    void autoCut()
    {
        QFETCH(double, tilt);
        ScanSettings s = saveSettings(1);
        // The fixed clock gives the file name 10_00_00_001, and format code 2 gives png.
        const ScanResult r = runScanJob(s, fixtures::tiltedPage(tilt), QTime(10, 0, 0, 1));
        QVERIFY(r.emitted);
        QVERIFY(r.ok);
        QCOMPARE(r.action, QString("capture"));
        QCOMPARE(r.path, s.folder + "10_00_00_001.png");
        const cv::Mat out = readBack(r.path);
        QCOMPARE(out.channels(), 3);
        // The cut page must come out within 3 pixels of 480 x 360 whatever the tilt. On failure,
        // the message shows the size that was found.
        QVERIFY2(std::abs(out.cols - 480) <= 3 && std::abs(out.rows - 360) <= 3,
                 qPrintable(QString("%1x%2").arg(out.cols).arg(out.rows)));
        // The marker (page (30, 22), 80 x 60) is at the top-left; the other corners are paper.
        QVERIFY(fixtures::meanGrey(out, cv::Rect(40, 30, 50, 35)) < 60.0);
        QVERIFY(fixtures::meanGrey(out, cv::Rect(out.cols - 90, 30, 50, 35)) > 180.0);
        QVERIFY(fixtures::meanGrey(out, cv::Rect(40, out.rows - 70, 50, 35)) > 180.0);
        QVERIFY(fixtures::meanGrey(out, cv::Rect(out.cols - 90, out.rows - 70, 50, 35)) > 180.0);
        // The detected rectangle must cover more than 150000 square pixels, most of the 480 x 360
        // = 172800 page.
        QVERIFY(r.autoCutRect.size.area() > 150000.f);
    }

    void autoCutWithCleanups()
    {
        ScanSettings s = saveSettings(1);
        s.delBgColor = 1;
        s.delBlackEdge = 1;
        s.delNoise = 1;
        const ScanResult r = runScanJob(s, fixtures::tiltedPage(8));
        QVERIFY(r.ok);
        const cv::Mat out = readBack(r.path);
        QVERIFY(std::abs(out.cols - 480) <= 3 && std::abs(out.rows - 360) <= 3);
        QVERIFY(fixtures::meanGrey(out, cv::Rect(40, 30, 50, 35)) < 60.0);
        // With background removal on, the paper corner must be nearly white (above 250), not just
        // light (above 180) as in autoCut.
        QVERIFY(fixtures::meanGrey(out, cv::Rect(out.cols - 90, out.rows - 70, 50, 35)) > 250.0);
    }

    // Noise removal is a 5 x 5 median in every cut branch: a dark 3 x 3 speck (which a 3 x 3
    // median would keep) and a light 2 x 2 one go when it is on (1), and stay when it is off (0,
    // or any other value).
    void noiseRemoval_data()
    {
        QTest::addColumn<int>("cutType");
        QTest::addColumn<int>("delNoise");
        QTest::addColumn<bool>("removed");
        for (int cut : {0, 1, 2}) {
            const QByteArray name = QByteArray::number(cut);
            QTest::newRow("cut " + name + ", on") << cut << 1 << true;
            QTest::newRow("cut " + name + ", off") << cut << 0 << false;
            QTest::newRow("cut " + name + ", 2 is off") << cut << 2 << false;
        }
    }
    void noiseRemoval()
    {
        QFETCH(int, cutType);
        QFETCH(int, delNoise);
        QFETCH(bool, removed);
        // The two specks sit far from the page's marker, so only the median filter can change
        // them.
        cv::Mat content = fixtures::page(cv::Size(480, 360));
        const cv::Point dark(300, 200);
        const cv::Point light(360, 260);
        content(cv::Rect(dark.x - 1, dark.y - 1, 3, 3)).setTo(cv::Scalar::all(0));
        content(cv::Rect(light.x, light.y, 2, 2)).setTo(cv::Scalar::all(255));
        ScanSettings s = saveSettings(cutType);
        s.delNoise = delNoise;
        s.cutRect = cv::Rect(0, 0, 800, 600);
        const ScanResult r = runScanJob(s, fixtures::onDesk(content, cv::Size(800, 600), 0));
        QVERIFY(r.ok);
        const cv::Mat out = readBack(r.path);
        // Where the page lies in the saved picture: the frame's centre, or the cut page itself.
        const cv::Point origin = cutType == 1 ? cv::Point(0, 0) : cv::Point(160, 120);
        // Takes the darkest and lightest grey values in a 14 x 14 window starting 6 pixels above
        // and left of the point, so the whole speck and some page around it are included.
        const auto extremes = [&](cv::Point at, double* low, double* high) {
            cv::Mat grey;
            cv::cvtColor(out(cv::Rect(origin + at - cv::Point(6, 6), cv::Size(14, 14))), grey, cv::COLOR_BGR2GRAY);
            cv::minMaxLoc(grey, low, high);
        };
        double low = 0, high = 0;
        extremes(dark, &low, &high);
        // A removed dark speck leaves only page (lowest value above 150); a kept one still shows
        // black (below 40).
        QVERIFY2(removed ? low > 150 : low < 40, qPrintable(QString::number(low)));
        extremes(light, &low, &high);
        QVERIFY2(removed ? high < 235 : high > 250, qPrintable(QString::number(high)));
    }

    void allDarkFrameIsSavedUncut()
    {
        // No page: the zero rectangle would cut a 0 x 0 patch; the uncut image is saved.
        ScanSettings s = saveSettings(1);
        // Colour type 1 saves one channel, which the channel check below relies on.
        s.colorType = 1;
        const ScanResult r = runScanJob(s, cv::Mat(480, 640, CV_8UC3, cv::Scalar::all(30)));
        QVERIFY(r.ok);
        const cv::Mat out = readBack(r.path);
        QCOMPARE(out.size(), cv::Size(640, 480));
        QCOMPARE(out.channels(), 1);
        // An all-dark frame yields a zero-area automatic rectangle, and the job saves the full 640
        // x 480 frame rather than an empty patch.
        QCOMPARE(r.autoCutRect.size.area(), 0.f);
    }

    void pageFillingTheFrame()
    {
        // Without the zeroed border the black-edge mask covers everything and the capture
        // turns white.
        ScanSettings s = saveSettings(1);
        s.delBlackEdge = 1;
        s.delBgColor = 1;
        const ScanResult r = runScanJob(s, fixtures::page(cv::Size(640, 480)));
        QVERIFY(r.ok);
        const cv::Mat out = readBack(r.path);
        // The page fills the frame, so the cut may lose at most 10 pixels on either side.
        QVERIFY(out.cols >= 630 && out.rows >= 470);
        QVERIFY(fixtures::meanGrey(out, cv::Rect(50, 40, 60, 40)) < 60.0); // the marker survives
    }

    void cutErrorFallsBackToTheUncutImage()
    {
        // A 1-channel frame makes the grey conversion fail inside the guarded block.
        for (int cut : {1, 2}) {
            g_messages.clear();
            // The handler is put back before any check, so that a failing QVERIFY, which returns
            // at once, cannot leave collect installed for later tests.
            const QtMessageHandler previous = qInstallMessageHandler(collect);
            ScanSettings s = saveSettings(cut);
            s.colorType = 1;
            s.cutRect = cv::Rect(10, 10, 50, 50);
            // A one-channel frame of value 99 is used with a cut rectangle set, so both the
            // automatic cut (1) and the manual cut (2) reach the guarded conversion.
            const ScanResult r = runScanJob(s, cv::Mat(120, 160, CV_8UC1, cv::Scalar(99)));
            qInstallMessageHandler(previous);
            QVERIFY(r.ok);
            const cv::Mat out = readBack(r.path);
            // The saved picture is the whole uncut frame with its pixel values unchanged, and the
            // error text must have been logged.
            QCOMPARE(out.size(), cv::Size(160, 120));
            QCOMPARE(int(out.at<uchar>(5, 5)), 99);
            QVERIFY2(!g_messages.filter(QRegularExpression("^getCorrectMat:error ")).isEmpty(),
                     qPrintable(g_messages.join('|')));
            // Removes this cut type's capture before the next one runs.
            QFile::remove(r.path);
        }
    }

    // ---- manual cut ---------------------------------------------------------------------

    void manualCutJob()
    {
        cv::Mat frame(150, 200, CV_8UC3, cv::Scalar::all(100));
        // A marker pixel at the cut's top-left corner must become pixel (0, 0) of the saved
        // picture, proving the crop starts at (10, 10).
        frame.at<cv::Vec3b>(10, 10) = cv::Vec3b(1, 2, 3);
        ScanSettings s = saveSettings(2);
        // A 101 x 1 rectangle has area 101, above the 100 limit, so it is kept as cut.
        s.cutRect = cv::Rect(10, 10, 101, 1);
        ScanResult r = runScanJob(s, frame.clone(), QTime(1, 1, 1, 1));
        QVERIFY(r.ok);
        cv::Mat out = readBack(r.path);
        QCOMPARE(out.size(), cv::Size(101, 1));
        QCOMPARE(out.at<cv::Vec3b>(0, 0), cv::Vec3b(1, 2, 3));

        // A 10 x 10 rectangle has area 100, which falls back to the whole 200 x 150 frame. The new
        // clock value gives this capture its own name.
        s.cutRect = cv::Rect(10, 10, 10, 10);
        r = runScanJob(s, frame.clone(), QTime(1, 1, 1, 2));
        QCOMPARE(readBack(r.path).size(), cv::Size(200, 150));
    }

    void pdfResize_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("cutType");
        QTest::addColumn<cv::Size>("frame");
        QTest::addColumn<cv::Rect>("manual");
        QTest::addColumn<cv::Size>("expected");
        // Resizing happens only for the "exportpdf" command with a manual cut. The same rectangle
        // under "capture", and exportpdf with no cut or with an automatic cut that finds no page,
        // keep the size.
        QTest::newRow("pdf manual 1921x500") << "exportpdf" << 2 << cv::Size(2000, 600) << cv::Rect(0, 0, 1921, 500) << cv::Size(1920, 1080);
        QTest::newRow("pdf manual 1920x2000") << "exportpdf" << 2 << cv::Size(1920, 2000) << cv::Rect(0, 0, 1920, 2000) << cv::Size(1920, 2000);
        QTest::newRow("capture manual 1921x500") << "capture" << 2 << cv::Size(2000, 600) << cv::Rect(0, 0, 1921, 500) << cv::Size(1921, 500);
        QTest::newRow("pdf no cut") << "exportpdf" << 0 << cv::Size(2000, 600) << cv::Rect() << cv::Size(2000, 600);
        QTest::newRow("pdf auto cut, no page") << "exportpdf" << 1 << cv::Size(2000, 600) << cv::Rect() << cv::Size(2000, 600);
    }
    void pdfResize()
    {
        QFETCH(QString, command);
        QFETCH(int, cutType);
        QFETCH(cv::Size, frame);
        QFETCH(cv::Rect, manual);
        QFETCH(cv::Size, expected);
        // Format code 1 saves bmp, whatever the command; the action echoed back is the command
        // itself.
        ScanSettings s = saveSettings(cutType, 1);
        s.command = command;
        s.cutRect = manual;
        const ScanResult r = runScanJob(s, cv::Mat(frame, CV_8UC3, cv::Scalar::all(20)));
        QVERIFY(r.ok);
        QCOMPARE(r.action, command);
        QCOMPARE(readBack(r.path).size(), expected);
    }

    // ---- colour, formats, density -------------------------------------------------------

    void formatColourChannels_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("colour");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<int>("channels");
        const char* ext[] = {"jpg", "bmp", "png", "tif"};
        for (int f = 0; f < 4; ++f) {
            for (int c : {0, 1, 2, 7}) {
                // Colour types 1 and 2 save one channel; 0 and the unknown 7 keep three. Every
                // format from jpg to tif must follow this.
                QTest::addRow("%s colour %d", ext[f], c) << f << c << QString(ext[f]) << (c == 1 || c == 2 ? 1 : 3);
            }
        }
    }
    void formatColourChannels()
    {
        QFETCH(int, format);
        QFETCH(int, colour);
        QFETCH(QString, extension);
        QFETCH(int, channels);
        ScanSettings s = saveSettings(0, format);
        s.colorType = colour;
        cv::Mat frame(48, 64, CV_8UC3, cv::Scalar(200, 10, 10));
        const ScanResult r = runScanJob(s, frame, QTime(12, 0, 0, format * 10 + colour));
        QVERIFY(r.ok);
        QVERIFY(r.path.endsWith("." + extension));
        const cv::Mat out = readBack(r.path);
        QCOMPARE(out.size(), cv::Size(64, 48));
        QCOMPARE(out.channels(), channels);
    }

    void pdfFormatFails()
    {
        // OpenCV has no writer for "pdf": the write throws, the fallback throws too, and the
        // job answers an empty path and false instead of a file that does not exist.
        for (int cut : {0, 1, 2}) {
            ScanSettings s = saveSettings(cut, 4);
            const ScanResult r = runScanJob(s, cv::Mat(48, 64, CV_8UC3, cv::Scalar::all(10)));
            QVERIFY(r.emitted);
            QVERIFY(!r.ok);
            QVERIFY(r.path.isEmpty());
        }
        // No file is in "out" afterwards: the failed write leaves neither a picture nor a
        // temporary file.
        QVERIFY(QDir("out").entryList(QDir::Files).isEmpty());
    }

    void blackAndWhiteThreshold_data()
    {
        QTest::addColumn<int>("grey");
        QTest::addColumn<int>("expected");
        // In black-and-white mode (colour type 2), grey 60 and below turns black and 61 and above
        // turns white, with nothing between in a uniform frame.
        QTest::newRow("60") << 60 << 0;
        QTest::newRow("61") << 61 << 255;
        QTest::newRow("0") << 0 << 0;
        QTest::newRow("255") << 255 << 255;
    }
    void blackAndWhiteThreshold()
    {
        QFETCH(int, grey);
        QFETCH(int, expected);
        ScanSettings s = saveSettings(0, 2);
        s.colorType = 2;
        const ScanResult r = runScanJob(s, cv::Mat(10, 10, CV_8UC3, cv::Scalar::all(grey)));
        const cv::Mat out = readBack(r.path);
        QCOMPARE(out.channels(), 1);
        double lo = 0, hi = 0;
        // The frame is uniform, so the lowest and highest values must both be the expected one.
        cv::minMaxLoc(out, &lo, &hi);
        QCOMPARE(int(lo), expected);
        QCOMPARE(int(hi), expected);
    }

    void greyUsesStoredOrderWeights()
    {
        ScanSettings s = saveSettings(0, 2);
        s.colorType = 1;
        const ScanResult r = runScanJob(s, cv::Mat(4, 4, CV_8UC3, cv::Scalar(255, 0, 0)));
        // Scalar(255, 0, 0) fills the first stored channel, which OpenCV treats as blue. 0.299 ×
        // 255 = 76.2 becomes 76, so the weight usually given to red is applied to that first
        // channel.
        QCOMPARE(int(readBack(r.path).at<uchar>(1, 1)), 76); // 0.299 x blue
    }

    void jpegDensity_data()
    {
        QTest::addColumn<int>("dpi");
        QTest::addColumn<QByteArray>("bytes"); // empty: the file is exactly what the writer made
        QTest::newRow("300") << 300 << QByteArray::fromHex("01012c012c");
        QTest::newRow("600") << 600 << QByteArray::fromHex("0102580258");
        QTest::newRow("100") << 100 << QByteArray();
        QTest::newRow("0") << 0 << QByteArray();
        QTest::newRow("-3") << -3 << QByteArray();
    }
    void jpegDensity()
    {
        QFETCH(int, dpi);
        QFETCH(QByteArray, bytes);
        ScanSettings s = saveSettings(0, 0);
        s.dpi = dpi;
        cv::Mat frame(30, 40, CV_8UC3, cv::Scalar(1, 2, 3));
        // The reference uses the same quality-100 setting as the jpg format, so an unpatched
        // capture must equal it byte for byte.
        const QByteArray plain = encoded(".jpg", frame, {cv::IMWRITE_JPEG_QUALITY, 100});
        const ScanResult r = runScanJob(s, frame);
        QVERIFY(r.ok);
        const QByteArray written = fileBytes(r.path);
        // The density patch overwrites bytes in place and never changes the file's length.
        QCOMPARE(written.size(), plain.size());
        if (bytes.isEmpty()) {
            QCOMPARE(written, plain);
        } else {
            // A patched file differs from the plain encode only in the five bytes at offset 13,
            // which must equal jfifDensityBytes for that dpi.
            QCOMPARE(written.mid(13, 5), bytes);
            QCOMPARE(written.left(13), plain.left(13));
            QCOMPARE(written.mid(18), plain.mid(18));
        }
    }

    void otherFormatsNeverPatched_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("ext");
        QTest::newRow("bmp") << 1 << ".bmp";
        QTest::newRow("png") << 2 << ".png";
    }
    void otherFormatsNeverPatched()
    {
        QFETCH(int, format);
        QFETCH(QString, ext);
        ScanSettings s = saveSettings(0, format);
        s.dpi = 300;
        cv::Mat frame(30, 40, CV_8UC3, cv::Scalar(1, 2, 3));
        const ScanResult r = runScanJob(s, frame);
        QVERIFY(r.ok);
        // Even at 300 dpi, bmp and png files must be exactly what the encoder makes with the
        // format's own parameters.
        QCOMPARE(fileBytes(r.path), encoded(qPrintable(ext), frame, captureFormat(format).writeParams));
    }

    void patchOnlyJfif()
    {
        QFile other("out-not-jfif.bin");
        QVERIFY(other.open(QIODevice::WriteOnly));
        const QByteArray junk(40, 'x');
        other.write(junk);
        other.close();
        // A file without a JFIF header is rejected and left byte for byte as it was.
        QVERIFY(!ScanOperation::writeJpegDpi("out-not-jfif.bin", 300));
        QCOMPARE(fileBytes("out-not-jfif.bin"), junk);

        QFile shortFile("out-short.jpg");
        QVERIFY(shortFile.open(QIODevice::WriteOnly));
        // The header is 11 bytes: a JFIF start that ends before the five density bytes at offset
        // 13, so the patch must refuse it rather than write past the end.
        const QByteArray head = QByteArray::fromHex("ffd8ffe00010") + QByteArray("JFIF\0", 5);
        shortFile.write(head);
        shortFile.close();
        QVERIFY(!ScanOperation::writeJpegDpi("out-short.jpg", 300));
        QCOMPARE(fileBytes("out-short.jpg"), head);

        // A path that cannot be opened also returns false.
        QVERIFY(!ScanOperation::writeJpegDpi("no/such/file.jpg", 300));

        const QByteArray jpg = encoded(".jpg", cv::Mat(8, 8, CV_8UC3, cv::Scalar::all(9)), {});
        // The check below relies on imencode writing a JFIF header even with default parameters.
        QVERIFY(isJfifHeader(jpg));
        QFile good("out-good.jpg");
        QVERIFY(good.open(QIODevice::WriteOnly));
        good.write(jpg);
        good.close();
        QVERIFY(ScanOperation::writeJpegDpi("out-good.jpg", 300));
        QCOMPARE(fileBytes("out-good.jpg").mid(13, 5), QByteArray::fromHex("01012c012c"));
    }

    // ---- failures -----------------------------------------------------------------------

    void missingFolderGivesEmptyPath()
    {
        ScanSettings s = saveSettings(0, 0);
        s.folder = QDir::currentPath() + "/no/such/folder/";
        for (int cut : {0, 1, 2}) {
            s.cutType = cut;
            const ScanResult r = runScanJob(s, cv::Mat(48, 64, CV_8UC3, cv::Scalar::all(10)));
            QVERIFY(r.emitted);
            QCOMPARE(r.action, QString("capture"));
            QVERIFY(r.path.isEmpty());
            QVERIFY(!r.ok);
        }
    }

    // ---- saving without losing a picture ------------------------------------------------

    void numberedNames_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("expected");
        // The "_n" suffix goes before the last dot of the file name. When the only dot is in a
        // folder name, the suffix is appended to the end.
        QTest::newRow("picture") << "/scan/out/14_05_09_123.jpg" << 1 << "/scan/out/14_05_09_123_1.jpg";
        QTest::newRow("second") << "/scan/out/14_05_09_123.png" << 2 << "/scan/out/14_05_09_123_2.png";
        QTest::newRow("bare name") << "09_08_07_006.bmp" << 12 << "09_08_07_006_12.bmp";
        QTest::newRow("dot in the folder only") << "/a.b/name" << 1 << "/a.b/name_1";
    }
    void numberedNames()
    {
        QFETCH(QString, path);
        QFETCH(int, n);
        QFETCH(QString, expected);
        QCOMPARE(numberedPath(path, n), expected);
    }

    // Each way of putting a file in place takes a free name and refuses a taken one, leaving both
    // files as they were.
    void placeWithoutReplacing_data()
    {
        QTest::addColumn<int>("method");
        QTest::newRow("rename without replacing") << int(PlaceMethod::RenameNoReplace);
        QTest::newRow("hard link") << int(PlaceMethod::HardLink);
        QTest::newRow("claim, then rename") << int(PlaceMethod::ClaimAndRename);
    }
    void placeWithoutReplacing()
    {
        QFETCH(int, method);
        // Writes the whole payload and reports success only if every byte was written.
        const auto write = [](const char* name, const QByteArray& bytes) {
            QFile file(QString::fromLatin1(name));
            return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
        };
        QVERIFY(write("staged.part", "new picture"));
        QVERIFY(write("taken.jpg", "earlier picture"));
        // A taken target leaves both files as they were, so the staged file can still be placed
        // under another name.
        QCOMPARE(qv::proc::placeWithoutReplacing("staged.part", "taken.jpg", PlaceMethod(method)), PlaceResult::Taken);
        QCOMPARE(fileBytes("taken.jpg"), QByteArray("earlier picture"));
        QCOMPARE(fileBytes("staged.part"), QByteArray("new picture"));

        // A free target receives the staged content, and the staged name no longer exists.
        QCOMPARE(qv::proc::placeWithoutReplacing("staged.part", "free.jpg", PlaceMethod(method)), PlaceResult::Placed);
        QCOMPARE(fileBytes("free.jpg"), QByteArray("new picture"));
        QVERIFY(!QFile::exists("staged.part"));
        QVERIFY(QFile::remove("free.jpg") && QFile::remove("taken.jpg"));
    }

    void neverOverwrites_data()
    {
        QTest::addColumn<int>("formatType");
        QTest::addColumn<QString>("extension");
        QTest::newRow("jpg") << 0 << "jpg";
        QTest::newRow("bmp") << 1 << "bmp";
        QTest::newRow("png") << 2 << "png";
    }
    // A picture already named as the clock names the capture (an earlier capture in the same
    // millisecond, or at the same time on another day) stays: the new one takes the next free
    // numbered name, and nothing else is left in the folder.
    void neverOverwrites()
    {
        QFETCH(int, formatType);
        QFETCH(QString, extension);
        const QString folder = outFolder();
        const QString earlier = folder + "14_05_09_123." + extension;
        {
            QFile file(earlier);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // A different payload makes it visible whether the job overwrote this file.
            file.write("yesterday's page");
        }
        ScanSettings s = saveSettings(0, formatType);
        // At 300 dpi the jpg rows also check that the density patch happened on the staged file
        // before the picture was put in place.
        s.dpi = 300;
        const QTime clock(14, 5, 9, 123);
        const cv::Mat frame(30, 40, CV_8UC3, cv::Scalar(10, 20, 30));
        // Both jobs use the same clock, so they compute the same base name. The first takes _1
        // because the base is taken, and the second takes _2 because _1 now exists too.
        const ScanResult first = runScanJob(s, frame.clone(), clock);
        QVERIFY(first.ok);
        QCOMPARE(first.path, folder + "14_05_09_123_1." + extension);
        const ScanResult second = runScanJob(s, frame.clone(), clock);
        QVERIFY(second.ok);
        QCOMPARE(second.path, folder + "14_05_09_123_2." + extension);

        QCOMPARE(fileBytes(earlier), QByteArray("yesterday's page"));
        for (const QString& path : {first.path, second.path}) {
            const cv::Mat back = readBack(path);
            QCOMPARE(back.size(), frame.size());
            if (extension == QLatin1String("jpg")) // finished before it was put in place
                QCOMPARE(fileBytes(path).mid(13, 5), QByteArray::fromHex("01012c012c"));
        }
        // Exactly these three names are in the folder, so no temporary file was left behind.
        QCOMPARE(folderEntries(folder), (QStringList{"14_05_09_123." + extension, "14_05_09_123_1." + extension,
                                                    "14_05_09_123_2." + extension}));

        // A free base name is taken again even when a numbered one exists.
        QVERIFY(QFile::remove(earlier));
        const ScanResult third = runScanJob(s, frame.clone(), clock);
        QCOMPARE(third.path, earlier);
    }

    // The file being written has a name that no picture pattern matches, and it goes when the
    // capture is not put in place.
    void temporaryFileIsNoPicture()
    {
        const QString folder = outFolder();
        QString staged;
        {
            // No call here puts the file in place, so when the object goes out of scope its
            // temporary file must go with it.
            CaptureFile file(folder + "10_00_00_000.jpg");
            QVERIFY(file.write(cv::Mat(8, 8, CV_8UC3, cv::Scalar::all(50)), {cv::IMWRITE_JPEG_QUALITY, 100}));
            staged = file.stagedPath();
            QVERIFY(QFile::exists(staged));
            const QString name = QFileInfo(staged).fileName();
            // A leading dot, and no match with any picture pattern even in upper case, keep the
            // picture list from showing a half-written file.
            QVERIFY2(name.startsWith('.') && !looksLikeAPicture(name), qPrintable(name));
            QVERIFY(!looksLikeAPicture(name.toUpper()));
            // A second write replaces the first temporary file rather than leaving it behind.
            QVERIFY(file.write(cv::Mat(4, 4, CV_8UC3, cv::Scalar::all(50)), {cv::IMWRITE_JPEG_QUALITY, 100}));
            QVERIFY(!QFile::exists(staged));
            staged = file.stagedPath();
        }
        // After the CaptureFile is destroyed, neither the temporary file nor a picture under the
        // final name remains.
        QVERIFY(!QFile::exists(staged));
        QCOMPARE(folderEntries(folder), QStringList());
    }

    // A folder that cannot take the picture, or a disk that fills while it is written: the job
    // fails, and neither a picture nor a temporary file is left.
    void failedSaveLeavesNothing_data()
    {
        QTest::addColumn<bool>("immutable");
        QTest::newRow("unwritable folder") << true;
        QTest::newRow("file size limit") << false;
    }
    void failedSaveLeavesNothing()
    {
        QFETCH(bool, immutable);
        const QString folder = outFolder();
        ScanSettings s = saveSettings(0, 0);
        if (immutable) {
            // The lock lasts only for this block. If the file system cannot make the folder
            // unwritable, the row is skipped instead of failing.
            const qvtest::LockedFolder lock(folder);
            if (!lock.locked())
                QSKIP("this file system cannot make a folder unwritable for this user (chattr +i failed)");
            for (int cut : {0, 1, 2}) {
                s.cutType = cut;
                const ScanResult r = runScanJob(s, noiseFrame(64, 48));
                QVERIFY(!r.ok && r.path.isEmpty());
            }
        } else {
            rlimit previous{};
            QCOMPARE(getrlimit(RLIMIT_FSIZE, &previous), 0);
            rlimit limited = previous;
            // A 640 x 480 noise frame is 921600 bytes of pixels and does not compress, so a jpg of
            // it cannot fit under the 64 KiB file-size limit.
            limited.rlim_cur = 64 * 1024;
            // Exceeding the limit raises SIGXFSZ, which ends the process by default. When it is
            // ignored, the write fails with an error instead.
            const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
            QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
            const ScanResult r = runScanJob(s, noiseFrame(640, 480));
            // The limit and the signal handler are put back before any check, so a failing check
            // cannot leave them in place for later tests.
            setrlimit(RLIMIT_FSIZE, &previous);
            std::signal(SIGXFSZ, oldHandler);
            QVERIFY(!r.ok && r.path.isEmpty());
        }
        QCOMPARE(folderEntries(folder), QStringList());
    }

    void emptyFolderWritesIntoTheWorkingFolder()
    {
        ScanSettings s = saveSettings(0, 2);
        s.folder.clear();
        const ScanResult r = runScanJob(s, cv::Mat(4, 4, CV_8UC3, cv::Scalar::all(10)), QTime(9, 8, 7, 6));
        QVERIFY(r.ok);
        // With an empty folder the result path is the bare relative name, and the file lands in
        // the current working directory, outside "out".
        QCOMPARE(r.path, QString("09_08_07_006.png"));
        QVERIFY(QFile::exists(QDir::current().filePath("09_08_07_006.png")));
    }

    void emptyCommandSendsNothing()
    {
        ScanSettings s = saveSettings();
        s.command.clear();
        const ScanResult r = runScanJob(s, cv::Mat(4, 4, CV_8UC3, cv::Scalar::all(10)));
        // Without a command the job emits no result and writes no file.
        QVERIFY(!r.emitted);
        QVERIFY(QDir("out").entryList(QDir::Files).isEmpty());
    }

    // ---- the worker thread --------------------------------------------------------------

    void workerSavesAndSignals()
    {
        ScanOperation worker;
        QSignalSpy spy(&worker, &ScanOperation::signal_scanner_result);
        worker.setFolder(outFolder());
        worker.setCommand("exportimg");
        worker.setFormatType(2);
        worker.setCutType(1);
        worker.setMat(fixtures::tiltedPage(8));
        // The job runs on the worker's own thread; spy.wait spins this thread's event loop until
        // the result arrives or 20 seconds pass.
        worker.start(QThread::InheritPriority);
        QVERIFY(spy.wait(20000));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toString(), QString("exportimg"));
        const QString path = spy.at(0).at(1).toString();
        QVERIFY(path.startsWith(outFolder()));
        // The saved name follows the clock pattern two digits, two, two and three, and format code
        // 2 gives png.
        QVERIFY(QRegularExpression("/\\d\\d_\\d\\d_\\d\\d_\\d\\d\\d\\.png$").match(path).hasMatch());
        QVERIFY(spy.at(0).at(2).toBool());
        QVERIFY(QFile::exists(path));
        // After the job, autoCutRect returns the rectangle the job found.
        QVERIFY(worker.autoCutRect().size.area() > 150000.f);
        QVERIFY(!worker.isRunning());
    }

    // A job keeps the settings it started with: setters called while it runs (here from the
    // moment it has taken them) change the next job only.
    void settingsAreTakenWhenTheJobStarts()
    {
        const QString first = outFolder();
        QDir().mkpath("out/second");
        const QString second = QDir("out/second").absolutePath() + "/";
        ScanOperation worker;
        QSignalSpy spy(&worker, &ScanOperation::signal_scanner_result);
        worker.setFolder(first);
        worker.setCommand("capture");
        worker.setFormatType(2);
        worker.setColorType(0);
        worker.setRotateAngle(0);
        worker.setCutType(0);
        worker.setMat(cv::Mat(48, 64, CV_8UC3, cv::Scalar(10, 100, 200)));
        // jobStarted is handled by a direct connection, so these setters run on the worker's
        // thread at the moment the job has taken its settings. They must affect only the next job.
        const auto changed = connect(&worker, &ScanOperation::jobStarted, &worker, [&] {
            worker.setFolder(second);
            worker.setCommand("exportimg");
            worker.setFormatType(1);
            worker.setColorType(1);
            worker.setRotateAngle(90);
            worker.setCutType(2);
            worker.setCutRect(cv::Rect(0, 0, 20, 20));
            worker.setMat(cv::Mat(30, 40, CV_8UC3, cv::Scalar(10, 100, 200)));
        }, Qt::DirectConnection);
        worker.start();
        QVERIFY(spy.wait(20000));
        disconnect(changed);
        QCOMPARE(spy.at(0).at(0).toString(), QString("capture"));
        const QString firstPath = spy.at(0).at(1).toString();
        QVERIFY2(firstPath.startsWith(first) && !firstPath.startsWith(second) && firstPath.endsWith(".png"),
                 qPrintable(firstPath));
        const cv::Mat firstOut = readBack(firstPath);
        // The first picture has the first job's size, colour and folder: 64 x 48, three channels,
        // no rotation or cut.
        QCOMPARE(firstOut.size(), cv::Size(64, 48));
        QCOMPARE(firstOut.channels(), 3);

        // The next job runs with what was set during the first.
        worker.start();
        // Waits until the second result arrives, for up to 20 seconds.
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 2, 20000);
        QCOMPARE(spy.at(1).at(0).toString(), QString("exportimg"));
        const QString secondPath = spy.at(1).at(1).toString();
        // Format code 1 saves bmp, and the folder is the one set during the first job.
        QVERIFY2(secondPath.startsWith(second) && secondPath.endsWith(".bmp"), qPrintable(secondPath));
        const cv::Mat secondOut = readBack(secondPath);
        QCOMPARE(secondOut.size(), cv::Size(20, 20)); // turned to 30 x 40, then cut
        QCOMPARE(secondOut.channels(), 1);
    }

    void workerEmptyCommandThenNextJob()
    {
        ScanOperation worker;
        QSignalSpy spy(&worker, &ScanOperation::signal_scanner_result);
        QSignalSpy finished(&worker, &QThread::finished);
        // The spies hear finished() on the worker's thread: that thread must be done with them
        // before they go, which happens after the last result reached this thread.
        const auto join = qScopeGuard([&worker] { worker.wait(); });
        worker.setFolder(outFolder());
        worker.setFormatType(2);
        worker.setMat(cv::Mat(8, 8, CV_8UC3, cv::Scalar::all(1)));
        worker.start();
        // No command was set, so the job sends no result. The test waits for finished() instead,
        // and then 50 ms more so that a queued result would have had time to arrive.
        QVERIFY(finished.wait(10000));
        QTest::qWait(50);
        QCOMPARE(spy.count(), 0);

        worker.setCommand("capture");
        worker.setMat(cv::Mat(8, 8, CV_8UC3, cv::Scalar::all(1)));
        // The worker takes a new job after a silent one, and that job reports success.
        worker.start();
        QVERIFY(spy.wait(10000));
        QCOMPARE(spy.count(), 1);
        QVERIFY(spy.at(0).at(2).toBool());
    }

    void requestFromResultHandlerSucceeds()
    {
        // The preview asks the worker for the next job from its result handler, only when the
        // worker is idle. An event loop that wakes at once (as the GUI's does) must find it
        // idle every time.
        ScanOperation worker;
        worker.setFolder(outFolder());
        worker.setFormatType(1);
        int results = 0;
        bool idleInHandler = false;
        QEventLoop loop;
        // The lambda runs with the loop as its context object, so it runs on this thread. A quit
        // or a new start() from inside it acts on this event loop.
        connect(&worker, &ScanOperation::signal_scanner_result, &loop,
                [&](const QString&, const QString&, bool) {
                    ++results;
                    // On the first result the handler checks that the worker is idle, and only
                    // then starts a small second job. The second result, or a missed idle check,
                    // quits the loop.
                    if (results == 1) {
                        idleInHandler = !worker.isRunning();
                        if (idleInHandler) {
                            worker.setCommand("capture");
                            worker.setMat(cv::Mat(8, 8, CV_8UC3, cv::Scalar::all(2)));
                            worker.start();
                            return;
                        }
                    }
                    loop.quit();
                });
        QTimer timeout;
        timeout.setSingleShot(true);
        // The timer quits the loop after 10 seconds, so a lost result ends the round with fewer
        // than two results instead of hanging.
        connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
        // A 2000 x 1500 frame makes each first job long enough that a race between finishing and
        // signalling would show. Ten rounds repeat the check.
        const cv::Mat large(1500, 2000, CV_8UC3, cv::Scalar::all(1));
        for (int round = 0; round < 10; ++round) {
            results = 0;
            idleInHandler = false;
            worker.setCommand("capture");
            worker.setMat(large.clone());
            worker.start();
            timeout.start(10000);
            loop.exec();
            QVERIFY2(idleInHandler, qPrintable(QString("round %1").arg(round)));
            QCOMPARE(results, 2);
        }
    }

    void codeJobIgnoresSaveSettings()
    {
        ScanOperation worker;
        QSignalSpy spy(&worker, &ScanOperation::signal_scanner_result);
        worker.setFolder(outFolder());
        // Rotation, cut, colour and cleanup settings are all set, but code commands must neither
        // use them nor save a file.
        worker.setRotateAngle(90);
        worker.setCutType(2);
        worker.setCutRect(cv::Rect(0, 0, 20, 20));
        worker.setColorType(2);
        worker.setDelBgColor(1);
        worker.setDelBlackEdge(1);
        cv::Mat content = fixtures::whitePage(cv::Size(420, 360));
        // A QR code of module size 6 is placed on a white page, which is set on an 800 x 600 desk
        // at a 9-degree tilt.
        fixtures::place(content, fixtures::qrCode(6), cv::Point(135, 105));
        worker.setCommand("qrcode");
        worker.setMat(fixtures::onDesk(content, cv::Size(800, 600), 9));
        worker.start();
        QVERIFY(spy.wait(20000));
        QCOMPARE(spy.at(0).at(0).toString(), QString("qrcode"));
        // The qrcode command answers with the decoded text in place of a path.
        QCOMPARE(spy.at(0).at(1).toString(), QString(fixtures::qrText()));
        QVERIFY(spy.at(0).at(2).toBool());

        worker.setCommand("barcode");
        worker.setMat(fixtures::onDesk(content, cv::Size(800, 600), 9));
        worker.start();
        QVERIFY(spy.wait(20000));
        QCOMPARE(spy.at(1).at(0).toString(), QString("barcode"));
        // The barcode command finds nothing in this QR-only picture: the text is empty and the
        // success flag is false.
        QVERIFY(spy.at(1).at(1).toString().isEmpty());
        QVERIFY(!spy.at(1).at(2).toBool());
        QVERIFY(QDir("out").entryList(QDir::Files).isEmpty());
    }

    void unknownCommandIsSavedAndEchoed()
    {
        ScanOperation worker;
        QSignalSpy spy(&worker, &ScanOperation::signal_scanner_result);
        worker.setFolder(outFolder());
        worker.setCommand("scanfoo");
        worker.setMat(cv::Mat(8, 8, CV_8UC3, cv::Scalar::all(1)));
        worker.start();
        QVERIFY(spy.wait(10000));
        QCOMPARE(spy.at(0).at(0).toString(), QString("scanfoo"));
        // An unknown command is treated like a capture. With no format set the picture is a jpg,
        // and the command comes back unchanged as the action.
        QVERIFY(spy.at(0).at(1).toString().endsWith(".jpg"));
        QVERIFY(QFile::exists(spy.at(0).at(1).toString()));
    }

    void greyscaleFrameFailsCleanly()
    {
        // Grayscale8 frames are not converted: the worker gets an empty matrix and
        // answers with a failure.
        QImage grey(64, 48, QImage::Format_Grayscale8);
        grey.fill(128);
        // ignoreMessage both hides the expected warning and makes the test fail if it is never
        // logged.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^CVS::QImageToCvMat"));
        const cv::Mat frame = HandlerImage().qImageToCvMat(grey, true);
        QVERIFY(frame.empty());
        ScanOperation worker;
        QSignalSpy spy(&worker, &ScanOperation::signal_scanner_result);
        worker.setFolder(outFolder());
        worker.setCutType(1);
        worker.setCommand("capture");
        worker.setMat(frame);
        // The worker must log this debug line for the empty frame, then answer the capture with an
        // empty path and false.
        QTest::ignoreMessage(QtDebugMsg, "ScanOperation::run: empty frame");
        worker.start();
        QVERIFY(spy.wait(10000));
        QCOMPARE(spy.at(0).at(0).toString(), QString("capture"));
        QVERIFY(spy.at(0).at(1).toString().isEmpty());
        QVERIFY(!spy.at(0).at(2).toBool());

        // A code command also fails on the empty frame.
        worker.setCommand("barcode");
        worker.setMat(frame);
        worker.start();
        QVERIFY(spy.wait(10000));
        QVERIFY(!spy.at(1).at(2).toBool());
    }

    void frameIsSharedNotCopied()
    {
        // The worker cleans the frame it was given in place (no rotation, no cut).
        cv::Mat frame = fixtures::tiltedPage(8);
        ScanOperation worker;
        QSignalSpy spy(&worker, &ScanOperation::signal_scanner_result);
        worker.setFolder(outFolder());
        worker.setDelBlackEdge(1);
        worker.setCommand("capture");
        worker.setMat(frame);
        worker.start();
        QVERIFY(spy.wait(20000));
        // Pixel (3, 3) of the caller's own matrix is white after the job, so the worker's
        // black-edge cleanup wrote into the buffer it was given.
        QCOMPARE(frame.at<cv::Vec3b>(3, 3), cv::Vec3b(255, 255, 255));
    }

    void destroyWhileRunningWaits()
    {
        auto* worker = new ScanOperation;
        worker->setFolder(outFolder());
        worker->setCutType(1);
        worker->setDelBgColor(1);
        worker->setCommand("capture");
        // A page of 1600 x 1200 on a 2400 x 1800 frame, with automatic cut and background removal,
        // keeps the job running when delete is called.
        worker->setMat(fixtures::tiltedPage(8, cv::Size(1600, 1200), cv::Size(2400, 1800)));
        worker->start();
        // Deleting the worker while its job runs must block until the job ends rather than destroy
        // the thread under it.
        delete worker; // waits for the job; must not crash
        // The job ran to its end: its picture is there, whole, and nothing else.
        const QStringList left = folderEntries(outFolder());
        // Exactly one entry remains: a complete jpg that reads back non-empty, and no temporary
        // file.
        QCOMPARE(left.size(), 1);
        QVERIFY2(left.first().endsWith(".jpg"), qPrintable(left.first()));
        QVERIFY(!readBack(outFolder() + left.first()).empty());
    }
};

// QV_TEST_MAIN provides main for this test class. The moc file is included here because
// TestScanOperation declares Q_OBJECT inside this .cpp file.
QV_TEST_MAIN(TestScanOperation)
#include "tst_scanoperation.moc"
