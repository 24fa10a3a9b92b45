// Small display helpers: HTML text, accelerators, navigation keys, screen fitting, units,
// shortcut texts, quoting and unique names.

#include "KitTest.h"

#include "gui/DisplayUtils.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QLocale>
#include <QScreen>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>
#include <QWidget>

namespace {

// Records the key presses sent to it.
class KeyRecorder : public QObject
{
public:
    // A copy of each recorded press, so the test can check the event that translateNavigationKey
    // built rather than the one it was given.
    struct Press {
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        bool autoRepeat;
        int count;
    };
    QList<Press> presses;

    // Each KeyPress is recorded and returned as handled. All other events go to QObject::event.
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            presses.append({key->key(), key->modifiers(), key->text(), key->isAutoRepeat(), key->count()});
            return true;
        }
        return QObject::event(event);
    }
};

} // namespace

class TestDisplayUtils : public QObject
{
    Q_OBJECT

private slots:
    // spacesAndLinesToHtml turns line feeds into "<br />" and spaces into "&nbsp;" and leaves <, &
    // and " as they are. escapeHtml also escapes those characters but leaves the "&" of its own
    // "&nbsp;" unescaped.
    void html_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("spacesAndLines");
        QTest::addColumn<QString>("escaped");
        QTest::newRow("line feed then blank") << "\n " << "<br />&nbsp;" << "<br />&nbsp;";
        QTest::newRow("markup") << "<b> & \"x\"" << "<b>&nbsp;&&nbsp;\"x\""
                                << "&lt;b&gt;&nbsp;&amp;&nbsp;&quot;x&quot;";
        QTest::newRow("plain") << "abc" << "abc" << "abc";
    }
    void html()
    {
        QFETCH(QString, text);
        QFETCH(QString, spacesAndLines);
        QFETCH(QString, escaped);
        QCOMPARE(spacesAndLinesToHtml(text), spacesAndLines);
        QCOMPARE(escapeHtml(text), escaped);
    }

    // index is the position of the "&" that marks the accelerator. A doubled "&&" is a literal
    // ampersand and is skipped. In "&&&x" the marker is at 2, and removing it leaves "&&x". A
    // trailing "&" with nothing after it marks nothing.
    void accelerators_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("removed");
        QTest::newRow("&File") << "&File" << 0 << "File";
        QTest::newRow("Save &As") << "Save &As" << 5 << "Save As";
        QTest::newRow("A&&B") << "A&&B" << -1 << "A&&B";
        QTest::newRow("&&&x") << "&&&x" << 2 << "&&x";
        QTest::newRow("trailing &") << "Edit&" << -1 << "Edit&";
        QTest::newRow("none") << "Plain" << -1 << "Plain";
        QTest::newRow("empty") << "" << -1 << "";
    }
    void accelerators()
    {
        QFETCH(QString, text);
        QFETCH(int, index);
        QFETCH(QString, removed);
        QCOMPARE(acceleratorIndex(text), index);
        // hasAccelerator must agree with acceleratorIndex for every row.
        QCOMPARE(hasAccelerator(text), index != -1);
        QCOMPARE(removeAccelerator(text), removed);
    }

    // Ctrl+F and Ctrl+D give PageDown, Ctrl+B and Ctrl+U give PageUp, G gives Home, Shift+G gives
    // End, J gives Down, K gives Up, L gives Return, and Ctrl+[ gives Escape. Ctrl is dropped when
    // it is part of the chord, while Alt in Ctrl+Alt+D is kept. Shift is dropped for End but kept
    // on Shift+K, and Ctrl is kept on G. F, U and [ without Ctrl, and Ctrl+X, send nothing.
    void navigationKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("sentKey"); // 0: nothing sent
        QTest::addColumn<int>("sentModifiers");
        const int ctrl = Qt::ControlModifier;
        const int shift = Qt::ShiftModifier;
        const int alt = Qt::AltModifier;
        QTest::newRow("Ctrl+F") << int(Qt::Key_F) << ctrl << int(Qt::Key_PageDown) << 0;
        QTest::newRow("Ctrl+Alt+D") << int(Qt::Key_D) << (ctrl | alt) << int(Qt::Key_PageDown) << alt;
        QTest::newRow("F") << int(Qt::Key_F) << 0 << 0 << 0;
        QTest::newRow("Ctrl+B") << int(Qt::Key_B) << ctrl << int(Qt::Key_PageUp) << 0;
        QTest::newRow("Ctrl+U") << int(Qt::Key_U) << ctrl << int(Qt::Key_PageUp) << 0;
        QTest::newRow("U") << int(Qt::Key_U) << 0 << 0 << 0;
        QTest::newRow("G") << int(Qt::Key_G) << 0 << int(Qt::Key_Home) << 0;
        QTest::newRow("Shift+G") << int(Qt::Key_G) << shift << int(Qt::Key_End) << 0;
        QTest::newRow("Ctrl+G") << int(Qt::Key_G) << ctrl << int(Qt::Key_Home) << ctrl;
        QTest::newRow("J") << int(Qt::Key_J) << 0 << int(Qt::Key_Down) << 0;
        QTest::newRow("Shift+K") << int(Qt::Key_K) << shift << int(Qt::Key_Up) << shift;
        QTest::newRow("L") << int(Qt::Key_L) << 0 << int(Qt::Key_Return) << 0;
        QTest::newRow("Ctrl+[") << int(Qt::Key_BracketLeft) << ctrl << int(Qt::Key_Escape) << 0;
        QTest::newRow("[") << int(Qt::Key_BracketLeft) << 0 << 0 << 0;
        QTest::newRow("X") << int(Qt::Key_X) << ctrl << 0 << 0;
    }
    void navigationKeys()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, sentKey);
        QFETCH(int, sentModifiers);
        KeyRecorder target;
        // The text "t", autoRepeat true and count 3 let the test see that the sent press copies
        // the text but resets autoRepeat to false and count to 1.
        QKeyEvent event(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), QStringLiteral("t"), true, 3);
        // The event starts out ignored, so afterwards its accepted state shows that
        // translateNavigationKey accepted it exactly when it sent a key.
        event.ignore();
        QCOMPARE(translateNavigationKey(&event, &target), sentKey != 0);
        QCOMPARE(event.isAccepted(), sentKey != 0);
        if (sentKey == 0) {
            QVERIFY(target.presses.isEmpty());
            return;
        }
        QCOMPARE(target.presses.size(), 1);
        const auto& press = target.presses.first();
        QCOMPARE(press.key, sentKey);
        QCOMPARE(int(press.modifiers), sentModifiers);
        QCOMPARE(press.text, QStringLiteral("t"));
        QVERIFY(!press.autoRepeat);
        QCOMPARE(press.count, 1);
    }

    // In "bottom right", 1800 + 300 passes the right edge 1919, so x becomes 1919 - 300 = 1619,
    // and y becomes 1079 - 200 = 879. A negative or oversized position goes to 0. The last row
    // shows the lower bound is 0 and not the area's own left and top: 100,100 stays outside an
    // area that starts at 500,500.
    void fitToArea_data()
    {
        QTest::addColumn<QPoint>("position");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QPoint>("fitted");
        const QRect fullHd(QPoint(0, 0), QPoint(1919, 1079));
        QTest::newRow("bottom right") << QPoint(1800, 1000) << QSize(300, 200) << fullHd << QPoint(1619, 879);
        QTest::newRow("left of the screen") << QPoint(-50, 20) << QSize(300, 200) << fullHd << QPoint(0, 20);
        QTest::newRow("inside") << QPoint(10, 10) << QSize(300, 200) << fullHd << QPoint(10, 10);
        QTest::newRow("larger than the area") << QPoint(10, 10) << QSize(3000, 2000) << fullHd << QPoint(0, 0);
        QTest::newRow("left and top edges unused") << QPoint(100, 100) << QSize(50, 50) << QRect(500, 500, 400, 400) << QPoint(100, 100);
    }
    void fitToArea()
    {
        QFETCH(QPoint, position);
        QFETCH(QSize, size);
        QFETCH(QRect, area);
        QFETCH(QPoint, fitted);
        QCOMPARE(fitPositionToArea(position, size.width(), size.height(), area), fitted);
    }

    // A point one pixel inside the bottom-right of the primary screen's available geometry forces
    // a move. The screen-based helpers must give the same result as fitPositionToArea on that
    // geometry, and moveToFitScreen must use the widget's own size, 120x80.
    void fitToScreen()
    {
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        const QPoint far = available.bottomRight() - QPoint(1, 1);
        QCOMPARE(positionToFitScreen(far, 100, 50), fitPositionToArea(far, 100, 50, available));
        QWidget widget;
        widget.resize(120, 80);
        moveToFitScreen(&widget, far);
        QCOMPARE(widget.pos(), fitPositionToArea(far, 120, 80, available));
    }

    // The rows follow points times dpi over 72 with the fraction lost: 10 at 96 gives 13.3,
    // expected 13; 12 at 96 gives exactly 16; 1 at 100 gives 1.39, expected 1.
    void points_data()
    {
        QTest::addColumn<int>("points");
        QTest::addColumn<int>("dpi");
        QTest::addColumn<int>("pixels");
        QTest::newRow("10 at 96") << 10 << 96 << 13;
        QTest::newRow("12 at 96") << 12 << 96 << 16;
        QTest::newRow("7 at 72") << 7 << 72 << 7;
        QTest::newRow("1 at 100") << 1 << 100 << 1;
        QTest::newRow("0") << 0 << 96 << 0;
    }
    void points()
    {
        QFETCH(int, points);
        QFETCH(int, dpi);
        QFETCH(int, pixels);
        QCOMPARE(pointsToPixels(points, dpi), pixels);
    }

    // The result is the lowercased text. A string and a QKeySequence parsed from it give the same
    // result. A two-chord sequence keeps its ", " separator, and "Del" becomes "del".
    void shortcutTexts_data()
    {
        QTest::addColumn<QString>("native");
        QTest::addColumn<QString>("portable");
        QTest::newRow("ctrl+shift+a") << "Ctrl+Shift+A" << "ctrl+shift+a";
        QTest::newRow("delete") << "Del" << "del";
        QTest::newRow("sequence") << "Ctrl+K, Ctrl+C" << "ctrl+k, ctrl+c";
        QTest::newRow("empty") << "" << "";
    }
    void shortcutTexts()
    {
        QFETCH(QString, native);
        QFETCH(QString, portable);
        QCOMPARE(portableShortcutText(native), portable);
        QCOMPARE(portableShortcutText(QKeySequence(native)), portable);
    }

    void quoting()
    {
        // The default locale is saved and restored, so later tests are not affected. quoteString
        // uses the default locale's quotation marks, which differ between German and US English.
        const QLocale previous;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        QCOMPARE(quoteString(QStringLiteral("x")), QStringLiteral("\u201ex\u201c"));
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QCOMPARE(quoteString(QStringLiteral("x")), QStringLiteral("\u201cx\u201d"));
        QLocale::setDefault(previous);
    }

    // " (n)" is appended with the lowest free n, starting at 1. So in "gap" "a (1)" is chosen even
    // though "a (2)" is taken. Names are compared case-sensitively, so "notes" is kept.
    void uniqueNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("unique");
        QTest::newRow("taken twice") << "Notes" << QStringList {"Notes", "Notes (1)"} << "Notes (2)";
        QTest::newRow("free") << "Notes" << QStringList {"Other"} << "Notes";
        QTest::newRow("case counts") << "notes" << QStringList {"Notes"} << "notes";
        QTest::newRow("gap") << "a" << QStringList {"a", "a (2)"} << "a (1)";
    }
    void uniqueNames()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, names);
        QFETCH(QString, unique);
        renameToUnique(&name, names);
        QCOMPARE(name, unique);
    }

    // The receiver becomes active only if the string-based SLOT(start()) was connected to timeout,
    // which proves that the four-argument form connects it. The two-argument form only sets the
    // interval and single-shot. 60000 ms is only an upper bound on the wait.
    void timerSetUp()
    {
        QTimer timer;
        QTimer receiver;
        initSingleShotTimer(&timer, 5, &receiver, SLOT(start()));
        QVERIFY(timer.isSingleShot());
        QCOMPARE(timer.interval(), 5);
        QSignalSpy fired(&timer, &QTimer::timeout);
        timer.start();
        QVERIFY(fired.wait(60000));
        QVERIFY(receiver.isActive());

        QTimer unconnected;
        initSingleShotTimer(&unconnected, 7);
        QCOMPARE(unconnected.interval(), 7);
        QVERIFY(unconnected.isSingleShot());
    }

    // onWorker starts true, so the check fails unless the lambda ran on the worker and stored
    // false there.
    void mainThread()
    {
        QVERIFY(isMainThread());
        bool onWorker = true;
        std::unique_ptr<QThread> worker(QThread::create([&onWorker] { onWorker = isMainThread(); }));
        worker->start();
        QVERIFY(worker->wait(60000));
        QVERIFY(!onWorker);
    }

    // The delete key's name is the fixed text "Delete", and the small icon size only has to be
    // positive.
    void names()
    {
        QCOMPARE(deleteKeyName(), QStringLiteral("Delete"));
        QVERIFY(smallIconSize() > 0);
    }
};

KIT_TEST_MAIN(TestDisplayUtils)
#include "tst_displayutils.moc"
