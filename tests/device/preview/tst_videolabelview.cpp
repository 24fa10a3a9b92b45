// The preview widget's view: view operations, the context menu, the wheel, what a pushed frame
// looks like on the widget (fit, centring, 1:1, pan, quarter turns, document outline, a reduced
// picture standing for a full frame), the web-display signal, its log lines and its output folder.

#include "QvTest.h"

#include "LogCapture.h"
#include "PreviewFixtures.h"

#include "preview/VideoLabelView.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QSignalSpy>
#include <QTranslator>
#include <QWheelEvent>

using namespace previewtest;

namespace {

// Marks every text of the preview menu's context, to see that the menu asks for it there.
class MarkingTranslator : public QTranslator
{
public:
    // Reports itself non-empty although no catalogue is loaded, so every answer it gives comes
    // from translate below.
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* sourceText, const char* = nullptr,
                      int = -1) const override
    {
        // Only the device context is marked, so "Rotate left" comes back as "<Rotate left>"; any
        // other context gets an empty string, which Qt takes as no translation and falls back to
        // the source text.
        if (QByteArray(context) == "VistolenDev")
            return QStringLiteral("<%1>").arg(QString::fromUtf8(sourceText));
        return QString();
    }
};

// Builds a fresh menu and reads its fifth action, which menuTextsAndActions shows is "Restore
// image"; the scoped pointer deletes the menu, and its actions with it, on return.
bool restoreShown(VideoLabelView& view)
{
    QScopedPointer<QMenu> menu(view.buildContextMenu());
    return menu->actions().at(4)->isVisible();
}

// grab runs a paint pass into an offscreen pixmap, so pixel checks see what paintEvent draws,
// including the background around the picture.
QImage grabbed(VideoLabelView& view)
{
    return view.grab().toImage();
}

} // namespace

// Each slot builds its own VideoLabelView; what carries over between them is the shared options
// that init resets.
class VideoLabelViewTest : public QObject
{
    Q_OBJECT
private slots:
    void init();

    void viewOperations_data();
    void viewOperations();
    void menuTextsAndActions();
    void menuTextsAreTranslatedInTheDeviceContext();
    void wheel_data();
    void wheel();

    void fitCentresThePicture();
    void trueSizeLargerThanTheWidget();
    void panMovesThePicture();
    void quarterTurns_data();
    void quarterTurns();
    void documentOutline_data();
    void documentOutline();
    void shownFrameSize_data();
    void shownFrameSize();
    void reducedPictureKeepsTheFullFrameGeometry_data();
    void reducedPictureKeepsTheFullFrameGeometry();
    void reducedPictureOutlineHasTheFullFrameWidth();
    void outlineHandedInIsDrawnAsFound_data();
    void outlineHandedInIsDrawnAsFound();
    void zeroSizeWidgetKeepsPictureAndFit();
    void webDisplaySignal();

    void logLines();
    void clearPixmapIsTransparent();
    void outputFolder();
    void outputFolderFallback();
    void settingsAreSharedAndKept();
};

void VideoLabelViewTest::init()
{
    // Options are shared statics that the constructor leaves alone; start every test clean.
    VideoLabelView view;
    // Cut type 0 is the no-outline case of documentOutline_data, and web display is the option
    // webDisplaySignal turns on; settingsAreSharedAndKept resets the other shared options itself.
    view.SetCutType(0);
    view.SetWebDisplayView(false);
}

