// The preview's numeric rules: zoom steps, fit, rectangle conversion, quarter turns, crop
// rectangle hit regions and the request order.

#include "QvTest.h"

#include "preview/CaptureRequests.h"
#include "preview/CutRectRules.h"
#include "preview/PreviewGeometry.h"
#include "processing/HandlerImage.h"

#include <climits>
#include <cmath>
#include <limits>

using namespace qv::preview;

// Lets std::optional<int> be a test data column for checkedTrunc.
Q_DECLARE_METATYPE(std::optional<int>)

class PreviewRulesTest : public QObject
{
    Q_OBJECT
private slots:
    void zoomSteps_data();
    void zoomSteps();
    void fit_data();
    void fit();
    void zoomedSize_data();
    void zoomedSize();
    void centredOrigin_data();
    void centredOrigin();
    void checkedTrunc_data();
    void checkedTrunc();
    void frameRect_data();
    void frameRect();
    void webCutRect();
    void outlineThickness_data();
    void outlineThickness();
    void turnedPointFollowsTheMatrixTurns_data();
    void turnedPointFollowsTheMatrixTurns();
    void hitRegion_data();
    void hitRegion();
    void smallRectangleHasNoInside_data();
    void smallRectangleHasNoInside();
    void regionCursor_data();
    void regionCursor();
    void resizeAndMove_data();
    void resizeAndMove();
    void requestOrder();
};

void PreviewRulesTest::zoomSteps_data()
{
    QTest::addColumn<QString>("ops");
    QTest::addColumn<double>("zoom");
    QTest::newRow("start") << "" << 1.0;
    QTest::newRow("five in") << "+++++" << 1.25;
    QTest::newRow("five in, five out") << "+++++-----" << 1.0;
    // Zooming out stops at one step, 1 / 20 = 0.05, however many more steps are asked.
    QTest::newRow("floor") << QString(25, '-') << 0.05;
    // Thirty steps out end at one step, and nineteen in bring it back to twenty, 1.0.
    QTest::newRow("floor, then back") << QString(30, '-') + QString(19, '+') << 1.0;
    QTest::newRow("three out") << "---" << 0.85;
}

void PreviewRulesTest::zoomSteps()
{
    QFETCH(QString, ops);
    QFETCH(double, zoom);
    // Starts at one unit; the rows fit twenty steps per unit: five in give 25 / 20 = 1.25, three
    // out 17 / 20 = 0.85.
    int steps = kZoomStepsPerUnit;
    for (QChar op : ops)
        steps = op == '+' ? zoomInSteps(steps) : zoomOutSteps(steps);
    // Exact equality: the menu hides "Restore image" only at exactly 1.0.
    QVERIFY2(zoomFactor(steps) == zoom, qPrintable(QString::number(zoomFactor(steps), 'g', 17)));
    // Zooming in at INT_MAX stays there instead of overflowing.
    QCOMPARE(zoomInSteps(INT_MAX), INT_MAX);
}

void PreviewRulesTest::fit_data()
{
    QTest::addColumn<QSize>("area");
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<double>("scale");
    QTest::addColumn<QSize>("fitted");
    // The scale is the smaller of the width and height ratios: 200 / 400 = 0.5 against 200 / 200 =
    // 1.
    QTest::newRow("wide picture") << QSize(200, 200) << QSize(400, 200) << true << 0.5
                                  << QSize(200, 100);
    QTest::newRow("tall picture") << QSize(200, 200) << QSize(100, 400) << true << 0.5
                                  << QSize(50, 200);
    QTest::newRow("third") << QSize(640, 480) << QSize(1920, 1440) << true << 1.0 / 3
                           << QSize(640, 480);
    // 300 / 1000 = 0.3 beats 300 / 700, and 700 x 0.3 = 210.
    QTest::newRow("uneven") << QSize(300, 300) << QSize(1000, 700) << true << 0.3
                            << QSize(300, 210);
    // The fit also enlarges: 400 / 100 = 4 beats 400 / 50 = 8.
    QTest::newRow("enlarge") << QSize(400, 400) << QSize(100, 50) << true << 4.0
                             << QSize(400, 200);
    // A zero side of the widget or an empty picture gives no scale at all.
    QTest::newRow("zero width widget") << QSize(0, 100) << QSize(400, 200) << false << 0.0
                                       << QSize();
    QTest::newRow("zero height widget") << QSize(100, 0) << QSize(400, 200) << false << 0.0
                                        << QSize();
    QTest::newRow("empty picture") << QSize(100, 100) << QSize(0, 0) << false << 0.0 << QSize();
}

