// The frameless window bases: what a point of the window is over, the window-state flags, moving
// and resizing (by the window manager, or by following the mouse where there is none), the
// suspend and resume notices and the background where no compositor runs.

#include "Frameless.h"
#include "FramelessDialog.h"
#include "FramelessMainWindow.h"
#include "FramelessWidget.h"
#include "SleepNotifier.h"

#include "QvTest.h"

#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QWindow>

#include <memory>

using namespace Frameless;

namespace {

enum Kind { Dialog, MainWindow, Widget };

// A title widget of 200 x 30 at the window's top-left corner with a button at its right end
// (x 150 to 199), the way the program's windows place their title label and title-bar buttons.
QWidget* addTitle(QWidget* window)
{
    auto* title = new QWidget(window);
    title->setGeometry(0, 0, 200, 30);
    auto* button = new QPushButton(title);
    button->setObjectName(QStringLiteral("titleButton"));
    button->setGeometry(150, 0, 50, 30);
    return title;
}

// The three bases share no base class of their own; this gives the tests one handle on each.
struct Window
{
    std::unique_ptr<QWidget> widget;
    std::function<int(const QPoint&)> hitTest;
    std::function<void(bool)> setResizeEnable;
    std::function<void(QWidget*)> setTitleBar;
    QObject* signalSource = nullptr;
};

template <class W>
Window makeWindow()
{
    auto* w = new W;
    Window window;
    window.widget.reset(w);
    window.hitTest = [w](const QPoint& p) { return w->hitTest(p); };
    window.setResizeEnable = [w](bool on) { w->setResizeEnable(on); };
    window.setTitleBar = [w](QWidget* t) { w->setTitleBar(t); };
    window.signalSource = w;
    return window;
}

Window makeWindow(int kind)
{
    switch (kind) {
    case Dialog: return makeWindow<FramelessDialog>();
    case MainWindow: return makeWindow<FramelessMainWindow>();
    default: return makeWindow<FramelessWidget>();
    }
}

void addKinds()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("dialog") << int(Dialog);
    QTest::newRow("main window") << int(MainWindow);
    QTest::newRow("widget") << int(Widget);
}

// Shows the window at a known place and waits until the window system has it there.
bool showAt(QWidget* window, const QRect& geometry)
{
    window->setGeometry(geometry);
    window->show();
    if (!QTest::qWaitForWindowExposed(window, 10000))
        return false;
    return QTest::qWaitFor([&] { return window->geometry() == geometry; }, 10000);
}

} // namespace

class tst_Frameless : public QObject
{
    Q_OBJECT

private slots:
    void hitTestTable_data();
    void hitTestTable();
    void followResizeTable_data();
    void followResizeTable();
    void windowFlags_data() { addKinds(); }
    void windowFlags();
    void stateChangeFlags_data() { addKinds(); }
    void stateChangeFlags();
    void dragByCaptionMoves_data() { addKinds(); }
    void dragByCaptionMoves();
    void dragAtBorderResizes_data();
    void dragAtBorderResizes();
    void titleChildKeepsItsClick();
    void borderShowsResizeCursor();
    void suspendAndResume();
    void resumeLeavesTheOperatorsChoice_data();
    void resumeLeavesTheOperatorsChoice();
    void backgroundPaintedWithoutCompositor_data() { addKinds(); }
    void backgroundPaintedWithoutCompositor();
};

