// The page steps work on bands of rows, on the region a cut needs and without whole-image
// temporaries. Each must give exactly the pixels of its plain form over the whole image, written
// out here with the OpenCV calls and per-pixel rules it replaces.

#include "processing/CaptureRules.h"
#include "processing/CaptureSteps.h"
#include "processing/CubicRemap.h"
#include "processing/CvCompat.h"
#include "processing/PageFilters.h"

#include "ProcessingFixtures.h"
#include "QvTest.h"

#include <opencv2/imgproc.hpp>

#include <array>
#include <cmath>
#include <vector>

using namespace qv::proc;

Q_DECLARE_METATYPE(cv::Mat)
Q_DECLARE_METATYPE(cv::RotatedRect)
Q_DECLARE_METATYPE(cv::Size)
Q_DECLARE_METATYPE(cv::Point2f)

namespace {

// --- the plain forms ---

// One edge scan per pixel, as the rule reads: the first three consecutive 255 pixels in scan
// order (a pixel at position 1 follows position 0); answers the run's first position or -1.
int plainRunStart(const std::vector<uchar>& line, bool reverse)
{
    const int n = int(line.size());
    int run = 0, last = 0, start = 0;
    for (int i = 0; i < n; ++i) {
        const int p = reverse ? n - 1 - i : i;
        if (line[p] != 255)
            continue;
        if (std::abs(p - last) == 1) {
            ++run;
        } else {
            run = 0;
            start = p;
        }
        last = p;
        if (run > 1)
            return start;
    }
    return -1;
}

cv::Mat plainMaskFromLines(const cv::Mat& lines)
{
    cv::Mat mask = cv::Mat::zeros(lines.size(), CV_8UC1);
    for (int r = 0; r < lines.rows; ++r) {
        const std::vector<uchar> line(lines.ptr<uchar>(r), lines.ptr<uchar>(r) + lines.cols);
        const int left = plainRunStart(line, false);
        for (int c = 0; c < (left < 0 ? lines.cols : std::min(left + 3, lines.cols)); ++c)
            mask.at<uchar>(r, c) = 255;
        const int right = plainRunStart(line, true);
        for (int c = right < 0 ? 0 : std::max(right - 2, 0); c < lines.cols; ++c)
            mask.at<uchar>(r, c) = 255;
    }
    for (int c = 0; c < lines.cols; ++c) {
        std::vector<uchar> line(lines.rows);
        for (int r = 0; r < lines.rows; ++r)
            line[r] = lines.at<uchar>(r, c);
        const int top = plainRunStart(line, false);
        for (int r = 0; r < (top < 0 ? lines.rows : std::min(top + 3, lines.rows)); ++r)
            mask.at<uchar>(r, c) = 255;
        const int bottom = plainRunStart(line, true);
        for (int r = bottom < 0 ? 0 : std::max(bottom - 2, 0); r < lines.rows; ++r)
            mask.at<uchar>(r, c) = 255;
    }
    return mask;
}

cv::Mat plainBorderMask(const cv::Mat& image, bool* drew)
{
    cv::Mat corrected;
    gammaCorrect(image, corrected, 0.4f);
    cv::Mat bin = greyOfStoredOrder(corrected);
    cv::threshold(bin, bin, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
    std::vector<std::vector<cv::Point>> contours;
    findContoursLegacy(bin, contours, cv::RETR_EXTERNAL);
    bin.setTo(0);
    *drew = false;
    for (size_t i = 0; i < contours.size(); ++i) {
        if (!*drew && static_cast<long long>(std::fabs(cv::contourArea(contours[i]))) <= 30000)
            continue;
        *drew = true;
        cv::drawContours(bin, contours, int(i), cv::Scalar(255), 2, cv::LINE_8);
    }
    return plainMaskFromLines(bin);
}

void plainBlackEdge(cv::Mat& image)
{
    bool drew = false;
    const cv::Mat mask = plainBorderMask(image, &drew);
    if (drew)
        image.setTo(cv::Scalar::all(255), mask);
}

void plainBackground(cv::Mat& image)
{
    cv::Mat grey = greyOfStoredOrder(image);
    cv::adaptiveThreshold(grey, grey, 255, cv::ADAPTIVE_THRESH_MEAN_C, cv::THRESH_BINARY, 179, 19);
    bool drew = false;
    cv::Mat mask = plainBorderMask(image, &drew);
    if (!drew)
        mask.setTo(0);
    const cv::Mat kernel = (cv::Mat_<float>(3, 3) << 0, -2, 0, 0, 5, 0, 0, -1.5f, 0);
    cv::Mat sharp;
    cv::filter2D(image, sharp, -1, kernel, cv::Point(-1, -1), 0, cv::BORDER_REFLECT_101);
    for (int r = 0; r < image.rows; ++r)
        for (int c = 0; c < image.cols; ++c)
            backgroundPixel(image.ptr<uchar>(r) + 3 * c, sharp.ptr<uchar>(r) + 3 * c, grey.at<uchar>(r, c),
                            mask.at<uchar>(r, c));
}

cv::Mat plainDeskew(const cv::Mat& image, const cv::RotatedRect& page, const DeskewPlan& plan)
{
    const cv::Mat turn = cv::getRotationMatrix2D(page.center, plan.angle, 1.0);
    cv::Mat straight;
    cv::warpAffine(image, straight, turn, image.size(), cv::INTER_CUBIC, cv::BORDER_CONSTANT, cv::Scalar::all(0));
    cv::Mat patch;
    cv::getRectSubPix(straight, plan.size, page.center, patch);
    return patch;
}

cv::Mat plainRemap(const cv::Mat& src, const cv::Mat& xy, const cv::Mat& fraction)
{
    cv::Mat out;
    cv::remap(src, out, xy, fraction, cv::INTER_CUBIC, cv::BORDER_CONSTANT, cv::Scalar::all(0));
    return out;
}

cv::Mat remapped(const cv::Mat& src, const cv::Mat& xy, const cv::Mat& fraction)
{
    cv::Mat out;
    remapCubic(src, out, xy, fraction);
    return out;
}

// --- inputs ---

// A tilted page with dark writing, a red and a blue mark and camera noise on a dark desk.
cv::Mat markedPageOnDesk(cv::Size frame, double tilt, int seed)
{
    cv::Mat content = fixtures::page(cv::Size(frame.width * 3 / 5, frame.height * 3 / 5));
    cv::putText(content, "Page 12", cv::Point(content.cols / 4, content.rows / 2), cv::FONT_HERSHEY_SIMPLEX,
                content.cols / 300.0, cv::Scalar::all(25), 3);
    cv::rectangle(content, cv::Rect(content.cols / 5, content.rows * 3 / 4, content.cols / 6, content.rows / 10),
                  cv::Scalar(30, 30, 210), cv::FILLED);
    cv::circle(content, cv::Point(content.cols * 3 / 4, content.rows / 4), content.rows / 12, cv::Scalar(200, 60, 20),
               cv::FILLED);
    cv::Mat image = fixtures::onDesk(content, frame, tilt);
    cv::Mat noise(image.size(), CV_8UC3);
    cv::RNG rng(seed);
    rng.fill(noise, cv::RNG::NORMAL, 0, 12);
    cv::Mat noisy;
    cv::add(image, noise, noisy, cv::noArray(), CV_8UC3);
    return noisy;
}

cv::Mat plainCut(const cv::Mat& source, cv::Size size, cv::Point2f centre)
{
    cv::Mat cut;
    cv::getRectSubPix(source, size, centre, cut);
    return cut;
}

cv::Mat bandedCut(const cv::Mat& source, cv::Size size, cv::Point2f centre)
{
    cv::Mat cut;
    rectSubPix(source, size, centre, cut);
    return cut;
}

std::array<int, 256> histogramOf(const cv::Mat& grey)
{
    std::array<int, 256> histogram{};
    for (int r = 0; r < grey.rows; ++r)
        for (int c = 0; c < grey.cols; ++c)
            ++histogram[grey.at<uchar>(r, c)];
    return histogram;
}

cv::Mat randomImage(cv::Size size, int seed)
{
    cv::Mat image(size, CV_8UC3);
    cv::RNG rng(seed);
    rng.fill(image, cv::RNG::UNIFORM, 0, 256);
    return image;
}

QString differs(const cv::Mat& a, const cv::Mat& b)
{
    if (a.size() != b.size() || a.type() != b.type())
        return QStringLiteral("size or type differs");
    cv::Mat diff;
    cv::absdiff(a.reshape(1), b.reshape(1), diff);
    const int count = cv::countNonZero(diff);
    if (count == 0)
        return QString();
    double most = 0;
    cv::minMaxLoc(diff, nullptr, &most);
    return QStringLiteral("%1 values differ, by up to %2").arg(count).arg(most);
}

#define QCOMPARE_PIXELS(actual, expected)                                                                    \
    do {                                                                                                   \
        const QString why = differs(actual, expected);                                                     \
        QVERIFY2(why.isEmpty(), qPrintable(why));                                                          \
    } while (false)

// remapCubic() into a view of a larger picture, which must change only the view: how the larger
// picture differs from the one expected, or nothing.
QString remappedIntoView(const cv::Mat& src, const cv::Mat& xy, const cv::Mat& fraction, const cv::Mat& expected)
{
    const cv::Rect inner(1, 1, xy.cols, xy.rows);
    cv::Mat canvas(xy.rows + 2, xy.cols + 2, CV_8UC3, cv::Scalar(7, 8, 9));
    cv::Mat expectedCanvas = canvas.clone();
    expected.copyTo(expectedCanvas(inner));
    cv::Mat view = canvas(inner);
    remapCubic(src, view, xy, fraction);
    return differs(canvas, expectedCanvas);
}

// remapCubic()'s kernel for one test; the widest one (the default) again afterwards.
class KernelChoice
{
public:
    explicit KernelChoice(CubicKernel kernel) { setCubicKernel(kernel); }
    ~KernelChoice() { setCubicKernel(CubicKernel::Widest); }
    KernelChoice(const KernelChoice&) = delete;
    KernelChoice& operator=(const KernelChoice&) = delete;
};

// Calls add(row name suffix, kernel) for each of remapCubic()'s kernels, for a data column "kernel".
template <class Add>
void forEachKernel(const Add& add)
{
    add(QStringLiteral(" baseline"), int(CubicKernel::Baseline));
    add(QStringLiteral(" widest"), int(CubicKernel::Widest));
}

// Fetches the "kernel" column and chooses it; skips rows for a wider kernel this processor lacks.
#define CHOOSE_KERNEL(choice)                                                                                \
    QFETCH(int, kernel);                                                                                   \
    if (kernel == int(CubicKernel::Widest) && !hasWideCubicKernel())                                       \
        QSKIP("this processor runs no kernel wider than the baseline one");                               \
    const KernelChoice choice{CubicKernel(kernel)}

} // namespace

class TestWholeImageForms : public QObject
{
    Q_OBJECT

private slots:
    void filters_data()
    {
        QTest::addColumn<cv::Mat>("image");
        // Heights around the band sizes (32 and 64 rows), pages at several tilts, frames with
        // nothing large enough to bound a page, and plain noise.
        QTest::newRow("page 800x600 tilted 7") << markedPageOnDesk(cv::Size(800, 600), 7, 1);
        QTest::newRow("page 1001x737 tilted -13") << markedPageOnDesk(cv::Size(1001, 737), -13, 2);
        QTest::newRow("page 640x481 upright") << markedPageOnDesk(cv::Size(640, 481), 0, 3);
        QTest::newRow("page 700x513 tilted 25") << markedPageOnDesk(cv::Size(700, 513), 25, 4);
        QTest::newRow("page filling the frame") << fixtures::page(cv::Size(640, 480));
        QTest::newRow("small page, no large contour") << markedPageOnDesk(cv::Size(150, 97), 5, 5);
        QTest::newRow("noise 333x65") << randomImage(cv::Size(333, 65), 6);
        QTest::newRow("noise 64x64") << randomImage(cv::Size(64, 64), 7);
        QTest::newRow("noise 1x1") << randomImage(cv::Size(1, 1), 8);
        QTest::newRow("noise 17x1") << randomImage(cv::Size(17, 1), 9);
        QTest::newRow("noise 1x40") << randomImage(cv::Size(1, 40), 10);
        QTest::newRow("noise 2x33") << randomImage(cv::Size(2, 33), 11);
        // Widths around the 16 pixels the row loops take at a time, one and two rows.
        QTest::newRow("noise 15x2") << randomImage(cv::Size(15, 2), 12);
        QTest::newRow("noise 16x3") << randomImage(cv::Size(16, 3), 13);
        QTest::newRow("noise 18x1") << randomImage(cv::Size(18, 1), 14);
        QTest::newRow("noise 31x70") << randomImage(cv::Size(31, 70), 15);
        QTest::newRow("noise 33x65") << randomImage(cv::Size(33, 65), 16);
        QTest::newRow("page 819x611 tilted -4") << markedPageOnDesk(cv::Size(819, 611), -4, 17);
    }