void PreviewRulesTest::fit()
{
    QFETCH(QSize, area);
    QFETCH(QSize, picture);
    QFETCH(bool, valid);
    QFETCH(double, scale);
    QFETCH(QSize, fitted);
    const std::optional<FitScale> fit = fitScaleFor(area, picture);
    QCOMPARE(fit.has_value(), valid);
    if (!valid)
        return;
    QCOMPARE(fit->value(), scale);
    // A valid fit must be positive and finite, so a caller can divide by it.
    QVERIFY(fit->value() > 0 && std::isfinite(fit->value()));
    QCOMPARE(fittedSize(picture, *fit), fitted);
}

void PreviewRulesTest::zoomedSize_data()
{
    QTest::addColumn<QSize>("fitted");
    QTest::addColumn<int>("steps");
    QTest::addColumn<QSize>("zoomed");
    // Fitted size x steps / 20: 22 steps are 1.1, so 200 x 100 becomes 220 x 110.
    QTest::newRow("1.0") << QSize(200, 100) << 20 << QSize(200, 100);
    QTest::newRow("1.1") << QSize(200, 100) << 22 << QSize(220, 110);
    QTest::newRow("1.25") << QSize(640, 480) << 25 << QSize(800, 600);
    QTest::newRow("0.05") << QSize(200, 100) << 1 << QSize(10, 5);
    // 201 x 10 / 20 = 100.5 comes out as 101.
    QTest::newRow("odd height") << QSize(300, 201) << 10 << QSize(150, 101);
    // 5 x 1 / 20 = 0.25 gives a zero height, and the result is the null size.
    QTest::newRow("vanishes") << QSize(10, 5) << 1 << QSize();
}

void PreviewRulesTest::zoomedSize()
{
    QFETCH(QSize, fitted);
    QFETCH(int, steps);
    QFETCH(QSize, zoomed);
    QCOMPARE(qv::preview::zoomedSize(fitted, steps), zoomed);
}

void PreviewRulesTest::centredOrigin_data()
{
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QPoint>("origin");
    // Origin = (area - picture) / 2 in each direction: (200 - 100) / 2 = 50 downward.
    QTest::newRow("smaller") << QRect(0, 0, 200, 200) << QSize(200, 100) << QPoint(0, 50);
    QTest::newRow("larger, negative") << QRect(0, 0, 200, 200) << QSize(400, 400)
                                      << QPoint(-100, -100);
    // (200 - 203) / 2 = -1.5 becomes -1 and (200 - 99) / 2 = 50.5 becomes 50.
    QTest::newRow("odd difference rounds toward zero") << QRect(0, 0, 200, 200) << QSize(203, 99)
                                                       << QPoint(-1, 50);
}

void PreviewRulesTest::centredOrigin()
{
    QFETCH(QRect, area);
    QFETCH(QSize, picture);
    QFETCH(QPoint, origin);
    QCOMPARE(qv::preview::centredOrigin(area, picture), origin);
}