void tst_Frameless::hitTestTable_data()
{
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<bool>("resizeEnable");
    QTest::addColumn<bool>("withTitle");
    QTest::addColumn<int>("expected");

    // A 400 x 300 window with the 8-pixel border: left and top strips 8 pixels, right and bottom 7.
    QTest::newRow("left strip x=7") << QPoint(7, 150) << true << true << int(HitLeft);
    QTest::newRow("x=8 is inside") << QPoint(8, 150) << true << true << int(HitNone);
    QTest::newRow("x=392 is inside") << QPoint(392, 150) << true << true << int(HitNone);
    QTest::newRow("right strip x=393") << QPoint(393, 150) << true << true << int(HitRight);
    QTest::newRow("top strip y=7") << QPoint(300, 7) << true << true << int(HitTop);
    QTest::newRow("y=8 is inside") << QPoint(300, 8) << true << true << int(HitNone);
    QTest::newRow("y=292 is inside") << QPoint(300, 292) << true << true << int(HitNone);
    QTest::newRow("bottom strip y=293") << QPoint(300, 293) << true << true << int(HitBottom);
    // A point in two strips gives the corner.
    QTest::newRow("top-left") << QPoint(7, 7) << true << true << int(HitTopLeft);
    QTest::newRow("bottom-left") << QPoint(0, 299) << true << true << int(HitBottomLeft);
    QTest::newRow("top-right") << QPoint(393, 0) << true << true << int(HitTopRight);
    QTest::newRow("bottom-right") << QPoint(399, 293) << true << true << int(HitBottomRight);
    // The border wins over the title; the title's children are not caption.
    QTest::newRow("title") << QPoint(50, 15) << true << true << int(HitCaption);
    QTest::newRow("title in the left strip") << QPoint(3, 15) << true << true << int(HitLeft);
    QTest::newRow("title in the top strip") << QPoint(50, 3) << true << true << int(HitTop);
    QTest::newRow("title's button") << QPoint(160, 15) << true << true << int(HitNone);
    QTest::newRow("right of the title") << QPoint(250, 15) << true << true << int(HitNone);
    // Resizing off: the border answers nothing, the title still answers.
    QTest::newRow("no resize: left strip") << QPoint(7, 150) << false << true << int(HitNone);
    QTest::newRow("no resize: corner") << QPoint(399, 299) << false << true << int(HitNone);
    QTest::newRow("no resize: title at the edge") << QPoint(3, 3) << false << true << int(HitCaption);
    // Without a title widget nothing is caption.
    QTest::newRow("no title") << QPoint(50, 15) << true << false << int(HitNone);
    QTest::newRow("no title, no resize") << QPoint(3, 3) << false << false << int(HitNone);
}

void tst_Frameless::hitTestTable()
{
    QFETCH(QPoint, pos);
    QFETCH(bool, resizeEnable);
    QFETCH(bool, withTitle);
    QFETCH(int, expected);

    QWidget window;
    window.resize(400, 300);
    QWidget* title = addTitle(&window);
    QCOMPARE(hitTest(pos, window.size(), 8, resizeEnable, withTitle ? title : nullptr), expected);

    // The same answer from a frameless window holding that title widget.
    for (int kind : {Dialog, MainWindow, Widget}) {
        Window w = makeWindow(kind);
        w.widget->resize(400, 300);
        w.setResizeEnable(resizeEnable);
        if (withTitle)
            w.setTitleBar(addTitle(w.widget.get()));
        QCOMPARE(w.hitTest(pos), expected);
    }
}

void tst_Frameless::followResizeTable_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QPoint>("delta");
    QTest::addColumn<QRect>("expected");

    // From 100,100 400 x 300, at least 300 x 200.
    QTest::newRow("right grows") << int(HitRight) << QPoint(40, 9) << QRect(100, 100, 440, 300);
    QTest::newRow("bottom grows") << int(HitBottom) << QPoint(9, 30) << QRect(100, 100, 400, 330);
    QTest::newRow("left keeps the right edge") << int(HitLeft) << QPoint(-20, 0) << QRect(80, 100, 420, 300);
    QTest::newRow("top keeps the bottom edge") << int(HitTop) << QPoint(0, 50) << QRect(100, 150, 400, 250);
    QTest::newRow("bottom-right") << int(HitBottomRight) << QPoint(10, 20) << QRect(100, 100, 410, 320);
    QTest::newRow("top-left") << int(HitTopLeft) << QPoint(-10, -20) << QRect(90, 80, 410, 320);
    QTest::newRow("top-right") << int(HitTopRight) << QPoint(10, 10) << QRect(100, 110, 410, 290);
    QTest::newRow("bottom-left") << int(HitBottomLeft) << QPoint(10, 10) << QRect(110, 100, 390, 310);
    QTest::newRow("left stops at the minimum") << int(HitLeft) << QPoint(250, 0) << QRect(200, 100, 300, 300);
    QTest::newRow("top stops at the minimum") << int(HitTop) << QPoint(0, 250) << QRect(100, 200, 400, 200);
    QTest::newRow("right stops at the minimum") << int(HitRight) << QPoint(-250, 0) << QRect(100, 100, 300, 300);
    QTest::newRow("bottom stops at the maximum") << int(HitBottom) << QPoint(0, 900) << QRect(100, 100, 400, 600);
}

