// The small shared widgets: centring on the desktop, the icon font, the busy ring, the notice,
// the picture list's delegate and the picture switch.

#include "CenterOnDesktop.h"
#include "IconHelper.h"
#include "ImageSwitch.h"
#include "ListWidgetDelegate.h"
#include "Loading.h"
#include "Toast.h"
#include "ToastDlg.h"

#include "QvTest.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>

#include <cmath>

namespace {

// Absolute difference within the tolerance; 0.01 is enough for the three-decimal ring coordinates
// below, such as 40.371.
bool near(double a, double b, double tolerance = 0.01)
{
    return std::abs(a - b) <= tolerance;
}

// A Loading inside a shown parent, so that it gets its size the way the main window's overlay
// gives it one.
struct ShownLoading
{
    // Declared before loading so that the parent is already built when the member initialiser
    // creates the Loading inside it; the parent deletes it.
    QWidget parent;
    Loading* loading = new Loading(&parent);

    // The Loading gets a fixed size inside a larger 200x200 parent; the result of the exposure
    // wait is returned so that callers can QVERIFY it.
    bool show(const QSize& size)
    {
        loading->setFixedSize(size);
        parent.resize(200, 200);
        parent.show();
        return QTest::qWaitForWindowExposed(&parent, 10000);
    }

    QImage render()
    {
        // A transparent fill leaves alpha 0 wherever nothing is painted, which isDot relies on.
        QImage image(loading->size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        // Each render runs one paint, and a paint moves the animation on by one step, as
        // loadingTrailRunsClockwise checks through currentIndex.
        loading->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }
};

// A pixel counts as part of a dot when its alpha is above half; the point is rounded to the
// nearest pixel.
bool isDot(const QImage& image, const QPointF& at)
{
    return qAlpha(image.pixel(at.toPoint())) > 128;
}

} // namespace

class tst_SmallWidgets : public QObject
{
    Q_OBJECT

private slots:
    void centeredPosition_data();
    void centeredPosition();
    void centerOnDesktopMovesTheWidget();

    void iconHelperSharedFont();

    void loadingRingOfTheMainWindow();
    void loadingRingSitsInTheTopLeftSquare();
    void loadingTrailRunsClockwise();
    void loadingDotCountIsClamped_data();
    void loadingDotCountIsClamped();
    void loadingPaintsNothingBeforeItsGeometry();
    void loadingCountChangeBeforeResize();
    void loadingStartStop();

    void toastHidesItself();
    void toastNewNoticeRestartsTheTime();
    void toastLevels_data();
    void toastLevels();

    void delegateOwnedByItsParent();
    void delegateEditorTakesTheItemRectangle();

    void imageSwitchToggles();
    void imageSwitchStyles();