    void filters()
    {
        QFETCH(cv::Mat, image);

        bool drew = false;
        bool plainDrew = false;
        const cv::Mat mask = buildBorderMask(image, &drew);
        QCOMPARE_PIXELS(mask, plainBorderMask(image, &plainDrew));
        QCOMPARE(drew, plainDrew);

        cv::Mat background = image.clone();
        deleteBackgroundColor(background);
        cv::Mat plain = image.clone();
        plainBackground(plain);
        QCOMPARE_PIXELS(background, plain);

        cv::Mat edge = background.clone();
        deleteBlackEdge(edge);
        plainBlackEdge(plain);
        QCOMPARE_PIXELS(edge, plain);

        // Detection and background removal side by side give what each gives alone.
        cv::Mat both = image.clone();
        const cv::RotatedRect page = detectDocumentAndDeleteBackground(both);
        const cv::RotatedRect alone = detectDocument(image);
        QCOMPARE(page.center, alone.center);
        QCOMPARE(page.size, alone.size);
        QCOMPARE(page.angle, alone.angle);
        QCOMPARE_PIXELS(both, background);
    }

    // The background's mean is taken in bands whose height follows the number of threads.
    void backgroundOnFewThreads()
    {
        const int threads = cv::getNumThreads();
        const cv::Mat image = markedPageOnDesk(cv::Size(1001, 737), -13, 2);
        cv::Mat plain = image.clone();
        plainBackground(plain);
        for (const int n : {1, 2, 3, 5}) {
            cv::setNumThreads(n);
            cv::Mat background = image.clone();
            deleteBackgroundColor(background);
            cv::setNumThreads(threads);
            QVERIFY2(differs(background, plain).isEmpty(),
                     qPrintable(QStringLiteral("%1 threads: %2").arg(n).arg(differs(background, plain))));
        }
    }