void tst_Frameless::followResizeTable()
{
    QFETCH(int, code);
    QFETCH(QPoint, delta);
    QFETCH(QRect, expected);
    QCOMPARE(followResize(QRect(100, 100, 400, 300), code, delta, QSize(300, 200), QSize(800, 600)),
             expected);
}

void tst_Frameless::windowFlags()
{
    QFETCH(int, kind);
    Window w = makeWindow(kind);
    const Qt::WindowFlags flags = w.widget->windowFlags();
    QVERIFY(flags.testFlag(Qt::FramelessWindowHint));
    QVERIFY(w.widget->isWindow());
    QVERIFY(w.widget->windowHandle());
    switch (kind) {
    case Dialog:
        // The dialog keeps what it had and loses only the frame.
        QCOMPARE(flags, QDialog().windowFlags() | Qt::FramelessWindowHint);
        break;
    case MainWindow:
        // Exactly frameless with a close button; Qt marks a parentless widget as a window.
        QCOMPARE(flags & ~Qt::Window, Qt::FramelessWindowHint | Qt::WindowCloseButtonHint);
        break;
    default:
        QCOMPARE(flags, QWidget().windowFlags() | Qt::FramelessWindowHint);
        break;
    }
    QCOMPARE(w.widget->testAttribute(Qt::WA_TranslucentBackground), desktopComposites());
}

void tst_Frameless::stateChangeFlags()
{
    QFETCH(int, kind);
    Window w = makeWindow(kind);
    w.setTitleBar(addTitle(w.widget.get()));
    QVERIFY(showAt(w.widget.get(), QRect(100, 100, 400, 300)));
    QSignalSpy spy(w.signalSource, SIGNAL(windowStateChange(bool)));

    const QPoint border(3, 150);
    const QPoint caption(50, 15);
    w.setResizeEnable(false);
    QCOMPARE(w.hitTest(border), int(HitNone));

    w.widget->showMaximized();
    QTRY_VERIFY_WITH_TIMEOUT(!spy.isEmpty(), 10000);
    QCOMPARE(spy.last().at(0).toBool(), true);
    QCOMPARE(w.hitTest(QPoint(3, w.widget->height() / 2)), int(HitNone));
    QCOMPARE(w.hitTest(caption), int(HitCaption));

    // Back to normal turns resizing on again, although it was off before maximising.
    spy.clear();
    w.widget->showNormal();
    QTRY_VERIFY_WITH_TIMEOUT(!spy.isEmpty(), 10000);
    QCOMPARE(spy.last().at(0).toBool(), false);
    QTRY_COMPARE_WITH_TIMEOUT(w.widget->size(), QSize(400, 300), 10000);
    QCOMPARE(w.hitTest(border), int(HitLeft));
}