void PreviewRulesTest::checkedTrunc_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<std::optional<int>>("result");
    const double inf = std::numeric_limits<double>::infinity();
    // Truncates toward zero and gives nothing when the result does not fit an int or the value is
    // not finite.
    QTest::newRow("positive") << 1.9 << std::optional<int>(1);
    QTest::newRow("negative toward zero") << -1.9 << std::optional<int>(-1);
    // 2147483647.5 truncates to INT_MAX, which fits; 2147483648.0 does not.
    QTest::newRow("int max") << 2147483647.5 << std::optional<int>(INT_MAX);
    QTest::newRow("int min") << -2147483648.0 << std::optional<int>(INT_MIN);
    QTest::newRow("above") << 2147483648.0 << std::optional<int>();
    QTest::newRow("below") << -2147483649.0 << std::optional<int>();
    QTest::newRow("infinite") << inf << std::optional<int>();
    QTest::newRow("not a number") << std::nan("") << std::optional<int>();
}

void PreviewRulesTest::checkedTrunc()
{
    QFETCH(double, value);
    QFETCH(std::optional<int>, result);
    QCOMPARE(qv::preview::checkedTrunc(value), result);
}

void PreviewRulesTest::frameRect_data()
{
    QTest::addColumn<QRect>("shown");
    QTest::addColumn<int>("steps");
    QTest::addColumn<qint64>("fitNum");
    QTest::addColumn<qint64>("fitDen");
    QTest::addColumn<QRect>("frame");
    // Frame = shown / (steps / 20 x fitNum / fitDen): 100 / (1.25 x 0.5) = 160.
    QTest::newRow("zoom 1.25, fit 0.5") << QRect(100, 50, 400, 300) << 25 << qint64(1)
                                        << qint64(2) << QRect(160, 80, 640, 480);
    // 640 / 1920 is a third and 20 steps are 1.0: 3 x 3 = 9, 7 x 3 = 21, exactly.
    QTest::newRow("fit a third, exact") << QRect(3, 7, 640, 480) << 20 << qint64(640)
                                        << qint64(1920) << QRect(9, 21, 1920, 1440);
    // 178 / 0.625 = 284.8 truncates to 284, and likewise for every field.
    QTest::newRow("truncates") << QRect(178, 138, 203, 123) << 25 << qint64(1) << qint64(2)
                               << QRect(284, 220, 324, 196);
    QTest::newRow("negative corner") << QRect(-10, -3, 20, 20) << 20 << qint64(1) << qint64(2)
                                     << QRect(-20, -6, 40, 40);
    // 2000000000 / 0.5 = 4000000000 does not fit an int, so the rectangle is empty.
    QTest::newRow("out of range gives an empty rectangle")
        << QRect(2000000000, 0, 100, 100) << 20 << qint64(1) << qint64(2) << QRect();
    // 50000000 / (0.05 x 0.1) = 10000000000, also out of range.
    QTest::newRow("tiny zoom and fit overflow")
        << QRect(0, 0, 50000000, 10) << 1 << qint64(1) << qint64(10) << QRect();
}

void PreviewRulesTest::frameRect()
{
    QFETCH(QRect, shown);
    QFETCH(int, steps);
    QFETCH(qint64, fitNum);
    QFETCH(qint64, fitDen);
    QFETCH(QRect, frame);
    QCOMPARE(frameRectFromShown(shown, steps, FitScale{fitNum, fitDen}), frame);
}

void PreviewRulesTest::webCutRect()
{
    // x = 200 / 2 - 10 - 10 * 2 * 0.5 = 80; y = 100 / 2 - 4 - 4 = 42
    QCOMPARE(webCutRectToShown(QRect(200, 100, 30, 40), 2.0, 0.5, QPoint(10, 4)),
             QRect(80, 42, 30, 40));
    // A zero zoom gives the empty rectangle.
    QCOMPARE(webCutRectToShown(QRect(200, 100, 30, 40), 0.0, 0.5, QPoint(10, 4)), QRect());
}

void PreviewRulesTest::outlineThickness_data()
{
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("thickness");
    // The rows fit columns / 800 + 1 with integer division: 4000 gives 6, 1599 gives 2, 1600 gives
    // 3, 799 gives 1.
    QTest::newRow("4000") << 4000 << 6;
    QTest::newRow("1599") << 1599 << 2;
    QTest::newRow("1600") << 1600 << 3;
    QTest::newRow("800") << 800 << 2;
    QTest::newRow("799") << 799 << 1;
}