void VideoLabelViewTest::viewOperations_data()
{
    // L/R rotate, I/O zoom, P restore, B best size, T true size, M pan by (5, 0).
    QTest::addColumn<QString>("ops");
    QTest::addColumn<int>("angle");
    QTest::addColumn<double>("zoom");
    QTest::addColumn<bool>("trueSize");
    QTest::addColumn<bool>("restoreVisible");
    // Restore is hidden only while angle, zoom and pan are all at their defaults; 1:1 alone does
    // not show it, as "restore keeps 1:1" proves.
    QTest::newRow("fresh") << "" << 0 << 1.0 << false << false;
    QTest::newRow("left from 0") << "L" << 270 << 1.0 << false << true;
    QTest::newRow("right from 270") << "LR" << 0 << 1.0 << false << false;
    QTest::newRow("four rights") << "RRRR" << 0 << 1.0 << false << false;
    // Zoom steps by 0.05 and stops at 0.05: 19 steps reach it, and the remaining eleven leave it
    // there.
    QTest::newRow("zoom floor") << QString(30, 'O') << 0 << 0.05 << false << true;
    // Five steps give 1.25 rather than 1.05^5 ≈ 1.276, so steps add rather than multiply.
    QTest::newRow("five in") << "IIIII" << 0 << 1.25 << false << true;
    // Compared with == rather than fuzzily, so the steps must land back on exactly 1.0 with no
    // drift.
    QTest::newRow("five in, five out is exactly 1") << "IIIIIOOOOO" << 0 << 1.0 << false
                                                    << false;
    QTest::newRow("pan alone") << "M" << 0 << 1.0 << false << true;
    QTest::newRow("restore") << "RIIMP" << 0 << 1.0 << false << false;
    QTest::newRow("restore keeps 1:1") << "TIP" << 0 << 1.0 << true << false;
    // Best size drops zoom and pan but keeps the 90-degree turn, which alone keeps restore
    // visible.
    QTest::newRow("best size keeps the angle") << "RIMB" << 90 << 1.0 << false << true;
    // True size clears the zoom and the pan made before it, leaving restore hidden.
    QTest::newRow("true size") << "IMT" << 0 << 1.0 << true << false;
}

void VideoLabelViewTest::viewOperations()
{
    QFETCH(QString, ops);
    QFETCH(int, angle);
    QFETCH(double, zoom);
    QFETCH(bool, trueSize);
    QFETCH(bool, restoreVisible);
    VideoLabelView view;
    QVERIFY(!restoreShown(view));
    for (QChar op : ops) {
        switch (op.toLatin1()) {
        case 'L': view.OnLeftRotate(); break;
        case 'R': view.OnRightRotate(); break;
        case 'I': view.OnZoomInImage(); break;
        case 'O': view.OnZoomOutImage(); break;
        case 'P': view.OnPresetImage(); break;
        case 'B': view.OnBestSize(); break;
        case 'T': view.OnTrueSize(); break;
        case 'M': view.addMoveOffset(5, 0); break;
        default: QFAIL("unknown operation");
        }
    }
    QCOMPARE(view.GetRotateAngle(), angle);
    // Exact comparison, printing all 17 digits on failure so a near-miss such as
    // 1.0000000000000002 shows.
    QVERIFY2(view.zoomFactor() == zoom, qPrintable(QString::number(view.zoomFactor(), 'g', 17)));
    QCOMPARE(view.isTrueSize(), trueSize);
    QCOMPARE(restoreShown(view), restoreVisible);
}

void VideoLabelViewTest::menuTextsAndActions()
{
    VideoLabelView view;
    QScopedPointer<QMenu> menu(view.buildContextMenu());
    QStringList texts;
    for (QAction* action : menu->actions())
        texts << action->text();
    // The menu holds exactly these five actions in this order; restoreShown and the index-based
    // triggers below rely on it.
    QCOMPARE(texts, QStringList({"Rotate left", "Rotate right", "Enlarge image", "Reduce image",
                                 "Restore image"}));

    QList<QAction*> actions = menu->actions();
    actions[0]->trigger();
    // Left from 0 wraps to 270.
    QCOMPARE(view.GetRotateAngle(), 270);
    actions[1]->trigger();
    actions[1]->trigger();
    // Two rights from 270 pass through 0 to 90.
    QCOMPARE(view.GetRotateAngle(), 90);
    actions[2]->trigger();
    QCOMPARE(view.zoomFactor(), 1.05);
    actions[3]->trigger();
    actions[3]->trigger();
    // One enlarge then two reductions: 1.00 + 0.05 - 0.10 = 0.95.
    QCOMPARE(view.zoomFactor(), 0.95);
    actions[4]->trigger();
    QCOMPARE(view.GetRotateAngle(), 0);
    QVERIFY(view.zoomFactor() == 1.0);

    // The actions go with the menu.
    QPointer<QAction> first = actions[0];
    menu.reset();
    // The actions are children of the menu, so deleting the menu nulls the guarded pointer.
    QVERIFY(first.isNull());
}

void VideoLabelViewTest::menuTextsAreTranslatedInTheDeviceContext()
{
    MarkingTranslator translator;
    QVERIFY(QCoreApplication::installTranslator(&translator));
    VideoLabelView view;
    QScopedPointer<QMenu> menu(view.buildContextMenu());
    // Removed before the texts are read, so the marked texts show they were fixed when the menu
    // was built.
    QCoreApplication::removeTranslator(&translator);
    QCOMPARE(menu->actions().at(0)->text(), QStringLiteral("<Rotate left>"));
    QCOMPARE(menu->actions().at(4)->text(), QStringLiteral("<Restore image>"));
}

