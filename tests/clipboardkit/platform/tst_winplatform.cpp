// The platform layer on a scripted window system: which windows count as a target (owners,
// popups, loops, long chains, panel classes), the foreground search, raising, the paste and copy
// keystrokes with held modifiers released and restored, the clipboard polling, key mapping,
// folders and fixed answers, the portable-installation check; and, in child processes, the
// console control events, the application factories and the configuration migration.

#include "ChildProgram.h"
#include "FakeNativeApi.h"
#include "KitTest.h"

#include "common/Log.h"
#include "platform/DummyClipboard.h"
#include "platform/PlatformQueries.h"
#include "platform/WinPlatform.h"
#include "platform/WinPlatformClipboard.h"
#include "platform/WinPlatformWindow.h"
#include "platform/native/X11NativeApi.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <csignal>
#include <memory>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Windows = QVector<quintptr>;
// A key event as the tests write it: the virtual key and whether it is a key-up event.
using KeyStroke = QPair<int, bool>;
using KeyStrokes = QVector<KeyStroke>;

// Timeout in milliseconds for waits on child processes, signals and clipboard changes. runHelper
// allows twice this for a child to finish, so a slow machine only delays a failure instead of
// causing one.
constexpr int kBound = 60000; // generous: the machine may be busy

// Builds the pair for a key-down, with the second member false, which matches what strokes() makes
// of an input without KeyEventKeyUp.
KeyStroke down(int key)
{
    return {key, false};
}

// Builds the pair for a key-up, with the second member true, as strokes() reports an input whose
// flags include KeyEventKeyUp.
KeyStroke up(int key)
{
    return {key, true};
}

// Path of the PlatformHelper program, fixed at build time through KIT_PLATFORM_HELPER. The
// child-process tests start it with a mode word as the first argument.
QString helperProgram()
{
    return QStringLiteral(KIT_PLATFORM_HELPER);
}

// A window system described by a short text: "handle:class:flags[:owner[:popup]]" entries
// separated by blanks, flags "v" (visible), "h" (hidden), "t" (a taskbar window).
std::shared_ptr<FakeNativeApi> windowSystem(const QString& description)
{
    // Each entry is split on ':' and read with value(), so missing fields come back empty and
    // toULongLong() turns them into 0, meaning no owner and no last popup. For example,
    // "3:Main:v:0:4" gives handle 3, class Main, visible, no owner and last popup 4. Visibility
    // depends only on whether the flags hold 'v', so "h" is hidden simply by lacking it. The title
    // becomes "title of 3", which later checks compare against.
    auto api = std::make_shared<FakeNativeApi>();
    for (const QString& entry : description.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QStringList parts = entry.split(QLatin1Char(':'));
        FakeNativeApi::Window& window = api->addWindow(parts.value(0).toULongLong(), parts.value(1),
            QStringLiteral("title of ") + parts.value(0), parts.value(2).contains(QLatin1Char('v')));
        // Taskbar status comes from 't' in the same flags field, so "vt" gives a shown taskbar
        // window.
        window.taskbar = parts.value(2).contains(QLatin1Char('t'));
        window.owner = parts.value(3).toULongLong();
        window.lastPopup = parts.value(4).toULongLong();
    }
    return api;
}

// A chain of hidden popups below the visible window 1000 + length: 1 owns 2, 2 has the popup 3,
// and so on.
std::shared_ptr<FakeNativeApi> popupChain(int length)
{
    // Window 1 is a hidden owner. Each pass adds a popup owned by 1 and points the previous
    // window's lastPopup at it. For length 3 the chain runs 1 to 2, 2 to 3, 3 to 1003, and only
    // 1003 is visible; for length 1 the owner points straight at 1001. The chain from the owner
    // therefore takes exactly length steps to reach the visible end.
    auto api = std::make_shared<FakeNativeApi>();
    api->addWindow(1, QStringLiteral("Owner"), QString(), false);
    NativeWindow previous = 1;
    for (int i = 1; i <= length; ++i) {
        // The visible end gets 1000 + length so it never collides with the intermediate handles 2
        // to length.
        const NativeWindow popup = (i == length) ? NativeWindow(1000 + length) : NativeWindow(1 + i);
        api->addWindow(popup, QStringLiteral("Popup"), QString(), i == length).owner = 1;
        // operator[] reaches the entry added in the previous pass, or the owner on the first pass,
        // and sets its lastPopup.
        api->windows[previous].lastPopup = popup;
        previous = popup;
    }
    return api;
}

// Keeps only the virtual key and the key-up flag of each input, so a batch compares with the
// expected KeyStrokes. The other input fields are checked separately in keystrokes().
KeyStrokes strokes(const QVector<native::KeyInput>& inputs)
{
    KeyStrokes result;
    for (const native::KeyInput& input : inputs)
        result.append({input.virtualKey, (input.flags & native::KeyEventKeyUp) != 0});
    return result;
}

// Applies chmod to the encoded path and returns true only when chmod returns 0. Tests use it to
// open folders to group or others and to set 0700 again afterwards.
bool setMode(const QString& path, mode_t mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

} // namespace

// Registers KeyStrokes with the meta-type system so it can be a QTest data column and be read back
// with QFETCH.
Q_DECLARE_METATYPE(KeyStrokes)

class TestWinPlatform : public QObject
{
    Q_OBJECT

private:
    // Path of the shared log file, set once in initTestCase. Child processes write to it through
    // WEXLO_LOG_FILE, and init deletes it before each test so log() shows only that test's lines.
    QString m_logFile;

    QString log() const { return kittest::readText(m_logFile); }

    // Starts from the current environment and adds the log file and the DEBUG level, so a child
    // logs into the same file the test reads. When application is given, KIT_TEST_APPLICATION is
    // set and the helper takes it as its application name; the migration tests use this to give
    // each run its own settings store.
    QProcessEnvironment helperEnvironment(const QString& application = QString()) const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("WEXLO_LOG_FILE"), m_logFile);
        environment.insert(QStringLiteral("WEXLO_LOG_LEVEL"), QStringLiteral("DEBUG"));
        if (!application.isEmpty())
            environment.insert(QStringLiteral("KIT_TEST_APPLICATION"), application);
        return environment;
    }

    // Runs the helper to its end; false when it does not end in time.
    bool runHelper(kittest::ChildProgram& helper, const QStringList& arguments,
        const QProcessEnvironment& environment)
    {
        helper.setProcessEnvironment(environment);
        helper.start(helperProgram(), arguments);
        // Because of the &&, no finish wait happens when the start fails. The finish wait may take
        // up to twice kBound.
        return helper.waitForStarted(kBound) && helper.waitForFinished(kBound * 2);
    }