    // Contours drawn from stencils against cv::drawContours: contours of random blobs, random
    // walks of neighbouring points (with repeated points) running over the picture's edges,
    // single points, and chains with longer steps that OpenCV draws itself.
    void contourLines()
    {
        cv::RNG rng(51);
        for (int i = 0; i < 300; ++i) {
            const cv::Size size(rng.uniform(1, 60), rng.uniform(1, 60));
            std::vector<std::vector<cv::Point>> contours;
            if (i % 3 == 0) {
                cv::Mat blobs(size, CV_8UC1);
                rng.fill(blobs, cv::RNG::UNIFORM, 0, 2);
                blobs *= 255;
                findContoursLegacy(blobs, contours, i % 2 ? cv::RETR_EXTERNAL : cv::RETR_LIST);
            } else {
                for (int c = rng.uniform(1, 4); c > 0; --c) {
                    std::vector<cv::Point> walk{{rng.uniform(-3, size.width + 3), rng.uniform(-3, size.height + 3)}};
                    const int jump = i % 7 == 0 ? 2 : 1;
                    for (int k = rng.uniform(0, 80); k > 0; --k)
                        walk.push_back(walk.back() + cv::Point(rng.uniform(-jump, jump + 1), rng.uniform(-jump, jump + 1)));
                    contours.push_back(walk);
                }
            }
            const std::size_t first = contours.empty() ? 0 : std::size_t(rng.uniform(0, int(contours.size())));
            cv::Mat drawn = cv::Mat::zeros(size, CV_8UC1);
            drawContourLines(drawn, contours, first);
            cv::Mat expected = cv::Mat::zeros(size, CV_8UC1);
            for (std::size_t c = first; c < contours.size(); ++c)
                cv::drawContours(expected, contours, int(c), cv::Scalar(255), 2, cv::LINE_8);
            const QString why = differs(drawn, expected);
            QVERIFY2(why.isEmpty(), qPrintable(QStringLiteral("case %1: %2").arg(i).arg(why)));
        }
    }