void VideoLabelViewTest::wheel_data()
{
    QTest::addColumn<int>("delta");
    QTest::addColumn<double>("zoom");
    // 120 is one wheel notch of angle delta; a single notch moves zoom by one 0.05 step.
    QTest::newRow("away: zoom in") << 120 << 1.05;
    QTest::newRow("toward: zoom out") << -120 << 0.95;
    // A zero vertical delta, as touchpads send at gesture boundaries, must leave the zoom alone.
    QTest::newRow("touchpad zero delta: nothing") << 0 << 1.0;
}

void VideoLabelViewTest::wheel()
{
    QFETCH(int, delta);
    QFETCH(double, zoom);
    VideoLabelView view;
    view.resize(100, 100);
    // The fourth argument is the angle delta; the pixel delta is left empty, so only the angle
    // delta can drive the zoom.
    QWheelEvent event(QPointF(50, 50), QPointF(50, 50), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&view, &event);
    QVERIFY(view.zoomFactor() == zoom);
}

void VideoLabelViewTest::fitCentresThePicture()
{
    VideoLabelView view;
    view.resize(200, 200);
    view.pushPixmap(QPixmap::fromImage(solidFrame(QSize(400, 200), Qt::red)));
    // Fit is min(200/400, 200/200) = 0.5, so the 400 x 200 frame is shown at 200 x 100.
    QCOMPARE(view.fitScale(), 0.5);
    QCOMPARE(view.shownPixmap().size(), QSize(200, 100));
    const QImage shot = grabbed(view);
    // Centred vertically: (200 - 100) / 2 = 50, so the red band covers rows 50..149 and all
    // columns 0..199.
    QCOMPARE(view.imageOrigin(), QPoint(0, 50));
    QVERIFY(!near(shot.pixelColor(100, 25), Qt::red));
    QVERIFY(!near(shot.pixelColor(100, 49), Qt::red));
    QVERIFY(near(shot.pixelColor(100, 50), Qt::red));
    QVERIFY(near(shot.pixelColor(0, 100), Qt::red));
    QVERIFY(near(shot.pixelColor(199, 149), Qt::red));
    QVERIFY(!near(shot.pixelColor(100, 150), Qt::red));
}

void VideoLabelViewTest::trueSizeLargerThanTheWidget()
{
    VideoLabelView view;
    view.resize(200, 200);
    view.OnTrueSize();
    view.pushPixmap(QPixmap::fromImage(quadrantFrame(QSize(400, 400))));
    // True size fixes the scale at 1 even though the frame is twice the widget.
    QCOMPARE(view.fitScale(), 1.0);
    const QImage shot = grabbed(view);
    // A 400-pixel frame centred in 200 pixels starts at (200 - 400) / 2 = -100 on each axis.
    QCOMPARE(view.imageOrigin(), QPoint(-100, -100));
    // The widget shows the frame's middle: (0, 0) is frame pixel (100, 100).
    QVERIFY(near(shot.pixelColor(0, 0), Qt::red));
    QVERIFY(near(shot.pixelColor(199, 0), Qt::green));
    QVERIFY(near(shot.pixelColor(0, 199), Qt::blue));
    QVERIFY(near(shot.pixelColor(199, 199), Qt::white));
    QVERIFY(near(shot.pixelColor(99, 99), Qt::red));
    // Widget pixel (100, 100) is frame pixel (200, 200), the first of the bottom-right quadrant.
    QVERIFY(near(shot.pixelColor(100, 100), Qt::white));
}

void VideoLabelViewTest::panMovesThePicture()
{
    VideoLabelView view;
    view.resize(200, 200);
    view.pushPixmap(QPixmap::fromImage(solidFrame(QSize(400, 200), Qt::red)));
    press(view, QPoint(50, 50));
    drag(view, QPoint(70, 55));
    // The move cursor shows while the left button drags.
    QCOMPARE(view.cursor().shape(), Qt::SizeAllCursor);
    drag(view, QPoint(80, 60));
    release(view, QPoint(80, 60));
    hover(view, QPoint(150, 150)); // no longer panning
    // The offset is the whole drag from press to release, (80 - 50, 60 - 50); the hover after
    // release adds nothing.
    QCOMPARE(view.panOffset(), QPoint(30, 10));
    QVERIFY(restoreShown(view));

    const QImage shot = grabbed(view);
    // imageOrigin leaves the pan out, while the painted picture is moved by it: red starts at x =
    // 0 + 30 and y = 50 + 10.
    QCOMPARE(view.imageOrigin(), QPoint(0, 50)); // before the pan
    QVERIFY(!near(shot.pixelColor(29, 100), Qt::red));
    QVERIFY(near(shot.pixelColor(30, 100), Qt::red));
    QVERIFY(!near(shot.pixelColor(100, 59), Qt::red));
    QVERIFY(near(shot.pixelColor(100, 60), Qt::red));

    // A press without the left button does not pan.
    mouse(view, QEvent::MouseButtonPress, QPoint(10, 10), Qt::RightButton, Qt::RightButton);
    mouse(view, QEvent::MouseMove, QPoint(40, 40), Qt::NoButton, Qt::RightButton);
    // Moves with only the right button held leave the earlier offset unchanged.
    QCOMPARE(view.panOffset(), QPoint(30, 10));
}