void PreviewRulesTest::outlineThickness()
{
    QFETCH(int, columns);
    QFETCH(int, thickness);
    QCOMPARE(qv::preview::outlineThickness(columns), thickness);
}

void PreviewRulesTest::turnedPointFollowsTheMatrixTurns_data()
{
    QTest::addColumn<int>("angle");
    QTest::newRow("0") << 0;
    QTest::newRow("90") << 90;
    QTest::newRow("180") << 180;
    QTest::newRow("270") << 270;
}

void PreviewRulesTest::turnedPointFollowsTheMatrixTurns()
{
    // The outline is found on the unturned frame and its corners turned: they must land where
    // the image helpers' turns move the pixel.
    QFETCH(int, angle);
    const QSize size(7, 4);
    const QPoint marked(5, 1);
    // One lit pixel in a 7 x 4 matrix; minMaxLoc finds where the helper's turn moved it, and
    // turnedPoint and turnedSize must agree.
    cv::Mat m = cv::Mat::zeros(size.height(), size.width(), CV_8UC1);
    m.at<uchar>(marked.y(), marked.x()) = 255;
    HandlerImage handler;
    // Angle 0 uses the matrix as it is.
    cv::Mat turned = m;
    if (angle == 90)
        turned = handler.rotateClockwise(m.clone());
    else if (angle == 180)
        turned = handler.rotate180(m.clone());
    else if (angle == 270)
        turned = handler.rotateCounterClockwise(m.clone());
    cv::Point found;
    cv::minMaxLoc(turned, nullptr, nullptr, nullptr, &found);
    QCOMPARE(turnedSize(size, angle), QSize(turned.cols, turned.rows));
    QCOMPARE(turnedPoint(QPointF(marked), size, angle), QPointF(found.x, found.y));
}

void PreviewRulesTest::hitRegion_data()
{
    // Rectangle (10, 10, 100, 50): top-left (10, 10), last pixel (109, 59).
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<int>("region");
    // Corner zones are seven pixels across: 10..16 at the top-left, 103..109 at the right.
    QTest::newRow("top-left corner") << QPoint(10, 10) << int(CutTopLeft);
    QTest::newRow("top-left corner, inner end") << QPoint(16, 16) << int(CutTopLeft);
    QTest::newRow("top edge after the corner") << QPoint(17, 10) << int(CutTopEdge);
    QTest::newRow("top edge, lowest row") << QPoint(50, 15) << int(CutTopEdge);
    QTest::newRow("top-right corner") << QPoint(103, 10) << int(CutTopRight);
    QTest::newRow("top-right corner, inner end") << QPoint(108, 16) << int(CutTopRight);
    // On the last column the right edge takes precedence over the corner, at the bottom too.
    QTest::newRow("last column at the top is the right edge") << QPoint(109, 10)
                                                              << int(CutRightEdge);
    // Edge bands are six pixels deep: the right band is 104..109, the left 10..15, the top rows
    // 10..15, the bottom rows 54..59.
    QTest::newRow("right edge band") << QPoint(104, 30) << int(CutRightEdge);
    QTest::newRow("bottom-left corner") << QPoint(10, 59) << int(CutBottomLeft);
    QTest::newRow("bottom-left corner, top row") << QPoint(16, 53) << int(CutBottomLeft);
    QTest::newRow("bottom-right corner") << QPoint(103, 59) << int(CutBottomRight);
    QTest::newRow("last column at the bottom") << QPoint(109, 59) << int(CutRightEdge);
    QTest::newRow("bottom edge") << QPoint(50, 54) << int(CutBottomEdge);
    QTest::newRow("left edge") << QPoint(15, 30) << int(CutLeftEdge);
    QTest::newRow("inside next to the left band") << QPoint(16, 30) << int(CutInside);
    QTest::newRow("inside next to the right band") << QPoint(103, 30) << int(CutInside);
    // One pixel outside on either side is CutNone; QRect's last pixel is left + width - 1.
    QTest::newRow("left of it") << QPoint(9, 30) << int(CutNone);
    QTest::newRow("below it") << QPoint(50, 60) << int(CutNone);
}