    // Otsu's level from the counted grey values against cv::threshold's own search.
    void otsuLevelOfHistograms_data()
    {
        QTest::addColumn<cv::Mat>("grey");
        cv::RNG rng(31);
        cv::Mat uniform(97, 131, CV_8UC1);
        rng.fill(uniform, cv::RNG::UNIFORM, 0, 256);
        QTest::newRow("uniform noise") << uniform;
        cv::Mat twoPeaks(200, 150, CV_8UC1);
        for (int r = 0; r < twoPeaks.rows; ++r)
            for (int c = 0; c < twoPeaks.cols; ++c)
                twoPeaks.at<uchar>(r, c) = cv::saturate_cast<uchar>(rng.gaussian(12) + (c < 40 ? 60 : 200));
        QTest::newRow("dark border, light page") << twoPeaks;
        cv::Mat mostlyWhite(120, 120, CV_8UC1, cv::Scalar(255));
        cv::line(mostlyWhite, cv::Point(3, 5), cv::Point(110, 90), cv::Scalar(17), 2);
        QTest::newRow("white with one line") << mostlyWhite;
        cv::Mat twoValues(10, 10, CV_8UC1, cv::Scalar(40));
        twoValues.colRange(0, 5).setTo(41);
        QTest::newRow("two neighbouring values, equal halves") << twoValues;
        QTest::newRow("one value") << cv::Mat(cv::Mat(8, 9, CV_8UC1, cv::Scalar(128)));
        QTest::newRow("black") << cv::Mat(cv::Mat::zeros(5, 5, CV_8UC1));
        QTest::newRow("one pixel") << cv::Mat(cv::Mat(1, 1, CV_8UC1, cv::Scalar(7)));
        cv::Mat extremes(4, 4, CV_8UC1, cv::Scalar(0));
        extremes.at<uchar>(2, 2) = 255;
        QTest::newRow("one white pixel among black") << extremes;
        // Levels that separate the classes almost equally well: the first one found must win.
        cv::Mat ties(1, 6, CV_8UC1);
        const uchar values[] = {10, 10, 20, 30, 40, 40};
        std::copy(values, values + 6, ties.ptr<uchar>());
        QTest::newRow("symmetric values") << ties;
    }

    void otsuLevelOfHistograms()
    {
        QFETCH(cv::Mat, grey);
        const std::array<int, 256> histogram = histogramOf(grey);
        cv::Mat scratch;
        QCOMPARE(otsuLevel(histogram), int(cv::threshold(grey, scratch, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU)));
    }

    void otsuLevelOfRandomHistograms()
    {
        cv::RNG rng(32);
        for (int i = 0; i < 2000; ++i) {
            // Few distinct values with random weights, so that near ties are common.
            cv::Mat grey(1, rng.uniform(1, 400), CV_8UC1);
            const int lowest = rng.uniform(0, 256);
            const int spread = rng.uniform(1, 12);
            for (int c = 0; c < grey.cols; ++c)
                grey.at<uchar>(0, c) = cv::saturate_cast<uchar>(lowest + spread * rng.uniform(0, 4));
            const std::array<int, 256> histogram = histogramOf(grey);
            cv::Mat scratch;
            const int expected = int(cv::threshold(grey, scratch, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU));
            QVERIFY2(otsuLevel(histogram) == expected, qPrintable(QStringLiteral("case %1: %2 against %3")
                                                                      .arg(i)
                                                                      .arg(otsuLevel(histogram))
                                                                      .arg(expected)));
        }
        QCOMPARE(otsuLevel(std::array<int, 256>{}), 0);
    }

