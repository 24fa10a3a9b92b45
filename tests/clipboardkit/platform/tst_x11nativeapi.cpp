// The desktop's native calls in a real X server of the test's own (xvfb-run -a), first without
// and then with a window manager that the test starts (openbox), on windows the test makes with
// its own display connection: titles and classes, owners and popups, panels and the desktop, the
// foreground window and raising, key events sent through XTest (modifiers held by the test
// released and pressed again), and the clipboard counter. Qt itself runs offscreen.

#include "KitTest.h"

#include "platform/WinPlatform.h"
#include "platform/WinPlatformClipboard.h"
#include "platform/WinPlatformWindow.h"
#include "platform/native/X11NativeApi.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>

#include <memory>

#include <poll.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

constexpr int kBound = 60000; // generous: the machine may be busy

// A key event a test window received: the keysym of its key and whether it was a release.
using Received = QVector<QPair<KeySym, bool>>;

} // namespace

class TestX11NativeApi : public QObject
{
    Q_OBJECT

private:
    Display* m_display = nullptr;
    std::unique_ptr<QProcess> m_windowManager;
    std::shared_ptr<X11NativeApi> m_api;

    Atom atom(const char* name) { return XInternAtom(m_display, name, False); }

    Window createWindow(const char* className, const QString& title, Window owner = 0, const char* type = nullptr)
    {
        const Window window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 20, 20, 240, 120, 0, 0,
            WhitePixel(m_display, DefaultScreen(m_display)));
        char name[] = "qvtest";
        XClassHint hint;
        hint.res_name = name;
        hint.res_class = const_cast<char*>(className);
        XSetClassHint(m_display, window, &hint);
        const QByteArray utf8 = title.toUtf8();
        XChangeProperty(m_display, window, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8, PropModeReplace,
            reinterpret_cast<const unsigned char*>(utf8.constData()), utf8.size());
        if (owner)
            XSetTransientForHint(m_display, window, owner);
        if (type) {
            const Atom typeAtom = atom(type);
            XChangeProperty(m_display, window, atom("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                reinterpret_cast<const unsigned char*>(&typeAtom), 1);
        }
        XSelectInput(m_display, window, KeyPressMask | KeyReleaseMask);
        XMapWindow(m_display, window);
        XSync(m_display, False);
        return window;
    }

    bool listed(Window window) { return m_api->topLevelWindows().contains(NativeWindow(window)); }

    void startWindowManager()
    {
        if (m_windowManager)
            return;
        const QString program = QStandardPaths::findExecutable(QStringLiteral("openbox"));
        if (program.isEmpty()) {
            if (!qEnvironmentVariableIsEmpty("CI"))
                QFAIL("openbox is missing: scripts/setup-deps.sh installs it");
            QSKIP("needs the window manager openbox (scripts/setup-deps.sh installs it)");
        }
        m_windowManager = std::make_unique<QProcess>();
        m_windowManager->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_windowManager->start(program, {QStringLiteral("--sm-disable")});
        QVERIFY(m_windowManager->waitForStarted(kBound));
        QTRY_VERIFY_WITH_TIMEOUT(m_api->hasWindowManager() || m_windowManager->state() == QProcess::NotRunning,
            kBound);
        QVERIFY(m_api->hasWindowManager());

        // The window manager names itself before it handles maps: a window mapped in between is
        // left alone for good. A probe window mapped again until it is managed shows that it has
        // got that far.
        const Window probe = createWindow("QvProbe", QStringLiteral("probe"));
        QElapsedTimer elapsed;
        elapsed.start();
        while (!listed(probe) && elapsed.elapsed() < kBound) {
            XUnmapWindow(m_display, probe);
            XMapWindow(m_display, probe);
            XSync(m_display, False);
            // Polls the condition; a map that is handled ends it early.
            for (int look = 0; look < 20 && !listed(probe); ++look)
                QTest::qWait(50);
        }
        QVERIFY(listed(probe));
        XDestroyWindow(m_display, probe);
        XSync(m_display, False);
    }

    // The key events the window receives until count have come (or the bound has passed).
    Received receiveKeys(Window window, int count)
    {
        Received received;
        QElapsedTimer elapsed;
        elapsed.start();
        while (received.size() < count && elapsed.elapsed() < kBound) {
            while (XPending(m_display) > 0) {
                XEvent event;
                XNextEvent(m_display, &event);
                if ((event.type == KeyPress || event.type == KeyRelease) && event.xkey.window == window)
                    received.append({XLookupKeysym(&event.xkey, 0), event.type == KeyRelease});
            }
            if (received.size() < count) {
                pollfd connection = {ConnectionNumber(m_display), POLLIN, 0};
                ::poll(&connection, 1, 100);
            }
        }
        return received;
    }

    // Drops the events that have come so far.
    void forgetEvents()
    {
        XSync(m_display, False);
        while (XPending(m_display) > 0) {
            XEvent event;
            XNextEvent(m_display, &event);
        }
    }

    Window focusedWindow()
    {
        Window focused = 0;
        int revert = 0;
        XGetInputFocus(m_display, &focused, &revert);
        return focused;
    }

    // Gives the window the keyboard focus, as the test's own request.
    void focus(Window window)
    {
        QTRY_VERIFY_WITH_TIMEOUT(m_api->isWindowVisible(window), kBound);
        XSetInputFocus(m_display, window, RevertToPointerRoot, CurrentTime);
        XSync(m_display, False);
        QTRY_COMPARE_WITH_TIMEOUT(focusedWindow(), window, kBound);
    }

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs an X server of its own: run it under xvfb-run -a");
        m_display = XOpenDisplay(nullptr);
        QVERIFY(m_display);
        m_api = std::make_shared<X11NativeApi>();
        QVERIFY(m_api->hasDisplay());
    }