void tst_Frameless::dragByCaptionMoves()
{
    QFETCH(int, kind);
    Window w = makeWindow(kind);
    w.setTitleBar(addTitle(w.widget.get()));
    QVERIFY(showAt(w.widget.get(), QRect(100, 100, 400, 300)));
    QWindow* handle = w.widget->windowHandle();

    // Neither the offscreen platform nor an X server without a window manager moves windows, so
    // the window follows the mouse itself.
    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(50, 15));
    QTest::mouseMove(handle, QPoint(80, 35));
    QTRY_COMPARE_WITH_TIMEOUT(w.widget->pos(), QPoint(130, 120), 10000);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(50, 15));
    QCOMPARE(w.widget->size(), QSize(400, 300));

    // After the release a move with no button held moves nothing.
    QTest::mouseMove(handle, QPoint(150, 150));
    QTest::qWait(0);
    QCOMPARE(w.widget->pos(), QPoint(130, 120));

    // A press away from the title and the border starts nothing.
    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(200, 150));
    QTest::mouseMove(handle, QPoint(220, 170));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(220, 170));
    QCOMPARE(w.widget->pos(), QPoint(130, 120));
}

void tst_Frameless::dragAtBorderResizes_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QPoint>("press");
    QTest::addColumn<QPoint>("delta");
    QTest::addColumn<QRect>("expected");

    // 100,100 400 x 300, at least 300 x 200.
    QTest::newRow("dialog, bottom-right") << int(Dialog) << QPoint(397, 297) << QPoint(-40, -30)
                                          << QRect(100, 100, 360, 270);
    QTest::newRow("main window, left") << int(MainWindow) << QPoint(2, 150) << QPoint(-20, 0)
                                       << QRect(80, 100, 420, 300);
    QTest::newRow("widget, top to the minimum") << int(Widget) << QPoint(200, 1) << QPoint(0, 150)
                                                << QRect(100, 200, 400, 200);
}

void tst_Frameless::dragAtBorderResizes()
{
    QFETCH(int, kind);
    QFETCH(QPoint, press);
    QFETCH(QPoint, delta);
    QFETCH(QRect, expected);

    Window w = makeWindow(kind);
    w.widget->setMinimumSize(300, 200);
    QVERIFY(showAt(w.widget.get(), QRect(100, 100, 400, 300)));
    QWindow* handle = w.widget->windowHandle();

    QTest::mousePress(handle, Qt::LeftButton, {}, press);
    QTest::mouseMove(handle, press + delta);
    QTRY_COMPARE_WITH_TIMEOUT(w.widget->geometry(), expected, 10000);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, press + delta);
}

void tst_Frameless::titleChildKeepsItsClick()
{
    FramelessMainWindow window;
    QWidget* title = addTitle(&window);
    window.setTitleBar(title);
    QVERIFY(showAt(&window, QRect(100, 100, 400, 300)));
    auto* button = title->findChild<QPushButton*>(QStringLiteral("titleButton"));
    QVERIFY(button);
    QSignalSpy clicked(button, &QPushButton::clicked);

    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(170, 15));
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(window.pos(), QPoint(100, 100));
}

void tst_Frameless::borderShowsResizeCursor()
{
    FramelessWidget window;
    auto* child = new QWidget(&window);
    child->setGeometry(0, 0, 400, 300);
    child->setCursor(Qt::PointingHandCursor);
    QVERIFY(showAt(&window, QRect(100, 100, 400, 300)));
    QWindow* handle = window.windowHandle();

    QTest::mouseMove(handle, QPoint(200, 150));
    QTest::mouseMove(handle, QPoint(2, 150));
    QCOMPARE(handle->cursor().shape(), Qt::SizeHorCursor);
    QTest::mouseMove(handle, QPoint(398, 298));
    QCOMPARE(handle->cursor().shape(), Qt::SizeFDiagCursor);
    // Back inside, the child's own cursor shows again.
    QTest::mouseMove(handle, QPoint(200, 150));
    QCOMPARE(handle->cursor().shape(), Qt::PointingHandCursor);
}