    void gammaGreyOfEveryColour()
    {
        // All 2^24 colours against the gamma table and OpenCV's grey conversion.
        cv::Mat colours(4096, 4096, CV_8UC3);
        for (int i = 0; i < (1 << 24); ++i) {
            uchar* p = colours.data + 3 * i;
            p[0] = uchar(i);
            p[1] = uchar(i >> 8);
            p[2] = uchar(i >> 16);
        }
        cv::Mat corrected;
        gammaCorrect(colours, corrected, 0.4f);
        std::array<int, 256> counted{};
        QCOMPARE_PIXELS(gammaCorrectedGrey(colours, &counted), greyOfStoredOrder(corrected));
        QVERIFY(counted == histogramOf(greyOfStoredOrder(corrected)));

        // White runs (taken whole 16 pixels at a time) broken by one channel of one pixel at every
        // position of a run, in rows whose length leaves pixels after the last whole run.
        for (const int width : {50, 64, 17}) {
            cv::Mat white(3 * 48, width, CV_8UC3, cv::Scalar::all(255));
            for (int r = 0; r < white.rows; ++r)
                white.ptr<uchar>(r)[r % (3 * width)] = uchar(r);
            gammaCorrect(white, corrected, 0.4f);
            QCOMPARE_PIXELS(gammaCorrectedGrey(white, &counted), greyOfStoredOrder(corrected));
            QVERIFY2(counted == histogramOf(greyOfStoredOrder(corrected)), qPrintable(QString::number(width)));
        }
    }

    void filtersChangeTheImage()
    {
        // The comparisons above must not pass because the filters did nothing.
        const cv::Mat image = markedPageOnDesk(cv::Size(800, 600), 7, 1);
        cv::Mat cleaned = image.clone();
        deleteBackgroundColor(cleaned);
        QVERIFY(!differs(cleaned, image).isEmpty());
        cv::Mat edge = image.clone();
        deleteBlackEdge(edge);
        QVERIFY(!differs(edge, image).isEmpty());
    }

    void maskScans_data()
    {
        QTest::addColumn<cv::Mat>("lines");
        cv::Mat sparse = cv::Mat::zeros(90, 130, CV_8UC1);
        cv::RNG rng(21);
        for (int i = 0; i < 900; ++i)
            sparse.at<uchar>(rng.uniform(0, 90), rng.uniform(0, 130)) = 255;
        QTest::newRow("scattered pixels") << sparse;
        cv::Mat runs = cv::Mat::zeros(70, 70, CV_8UC1);
        cv::rectangle(runs, cv::Rect(10, 12, 40, 30), cv::Scalar(255), 2);
        runs.at<uchar>(0, 1) = runs.at<uchar>(0, 2) = 255;  // position 1 follows position 0
        runs.at<uchar>(69, 5) = runs.at<uchar>(68, 5) = 255; // a run cut by the edge
        runs.at<uchar>(30, 69) = 200;                        // only 255 counts
        QTest::newRow("outline and edge runs") << runs;
        cv::Mat dense(37, 41, CV_8UC1);
        rng.fill(dense, cv::RNG::UNIFORM, 0, 2);
        dense *= 255;
        QTest::newRow("half of the pixels") << dense;
        QTest::newRow("empty") << cv::Mat(cv::Mat::zeros(20, 30, CV_8UC1));
        // Columns (more than sixteen, so that whole vectors are read) with 255 only near the top:
        // rows 0 and 1 (a run from the bottom only), rows 1 and 2 (from the top only), rows 0 and
        // 1 plus one further down, and a true run.
        cv::Mat topEdge = cv::Mat::zeros(40, 37, CV_8UC1);
        for (const int c : {0, 17, 33})
            topEdge.at<uchar>(0, c) = topEdge.at<uchar>(1, c) = 255;
        for (const int c : {2, 20, 36})
            topEdge.at<uchar>(1, c) = topEdge.at<uchar>(2, c) = 255;
        topEdge.at<uchar>(0, 5) = topEdge.at<uchar>(1, 5) = topEdge.at<uchar>(9, 5) = 255;
        for (int r = 10; r < 13; ++r)
            topEdge.at<uchar>(r, 30) = 255;
        QTest::newRow("columns with 255 near the top") << topEdge;
        cv::Mat twoRows = cv::Mat::zeros(2, 19, CV_8UC1);
        twoRows.col(3).setTo(255);
        twoRows.at<uchar>(1, 18) = 255;
        QTest::newRow("two rows") << twoRows;
    }

    // Random sparse pictures whose 255 pixels crowd the first and last rows.
    void maskScansNearTheEdges()
    {
        cv::RNG rng(41);
        for (int i = 0; i < 300; ++i) {
            cv::Mat lines = cv::Mat::zeros(rng.uniform(1, 9), rng.uniform(1, 40), CV_8UC1);
            for (int k = rng.uniform(0, 3 * lines.cols); k > 0; --k)
                lines.at<uchar>(rng.uniform(0, lines.rows), rng.uniform(0, lines.cols)) = 255;
            const QString why = differs(borderMaskFromLines(lines), plainMaskFromLines(lines));
            QVERIFY2(why.isEmpty(), qPrintable(QStringLiteral("case %1: %2").arg(i).arg(why)));
        }
    }

    void maskScans()
    {
        QFETCH(cv::Mat, lines);
        QCOMPARE_PIXELS(borderMaskFromLines(lines), plainMaskFromLines(lines));
    }