    void cleanupTestCase()
    {
        m_api.reset();
        if (m_windowManager) {
            m_windowManager->terminate();
            if (!m_windowManager->waitForFinished(kBound))
                m_windowManager->kill();
            m_windowManager->waitForFinished(kBound);
        }
        if (m_display)
            XCloseDisplay(m_display);
    }

    // Runs first, before the window manager starts.
    void withoutAWindowManager()
    {
        QVERIFY(!m_api->hasWindowManager());
        const Window window = createWindow("QvLonely", QStringLiteral("lonely"));
        QVERIFY(m_api->topLevelWindows().isEmpty());
        QCOMPARE(m_api->foregroundWindow(), NativeWindow(0));
        QCOMPARE(m_api->shellWindow(), NativeWindow(0));
        QVERIFY(!m_api->setForegroundWindow(window));
        WinPlatform platform(m_api);
        QVERIFY(!platform.foregroundWindow());
        QVERIFY(!platform.windowFromHandle(window)->bringToFront());
        // What a window tells of itself still works.
        QCOMPARE(m_api->className(window, 32), QStringLiteral("QvLonely"));
        QCOMPARE(m_api->windowText(window, 1024), QStringLiteral("lonely"));
        XDestroyWindow(m_display, window);
        XSync(m_display, False);
    }

    void titlesClassesOwnersAndPopups()
    {
        startWindowManager();
        const QString title = QStringLiteral("Ünïcode title ✓");
        const Window owner = createWindow("QvTestWindow", title);
        const Window plain = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 50, 50, 0, 0, 0);
        XStoreName(m_display, plain, "plain title");
        const Window longClass = createWindow("AClassNameLongerThanThirtyTwoCharacters", QStringLiteral("long"));
        QTRY_VERIFY_WITH_TIMEOUT(listed(owner) && listed(longClass), kBound);

        QCOMPARE(m_api->className(owner, 32), QStringLiteral("QvTestWindow"));
        QCOMPARE(m_api->windowText(owner, 1024), title);
        QCOMPARE(m_api->windowText(owner, 4), QStringLiteral("Ünï"));
        QCOMPARE(m_api->windowText(plain, 1024), QStringLiteral("plain title"));
        QCOMPARE(m_api->className(longClass, 32), QStringLiteral("AClassNameLongerThanThirtyTwoCh"));
        QTRY_VERIFY_WITH_TIMEOUT(m_api->isWindowVisible(owner), kBound);
        QVERIFY(!m_api->isWindowVisible(plain));
        QVERIFY(!m_api->isTaskbarWindow(owner));
        QCOMPARE(m_api->rootOwner(owner), NativeWindow(owner));
        QCOMPARE(m_api->lastActivePopup(owner), NativeWindow(owner));
        QVERIFY(WinPlatform::isAcceptableWindow(*m_api, owner));