void PreviewRulesTest::hitRegion()
{
    QFETCH(QPoint, point);
    QFETCH(int, region);
    QCOMPARE(int(cutHitRegion(QRect(10, 10, 100, 50), point)), region);
}

void PreviewRulesTest::smallRectangleHasNoInside_data()
{
    QTest::addColumn<int>("side");
    QTest::addColumn<bool>("hasInside");
    QTest::newRow("14") << 14 << false;
    QTest::newRow("15") << 15 << true;
}

void PreviewRulesTest::smallRectangleHasNoInside()
{
    QFETCH(int, side);
    QFETCH(bool, hasInside);
    // Every pixel of the square must hit some region; inside only appears once the side reaches
    // 15.
    const QRect r(20, 30, side, side);
    bool inside = false;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            const CutRegion region = cutHitRegion(r, QPoint(x, y));
            QVERIFY(region != CutNone);
            inside = inside || region == CutInside;
        }
    }
    QCOMPARE(inside, hasInside);
}

void PreviewRulesTest::regionCursor_data()
{
    QTest::addColumn<int>("region");
    QTest::addColumn<int>("cursor"); // -1: none
    QTest::newRow("top edge") << int(CutTopEdge) << int(Qt::SizeVerCursor);
    QTest::newRow("bottom edge") << int(CutBottomEdge) << int(Qt::SizeVerCursor);
    QTest::newRow("left edge") << int(CutLeftEdge) << int(Qt::SizeHorCursor);
    QTest::newRow("right edge") << int(CutRightEdge) << int(Qt::SizeHorCursor);
    QTest::newRow("top-left") << int(CutTopLeft) << int(Qt::SizeFDiagCursor);
    QTest::newRow("bottom-right") << int(CutBottomRight) << int(Qt::SizeFDiagCursor);
    QTest::newRow("top-right") << int(CutTopRight) << int(Qt::SizeBDiagCursor);
    QTest::newRow("bottom-left") << int(CutBottomLeft) << int(Qt::SizeBDiagCursor);
    // Inside and none map to no shape, leaving those cursors to the caller.
    QTest::newRow("inside") << int(CutInside) << -1;
    QTest::newRow("none") << int(CutNone) << -1;
}

void PreviewRulesTest::regionCursor()
{
    QFETCH(int, region);
    QFETCH(int, cursor);
    const std::optional<Qt::CursorShape> shape = cutRegionCursor(CutRegion(region));
    QCOMPARE(shape ? int(*shape) : -1, cursor);
}