    void deskewCut_data()
    {
        QTest::addColumn<cv::RotatedRect>("page");
        // Inside the image, at its edges and corners, larger than the image, angles on both
        // sides of the 30-degree turn, whole and half-pixel centres.
        QTest::newRow("inside, -4") << cv::RotatedRect(cv::Point2f(160.3f, 121.7f), cv::Size2f(180.4f, 130.6f), -4.0f);
        QTest::newRow("inside, -86") << cv::RotatedRect(cv::Point2f(170.5f, 120.0f), cv::Size2f(140.0f, 200.0f), -86.0f);
        QTest::newRow("inside, -30") << cv::RotatedRect(cv::Point2f(150.25f, 110.75f), cv::Size2f(99.5f, 60.5f), -30.0f);
        QTest::newRow("inside, -29.9") << cv::RotatedRect(cv::Point2f(151.0f, 111.0f), cv::Size2f(99.0f, 61.0f), -29.9f);
        QTest::newRow("upright") << cv::RotatedRect(cv::Point2f(100.0f, 80.0f), cv::Size2f(51.0f, 40.0f), -90.0f);
        QTest::newRow("left edge") << cv::RotatedRect(cv::Point2f(20.6f, 120.2f), cv::Size2f(90.0f, 70.0f), -10.0f);
        QTest::newRow("right edge") << cv::RotatedRect(cv::Point2f(300.1f, 120.9f), cv::Size2f(90.0f, 70.0f), -80.0f);
        QTest::newRow("top left corner") << cv::RotatedRect(cv::Point2f(3.3f, 2.2f), cv::Size2f(40.0f, 30.0f), -45.0f);
        QTest::newRow("bottom right corner") << cv::RotatedRect(cv::Point2f(318.9f, 238.4f), cv::Size2f(40.0f, 30.0f), -15.0f);
        QTest::newRow("larger than the image") << cv::RotatedRect(cv::Point2f(160.0f, 120.0f), cv::Size2f(500.0f, 400.0f), -3.0f);
        QTest::newRow("outside the image") << cv::RotatedRect(cv::Point2f(-60.0f, 300.0f), cv::Size2f(20.0f, 20.0f), -7.0f);
        QTest::newRow("one pixel") << cv::RotatedRect(cv::Point2f(80.5f, 60.5f), cv::Size2f(1.0f, 1.0f), -1.0f);
    }

    void deskewCut()
    {
        QFETCH(cv::RotatedRect, page);
        const cv::Mat image = markedPageOnDesk(cv::Size(320, 240), 6, 30);
        const DeskewPlan plan = deskewPlan(page);
        QVERIFY(plan.size.area() > 0);
        QCOMPARE_PIXELS(deskew(image, page, plan), plainDeskew(image, page, plan));
    }

    void deskewCutOnRandomPages()
    {
        // Many random pages on a frame as large as a band-sized warp block needs several blocks.
        const cv::Mat image = randomImage(cv::Size(300, 230), 31);
        cv::RNG rng(32);
        for (int i = 0; i < 150; ++i) {
            const cv::RotatedRect page(cv::Point2f(rng.uniform(-10.f, 310.f), rng.uniform(-10.f, 240.f)),
                                       cv::Size2f(rng.uniform(1.f, 380.f), rng.uniform(1.f, 300.f)),
                                       rng.uniform(-90.f, 0.f));
            const DeskewPlan plan = deskewPlan(page);
            const QString why = differs(deskew(image, page, plan), plainDeskew(image, page, plan));
            QVERIFY2(why.isEmpty(), qPrintable(QStringLiteral("page %1: %2").arg(i).arg(why)));
        }
    }

    void warpRegion_data()
    {
        QTest::addColumn<int>("interpolation");
        QTest::newRow("bicubic") << int(cv::INTER_CUBIC);
        QTest::newRow("bilinear") << int(cv::INTER_LINEAR);
    }

    void warpRegion()
    {
        QFETCH(int, interpolation);
        const cv::Mat image = randomImage(cv::Size(270, 190), 40);
        const cv::Mat turn = cv::getRotationMatrix2D(cv::Point2f(120.4f, 90.6f), 17.3, 1.0);
        cv::Mat whole;
        cv::warpAffine(image, whole, turn, image.size(), interpolation, cv::BORDER_CONSTANT, cv::Scalar::all(0));
        for (const cv::Rect region : {cv::Rect(0, 0, 270, 190), cv::Rect(13, 7, 200, 150), cv::Rect(269, 189, 1, 1),
                                      cv::Rect(0, 100, 270, 90), cv::Rect(140, 0, 130, 40)}) {
            cv::Mat part;
            warpAffineRegion(image, part, turn, region, interpolation);
            QCOMPARE_PIXELS(part, whole(region));
        }
    }

    void cubicRemap_data()
    {
        QTest::addColumn<cv::Size>("size");
        QTest::addColumn<int>("kernel");
        // Sources too small for any whole neighbourhood, at the size where the first one fits, one
        // row or column, and larger ones; positions run past every edge.
        for (const cv::Size size : {cv::Size(1, 1), cv::Size(3, 3), cv::Size(4, 4), cv::Size(5, 4), cv::Size(4, 9),
                                    cv::Size(17, 1), cv::Size(1, 23), cv::Size(6, 7), cv::Size(61, 45),
                                    cv::Size(300, 200)})
            forEachKernel([&](const QString& suffix, int kernel) {
                QTest::newRow(qPrintable(QStringLiteral("%1x%2").arg(size.width).arg(size.height) + suffix))
                    << size << kernel;
            });
    }