void VideoLabelViewTest::quarterTurns_data()
{
    // A frame 200 x 100 with a red 20-pixel square in its top-left corner, shown 1:1 in a widget
    // of the turned size; where does the red corner end up?
    QTest::addColumn<int>("rights");
    QTest::addColumn<QSize>("widget");
    QTest::addColumn<QPoint>("redAt");
    QTest::addColumn<QPoint>("blueAt");
    QTest::newRow("0") << 0 << QSize(200, 100) << QPoint(5, 5) << QPoint(195, 5);
    // A clockwise quarter turn takes the frame's top-left corner to the top-right, and its
    // top-right to the bottom-right, leaving blue at the widget's top-left.
    QTest::newRow("90 clockwise") << 1 << QSize(100, 200) << QPoint(95, 5) << QPoint(5, 5);
    QTest::newRow("180") << 2 << QSize(200, 100) << QPoint(195, 95) << QPoint(5, 5);
    QTest::newRow("270") << 3 << QSize(100, 200) << QPoint(5, 195) << QPoint(95, 195);
}

void VideoLabelViewTest::quarterTurns()
{
    QFETCH(int, rights);
    QFETCH(QSize, widget);
    QFETCH(QPoint, redAt);
    QFETCH(QPoint, blueAt);
    QImage frame = solidFrame(QSize(200, 100), Qt::blue);
    {
        QPainter p(&frame);
        p.fillRect(0, 0, 20, 20, Qt::red);
    }
    VideoLabelView view;
    view.resize(widget);
    for (int i = 0; i < rights; ++i)
        view.OnRightRotate();
    view.pushPixmap(QPixmap::fromImage(frame));
    // The widget is given the turned size, so the picture fits at scale 1 and corners map pixel
    // for pixel.
    QCOMPARE(view.shownPixmap().size(), widget);
    QCOMPARE(view.fitScale(), 1.0);
    const QImage shot = grabbed(view);
    QVERIFY(near(shot.pixelColor(redAt), Qt::red));
    QVERIFY(near(shot.pixelColor(blueAt), Qt::blue));
}

void VideoLabelViewTest::documentOutline_data()
{
    QTest::addColumn<int>("cutType");
    QTest::addColumn<int>("rights");
    QTest::addColumn<bool>("outlined");
    // Cut type 1 draws a green outline around the page, whether or not the view is turned; types 0
    // and 2 draw none.
    QTest::newRow("automatic cut") << 1 << 0 << true;
    QTest::newRow("automatic cut, turned") << 1 << 1 << true;
    QTest::newRow("no cut") << 0 << 0 << false;
    QTest::newRow("manual cut") << 2 << 0 << false;
}

void VideoLabelViewTest::documentOutline()
{
    QFETCH(int, cutType);
    QFETCH(int, rights);
    QFETCH(bool, outlined);
    // A white page (frame pixels 100..299 x 75..224) on a dark desk.
    QImage frame = solidFrame(QSize(400, 300), QColor(30, 30, 30));
    {
        QPainter p(&frame);
        p.fillRect(100, 75, 200, 150, Qt::white);
    }
    VideoLabelView view;
    for (int i = 0; i < rights; ++i)
        view.OnRightRotate();
    // The widget matches the turned frame, so fit is 1 either way.
    view.resize(rights ? QSize(300, 400) : QSize(400, 300));
    view.pushPixmap(QPixmap::fromImage(frame), cutType);
    const QImage shot = grabbed(view);

    // Where the page's left edge (frame column 100) and top edge (row 75) are shown.
    const QPoint leftEdge = rights ? QPoint(150, 100) : QPoint(100, 150);
    const QPoint topEdge = rights ? QPoint(224, 200) : QPoint(200, 75);
    // Looks within a 7 x 7 box so the check does not depend on the exact pixel the line falls on.
    auto greenNear = [&shot](const QPoint& c) {
        for (int dy = -3; dy <= 3; ++dy)
            for (int dx = -3; dx <= 3; ++dx)
                if (isGreenish(shot.pixelColor(c + QPoint(dx, dy))))
                    return true;
        return false;
    };
    QCOMPARE(greenNear(leftEdge), outlined);
    QCOMPARE(greenNear(topEdge), outlined);
    // Nothing green far from the page.
    QVERIFY(!greenNear(rights ? QPoint(150, 30) : QPoint(30, 150)));
    // A point on the desk and the page centre must stay free of green.
    QVERIFY(!greenNear(rights ? QPoint(150, 200) : QPoint(200, 150)));
}