private slots:
    void initTestCase()
    {
        // Later checks read log text, so the log goes to a file in the working folder, and the
        // level must be LogTrace before any test runs.
        m_logFile = kittest::logToWorkingFolder();
        QCOMPARE(clipLogLevel(), int(LogTrace));
    }

    void init()
    {
        // Removing the log before every test keeps counts such as "exactly one migration message"
        // from picking up lines of earlier tests or rows.
        QFile::remove(m_logFile);
    }

    void windowFromHandle()
    {
        auto api = windowSystem(QStringLiteral("7:Notepad:v"));
        WinPlatform platform(api);
        // Handle 0 gives a null pointer rather than a window object.
        QVERIFY(!platform.windowFromHandle(0));
        const PlatformWindowPtr window = platform.windowFromHandle(7);
        QVERIFY(window);
        QCOMPARE(window->windowTitle(), QStringLiteral("title of 7"));

        // The title is changed after the window object exists, and the next call sees the new
        // length, so windowTitle() reads the title again on each call. A 2000-character title
        // comes back one character short of titleBufferSize.
        api->windows[7].title = QString(2000, QLatin1Char('x'));
        QCOMPARE(window->windowTitle().size(), WinPlatformWindow::titleBufferSize - 1);
    }

    void acceptableWindows_data()
    {
        // Each row gives a window system description, the handle to test, and whether
        // isAcceptableWindow should accept it.
        QTest::addColumn<QString>("system");
        QTest::addColumn<quintptr>("window");
        QTest::addColumn<bool>("acceptable");

        QTest::newRow("null handle") << QStringLiteral("1:Notepad:v") << quintptr(0) << false;
        QTest::newRow("unknown handle") << QStringLiteral("1:Notepad:v") << quintptr(9) << false;
        QTest::newRow("shown window without owner or popups") << QStringLiteral("1:Notepad:v") << quintptr(1) << true;
        QTest::newRow("hidden window without popups") << QStringLiteral("1:Notepad:h") << quintptr(1) << false;
        // An owner whose last popup is a different shown window is refused while that popup
        // passes, whatever the owner's visibility. The following rows check both sides.
        QTest::newRow("shown owner with a shown popup: the owner")
            << QStringLiteral("1:Main:v:0:2 2:Dialog:v:1") << quintptr(1) << false;
        QTest::newRow("shown owner with a shown popup: the popup")
            << QStringLiteral("1:Main:v:0:2 2:Dialog:v:1") << quintptr(2) << true;
        QTest::newRow("hidden owner with a shown popup: the popup")
            << QStringLiteral("1:Main:h:0:2 2:Dialog:v:1") << quintptr(2) << true;
        QTest::newRow("hidden owner with a shown popup: the owner")
            << QStringLiteral("1:Main:h:0:2 2:Dialog:v:1") << quintptr(1) << false;
        // A hidden popup does not make its shown owner acceptable, because the owner still points
        // to another window.
        QTest::newRow("shown owner with a hidden popup: the owner")
            << QStringLiteral("1:Main:v:0:2 2:Dialog:h:1") << quintptr(1) << false;
        // Window 3 is owned by 1, but 1's last popup is 2. So 3 is not at the end of its owner's
        // chain and is refused although it is shown.
        QTest::newRow("owned window that is not the last active popup")
            << QStringLiteral("1:Main:h:0:2 2:Dialog:v:1 3:Other:v:1") << quintptr(3) << false;
        // Windows 2 and 3 name each other as last popup and both are hidden. The call must still
        // return, and it returns false.
        QTest::newRow("popups looping between hidden windows")
            << QStringLiteral("1:Main:h:0:2 2:A:h:1:3 3:B:h:1:2") << quintptr(2) << false;
        // The chain from 1 to 2 to 3 is followed past one hidden popup to reach the shown window
        // 3.
        QTest::newRow("popup of a popup") << QStringLiteral("1:Main:h:0:2 2:A:h:1:3 3:B:v:1") << quintptr(3) << true;
        // A class read as empty is refused.
        QTest::newRow("empty class") << QStringLiteral("1::v") << quintptr(1) << false;
        QTest::newRow("taskbar") << QStringLiteral("1:Shell_TrayWnd:v") << quintptr(1) << false;
        QTest::newRow("second taskbar") << QStringLiteral("1:Shell_SecondaryTrayWnd:v") << quintptr(1) << false;
        QTest::newRow("start menu") << QStringLiteral("1:DV2ControlHost:v") << quintptr(1) << false;
        QTest::newRow("input method") << QStringLiteral("1:MsgrIMEWindowClass:v") << quintptr(1) << false;
        QTest::newRow("shadow") << QStringLiteral("1:SysShadow:v") << quintptr(1) << false;
        QTest::newRow("button") << QStringLiteral("1:Button:v") << quintptr(1) << false;
        // Only the exact-case class name is refused; "button" in lower case passes.
        QTest::newRow("classes compare case-sensitively") << QStringLiteral("1:button:v") << quintptr(1) << true;
        QTest::newRow("media bar flyout")
            << QStringLiteral("1:WMP9MediaBarFlyout_Main:v") << quintptr(1) << false;
        // The flyout class name is matched only at the start of the class, so with a leading
        // character the window passes.
        QTest::newRow("flyout prefix not at the start")
            << QStringLiteral("1:XWMP9MediaBarFlyout:v") << quintptr(1) << true;
        // A shown window marked as a taskbar window is refused whatever its class.
        QTest::newRow("panel") << QStringLiteral("1:Panel:vt") << quintptr(1) << false;
    }
    void acceptableWindows()
    {
        QFETCH(QString, system);
        QFETCH(quintptr, window);
        QFETCH(bool, acceptable);
        auto api = windowSystem(system);
        // isAcceptableWindow is static and takes the native API by reference, so no WinPlatform
        // object is needed.
        QCOMPARE(WinPlatform::isAcceptableWindow(*api, window), acceptable);
    }

    void acceptableWindowsAtTheEndOfPopupChains_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("acceptable");
        QTest::newRow("one popup") << 1 << true;
        QTest::newRow("49 popups") << 49 << true;
        // A chain of exactly maxPopupSteps popups is still followed to its visible end, while one
        // step more, or 200, is refused. The row names assume maxPopupSteps is 50.
        QTest::newRow("50 popups") << WinPlatform::maxPopupSteps << true;
        QTest::newRow("51 popups") << WinPlatform::maxPopupSteps + 1 << false;
        QTest::newRow("200 popups") << 200 << false;
    }
    void acceptableWindowsAtTheEndOfPopupChains()
    {
        QFETCH(int, length);
        QFETCH(bool, acceptable);
        auto api = popupChain(length);
        QCOMPARE(WinPlatform::isAcceptableWindow(*api, NativeWindow(1000 + length)), acceptable);
    }

    void theShellWindowIsNotAcceptable()
    {
        auto api = windowSystem(QStringLiteral("1:Progman:v 2:Notepad:v"));
        // Marking window 1 as the shell window refuses it, even though its class is not among the
        // refused classes above.
        api->shell = 1;
        QVERIFY(!WinPlatform::isAcceptableWindow(*api, 1));
        QVERIFY(WinPlatform::isAcceptableWindow(*api, 2));
        // The acceptance check logs the class name it read, in this exact form.
        QVERIFY(log().contains(QStringLiteral("cls: \"Notepad\"")));
    }

    void foregroundWindow_data()
    {
        QTest::addColumn<QString>("system");
        QTest::addColumn<quintptr>("foreground");
        QTest::addColumn<quintptr>("expected");

        QTest::newRow("acceptable foreground") << QStringLiteral("1:A:v 2:B:v") << quintptr(2) << quintptr(2);
        // The taskbar in front is refused, so the search goes through the windows: 1 is the
        // taskbar, 2 is hidden, 3's last popup is 4, and 4 is the first acceptable one, chosen
        // before 5.
        QTest::newRow("only the taskbar in front: the first acceptable window in order")
            << QStringLiteral("1:Shell_TrayWnd:v 2:Hidden:h 3:Main:v:0:4 4:Dialog:v:3 5:Notepad:v")
            << quintptr(1) << quintptr(4);
        QTest::newRow("a panel in front") << QStringLiteral("1:Dock:vt 2:Editor:v") << quintptr(1) << quintptr(2);
        // With no foreground window at all, the search still runs and finds 1.
        QTest::newRow("no foreground window") << QStringLiteral("1:Editor:v") << quintptr(0) << quintptr(1);
        // When nothing is acceptable, the foreground window itself is returned, even though it is
        // the taskbar.
        QTest::newRow("nothing acceptable: the foreground window stays")
            << QStringLiteral("1:Shell_TrayWnd:v 2:Hidden:h") << quintptr(1) << quintptr(1);
        // An empty system with no foreground gives a null window and records 0.
        QTest::newRow("nothing at all") << QString() << quintptr(0) << quintptr(0);
    }
    void foregroundWindow()
    {
        QFETCH(QString, system);
        QFETCH(quintptr, foreground);
        QFETCH(quintptr, expected);
        auto api = windowSystem(system);
        api->foreground = foreground;
        WinPlatform platform(api);
        const PlatformWindowPtr window = platform.foregroundWindow();
        // lastForegroundWindow is static and holds the handle the last search chose, including 0
        // when none was found.
        QCOMPARE(WinPlatform::lastForegroundWindow(), NativeWindow(expected));
        if (expected == 0) {
            QVERIFY(!window);
        } else {
            QVERIFY(window);
            QCOMPARE(window->windowTitle(), QStringLiteral("title of %1").arg(expected));
        }
    }

    void keystrokes_data()
    {
        // The columns are the action to run, the value of paste_with_ctrl_v_windows, the modifier
        // keys reported as held, and the key events expected in the one batch sent.
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("ctrlVPattern");
        QTest::addColumn<QVector<int>>("held");
        QTest::addColumn<KeyStrokes>("expected");

        using namespace native;
        // Without a pattern, paste sends Shift+Insert with the left Shift.
        QTest::newRow("paste") << QStringLiteral("paste") << QString() << QVector<int>()
                               << KeyStrokes {down(VkLShift), down(VkInsert), up(VkInsert), up(VkLShift)};
        // "Term.nal" matches the window title "Terminal" with '.' standing for any character, so
        // the pattern works as a regular expression and paste switches to Ctrl+V.
        QTest::newRow("paste with Ctrl+V for matching titles")
            << QStringLiteral("paste") << QStringLiteral("Term.nal") << QVector<int>()
            << KeyStrokes {down(VkLControl), down(VkKeyV), up(VkKeyV), up(VkLControl)};
        // "^Browser" does not match "Terminal", so the default shortcut is kept.
        QTest::newRow("paste with the standard shortcut for other titles")
            << QStringLiteral("paste") << QStringLiteral("^Browser") << QVector<int>()
            << KeyStrokes {down(VkLShift), down(VkInsert), up(VkInsert), up(VkLShift)};
        // A held Shift is released before the shortcut and pressed again after it, all within the
        // same batch.
        QTest::newRow("paste while Shift is held")
            << QStringLiteral("paste") << QString() << QVector<int> {VkLShift}
            << KeyStrokes {up(VkLShift), down(VkLShift), down(VkInsert), up(VkInsert), up(VkLShift),
                   down(VkLShift)};
        // Copy sends Ctrl+C with the left Control. Each held modifier is released first and
        // pressed again at the end.
        QTest::newRow("copy while right Ctrl and Alt are held")
            << QStringLiteral("copy") << QString() << QVector<int> {VkRControl, VkLMenu, VkMenu}
            << KeyStrokes {up(VkRControl), up(VkLMenu), up(VkMenu), down(VkLControl), down(VkKeyC),
                   up(VkKeyC), up(VkLControl), down(VkRControl), down(VkLMenu), down(VkMenu)};
        // The held keys are listed in reverse, yet release and restore both follow the fixed order
        // VkLControl, VkRControl, VkLShift, VkRShift, VkLMenu, VkRMenu, VkMenu. So the order comes
        // from the code, not from the held set.
        QTest::newRow("every modifier held, in the order they are checked")
            << QStringLiteral("copy") << QString()
            << QVector<int> {VkMenu, VkRMenu, VkLMenu, VkRShift, VkLShift, VkRControl, VkLControl}
            << KeyStrokes {up(VkLControl), up(VkRControl), up(VkLShift), up(VkRShift), up(VkLMenu),
                   up(VkRMenu), up(VkMenu), down(VkLControl), down(VkKeyC), up(VkKeyC), up(VkLControl),
                   down(VkLControl), down(VkRControl), down(VkLShift), down(VkRShift), down(VkLMenu),
                   down(VkRMenu), down(VkMenu)};
    }
    void keystrokes()
    {
        QFETCH(QString, action);
        QFETCH(QString, ctrlVPattern);
        QFETCH(QVector<int>, held);
        QFETCH(KeyStrokes, expected);

        // The pattern is written and synced before the keys are sent and removed right after, so
        // it does not carry over to the next row or test.
        QSettings settings;
        settings.setValue(QStringLiteral("paste_with_ctrl_v_windows"), ctrlVPattern);
        settings.sync();

        auto api = windowSystem(QStringLiteral("5:Console:v"));
        api->windows[5].title = QStringLiteral("Terminal");
        // The value set as extraInfo must reappear unchanged in every key input sent.
        api->extraInfo = 0xC0FFEE;
        // The clipboard counter starts at 3. The zero-delay timer below moves it to 4 once the
        // event loop runs, which ends the copy's wait.
        api->sequenceNumber = 3;
        for (const int key : held)
            api->heldKeys.insert(key);
        // The copy's wait ends when the clipboard changes.
        QTimer::singleShot(0, [api] { api->sequenceNumber = 4; });

        WinPlatformWindow window(5, api);
        if (action == QLatin1String("paste"))
            window.sendPasteKeys();
        else
            window.sendCopyKeys();
        settings.remove(QStringLiteral("paste_with_ctrl_v_windows"));

        // Raising asks for the foreground once and changes the window position once, with
        // insertAfter 0 and flags exactly 0x63. All key events go out in one batch.
        QCOMPARE(api->foregroundRequests, Windows {5});
        QCOMPARE(api->positions.size(), 1);
        QCOMPARE(api->positions.first().insertAfter, NativeWindow(0));
        QCOMPARE(api->positions.first().flags, quint32(0x63));
        QCOMPARE(api->sentBatches.size(), 1);
        QCOMPARE(strokes(api->sentBatches.first()), expected);
        for (const native::KeyInput& input : api->sentBatches.first()) {
            // Every input has flags 4 on key-down and 6 on key-up, with scan code and time left at
            // 0.
            QCOMPARE(input.flags, quint32((input.flags & native::KeyEventKeyUp) ? 6 : 4));
            QCOMPARE(input.scanCode, quint16(0));
            QCOMPARE(input.time, quint32(0));
            QCOMPARE(input.extraInfo, quintptr(0xC0FFEE));
        }
        // Paste pauses twice for 150 milliseconds and copy only once, since copy then waits on the
        // clipboard counter instead.
        const QVector<int> pauses = action == QLatin1String("paste") ? QVector<int> {150, 150} : QVector<int> {150};
        QCOMPARE(api->pauses, pauses);
        // Each action must log both the raise line and the success line, prefixed by the handle
        // and the quoted title.
        QVERIFY(log().contains(QStringLiteral("Window 5 \"Terminal\": Raised")));
        QVERIFY(log().contains(QStringLiteral("Window 5 \"Terminal\": Paste successful")));
    }

    void nothingIsSentToAWindowThatCannotBeRaised_data()
    {
        // The hidden row fails at the visibility check. The refused row passes that check, fails
        // when the foreground request is refused, and logs the last error the API reports.
        QTest::addColumn<bool>("visible");
        QTest::addColumn<bool>("foregroundSucceeds");
        QTest::addColumn<QString>("logged");
        QTest::newRow("hidden") << false << true
                                << QStringLiteral("Window 5 \"title of 5\": Failed to raise: IsWindowVisible() == false");
        QTest::newRow("refused")
            << true << false
            << QStringLiteral(
                   "Window 5 \"title of 5\": Failed to raise:  SetForegroundWindow() == false (last error is 5)");
    }
    void nothingIsSentToAWindowThatCannotBeRaised()
    {
        QFETCH(bool, visible);
        QFETCH(bool, foregroundSucceeds);
        QFETCH(QString, logged);
        auto api = windowSystem(QStringLiteral("5:Editor:v"));
        api->windows[5].visible = visible;
        api->foregroundSucceeds = foregroundSucceeds;
        WinPlatformWindow window(5, api);
        // When bringToFront fails, sendPasteKeys sends no batch, changes no position and logs no
        // success line.
        QVERIFY(!window.bringToFront());
        window.sendPasteKeys();
        QVERIFY(api->sentBatches.isEmpty());
        QVERIFY(api->positions.isEmpty());
        QVERIFY2(log().contains(logged), qPrintable(log()));
        QVERIFY(!log().contains(QStringLiteral("Paste successful")));
    }

    void aBatchThatIsNotSentIsLogged()
    {
        auto api = windowSystem(QStringLiteral("5:Editor:v"));
        // A send result of 0 means no input went through. The batch is still tried once, and a
        // failure line is logged.
        api->sendInputResult = 0;
        WinPlatformWindow(5, api).sendPasteKeys();
        QCOMPARE(api->sentBatches.size(), 1);
        QVERIFY(log().contains(QStringLiteral("Window 5 \"title of 5\": Failed to paste")));
    }

    void copyGivesUpWhenTheClipboardDoesNotChange()
    {
        auto api = windowSystem(QStringLiteral("5:Editor:v"));
        // Events keep running during the wait.
        bool timerRan = false;
        // A 10 ms timer that must have run by the end shows that the copy's wait keeps processing
        // events.
        QTimer::singleShot(10, [&timerRan] { timerRan = true; });
        QElapsedTimer elapsed;
        elapsed.start();
        WinPlatformWindow(5, api).sendCopyKeys();
        const qint64 waited = elapsed.elapsed();
        QVERIFY(timerRan);
        // With an unchanged counter, the wait lasts at least copyTimeoutMs but ends well before
        // kBound. The counter is read at most 2 + copyTimeoutMs / 10 times, about once per 10 ms
        // piece of the wait.
        QVERIFY2(waited >= WinPlatformWindow::copyTimeoutMs, qPrintable(QString::number(waited)));
        QVERIFY2(waited < kBound, qPrintable(QString::number(waited)));
        QCOMPARE(api->sentBatches.size(), 1);
        // One look at the counter per piece of the wait at the most, none spent spinning.
        QVERIFY2(api->sequenceNumberReads <= 2 + WinPlatformWindow::copyTimeoutMs / 10,
            qPrintable(QString::number(api->sequenceNumberReads)));
    }

    void copyEndsOnceTheClipboardChanges()
    {
        auto api = windowSystem(QStringLiteral("5:Editor:v"));
        // Starts at -1 so that a timer that never ran fails the final comparison. The timer fires
        // after 20 ms, sets the counter to 9 and records the reads so far. Exactly one read after
        // that ends the wait, so the loop stops at the first read that sees a new value.
        int readsAfterChange = -1;
        QTimer::singleShot(20, [&] {
            api->sequenceNumber = 9;
            readsAfterChange = api->sequenceNumberReads;
        });
        WinPlatformWindow(5, api).sendCopyKeys();
        QCOMPARE(api->sequenceNumber, quint32(9));
        // The counter was read once more after the change, and the wait ended there.
        QCOMPARE(api->sequenceNumberReads, readsAfterChange + 1);
    }

    void clipboardPolling()
    {
        auto api = std::make_shared<FakeNativeApi>();
        // The counter starts at 0 and stays there for the first tick.
        api->sequenceNumber = 0;
        WinPlatform platform(api);
        const PlatformClipboardPtr clipboard = platform.makeClipboard();
        auto* polled = qobject_cast<WinPlatformClipboard*>(clipboard.data());
        QVERIFY(polled);
        // The spy is on DummyClipboard::changed, which works because WinPlatformClipboard derives
        // from DummyClipboard.
        QSignalSpy changed(polled, &DummyClipboard::changed);

        // The first tick reports a change although the counter stands still.
        QVERIFY(changed.wait(kBound));
        // The first timer tick reports one change in Clipboard mode although the counter has not
        // moved. The two direct checks afterwards see the same counter and report nothing.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first().first().value<PlatformClipboard::Mode>(), PlatformClipboard::Clipboard);
        polled->checkClipboard();
        polled->checkClipboard();
        QCOMPARE(changed.count(), 1);

        // Moving the counter to 1 makes the next tick report exactly one more change, and a check
        // right after finds nothing new.
        api->sequenceNumber = 1;
        QVERIFY(changed.wait(kBound));
        QCOMPARE(changed.count(), 2);
        polled->checkClipboard();
        QCOMPARE(changed.count(), 2);
    }

    void dummyClipboard()
    {
        // The true argument makes an instance report clipboard changes. The false one stays
        // silent, although both use the same application clipboard.
        DummyClipboard watching(true);
        DummyClipboard silent(false);
        QSignalSpy changed(&watching, &DummyClipboard::changed);
        QSignalSpy silentChanged(&silent, &DummyClipboard::changed);

        QVariantMap data;
        data.insert(QStringLiteral("text/plain"), QByteArray("copied text"));
        data.insert(QStringLiteral("application/x-test"), QByteArray("\x01\x02", 2));
        // Writing both formats through the watching instance gives one change in Clipboard mode,
        // while the silent instance reports none.
        watching.writeData(PlatformClipboard::Clipboard, data);
        QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 1, kBound);
        QCOMPARE(changed.first().first().value<PlatformClipboard::Mode>(), PlatformClipboard::Clipboard);
        QCOMPARE(silentChanged.count(), 0);

        // The silent instance reads back both formats byte for byte, including the binary pair
        // written through the other instance.
        const QVariantMap read = silent.readData(PlatformClipboard::Clipboard,
            {QStringLiteral("text/plain"), QStringLiteral("application/x-test")});
        QCOMPARE(read.value(QStringLiteral("text/plain")).toByteArray(), QByteArray("copied text"));
        QCOMPARE(read.value(QStringLiteral("application/x-test")).toByteArray(), QByteArray("\x01\x02", 2));

        // A change of another mode is not reported.
        QMetaObject::invokeMethod(&watching, "onChanged", Q_ARG(QClipboard::Mode, QClipboard::Selection));
        // onChanged is invoked by name for Selection mode, and the count stays at 1.
        QCOMPARE(changed.count(), 1);
        watching.configure(QVariantMap());
        // Clearing the clipboard keeps this test's data from reaching later tests.
        QGuiApplication::clipboard()->clear();
    }

    void clipboardModes_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("expected");
        // Values 0, 1 and 2 map to Clipboard, Selection and FindBuffer. Any other value, negative
        // values included, falls back to Clipboard.
        QTest::newRow("clipboard") << 0 << int(QClipboard::Clipboard);
        QTest::newRow("selection") << 1 << int(QClipboard::Selection);
        QTest::newRow("find buffer") << 2 << int(QClipboard::FindBuffer);
        QTest::newRow("other") << 3 << int(QClipboard::Clipboard);
        QTest::newRow("negative") << -1 << int(QClipboard::Clipboard);
    }
    void clipboardModes()
    {
        QFETCH(int, mode);
        QFETCH(int, expected);
        QCOMPARE(int(clipboardModeFor(mode)), expected);
    }

    void mappedKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<quint32>("nativeKey");
        QTest::addColumn<int>("expected");
        // These six keys keep their Qt key, although native key 0x41 has a character in the table.
        QTest::newRow("escape") << int(Qt::Key_Escape) << quint32(0x41) << int(Qt::Key_Escape);
        QTest::newRow("tab") << int(Qt::Key_Tab) << quint32(0x41) << int(Qt::Key_Tab);
        QTest::newRow("backtab") << int(Qt::Key_Backtab) << quint32(0x41) << int(Qt::Key_Backtab);
        QTest::newRow("backspace") << int(Qt::Key_Backspace) << quint32(0x41) << int(Qt::Key_Backspace);
        QTest::newRow("return") << int(Qt::Key_Return) << quint32(0x41) << int(Qt::Key_Return);
        QTest::newRow("enter") << int(Qt::Key_Enter) << quint32(0x41) << int(Qt::Key_Enter);
        // For other keys the native key's character is used, so Z with native key 0x59 becomes
        // 'Y'.
        QTest::newRow("layout character") << int(Qt::Key_Z) << quint32(0x59) << int('Y');
        // Native key 0x74 has no entry in the character table, so F5 keeps its Qt key.
        QTest::newRow("no character") << int(Qt::Key_F5) << quint32(0x74) << int(Qt::Key_F5);
        // Insert, the next Qt key value after Enter, is mapped through the table to 'A'. So the
        // group of kept keys ends at Enter.
        QTest::newRow("insert, just past enter") << int(Qt::Key_Insert) << quint32(0x41) << int('A');
    }
    void mappedKeys()
    {
        QFETCH(int, key);
        QFETCH(quint32, nativeKey);
        QFETCH(int, expected);
        auto api = std::make_shared<FakeNativeApi>();
        // Only these two native keys have characters in the fake's table.
        api->characters.insert(0x41, 'A');
        api->characters.insert(0x59, 'Y');
        WinPlatform platform(api);
        // The QKeyEvent arguments after the modifiers are the native scan code, the native virtual
        // key and the native modifiers, so nativeKey is passed as the virtual key.
        const QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, 0, nativeKey, 0);
        QCOMPARE(platform.mappedKey(event), expected);
    }

    void commandLineWords()
    {
        auto api = std::make_shared<FakeNativeApi>();
        // WinPlatform takes the words from the native API's command line and drops the first one,
        // ignoring the contents of argv.
        api->commandLineWords = QStringList {QStringLiteral("program"), QStringLiteral("über"), QStringLiteral("-e")};
        WinPlatform platform(api);
        char program[] = "ignored";
        char* argv[] = {program, program, nullptr};
        // With argc 2 and two "ignored" entries in argv, the result is still the API's last two
        // words.
        QCOMPARE(platform.commandLineWords(2, argv), (QStringList {QStringLiteral("über"), QStringLiteral("-e")}));

        // The interface's own answer: the words after the program, as UTF-8.
        char word[] = "\xc3\xa4ndern";
        char* words[] = {program, word, nullptr};
        // Calling the base class version directly shows that it decodes argv after the program
        // name as UTF-8 instead of asking the API.
        QCOMPARE(platform.PlatformNativeInterface::commandLineWords(2, words), QStringList {QStringLiteral("ändern")});
    }

    void foldersAndFixedAnswers()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        WinPlatform platform(std::make_shared<FakeNativeApi>(), folder.path());
        QDir dir;
        // pluginFolder reports false until a plugins folder exists, then true, with dir pointing
        // into it.
        QVERIFY(!platform.pluginFolder(dir));
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("plugins")));
        QVERIFY(platform.pluginFolder(dir));
        QCOMPARE(dir.absolutePath(), folder.path() + QStringLiteral("/plugins"));
        // The translation and theme paths are built under the given folder whether or not those
        // folders exist.
        QCOMPARE(platform.translationFolder(), folder.path() + QStringLiteral("/translations"));
        QCOMPARE(platform.themeFolder(), folder.path() + QStringLiteral("/themes"));
        QCOMPARE(platform.editorCommand(), QStringLiteral("notepad %1"));
        // canAutostart is true, yet after setAutostartEnabled(true) isAutostartEnabled still
        // answers false.
        QVERIFY(platform.canAutostart());
        QVERIFY(!platform.isAutostartEnabled());
        platform.setAutostartEnabled(true);
        QVERIFY(!platform.isAutostartEnabled());
        QVERIFY(!platform.canPreventScreenCapture());
        // Screen capture cannot be prevented, setting it fails, and no session watcher is made.
        QVERIFY(!platform.setPreventScreenCapture(nullptr, true));
        QVERIFY(!platform.createSessionWatcher(this));
        QCOMPARE(WinPlatform::uninstallerName(), QStringLiteral("unins000.exe"));

        // Without a folder given, the program's own.
        WinPlatform installed(std::make_shared<FakeNativeApi>());
        // Without a folder argument, paths are built under the program's own directory.
        QCOMPARE(installed.translationFolder(), QCoreApplication::applicationDirPath() + QStringLiteral("/translations"));
    }

    void platformQueries()
    {
        // The free functions give the same editor command as WinPlatform, no capability flag, and
        // a non-null native interface.
        QCOMPARE(platformDefaultEditorCommand(), QStringLiteral("notepad %1"));
        QVERIFY(!platformCapabilityFlag());
        QVERIFY(createPlatformNativeInterface());
    }

    void consoleEventTexts_data()
    {
        QTest::addColumn<quint32>("event");
        QTest::addColumn<QString>("text");
        // Each known console event has its own message, and its value is taken from the native
        // constants.
        QTest::newRow("Ctrl+C") << quint32(native::ConsoleCtrlC) << QStringLiteral("Terminating application on signal.");
        QTest::newRow("break") << quint32(native::ConsoleBreak) << QStringLiteral("Terminating application on break event.");
        QTest::newRow("close") << quint32(native::ConsoleClose) << QStringLiteral("Terminating application on close event.");
        QTest::newRow("log off") << quint32(native::ConsoleLogoff) << QStringLiteral("Terminating application on log off.");
        QTest::newRow("shut down") << quint32(native::ConsoleShutdown) << QStringLiteral("Terminating application on shut down.");
        // Event value 3 has no text, and the rows use the empty text to mean the event is not
        // handled.
        QTest::newRow("other") << quint32(3) << QString();
    }

    // Each event in a process of its own: the handler ends the application's event loop.
    void consoleEventsEndTheApplication_data() { consoleEventTexts_data(); }
    void consoleEventsEndTheApplication()
    {
        QFETCH(quint32, event);
        QFETCH(QString, text);
        // consoleEventText is static, so the text is checked in this process before the child
        // runs.
        QCOMPARE(WinPlatform::consoleEventText(event), text);

        kittest::ChildProgram helper;
        // The child gets the event number as decimal text, which the helper reads back with
        // strtoul.
        QVERIFY(runHelper(helper, {QStringLiteral("console"), QString::number(event)}, helperEnvironment()));
        QCOMPARE(helper.exitStatus(), QProcess::NormalExit);
        // An unhandled event leaves the helper's loop running until its own timer exits with 7. A
        // handled event must have ended the loop with code 0 and logged the text at DEBUG level
        // into the shared log.
        if (text.isEmpty()) {
            QCOMPARE(helper.after(QStringLiteral("handled ")), QStringLiteral("0"));
            QCOMPARE(helper.exitCode(), 7);
        } else {
            QCOMPARE(helper.after(QStringLiteral("handled ")), QStringLiteral("1"));
            QCOMPARE(helper.after(QStringLiteral("exit ")), QStringLiteral("0"));
            QCOMPARE(helper.exitCode(), 0);
            QVERIFY2(log().contains(QStringLiteral("DEBUG")) && log().contains(text), qPrintable(log()));
        }
    }

    void applicationFactoriesLogWhatFails_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("className");
        QTest::newRow("server") << QStringLiteral("server") << QStringLiteral("QApplication");
        QTest::newRow("monitor") << QStringLiteral("monitor") << QStringLiteral("QApplication");
        // The client factory makes a QCoreApplication and the server and monitor factories a
        // QApplication, even when every native setup step fails.
        QTest::newRow("client") << QStringLiteral("client") << QStringLiteral("QCoreApplication");
    }
    void applicationFactoriesLogWhatFails()
    {
        QFETCH(QString, kind);
        QFETCH(QString, className);
        kittest::ChildProgram helper;
        QVERIFY(runHelper(helper, {QStringLiteral("factory"), kind}, helperEnvironment()));
        // Exit code 0 shows that the helper went on past every failure to print the class name.
        QCOMPARE(helper.exitCode(), 0);
        QCOMPARE(helper.after(QStringLiteral("application ")), className);
        const QString text = log();
        // Each failure must appear in the shared log at ERROR level and also on the child's
        // standard error.
        for (const char* line : {"Failed to set Windows control handler.", "Failed to set binary stdin.",
                 "Failed to set binary stdout."}) {
            QVERIFY2(text.contains(QStringLiteral("ERROR")) && text.contains(QLatin1String(line)), line);
            QVERIFY2(helper.errors().contains(QLatin1String(line)), line);
        }
    }

    void signalsEndTheApplication_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::addColumn<QString>("text");
        // SIGINT, SIGHUP and SIGTERM give the same texts as the Ctrl+C, close and shut-down
        // console events.
        QTest::newRow("SIGINT") << int(SIGINT) << QStringLiteral("Terminating application on signal.");
        QTest::newRow("SIGHUP") << int(SIGHUP) << QStringLiteral("Terminating application on close event.");
        QTest::newRow("SIGTERM") << int(SIGTERM) << QStringLiteral("Terminating application on shut down.");
    }
    void signalsEndTheApplication()
    {
        QFETCH(int, signalNumber);
        QFETCH(QString, text);
        kittest::ChildProgram helper;
        helper.setProcessEnvironment(helperEnvironment());
        helper.start(helperProgram(), {QStringLiteral("signals")});
        QVERIFY(helper.waitForStarted(kBound));
        // "ready" is printed from a zero-delay timer, so it appears only once the child's event
        // loop runs, after the application object has been made. Waiting for it keeps the signal
        // from arriving earlier, and checking ended() stops the wait early if the child dies.
        QTRY_VERIFY_WITH_TIMEOUT(helper.has(QStringLiteral("ready")) || helper.ended(), kBound);
        QVERIFY2(!helper.ended(), qPrintable(helper.errors()));
        // The signal goes to the child by process id, and kill must return 0.
        QCOMPARE(::kill(pid_t(helper.processId()), signalNumber), 0);
        QVERIFY(helper.waitForFinished(kBound));
        QCOMPARE(helper.exitStatus(), QProcess::NormalExit);
        QCOMPARE(helper.exitCode(), 0);
        QCOMPARE(helper.after(QStringLiteral("exit ")), QStringLiteral("0"));
        QVERIFY2(log().contains(text), qPrintable(log()));
    }

    void portableInstallation_data()
    {
        QTest::addColumn<QString>("setUp");
        QTest::addColumn<bool>("portable");
        QTest::addColumn<bool>("configMade");
        // Each setUp is "what how". what names the folder to change (app, config, or the wexlo
        // folder inside config) or asks for an uninstaller file; how is an octal mode, "nobody" or
        // "file". configMade tells whether config/wexlo exists afterwards.
        QTest::newRow("private folder") << QString() << true << true;
        QTest::newRow("uninstaller present") << QStringLiteral("uninstaller") << false << false;
        // Write access for group or others on the application folder refuses it before
        // config/wexlo is made. Read access for others alone is accepted.
        QTest::newRow("application folder writable by the group") << QStringLiteral("app 0770") << false << false;
        QTest::newRow("application folder writable by others") << QStringLiteral("app 0707") << false << false;
        QTest::newRow("readable by others is fine") << QStringLiteral("app 0755") << true << true;
        // A config folder open to group or others, or owned by another user, is refused, although
        // config/wexlo is still made.
        QTest::newRow("config folder writable by the group") << QStringLiteral("config 0775") << false << true;
        QTest::newRow("config folder writable by others") << QStringLiteral("config 0703") << false << true;
        QTest::newRow("settings folder writable by others") << QStringLiteral("wexlo 0777") << false << true;
        QTest::newRow("application folder of another user") << QStringLiteral("app nobody") << false << false;
        QTest::newRow("config folder of another user") << QStringLiteral("config nobody") << false << true;
        // A plain file named config is refused, and nothing is made.
        QTest::newRow("config is a file") << QStringLiteral("config file") << false << false;
    }
    void portableInstallation()
    {
        QFETCH(QString, setUp);
        QFETCH(bool, portable);
        QFETCH(bool, configMade);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString app = folder.path();
        const QString config = app + QStringLiteral("/config");
        const QStringList words = setUp.split(QLatin1Char(' '));
        const QString what = words.value(0);
        const QString how = words.value(1);
        // target is the path that the mode or owner change applies to.
        const QString target = what == QLatin1String("app") ? app
            : what == QLatin1String("wexlo")                ? config + QStringLiteral("/wexlo")
                                                            : config;
        // For config and wexlo the folders are made first, or, for "file", an empty file named
        // config.
        if (what == QLatin1String("config") || what == QLatin1String("wexlo")) {
            if (how == QLatin1String("file")) {
                QFile file(config);
                QVERIFY(file.open(QIODevice::WriteOnly));
            } else {
                QVERIFY(QDir().mkpath(target));
            }
        }
        if (what == QLatin1String("uninstaller")) {
            QFile file(app + QStringLiteral("/unins000.exe"));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // Giving a folder to nobody needs root and an existing nobody user, so the row is skipped
        // otherwise.
        if (how == QLatin1String("nobody")) {
            if (::geteuid() != 0)
                QSKIP("needs root, to give the folder to the user nobody");
            const passwd* nobody = ::getpwnam("nobody");
            if (!nobody)
                QSKIP("this system has no user nobody");
            QVERIFY(::chown(QFile::encodeName(target).constData(), nobody->pw_uid, nobody->pw_gid) == 0);
        } else if (how.startsWith(QLatin1Char('0'))) {
            // The mode text is read in base 8, so "0770" gives mode 0770.
            QVERIFY(setMode(target, mode_t(how.toUInt(nullptr, 8))));
        }

        QCOMPARE(WinPlatform::isPortableInstallation(app), portable);
        QCOMPARE(QFileInfo::exists(config + QStringLiteral("/wexlo")), configMade);
        // The application folder gets owner-only permissions again after each row, and the result
        // of that call is not checked.
        setMode(app, 0700);
    }

    // A portable installation takes the settings of the user's folder into its config folder.
    void migrationIntoThePortableFolder()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        // The application name is passed to the helper through KIT_TEST_APPLICATION, so the child
        // sees the same settings store that this test fills.
        const QString application = QStringLiteral("migrating");
        {
            QSettings native(QSettings::NativeFormat, QSettings::UserScope, QCoreApplication::organizationName(),
                application);
            native.setValue(QStringLiteral("Options/command"), QStringLiteral("printf hi"));
            native.sync();
            // The theme file is placed in a themes folder beside the native settings file, so the
            // migration can carry it along.
            const QString themes = QFileInfo(native.fileName()).path() + QStringLiteral("/themes");
            QVERIFY(QDir().mkpath(themes));
            QFile theme(themes + QStringLiteral("/dark.ini"));
            QVERIFY(theme.open(QIODevice::WriteOnly));
            theme.write("[Theme]\n");
        }

        kittest::ChildProgram helper;
        // The third argument 1 sets the helper's Wexlo_server property, and the helper runs the
        // migration twice in one process.
        QVERIFY(runHelper(helper, {QStringLiteral("migrate"), folder.path(), QStringLiteral("1")},
            helperEnvironment(application)));
        QCOMPARE(helper.exitCode(), 0);
        const QString store = folder.path() + QStringLiteral("/config/") + QCoreApplication::organizationName();
        // The settings file now lies under the portable folder, at
        // <folder>/config/<organization>/migrating.ini.
        QCOMPARE(helper.after(QStringLiteral("settings ")), store + QLatin1Char('/') + application + QStringLiteral(".ini"));
        QVERIFY2(helper.output().contains(QStringLiteral("main Options/command=printf hi")),
            qPrintable(helper.output().join(QLatin1Char('\n'))));
        // The value appears both in the new main store and in the backup store named with the
        // "-bak" suffix.
        QVERIFY(helper.output().contains(QStringLiteral("backup Options/command=printf hi")));
        QVERIFY(QFileInfo::exists(store + QStringLiteral("/themes/dark.ini")));
        // Although the helper migrates twice, the move into the application folder is logged only
        // once.
        QCOMPARE(log().count(QStringLiteral("Migrating configuration to application directory.")), 1);
        QVERIFY(log().contains(QStringLiteral("Migrating \"")));
        QVERIFY(!log().contains(QStringLiteral("Ignoring configuration in")));
    }

    // A folder others may write to is never taken for the configuration.
    void noMigrationIntoASharedFolder()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        // Mode 0777 lets others write to the application folder, so the folder must not be used.
        QVERIFY(setMode(folder.path(), 0777));
        const QString application = QStringLiteral("shared");
        {
            QSettings native(QSettings::NativeFormat, QSettings::UserScope, QCoreApplication::organizationName(),
                application);
            native.setValue(QStringLiteral("Options/command"), QStringLiteral("printf hi"));
        }

        kittest::ChildProgram helper;
        QVERIFY(runHelper(helper, {QStringLiteral("migrate"), folder.path(), QStringLiteral("1")},
            helperEnvironment(application)));
        QCOMPARE(helper.exitCode(), 0);
        // The settings file stays outside the folder, and no config folder is made there.
        QVERIFY(!helper.after(QStringLiteral("settings ")).startsWith(folder.path()));
        QVERIFY(!QFileInfo::exists(folder.path() + QStringLiteral("/config")));
        // The backup store is still filled from the old settings.
        QVERIFY(helper.output().contains(QStringLiteral("backup Options/command=printf hi")));
        const QString text = log();
        // Both messages appear exactly once, although the helper migrates twice.
        QCOMPARE(text.count(QStringLiteral("Ignoring configuration in \"%1/config\"").arg(folder.path())), 1);
        QCOMPARE(text.count(QStringLiteral("Moving configuration from Windows registry.")), 1);
        // The folder is set back to 0700 once the checks are done.
        setMode(folder.path(), 0700);
    }

    // Without a display the window calls answer "no window" and the rest works.
    void withoutADisplay()
    {
        // The display name is expected not to exist, which the next check confirms before the rest
        // relies on it.
        auto api = std::make_shared<X11NativeApi>(QByteArray("unix:65531"));
        QVERIFY(!api->hasDisplay());
        WinPlatform platform(api);
        QVERIFY(!platform.foregroundWindow());
        QVERIFY(api->topLevelWindows().isEmpty());
        QCOMPARE(api->shellWindow(), NativeWindow(0));
        // Without a display, window queries give 0, empty or false for any handle.
        QCOMPARE(api->rootOwner(42), NativeWindow(0));
        QVERIFY(api->className(42, 32).isEmpty());
        QVERIFY(!api->isWindowVisible(42));
        QVERIFY(!api->setForegroundWindow(42));
        // Sending input reports 0 events sent and leaves a nonzero last error.
        QCOMPARE(api->sendInput({native::KeyInput()}), 0);
        QVERIFY(api->lastError() != 0);
        QCOMPARE(api->keyState(native::VkLShift), qint16(0));
        // windowFromHandle still returns an object for handle 42, but raising it fails.
        QVERIFY(platform.windowFromHandle(42));
        QVERIFY(!platform.windowFromHandle(42)->bringToFront());
        QCOMPARE(api->messageExtraInfo(), quintptr(0));
        QVERIFY(api->setBinaryMode(native::StandardOutput));
        // Binary mode and the command line still work without a display, and the command line
        // starts with the program's first argument.
        QVERIFY(!api->commandLine().isEmpty());
        QCOMPARE(api->commandLine().first(), QCoreApplication::arguments().first());
    }

    void x11KeyTables_data()
    {
        QTest::addColumn<quint32>("keysym");
        QTest::addColumn<quint32>("character");
        // mapVirtualKey with MapVirtualKeyToChar gives the upper-case character, so small and
        // capital letters both give 'A' and digits give themselves.
        QTest::newRow("small letter") << quint32(0x61) << quint32('A');
        QTest::newRow("capital letter") << quint32(0x41) << quint32('A');
        QTest::newRow("digit") << quint32(0x31) << quint32('1');
        // The Latin-1 and Unicode keysym rows likewise return a character code that differs from
        // the keysym passed in.
        QTest::newRow("latin-1 letter") << quint32(0xE4) << quint32(0xC4);
        QTest::newRow("unicode keysym") << quint32(0x010003B1) << quint32(0x0391);
        // Keysyms with no character, such as a function key, give 0, and so does keysym 0.
        QTest::newRow("function key") << quint32(0xFFBE) << quint32(0);
        QTest::newRow("no key") << quint32(0) << quint32(0);
    }
    void x11KeyTables()
    {
        QFETCH(quint32, keysym);
        QFETCH(quint32, character);
        X11NativeApi api(QByteArray("unix:65531"));
        QCOMPARE(api.mapVirtualKey(keysym, native::MapVirtualKeyToChar), character);
        // Any other mapping type gives 0 for every row.
        QCOMPARE(api.mapVirtualKey(keysym, 0), quint32(0));
        // Letter virtual keys map to the lower-case letter's keysym, and an unknown virtual key
        // gives 0.
        QCOMPARE(X11NativeApi::keysymForVirtualKey('V'), quint32(0x76));
        QCOMPARE(X11NativeApi::keysymForVirtualKey(native::VkInsert), quint32(0xFF63));
        QCOMPARE(X11NativeApi::keysymForVirtualKey(native::VkLShift), quint32(0xFFE1));
        QCOMPARE(X11NativeApi::keysymForVirtualKey(0xFF), quint32(0));
    }
};

KIT_TEST_MAIN(TestWinPlatform)
#include "tst_winplatform.moc"