void tst_Frameless::suspendAndResume()
{
    FramelessMainWindow normal;
    FramelessDialog maximised;
    FramelessWidget hidden;
    FramelessWidget minimisedBefore;
    QVERIFY(showAt(&normal, QRect(50, 50, 300, 200)));
    QVERIFY(showAt(&maximised, QRect(400, 50, 300, 200)));
    maximised.showMaximized();
    QTRY_VERIFY_WITH_TIMEOUT(maximised.isMaximized(), 10000);
    QVERIFY(showAt(&minimisedBefore, QRect(50, 400, 300, 200)));
    minimisedBefore.showMinimized();
    QTRY_VERIFY_WITH_TIMEOUT(minimisedBefore.isMinimized(), 10000);
    hidden.setGeometry(400, 400, 300, 200);

    SleepNotifier::instance()->prepareForSleep(true);
    QTRY_VERIFY_WITH_TIMEOUT(normal.isMinimized(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(maximised.isMinimized(), 10000);
    QVERIFY(!hidden.isVisible());
    QVERIFY(minimisedBefore.isMinimized());

    SleepNotifier::instance()->prepareForSleep(false);
    QTRY_VERIFY_WITH_TIMEOUT(!normal.isMinimized(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!maximised.isMinimized(), 10000);
    // Resume shows the windows normal, also one that was maximised before.
    QCOMPARE(normal.windowState() & ~Qt::WindowActive, Qt::WindowNoState);
    QCOMPARE(maximised.windowState() & ~Qt::WindowActive, Qt::WindowNoState);
    // Only what the suspend minimised comes back: a hidden window stays hidden, a window that was
    // minimised before stays minimised.
    QVERIFY(!hidden.isVisible());
    QVERIFY(minimisedBefore.isMinimized());

    // A second resume notice finds nothing of its own to restore.
    normal.showMinimized();
    QTRY_VERIFY_WITH_TIMEOUT(normal.isMinimized(), 10000);
    SleepNotifier::instance()->prepareForSleep(false);
    QTest::qWait(0);
    QVERIFY(normal.isMinimized());
}

// What the operator did with a window between suspend and resume stands: resuming restores only
// a window that is still minimised.
void tst_Frameless::resumeLeavesTheOperatorsChoice_data()
{
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<int>("state");
    QTest::newRow("still minimised") << "" << true << int(Qt::WindowNoState);
    QTest::newRow("restored by the operator") << "maximise" << true << int(Qt::WindowMaximized);
    QTest::newRow("hidden by the operator") << "hide" << false << int(Qt::WindowMinimized);
}

void tst_Frameless::resumeLeavesTheOperatorsChoice()
{
    QFETCH(QString, meanwhile);
    QFETCH(bool, visible);
    QFETCH(int, state);
    FramelessMainWindow window;
    QVERIFY(showAt(&window, QRect(100, 100, 400, 300)));
    SleepNotifier::instance()->prepareForSleep(true);
    QTRY_VERIFY_WITH_TIMEOUT(window.isMinimized(), 10000);
    if (meanwhile == QLatin1String("maximise"))
        window.showMaximized();
    else if (meanwhile == QLatin1String("hide"))
        window.hide();

    SleepNotifier::instance()->prepareForSleep(false);
    QCOMPARE(window.isVisible(), visible);
    QTRY_COMPARE_WITH_TIMEOUT(int(window.windowState() & ~Qt::WindowActive), state, 10000);
}

void tst_Frameless::backgroundPaintedWithoutCompositor()
{
    if (desktopComposites())
        QSKIP("a compositor runs here; translucency is what the window gets");
    QFETCH(int, kind);
    Window w = makeWindow(kind);
    const QColor colour(20, 160, 60);
    QPalette palette = w.widget->palette();
    palette.setColor(QPalette::Window, colour);
    w.widget->setPalette(palette);
    QVERIFY(showAt(w.widget.get(), QRect(100, 100, 400, 300)));
    QScreen* screen = w.widget->screen();
    QVERIFY(screen);

    // What the screen shows of the window, not what Qt would paint into it.
    auto shown = [&] {
        return screen->grabWindow(w.widget->winId()).toImage().pixelColor(200, 150);
    };
    QTRY_COMPARE_WITH_TIMEOUT(shown(), colour, 10000);
}

QV_TEST_MAIN(tst_Frameless)

#include "tst_frameless.moc"