void VideoLabelViewTest::shownFrameSize_data()
{
    // How large a picture of a 3264 x 2448 frame must be for a 640 x 480 view, in unturned frame
    // pixels: never more than what is shown, and the whole frame at 1:1.
    QTest::addColumn<QSize>("widget");
    QTest::addColumn<int>("rights");
    QTest::addColumn<int>("zoomIns");
    QTest::addColumn<bool>("trueSize");
    QTest::addColumn<QSize>("expected");
    // Fit scales 3264 x 2448 by 640 / 3264, giving exactly the widget size.
    QTest::newRow("fit") << QSize(640, 480) << 0 << 0 << false << QSize(640, 480);
    // Two zoom steps make 1.1: 640 x 1.1 = 704 and 480 x 1.1 = 528.
    QTest::newRow("fit, zoomed in") << QSize(640, 480) << 0 << 2 << false << QSize(704, 528);
    // Turned, the frame stands 2448 x 3264, so fit is min(640/2448, 480/3264) = 480/3264, which
    // makes the unturned frame 480 x 360.
    QTest::newRow("fit, turned") << QSize(640, 480) << 1 << 0 << false << QSize(480, 360);
    QTest::newRow("1:1") << QSize(640, 480) << 0 << 0 << true << QSize(3264, 2448);
    // 3264 x 1.1 = 3590.4 and 2448 x 1.1 = 2692.8, rounded to 3590 x 2693; at 1:1 the size can
    // exceed the frame.
    QTest::newRow("1:1, zoomed in") << QSize(640, 480) << 0 << 2 << true << QSize(3590, 2693);
    // A widget with no area yields an invalid size.
    QTest::newRow("no size") << QSize(0, 0) << 0 << 0 << false << QSize();
}

void VideoLabelViewTest::shownFrameSize()
{
    QFETCH(QSize, widget);
    QFETCH(int, rights);
    QFETCH(int, zoomIns);
    QFETCH(bool, trueSize);
    QFETCH(QSize, expected);
    VideoLabelView view;
    view.resize(widget);
    if (trueSize)
        view.OnTrueSize();
    for (int i = 0; i < rights; ++i)
        view.OnRightRotate();
    for (int i = 0; i < zoomIns; ++i)
        view.OnZoomInImage();
    QCOMPARE(view.shownFrameSize(QSize(3264, 2448)), expected);
}

void VideoLabelViewTest::reducedPictureKeepsTheFullFrameGeometry_data()
{
    QTest::addColumn<int>("rights");
    QTest::addColumn<int>("zoomIns");
    QTest::newRow("fit") << 0 << 0;
    QTest::newRow("zoomed in") << 0 << 3;
    QTest::newRow("turned") << 1 << 0;
    QTest::newRow("turned back and zoomed") << 3 << 5;
}