    void cubicRemap()
    {
        QFETCH(cv::Size, size);
        CHOOSE_KERNEL(choice);
        cv::RNG rng(uint64(size.area() * 7 + size.width));
        const cv::Mat src = randomImage(size, size.area() + 3);
        for (const cv::Size mapSize : {cv::Size(1, 1), cv::Size(1, 57), cv::Size(33, 1), cv::Size(129, 70)}) {
            cv::Mat xy(mapSize, CV_16SC2);
            cv::Mat fraction(mapSize, CV_16UC1);
            for (int y = 0; y < mapSize.height; ++y) {
                for (int x = 0; x < mapSize.width; ++x) {
                    xy.at<cv::Vec2s>(y, x) = cv::Vec2s(short(rng.uniform(-6, size.width + 6)),
                                                       short(rng.uniform(-6, size.height + 6)));
                    // Values above 1023 carry bits remap ignores.
                    fraction.at<ushort>(y, x) = ushort(rng.uniform(0, 65536));
                }
            }
            const cv::Mat expected = plainRemap(src, xy, fraction);
            QCOMPARE_PIXELS(remapped(src, xy, fraction), expected);
            QCOMPARE(remappedIntoView(src, xy, fraction, expected), QString());
        }
    }

    void cubicRemapEveryFraction_data()
    {
        QTest::addColumn<int>("kernel");
        forEachKernel([](const QString& suffix, int kernel) { QTest::newRow(qPrintable(suffix.trimmed())) << kernel; });
    }

    void cubicRemapEveryFraction()
    {
        CHOOSE_KERNEL(choice);
        // Each of the 1024 weight sets against remap over many neighbourhoods: a weight off by one
        // changes a rounded pixel in about one neighbourhood of a hundred. Extreme values (0 and 255
        // only) drive the sums to where saturation and rounding decide.
        const int perFraction = 300;
        cv::Mat src = randomImage(cv::Size(perFraction + 3, 4 * 1024 + 3), 50);
        const cv::Rect lowerHalf(0, src.rows / 2, src.cols, src.rows - src.rows / 2);
        const cv::Mat extremes = randomImage(lowerHalf.size(), 51) > 127;
        extremes.copyTo(src(lowerHalf));
        cv::Mat xy(1024, perFraction, CV_16SC2);
        cv::Mat fraction(1024, perFraction, CV_16UC1);
        for (int f = 0; f < 1024; ++f) {
            for (int i = 0; i < perFraction; ++i) {
                xy.at<cv::Vec2s>(f, i) = cv::Vec2s(short(1 + i), short(1 + 4 * f));
                fraction.at<ushort>(f, i) = ushort(f);
            }
        }
        QCOMPARE_PIXELS(remapped(src, xy, fraction), plainRemap(src, xy, fraction));

        // The same with every other pixel outside: a whole neighbourhood between two others that
        // are not is one the kernels take alone.
        for (int f = 0; f < 1024; ++f)
            for (int i = 1; i < perFraction; i += 2)
                xy.at<cv::Vec2s>(f, i) = cv::Vec2s(short(-3), short(1 + 4 * f));
        QCOMPARE_PIXELS(remapped(src, xy, fraction), plainRemap(src, xy, fraction));
    }

    // Rows of whole neighbourhoods side by side, as a deskew makes them, of lengths that end
    // part-way through the pixels the kernels take together; neighbourhoods in the source's last
    // rows and columns, where reading more of a row than the neighbourhood would pass the end of
    // the source (the sanitizer build reports such a read); rows with one pixel outside at each
    // position in turn. The source is a whole picture and a view reaching its parent's end.
    void cubicRemapRowEnds_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("kernel");
        for (const int width : {1, 2, 3, 7, 8, 9, 10, 11, 16, 17, 18, 25, 40})
            forEachKernel([&](const QString& suffix, int kernel) {
                QTest::newRow(qPrintable(QStringLiteral("%1 wide").arg(width) + suffix)) << width << kernel;
            });
    }

    void cubicRemapRowEnds()
    {
        QFETCH(int, width);
        CHOOSE_KERNEL(choice);
        const cv::Size size(24, 9);
        // OpenCV allocates some bytes more than a picture needs; this one ends where its memory does.
        std::vector<uchar> bytes(size_t(size.area()) * 3);
        const cv::Mat whole(size, CV_8UC3, bytes.data());
        randomImage(size, width).copyTo(whole);
        const cv::Mat parent = randomImage(size + cv::Size(5, 3), width + 100);
        for (const cv::Mat& src : {whole, parent(cv::Rect(cv::Point(5, 3), size))}) {
            // Positions 1 .. size - 3 are the whole neighbourhoods; the last touches the last column or row.
            const int lastX = src.cols - 3;
            const int lastY = src.rows - 3;
            const int runs = 2 * lastY;
            cv::Mat xy(runs + width, width, CV_16SC2);
            cv::Mat fraction(xy.size(), CV_16UC1);
            cv::RNG rng(uint64(width * 31 + 7));
            rng.fill(fraction, cv::RNG::UNIFORM, 0, 65536);
            for (int y = 0; y < xy.rows; ++y) {
                for (int x = 0; x < width; ++x) {
                    cv::Vec2s& at = xy.at<cv::Vec2s>(y, x);
                    if (y < lastY) // towards the last column, one row each
                        at = cv::Vec2s(short(std::min(lastX, 1 + x + y)), short(1 + y));
                    else if (y < runs) // from the last column back, with a step now and then
                        at = cv::Vec2s(short(std::max(1, lastX - x - x / 5)), short(1 + y - lastY));
                    else // along the last row, one pixel outside
                        at = cv::Vec2s(short(x == y - runs ? -2 : lastX - x % lastX), short(lastY));
                }
            }
            const cv::Mat expected = plainRemap(src, xy, fraction);
            QCOMPARE_PIXELS(remapped(src, xy, fraction), expected);
            QCOMPARE(remappedIntoView(src, xy, fraction, expected), QString());
        }
    }