    void cleanup();
};

void tst_SmallWidgets::cleanup()
{
    // Hides the shared toast after every case, so that a notice left up by one case cannot be seen
    // by the next.
    Toast::instance().dialog()->hide();
}

void tst_SmallWidgets::centeredPosition_data()
{
    QTest::addColumn<QSize>("desktop");
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QPoint>("expected");
    // Expected points are half the desktop minus half the window, each halved with integer
    // division: 1920/2 - 553/2 = 960 - 276 = 684 and 1080/2 - 403/2 = 540 - 201 = 339.
    QTest::newRow("export dialog on full HD") << QSize(1920, 1080) << QSize(553, 403) << QPoint(684, 339);
    QTest::newRow("text dialog on full HD") << QSize(1920, 1080) << QSize(1221, 768) << QPoint(350, 156);
    // Odd sizes: 1365/2 - 373/2 = 682 - 186 = 496 and 767/2 - 199/2 = 383 - 99 = 284.
    QTest::newRow("odd sizes halve downwards") << QSize(1365, 767) << QSize(373, 199) << QPoint(496, 284);
    // The desktop is the whole virtual size, so two 1920-wide screens give 3840 and the window
    // lands across the seam at 1920 - 186 = 1734.
    QTest::newRow("two screens side by side") << QSize(3840, 1080) << QSize(373, 199) << QPoint(1734, 441);
    // A window wider than the desktop keeps its negative offset: 400 - 610 = -210.
    QTest::newRow("window larger than the desktop") << QSize(800, 600) << QSize(1221, 768) << QPoint(-210, -84);
}

void tst_SmallWidgets::centeredPosition()
{
    QFETCH(QSize, desktop);
    QFETCH(QSize, window);
    QFETCH(QPoint, expected);
    QCOMPARE(centeredOnDesktop(desktop, window), expected);
}

void tst_SmallWidgets::centerOnDesktopMovesTheWidget()
{
    QWidget widget;
    widget.resize(553, 403);
    centerOnDesktop(&widget);
    // The comparison with the pure function uses the real virtual size, so it holds on any screen;
    // the literal point is checked only on full HD.
    const QSize desktop = QGuiApplication::primaryScreen()->virtualSize();
    QCOMPARE(widget.pos(), centeredOnDesktop(desktop, QSize(553, 403)));
    if (desktop == QSize(1920, 1080))
        QCOMPARE(widget.pos(), QPoint(684, 339));
}

void tst_SmallWidgets::iconHelperSharedFont()
{
    IconHelper* helper = IconHelper::Instance();
    QVERIFY(helper);
    QCOMPARE(IconHelper::Instance(), helper);
    // The helper is a single instance owned by the application object.
    QCOMPARE(helper->parent(), QCoreApplication::instance());

    QLabel label;
    QPushButton button;
    // Each call sets the glyph as the widget's text and gives the widget the icon font at the
    // given point size.
    helper->setIcon(&label, QChar(0xf00d), 10);
    helper->setIcon(&button, QChar(0xf096), 14);
    QCOMPARE(label.text(), QString(QChar(0xf00d)));
    QCOMPARE(button.text(), QString(QChar(0xf096)));
    // The last size stays in the shared font; the label keeps the font it was given.
    QCOMPARE(label.font().pointSize(), 10);
    QCOMPARE(button.font().pointSize(), 14);

    // The family checks need the font loaded from the resources, so without it the case stops
    // here.
    if (!QFile::exists(QStringLiteral(":/image/fontawesome-webfont.ttf")))
        QSKIP("the icon font is not among this build's resources");
    QVERIFY(!helper->family().isEmpty());
    QCOMPARE(label.font().family(), helper->family());
    // inFontUcs4 tells whether the label's font really holds the glyph rather than falling back to
    // another font.
    QVERIFY(QFontMetrics(label.font()).inFontUcs4(0xf00d));
    QVERIFY(QFontMetrics(button.font()).inFontUcs4(0xf096));
}

void tst_SmallWidgets::loadingRingOfTheMainWindow()
{
    ShownLoading l;
    // Ten dots with diameters from 10 down to 2 in a 50x50 widget give the numbers checked below.
    l.loading->setDotCount(10);
    l.loading->setMaxDiameter(10.0f);
    l.loading->setMinDiameter(2.0f);
    QVERIFY(l.show(QSize(50, 50)));

    // Both lists are read from the widget as its last resize left them.
    const QList<float>& radii = l.loading->dotRadii();
    const QList<QPointF>& centres = l.loading->dotCentres();
    QCOMPARE(radii.size(), 10);
    QCOMPARE(centres.size(), 10);
    // Radii from 5 down to 1 in steps of 4/9.
    QVERIFY(near(radii.first(), 5.0));
    QVERIFY(near(radii.last(), 1.0));
    QVERIFY(near(radii.at(0) - radii.at(1), 4.0 / 9.0));
    // Ring radius 19 around 25, 25; dot 0 at three o'clock, dot 1 36 degrees clockwise.
    QVERIFY2(near(centres.at(0).x(), 44.0) && near(centres.at(0).y(), 25.0),
             qPrintable(QStringLiteral("dot 0 at %1,%2").arg(centres.at(0).x()).arg(centres.at(0).y())));
    // Dot 1 lies at 36 degrees: 25 + 19 cos 36 = 40.371 and 25 + 19 sin 36 = 36.168; y grows
    // downwards, so that is clockwise from three o'clock.
    QVERIFY2(near(centres.at(1).x(), 40.371) && near(centres.at(1).y(), 36.168),
             qPrintable(QStringLiteral("dot 1 at %1,%2").arg(centres.at(1).x()).arg(centres.at(1).y())));
    // Dot 5 is half way round, at 25 - 19 = 6.
    QVERIFY(near(centres.at(5).x(), 6.0) && near(centres.at(5).y(), 25.0));
}

void tst_SmallWidgets::loadingRingSitsInTheTopLeftSquare()
{
    ShownLoading l;
    QVERIFY(l.show(QSize(80, 50)));
    // 20 dots, largest 30: ring radius 50/2 - 15 - 1 = 9 around 25, 25, not the widget's centre.
    const QList<QPointF>& centres = l.loading->dotCentres();
    // The default ring has 20 dots, so dot 10 sits opposite dot 0, at 25 - 9 = 16.
    QCOMPARE(centres.size(), 20);
    QVERIFY(near(centres.at(0).x(), 34.0) && near(centres.at(0).y(), 25.0));
    QVERIFY(near(centres.at(10).x(), 16.0) && near(centres.at(10).y(), 25.0));
}

void tst_SmallWidgets::loadingTrailRunsClockwise()
{
    ShownLoading l;
    l.loading->setDotCount(10);
    l.loading->setMaxDiameter(10.0f);
    l.loading->setMinDiameter(2.0f);
    QVERIFY(l.show(QSize(50, 50)));
    const QList<QPointF> centres = l.loading->dotCentres();

    // The largest dot (radius 5) is at the index's place, the dots behind it (counter-clockwise)
    // shrink and the one ahead of it is the smallest (radius 1). 3.5 pixels beside a centre lies
    // inside only the largest dots.
    const QPointF aside(3.5, 0);
    // The index need not be 0 here because showing the widget can already paint it; taking it
    // modulo 10 wraps round the ring.
    const int first = l.loading->currentIndex();
    QImage frame = l.render();
    QCOMPARE(l.loading->currentIndex(), first + 1);
    QVERIFY(isDot(frame, centres.at(first % 10) + aside));
    // The dot just behind has radius 5 - 4/9, about 4.56, so 3.5 pixels aside still falls inside
    // it.
    QVERIFY(isDot(frame, centres.at((first + 9) % 10) + aside));
    // The dot ahead has radius 1, so the same point is outside it.
    QVERIFY(!isDot(frame, centres.at((first + 1) % 10) + aside));

    // One frame later the largest dot has moved one place clockwise.
    frame = l.render();
    QVERIFY(isDot(frame, centres.at((first + 1) % 10) + aside));
    QVERIFY(!isDot(frame, centres.at((first + 2) % 10) + aside));
    // The ring's centre stays empty.
    QVERIFY(!isDot(frame, QPointF(25, 25)));
}

void tst_SmallWidgets::loadingDotCountIsClamped_data()
{
    QTest::addColumn<int>("count");
    // Counts below two all have to end as a two-dot ring.
    QTest::newRow("one") << 1;
    QTest::newRow("none") << 0;
    QTest::newRow("negative") << -3;
}

void tst_SmallWidgets::loadingDotCountIsClamped()
{
    QFETCH(int, count);
    ShownLoading l;
    l.loading->setDotCount(count);
    QVERIFY(l.show(QSize(50, 50)));
    const QList<float>& radii = l.loading->dotRadii();
    // Two dots leave only the two ends of the range: radius 15 from the default largest diameter
    // of 30, and 2.5 for the smallest.
    QCOMPARE(radii.size(), 2);
    for (float r : radii)
        QVERIFY(std::isfinite(r));
    QVERIFY(near(radii.at(0), 15.0));
    QVERIFY(near(radii.at(1), 2.5));
    // Painting the clamped ring has to go through without failing.
    l.render();
}

void tst_SmallWidgets::loadingPaintsNothingBeforeItsGeometry()
{
    // A widget that never got a resize event has no ring: painting it draws nothing and does not
    // advance the animation.
    struct Probe : Loading
    {
        // Calls the protected paintEvent directly, with no resize event having come first.
        void paintNow()
        {
            QPaintEvent event(QRect(0, 0, 50, 50));
            paintEvent(&event);
        }
    } probe;
    // No resize event yet, so no radii have been worked out.
    QVERIFY(probe.dotRadii().isEmpty());
    probe.paintNow();
    // The paint left the index at 0, so the animation did not move.
    QCOMPARE(probe.currentIndex(), 0);
}

void tst_SmallWidgets::loadingCountChangeBeforeResize()
{
    ShownLoading l;
    l.loading->setDotCount(10);
    QVERIFY(l.show(QSize(50, 50)));
    // More dots than the ring holds until the next resize: the ring as it stands is drawn.
    l.loading->setDotCount(40);
    QCOMPARE(l.loading->dotRadii().size(), 10);
    const int before = l.loading->currentIndex();
    l.render();
    // The ten-dot ring is still painted, and painting still moves the index on by one.
    QCOMPARE(l.loading->currentIndex(), before + 1);
    l.loading->setFixedSize(60, 60);
    // Waits because the resize that rebuilds the ring for 40 dots may be delivered later, through
    // the event loop.
    QTRY_COMPARE(l.loading->dotRadii().size(), 40);
}

void tst_SmallWidgets::loadingStartStop()
{
    ShownLoading l;
    QVERIFY(l.show(QSize(50, 50)));
    // Showing the widget does not start the animation.
    QVERIFY(!l.loading->isRunning());
    const int before = l.loading->currentIndex();
    l.loading->start();
    QVERIFY(l.loading->isRunning());
    QVERIFY(l.loading->isVisible());
    // Once started, the timer has to move the index on by at least three steps within 10 s.
    QTRY_VERIFY_WITH_TIMEOUT(l.loading->currentIndex() >= before + 3, 10000);
    l.loading->stop();
    QVERIFY(!l.loading->isRunning());
    // Stopping ends the animation but leaves the widget shown.
    QVERIFY(l.loading->isVisible());
}

void tst_SmallWidgets::toastHidesItself()
{
    Toast& toast = Toast::instance();
    // Every call returns the same Toast.
    QCOMPARE(&Toast::instance(), &toast);
    toast.show(0, QStringLiteral("<b>Saved</b>"));
    ToastDlg* dlg = toast.dialog();
    QVERIFY(dlg->isVisible());
    QVERIFY(!dlg->isModal());
    // Only the hint bits are compared; the window type is checked on its own on the next line.
    QCOMPARE(dlg->windowFlags() & ~Qt::WindowType_Mask,
             Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    QCOMPARE(dlg->windowType(), Qt::Tool);
    QCOMPARE(dlg->label()->text(), QStringLiteral("<b>Saved</b>"));
    // Plain text, so the markup is shown as written instead of being rendered bold.
    QCOMPARE(dlg->label()->textFormat(), Qt::PlainText);
    QCOMPARE(dlg->label()->height(), 45);
    // The notice hides itself without any call from the test.
    QTRY_VERIFY_WITH_TIMEOUT(!dlg->isVisible(), 15000);
}

void tst_SmallWidgets::toastNewNoticeRestartsTheTime()
{
    Toast& toast = Toast::instance();
    toast.show(0, QStringLiteral("first"));
    // A pause that sets the scene, not a wait for a result: whatever it really lasts, the second
    // notice must stay up 2000 ms (coarse timers may be 5 % early) from its own show.
    QTest::qWait(1000);
    QElapsedTimer sinceSecond;
    sinceSecond.start();
    // Level 2 is a red notice; the #fb500f checked below is its lower colour stop.
    toast.show(2, QStringLiteral("second"));
    ToastDlg* dlg = toast.dialog();
    QCOMPARE(dlg->label()->text(), QStringLiteral("second"));
    QVERIFY(dlg->label()->styleSheet().contains(QLatin1String("#fb500f")));
    QTRY_VERIFY_WITH_TIMEOUT(!dlg->isVisible(), 15000);
    // 1900 ms is 2000 less 5 %; a hide timed from the first notice would come about 1000 ms after
    // the second and fail this.
    QVERIFY2(sinceSecond.elapsed() >= 1900,
             qPrintable(QStringLiteral("hidden %1 ms after the second notice").arg(sinceSecond.elapsed())));
}

void tst_SmallWidgets::toastLevels_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("stops");
    // Level 0 is grey and 1 is amber; 2, 5 and -1 all come out red.
    QTest::newRow("0 grey") << 0 << "stop : 0 #636363, stop:1 #575757";
    QTest::newRow("1 amber") << 1 << "stop : 0 #fcdb90, stop:1 #cb7d2e";
    QTest::newRow("2 red") << 2 << "stop : 0 #f9865a, stop:1 #fb500f";
    QTest::newRow("5 red") << 5 << "stop : 0 #f9865a, stop:1 #fb500f";
    QTest::newRow("-1 red") << -1 << "stop : 0 #f9865a, stop:1 #fb500f";
}

void tst_SmallWidgets::toastLevels()
{
    QFETCH(int, level);
    QFETCH(QString, stops);
    Toast::instance().show(level, QStringLiteral("notice"));
    // The whole style sheet is compared, with the level's two colour stops placed inside the
    // gradient.
    const QString expected =
        QStringLiteral("color: white; border-radius:5px;padding: 3px 8px 3px 8px;margin:1px;"
                       "background: qlineargradient(spread : pad, x1 : 0, y1 : 0, x2 : 0, y2 : 1, ")
        + stops + QStringLiteral("); ");
    QCOMPARE(Toast::instance().dialog()->label()->styleSheet(), expected);
}

void tst_SmallWidgets::delegateOwnedByItsParent()
{
    auto* owner = new QObject;
    // QPointer becomes null when its object is deleted, which shows that deleting the owner
    // deleted the delegate.
    QPointer<ListWidgetDelegate> delegate = new ListWidgetDelegate(owner);
    QCOMPARE(delegate->parent(), owner);
    delete owner;
    QVERIFY(delegate.isNull());
}

void tst_SmallWidgets::delegateEditorTakesTheItemRectangle()
{
    ListWidgetDelegate delegate;
    QLineEdit editor;
    QStyleOptionViewItem option;
    option.rect = QRect(12, 34, 255, 150);
    // An invalid index is passed, so the rectangle can come only from the option.
    delegate.updateEditorGeometry(&editor, option, QModelIndex());
    QCOMPARE(editor.geometry(), QRect(12, 34, 255, 150));
}

void tst_SmallWidgets::imageSwitchToggles()
{
    ImageSwitch sw;
    QSignalSpy spy(&sw, &ImageSwitch::switchCheck);
    // Both size hints are 87x28, the size the style 1 pictures have in imageSwitchStyles.
    QCOMPARE(sw.sizeHint(), QSize(87, 28));
    QCOMPARE(sw.minimumSizeHint(), QSize(87, 28));
    QCOMPARE(sw.getChecked(), false);
    QCOMPARE(sw.currentImage(), QStringLiteral(":/image/imageswitch/btncheckoff2.png"));

    // Setting the state it already has and then changing it in code must not emit switchCheck.
    sw.setChecked(false);
    sw.setChecked(true);
    QCOMPARE(sw.currentImage(), QStringLiteral(":/image/imageswitch/btncheckon2.png"));
    QCOMPARE(spy.count(), 0);   // setting the state by code says nothing
    sw.setChecked(false);

    // The widget is given its real size so that the click, aimed at the middle, lands inside it.
    sw.resize(87, 28);
    // A click flips the state and emits the new value, here true.
    QTest::mouseClick(&sw, Qt::LeftButton);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toBool(), true);
    QCOMPARE(sw.getChecked(), true);
    // The isChecked property reads the same state as getChecked.
    QCOMPARE(sw.property("isChecked").toBool(), true);
    QTest::mouseClick(&sw, Qt::LeftButton);
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(1).at(0).toBool(), false);
    QCOMPARE(sw.currentImage(), QStringLiteral(":/image/imageswitch/btncheckoff2.png"));
}