void PreviewRulesTest::resizeAndMove_data()
{
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<int>("region"); // CutInside: a move by `point`
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<QRect>("result"); // null: refused
    // The dragged corner becomes the bottom-right pixel.
    QTest::newRow("new rectangle pulled down-right")
        << QRect(78, 68, 2, 2) << int(CutBottomRight) << QPoint(130, 110)
        << QRect(QPoint(78, 68), QPoint(130, 110));
    QTest::newRow("new rectangle pulled up-left is refused")
        << QRect(78, 68, 2, 2) << int(CutBottomRight) << QPoint(70, 60) << QRect();
    // 81 - 78 + 1 = 4 columns is under the minimum of five, so it is refused although the height
    // would be 23.
    QTest::newRow("too small to grow a little") << QRect(78, 68, 2, 2) << int(CutBottomRight)
                                                << QPoint(81, 90) << QRect();
    // 82 - 78 + 1 = 5 by 72 - 68 + 1 = 5, the smallest size accepted.
    QTest::newRow("exactly five wide") << QRect(78, 68, 2, 2) << int(CutBottomRight)
                                       << QPoint(82, 72) << QRect(78, 68, 5, 5);
    // The top moves to 20 and the bottom stays at 59: height 59 - 20 + 1 = 40.
    QTest::newRow("top edge") << QRect(10, 10, 100, 50) << int(CutTopEdge) << QPoint(0, 20)
                              << QRect(10, 20, 100, 40);
    // A top at 56 leaves 59 - 56 + 1 = 4 rows, under five.
    QTest::newRow("top edge cannot cross the bottom")
        << QRect(10, 10, 100, 50) << int(CutTopEdge) << QPoint(0, 56) << QRect();
    QTest::newRow("left edge") << QRect(10, 10, 100, 50) << int(CutLeftEdge) << QPoint(0, 0)
                               << QRect(0, 10, 110, 50);
    // Right at 14: 14 - 10 + 1 = 5 columns, still accepted.
    QTest::newRow("right edge") << QRect(10, 10, 100, 50) << int(CutRightEdge) << QPoint(14, 0)
                                << QRect(10, 10, 5, 50);
    // A corner drag moves two sides only: top to 0, right to 200, left and bottom kept.
    QTest::newRow("top-right corner") << QRect(10, 10, 100, 50) << int(CutTopRight)
                                      << QPoint(200, 0) << QRect(QPoint(10, 0), QPoint(200, 59));
    QTest::newRow("bottom-left corner") << QRect(10, 10, 100, 50) << int(CutBottomLeft)
                                        << QPoint(0, 100) << QRect(QPoint(0, 10), QPoint(109, 100));
    // A move adds the point as an offset and may leave negative coordinates.
    QTest::newRow("move") << QRect(10, 10, 100, 50) << int(CutInside) << QPoint(-30, 5)
                          << QRect(-20, 15, 100, 50);
    // A 2 x 2 rectangle, the size a new one starts at, cannot be moved.
    QTest::newRow("a 2 x 2 rectangle does not move") << QRect(10, 10, 2, 2) << int(CutInside)
                                                     << QPoint(5, 5) << QRect();
}

void PreviewRulesTest::resizeAndMove()
{
    QFETCH(QRect, rect);
    QFETCH(int, region);
    QFETCH(QPoint, point);
    QFETCH(QRect, result);
    // Inside rows go to movedCutRect with the point as an offset; other regions go to
    // resizedCutRect with the point as the new position.
    const std::optional<QRect> r = region == CutInside
                                       ? movedCutRect(rect, point)
                                       : resizedCutRect(rect, CutRegion(region), point);
    QCOMPARE(r.has_value(), !result.isNull());
    if (r)
        QCOMPARE(*r, result);
}

void PreviewRulesTest::requestOrder()
{
    CaptureRequests requests;
    // Nothing set gives nothing.
    QVERIFY(!requests.takeNext());
    const RequestKind backwards[] = {RequestKind::Qrcode,    RequestKind::Barcode,
                                     RequestKind::ExportOcr, RequestKind::ExportPdf,
                                     RequestKind::ExportImg, RequestKind::Capture};
    // Set in the reverse of the serving order, so the result shows the order is fixed and not the
    // order of set calls.
    for (RequestKind kind : backwards)
        requests.set(kind);
    QStringList served;
    while (const std::optional<RequestKind> kind = requests.takeNext()) {
        served << CaptureRequests::command(*kind);
        // The first four served save a picture; barcode and qrcode do not.
        QCOMPARE(CaptureRequests::savesPicture(*kind), served.size() <= 4);
    }
    QCOMPARE(served, QStringList({"capture", "exportimg", "exportpdf", "exportocr", "barcode",
                                  "qrcode"}));
    // takeNext clears each kind it returns.
    QVERIFY(!requests.any());
}

QV_TEST_MAIN(PreviewRulesTest)
#include "tst_previewrules.moc"