    void cubicRemapOtherTypes()
    {
        // Grey pictures are remapped by OpenCV itself.
        const cv::Mat grey = greyOfStoredOrder(randomImage(cv::Size(40, 30), 60));
        cv::Mat xy(20, 25, CV_16SC2);
        cv::Mat fraction(20, 25, CV_16UC1);
        cv::RNG rng(61);
        rng.fill(xy, cv::RNG::UNIFORM, -3, 43);
        rng.fill(fraction, cv::RNG::UNIFORM, 0, 1024);
        QCOMPARE_PIXELS(remapped(grey, xy, fraction), plainRemap(grey, xy, fraction));
    }

    // The banded sub-pixel cut against OpenCV's: windows inside the picture (the banded path),
    // touching and crossing its edges (OpenCV's own), band-sized heights, grey and colour, and
    // centres on whole, half and arbitrary fractions.
    void subPixelCut_data()
    {
        QTest::addColumn<cv::Mat>("source");
        QTest::addColumn<cv::Size>("size");
        QTest::addColumn<cv::Point2f>("centre");
        const cv::Mat colour = randomImage(cv::Size(300, 200), 71);
        const cv::Mat grey = greyOfStoredOrder(colour);
        QTest::newRow("inside") << colour << cv::Size(201, 130) << cv::Point2f(150.37f, 99.71f);
        QTest::newRow("whole pixel centre") << colour << cv::Size(200, 128) << cv::Point2f(150.f, 100.f);
        QTest::newRow("half pixel centre") << colour << cv::Size(199, 127) << cv::Point2f(150.5f, 100.5f);
        QTest::newRow("one band") << colour << cv::Size(50, 64) << cv::Point2f(40.2f, 60.9f);
        QTest::newRow("band and one row") << colour << cv::Size(50, 65) << cv::Point2f(40.2f, 60.9f);
        QTest::newRow("one row") << colour << cv::Size(50, 1) << cv::Point2f(40.2f, 0.9f);
        QTest::newRow("one pixel") << colour << cv::Size(1, 1) << cv::Point2f(0.01f, 0.99f);
        QTest::newRow("last inside") << colour << cv::Size(298, 198) << cv::Point2f(149.0f, 99.0f);
        QTest::newRow("right edge") << colour << cv::Size(299, 198) << cv::Point2f(149.9f, 99.3f);
        QTest::newRow("crossing the top") << colour << cv::Size(80, 60) << cv::Point2f(50.3f, 10.6f);
        QTest::newRow("outside") << colour << cv::Size(20, 20) << cv::Point2f(-30.f, 400.f);
        QTest::newRow("grey inside") << grey << cv::Size(201, 130) << cv::Point2f(150.37f, 99.71f);
        QTest::newRow("grey crossing") << grey << cv::Size(120, 190) << cv::Point2f(250.1f, 100.2f);
        cv::Mat white = colour.clone();
        white.setTo(cv::Scalar::all(255), randomImage(white.size(), 72) > 100);
        QTest::newRow("saturated") << white << cv::Size(250, 170) << cv::Point2f(151.77f, 100.13f);
    }

    void subPixelCut()
    {
        QFETCH(cv::Mat, source);
        QFETCH(cv::Size, size);
        QFETCH(cv::Point2f, centre);
        QCOMPARE_PIXELS(bandedCut(source, size, centre), plainCut(source, size, centre));
    }

    void subPixelCutRandom()
    {
        cv::RNG rng(73);
        for (int k = 0; k < 3000; ++k) {
            const cv::Size picture(rng.uniform(1, 50), rng.uniform(1, 50));
            const cv::Mat source = randomImage(picture, 1000 + k);
            const cv::Size size(rng.uniform(1, picture.width + 3), rng.uniform(1, picture.height + 3));
            const cv::Point2f centre(rng.uniform(-3.f, picture.width + 3.f), rng.uniform(-3.f, picture.height + 3.f));
            QCOMPARE_PIXELS(bandedCut(source, size, centre), plainCut(source, size, centre));
        }
    }

    void denoiseBands_data()
    {
        QTest::addColumn<cv::Mat>("image");
        for (const int rows : {1, 2, 3, 5, 63, 64, 65, 66, 130, 200})
            QTest::newRow(qPrintable(QStringLiteral("%1 rows").arg(rows))) << randomImage(cv::Size(37, rows), rows);
        QTest::newRow("one column") << randomImage(cv::Size(1, 150), 99);
    }

    void denoiseBands()
    {
        QFETCH(cv::Mat, image);
        cv::Mat plain;
        cv::medianBlur(image, plain, 5);
        QCOMPARE_PIXELS(denoise(image, 1), plain);
    }
};

QV_TEST_MAIN(TestWholeImageForms)
#include "tst_wholeimageforms.moc"