        // A dialog of the window: the popup is the window reached from the owner.
        const Window dialog = createWindow("QvTestDialog", QStringLiteral("dialog"), owner);
        QTRY_VERIFY_WITH_TIMEOUT(listed(dialog) && m_api->isWindowVisible(dialog), kBound);
        QCOMPARE(m_api->rootOwner(dialog), NativeWindow(owner));
        QCOMPARE(m_api->lastActivePopup(owner), NativeWindow(dialog));
        QVERIFY(WinPlatform::isAcceptableWindow(*m_api, dialog));
        QVERIFY(!WinPlatform::isAcceptableWindow(*m_api, owner));

        for (const Window window : {dialog, owner, plain, longClass})
            XDestroyWindow(m_display, window);
        XSync(m_display, False);
        QTRY_VERIFY_WITH_TIMEOUT(!listed(owner), kBound);
        // A window that is gone answers like no window, without ending the process.
        QVERIFY(m_api->className(owner, 32).isEmpty());
        QCOMPARE(m_api->rootOwner(owner), NativeWindow(0));
        QVERIFY(!m_api->isWindowVisible(owner));
        QVERIFY(m_api->lastError() != 0);
    }

    void panelsAndTheDesktop()
    {
        startWindowManager();
        const Window desktop = createWindow("QvDesktop", QStringLiteral("desktop"), 0, "_NET_WM_WINDOW_TYPE_DESKTOP");
        const Window panel = createWindow("QvPanel", QStringLiteral("panel"), 0, "_NET_WM_WINDOW_TYPE_DOCK");
        const Window editor = createWindow("QvEditor", QStringLiteral("editor"));
        QTRY_VERIFY_WITH_TIMEOUT(listed(editor) && m_api->shellWindow() == NativeWindow(desktop), kBound);
        // The window manager lists a window before it maps it: a busy one can be asked in between.
        QTRY_VERIFY_WITH_TIMEOUT(m_api->isWindowVisible(panel) && m_api->isWindowVisible(editor), kBound);
        QVERIFY(m_api->isTaskbarWindow(panel));
        QVERIFY(m_api->isTaskbarWindow(desktop));
        QVERIFY(!WinPlatform::isAcceptableWindow(*m_api, panel));
        QVERIFY(!WinPlatform::isAcceptableWindow(*m_api, desktop));
        QVERIFY(WinPlatform::isAcceptableWindow(*m_api, editor));
        for (const Window window : {desktop, panel, editor})
            XDestroyWindow(m_display, window);
        XSync(m_display, False);
        QTRY_VERIFY_WITH_TIMEOUT(m_api->shellWindow() == 0, kBound);
    }

    void foregroundWindowAndRaising()
    {
        startWindowManager();
        const Window first = createWindow("QvFirst", QStringLiteral("first"));
        const Window second = createWindow("QvSecond", QStringLiteral("second"));
        QTRY_VERIFY_WITH_TIMEOUT(listed(first) && listed(second) && m_api->isWindowVisible(first)
                && m_api->isWindowVisible(second),
            kBound);
        WinPlatform platform(m_api);

        for (const Window window : {first, second, first}) {
            const PlatformWindowPtr target = platform.windowFromHandle(window);
            QVERIFY(target->bringToFront());
            // A busy window manager was seen to finish placing a new window after an activation
            // and leave the activated one below it; raising is a request it may answer late, so
            // the request is repeated now and then while waiting, as an operator would click again.
            QElapsedTimer waited;
            waited.start();
            qint64 lastAsked = 0;
            const auto onTop = [&] {
                if (m_api->foregroundWindow() == NativeWindow(window)
                    && m_api->topLevelWindows().value(0) == NativeWindow(window))
                    return true;
                if (waited.elapsed() - lastAsked > 2000) {
                    lastAsked = waited.elapsed();
                    target->bringToFront();
                }
                return false;
            };
            QTRY_VERIFY_WITH_TIMEOUT(onTop(), kBound);
            QCOMPARE(m_api->foregroundWindow(), NativeWindow(window));
            QCOMPARE(m_api->topLevelWindows().value(0), NativeWindow(window));
            const PlatformWindowPtr foreground = platform.foregroundWindow();
            QVERIFY(foreground);
            QCOMPARE(foreground->windowTitle(), target->windowTitle());
            QCOMPARE(WinPlatform::lastForegroundWindow(), NativeWindow(window));
        }

        XUnmapWindow(m_display, second);
        XSync(m_display, False);
        QTRY_VERIFY_WITH_TIMEOUT(!m_api->isWindowVisible(second), kBound);
        QVERIFY(!platform.windowFromHandle(second)->bringToFront());
        XDestroyWindow(m_display, first);
        XDestroyWindow(m_display, second);
        XSync(m_display, False);
    }

    void keyEventsReachTheWindow()
    {
        startWindowManager();
        const Window window = createWindow("QvKeys", QStringLiteral("keys"));
        QTRY_VERIFY_WITH_TIMEOUT(listed(window), kBound);
        focus(window);
        forgetEvents();

        WinPlatformWindow target(window, m_api);
        target.sendKeys(native::VkLControl, native::VkKeyV);
        const Received expected = {{XK_Control_L, false}, {XK_v, false}, {XK_v, true}, {XK_Control_L, true}};
        QCOMPARE(receiveKeys(window, expected.size()), expected);
        XDestroyWindow(m_display, window);
        XSync(m_display, False);
    }

    void heldModifiersAreReleasedAndPressedAgain()
    {
        startWindowManager();
        const Window window = createWindow("QvHeld", QStringLiteral("held"));
        QTRY_VERIFY_WITH_TIMEOUT(listed(window), kBound);
        focus(window);

        const KeyCode shift = XKeysymToKeycode(m_display, XK_Shift_L);
        XTestFakeKeyEvent(m_display, shift, True, CurrentTime);
        XSync(m_display, False);
        QVERIFY(m_api->keyState(native::VkLShift) < 0);
        QVERIFY(m_api->keyState(native::VkShift) < 0);
        QCOMPARE(m_api->keyState(native::VkLControl), qint16(0));
        forgetEvents();

        WinPlatformWindow(window, m_api).sendPasteKeys();
        XTestFakeKeyEvent(m_display, shift, False, CurrentTime);
        XSync(m_display, False);
        const Received expected = {{XK_Shift_L, true}, {XK_Shift_L, false}, {XK_Insert, false}, {XK_Insert, true},
            {XK_Shift_L, true}, {XK_Shift_L, false}, {XK_Shift_L, true}};
        QCOMPARE(receiveKeys(window, expected.size()), expected);
        QCOMPARE(m_api->keyState(native::VkLShift), qint16(0));
        XDestroyWindow(m_display, window);
        XSync(m_display, False);
    }

    void clipboardCounter()
    {
        const quint32 before = m_api->clipboardSequenceNumber();
        WinPlatformClipboard clipboard(m_api);
        QSignalSpy changed(&clipboard, &DummyClipboard::changed);
        QVERIFY(changed.wait(kBound));
        QGuiApplication::clipboard()->setText(QStringLiteral("counted"));
        QTRY_COMPARE_WITH_TIMEOUT(m_api->clipboardSequenceNumber(), before + 1, kBound);
        QVERIFY(changed.wait(kBound));
        QCOMPARE(changed.count(), 2);
        // The selection is not the clipboard.
        QGuiApplication::clipboard()->setText(QStringLiteral("selected"), QClipboard::Selection);
        QCOMPARE(m_api->clipboardSequenceNumber(), before + 1);
    }
};

KIT_TEST_MAIN(TestX11NativeApi)
#include "tst_x11nativeapi.moc"