void tst_SmallWidgets::imageSwitchStyles()
{
    ImageSwitch sw;
    sw.setChecked(true);
    sw.setButtonStyle(ImageSwitch::ButtonStyle_3);
    QCOMPARE(sw.getButtonStyle(), ImageSwitch::ButtonStyle_3);
    // Choosing a style resizes the widget to that style's pictures: 96x38 for style 3, 87x28 for
    // style 1.
    QCOMPARE(sw.size(), QSize(96, 38));
    QCOMPARE(sw.currentImage(), QStringLiteral(":/image/imageswitch/btncheckon3.png"));
    // Setting the style through the property system has the same effect as calling the setter.
    sw.setProperty("buttonStyle", QVariant::fromValue(ImageSwitch::ButtonStyle_1));
    QCOMPARE(sw.size(), QSize(87, 28));
    QCOMPARE(sw.currentImage(), QStringLiteral(":/image/imageswitch/btncheckon1.png"));
    sw.setChecked(false);
    QCOMPARE(sw.currentImage(), QStringLiteral(":/image/imageswitch/btncheckoff1.png"));
    // Painting a picture that is not there draws nothing and does not fail.
    QImage image(sw.size(), QImage::Format_ARGB32);
    // The render only has to go through; the image's contents are never checked.
    sw.render(&image);
}

QV_TEST_MAIN(tst_SmallWidgets)

#include "tst_smallwidgets.moc"