// A quarter-size decode of a 1280 x 960 frame is shown exactly where and as large as the frame
// itself: fit, origin, crop conversion and colours are those of the full frame.
void VideoLabelViewTest::reducedPictureKeepsTheFullFrameGeometry()
{
    QFETCH(int, rights);
    QFETCH(int, zoomIns);
    const QImage full = quadrantFrame(QSize(1280, 960));
    // Quarter size on each side; smooth scaling blurs the quadrant edges, which is why colours are
    // compared with a tolerance of 40 below.
    const QImage reduced = full.scaled(320, 240, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    VideoLabelView fromFull, fromReduced;
    for (VideoLabelView* view : {&fromFull, &fromReduced}) {
        view->resize(300, 200);
        for (int i = 0; i < rights; ++i)
            view->OnRightRotate();
        for (int i = 0; i < zoomIns; ++i)
            view->OnZoomInImage();
    }
    fromFull.pushPixmap(QPixmap::fromImage(full));
    // The full frame size handed in here drives fit and placement, so the 320 x 240 picture is
    // stretched to where the 1280 x 960 frame would go.
    fromReduced.pushFrame(QPixmap::fromImage(reduced), full.size(), 0);

    QCOMPARE(fromReduced.fitScale(), fromFull.fitScale());
    QCOMPARE(fromReduced.shownPixmap().size(), fromFull.shownPixmap().size());
    const QImage a = grabbed(fromFull), b = grabbed(fromReduced);
    QCOMPARE(fromReduced.imageOrigin(), fromFull.imageOrigin());
    // Samples each quadrant away from the edges plus the centre, in the widget after both views
    // were painted.
    for (const QPoint& p : {QPoint(20, 20), QPoint(280, 20), QPoint(20, 180), QPoint(280, 180), QPoint(150, 100)})
        QVERIFY2(near(a.pixelColor(p), b.pixelColor(p), 40), qPrintable(QString("at %1,%2").arg(p.x()).arg(p.y())));

    fromFull.setCutRect(QRect(10, 20, 100, 60));
    fromReduced.setCutRect(QRect(10, 20, 100, 60));
    // The crop is given in widget pixels and converted with the full frame's fit and turn, so a
    // reduced picture must give the same frame rectangle.
    QCOMPARE(fromReduced.frameCutRect(), fromFull.frameCutRect());
}

// The outline's line is as wide as the full frame's columns make it, whatever picture stands for
// the frame.
void VideoLabelViewTest::reducedPictureOutlineHasTheFullFrameWidth()
{
    // A white page (full-frame pixels 400..1199 x 300..899) on a dark desk, shown 1:1 in a
    // 1600 x 1200 view; the line is 1600 / 800 + 1 = 3 pixels wide.
    QImage full = solidFrame(QSize(1600, 1200), QColor(30, 30, 30));
    {
        QPainter p(&full);
        p.fillRect(400, 300, 800, 600, Qt::white);
    }
    const QImage reduced = full.scaled(400, 300, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    auto greenRun = [](const QImage& shown) {
        int count = 0;
        // Scans across the page's left edge at column 400, on row 600 in the page's middle; fit is
        // 1 here, so widget and frame columns agree.
        for (int x = 370; x < 430; ++x)
            count += isGreenish(shown.pixelColor(x, 600)) ? 1 : 0;
        return count;
    };
    VideoLabelView fromFull, fromReduced;
    fromFull.resize(1600, 1200);
    fromReduced.resize(1600, 1200);
    fromFull.pushPixmap(QPixmap::fromImage(full), 1);
    fromReduced.pushFrame(QPixmap::fromImage(reduced), full.size(), 1);
    const int fullRun = greenRun(fromFull.shownPixmap().toImage());
    QCOMPARE(fullRun, 3);
    // The reduced picture's outline must be as wide as the full frame's, not scaled down with the
    // picture.
    QCOMPARE(greenRun(fromReduced.shownPixmap().toImage()), fullRun);
}

void VideoLabelViewTest::outlineHandedInIsDrawnAsFound_data()
{
    QTest::addColumn<int>("rights");
    QTest::addColumn<int>("zoomIns");
    QTest::addColumn<bool>("trueSize");
    QTest::addColumn<bool>("reduced");
    QTest::addColumn<int>("cutType");
    QTest::newRow("fit") << 0 << 0 << false << false << 1;
    QTest::newRow("fit, reduced") << 0 << 0 << false << true << 1;
    QTest::newRow("turned right, zoomed, reduced") << 1 << 3 << false << true << 1;
    QTest::newRow("upside down, reduced") << 2 << 0 << false << true << 1;
    QTest::newRow("turned left, 1:1, reduced") << 3 << 0 << true << true << 1;
    // Negative counts mean zoom-out steps, taken with qAbs in the loop below.
    QTest::newRow("1:1, zoomed out") << 0 << -4 << true << false << 1;
    QTest::newRow("no cut: not drawn") << 1 << 0 << false << true << 0;
    QTest::newRow("manual cut: not drawn") << 0 << 2 << false << true << 2;
}

// The outline found on the picture before it reaches the GUI thread gives the very pixels the
// widget's own search on the pixmap gives, whatever the turn, zoom, fit or picture size.
void VideoLabelViewTest::outlineHandedInIsDrawnAsFound()
{
    QFETCH(int, rights);
    QFETCH(int, zoomIns);
    QFETCH(bool, trueSize);
    QFETCH(bool, reduced);
    QFETCH(int, cutType);
    // A page turned a little on a dark desk, 1600 x 1200 (line 3 pixels wide in the full frame).
    QImage full = solidFrame(QSize(1600, 1200), QColor(30, 30, 30));
    {
        QPainter p(&full);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(700, 650);
        p.rotate(-9);
        // A slightly off-white page turned 9 degrees with antialiased edges, so the corners are
        // not axis-aligned.
        p.fillRect(QRectF(-400, -450, 800, 900), QColor(240, 238, 230));
    }
    const QImage picture = reduced ? full.scaled(400, 300, Qt::IgnoreAspectRatio, Qt::SmoothTransformation) : full;
    // Corners are found on the picture actually pushed, reduced or full, so they are in that
    // picture's pixels.
    const std::optional<qv::preview::PageCorners> corners = qv::preview::findPageCorners(picture);
    QVERIFY(corners);

    VideoLabelView searching, handedIn;
    for (VideoLabelView* view : {&searching, &handedIn}) {
        view->resize(500, 420);
        if (trueSize)
            view->OnTrueSize();
        for (int i = 0; i < rights; ++i)
            view->OnRightRotate();
        for (int i = 0; i < qAbs(zoomIns); ++i)
            zoomIns > 0 ? view->OnZoomInImage() : view->OnZoomOutImage();
    }
    searching.pushFrame(QPixmap::fromImage(picture), full.size(), cutType);
    // The only difference between the two views is the handed-in corners; the searching view finds
    // its own.
    handedIn.pushFrame(QPixmap::fromImage(picture), full.size(), cutType, corners);

    const QImage expected = searching.shownPixmap().toImage();
    const QImage shown = handedIn.shownPixmap().toImage();
    // QImage comparison is pixel for pixel, so the handed-in corners must give an identical
    // drawing, not merely a close one.
    QCOMPARE(shown, expected);
    QCOMPARE(handedIn.fitScale(), searching.fitScale());
    int green = 0;
    // Every second pixel on each axis is enough to catch a 3-pixel-wide line at any scale used
    // here.
    for (int y = 0; y < shown.height(); y += 2)
        for (int x = 0; x < shown.width(); x += 2)
            green += isGreenish(shown.pixelColor(x, y)) ? 1 : 0;
    QCOMPARE(green > 0, cutType == 1);
}

void VideoLabelViewTest::zeroSizeWidgetKeepsPictureAndFit()
{
    VideoLabelView view;
    view.resize(200, 200);
    view.pushPixmap(QPixmap::fromImage(solidFrame(QSize(400, 200), Qt::red)));
    QCOMPARE(view.fitScale(), 0.5);
    // A view with no area must neither lose the last picture nor recompute fit from a zero size.
    view.resize(0, 0);
    QCOMPARE(view.size(), QSize(0, 0));
    qvtest::LogCapture log;
    view.pushPixmap(QPixmap::fromImage(solidFrame(QSize(100, 100), Qt::blue)));
    // Fit stays at 0.5 from the 400 x 200 frame rather than being taken from the new 100 x 100
    // one.
    QCOMPARE(view.fitScale(), 0.5);
    QCOMPARE(view.shownPixmap().size(), QSize(200, 100));
    // This path must log nothing.
    QVERIFY(log.messages().isEmpty());

    // The kept fit still converts a crop rectangle into frame pixels.
    view.setCutRect(QRect(10, 10, 50, 50));
    // Dividing by the kept fit of 0.5 gives 10 / 0.5 = 20 and 50 / 0.5 = 100; the widget origin of
    // (0, 50) is not subtracted.
    QCOMPARE(view.frameCutRect(), QRect(20, 20, 100, 100));
}

void VideoLabelViewTest::webDisplaySignal()
{
    VideoLabelView view;
    view.resize(200, 200);
    view.SetWebDisplayView(true);
    view.OnZoomInImage();
    view.OnZoomInImage();
    QSignalSpy spy(&view, &VideoLabelView::signal_backImage);
    view.pushPixmap(QPixmap::fromImage(solidFrame(QSize(400, 200), Qt::red)));
    // With web display on, one push emits exactly one signal.
    QCOMPARE(spy.count(), 1);
    const QList<QVariant> args = spy.takeFirst();
    const QPixmap pixmap = args.at(0).value<QPixmap>();
    // Fit 0.5 makes 200 x 100, and zoom 1.1 (two steps) gives 220 x 110.
    QCOMPARE(pixmap.size(), QSize(220, 110));
    QCOMPARE(args.at(1).toInt(), 220);
    QCOMPARE(args.at(2).toInt(), 110);
    // The picture is centred: x = (200 - 220) / 2 = -10 and y = (200 - 110) / 2 = 45, the same
    // origin the view itself reports.
    QCOMPARE(args.at(3).toInt(), -10);
    QCOMPARE(args.at(4).toInt(), 45);
    QCOMPARE(args.at(5).toDouble(), 0.5);
    // Fit is passed separately from zoom; the zoom is compared exactly, as 1.0 + 0.05 + 0.05 must
    // come out at exactly 1.1.
    QVERIFY(args.at(6).toDouble() == 1.1);
    QCOMPARE(view.imageOrigin(), QPoint(-10, 45));
}

void VideoLabelViewTest::logLines()
{
    qvtest::LogCapture log;
    VideoLabelView view;
    view.resize(50, 50);
    view.pushPixmap(QPixmap());
    // A null pixmap is logged exactly once.
    QCOMPARE(log.count("pushPixmap:isNull"), 1);

    log.clear();
    grabbed(view);
    QVERIFY(!log.messages().isEmpty());
    // Painting logs a line with this prefix first.
    QVERIFY(log.messages().first().startsWith("VideoLabelView::paintEvent   m_Pixmap:"));

    log.clear();
    view.SetWebDisplayView(true);
    view.OnTrueSize();
    view.resize(0, 0);
    view.pushPixmap(QPixmap::fromImage(solidFrame(QSize(10, 10), Qt::red)));
    // Web display, true size and a zero-size widget together log exactly this one line and nothing
    // else.
    QCOMPARE(log.messages(), QStringList("VideoLabelView::paintEvent   itemRect.isValid()"));
}

void VideoLabelViewTest::clearPixmapIsTransparent()
{
    VideoLabelView view;
    view.resize(30, 20);
    view.pushPixmap(QPixmap::fromImage(solidFrame(QSize(30, 20), Qt::red)));
    view.clearPixmap();
    const QImage cleared = view.shownPixmap().toImage();
    QCOMPARE(cleared.size(), QSize(30, 20));
    // Clearing keeps the widget's size but makes the pixmap fully transparent, not black.
    QCOMPARE(qAlpha(cleared.pixel(10, 10)), 0);
}

void VideoLabelViewTest::outputFolder()
{
    VideoLabelView view;
    const QString expected = QDir::currentPath() + "/data/out/";
    // The default folder is data/out under the working directory, created by the constructor.
    QCOMPARE(view.picPath(), expected);
    QVERIFY(QDir(expected).exists());
    view.setPicPath("/elsewhere/");
    // The new path is returned as given, with nothing appended to it.
    QCOMPARE(view.picPath(), QStringLiteral("/elsewhere/"));
}

void VideoLabelViewTest::outputFolderFallback()
{
    // A plain file where the picture folder should be.
    QDir(QDir::currentPath() + "/data").removeRecursively();
    QVERIFY(QDir().mkpath("data"));
    QFile blocker("data/out");
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    {
        VideoLabelView view;
        // When data/out cannot be a folder, the view falls back to its parent data folder.
        QCOMPARE(view.picPath(), QDir::currentPath() + "/data/");
    }
    // Removes the blocking file so later tests get the normal folder.
    QVERIFY(QFile::remove("data/out"));
}

void VideoLabelViewTest::settingsAreSharedAndKept()
{
    {
        VideoLabelView first;
        first.SetColorType(2);
        first.SetDpi(300);
        first.SetCutType(1);
        first.OnRightRotate();
        first.OnZoomInImage();
    }
    VideoLabelView second;
    // Colour type, DPI and cut type set on a destroyed view are still seen by a new one, so they
    // are shared rather than per-view.
    QCOMPARE(second.GetColorType(), 2);
    QCOMPARE(second.GetDpi(), 300);
    QCOMPARE(second.GetCutType(), 1);
    // The view starts afresh.
    QCOMPARE(second.GetRotateAngle(), 0);
    QVERIFY(second.zoomFactor() == 1.0);
    // Resets the shared values, since init clears only cut type and web display.
    second.SetColorType(0);
    second.SetDpi(0);
    second.SetCutType(0);
}

QV_TEST_MAIN(VideoLabelViewTest)
#include "tst_videolabelview.moc"
