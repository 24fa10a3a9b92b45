#pragma once

// The native calls of the platform layer on an X11 desktop with a window manager that publishes
// the EWMH properties:
// - top-level windows from _NET_CLIENT_LIST_STACKING, the foreground window from
//   _NET_ACTIVE_WINDOW, the class from WM_CLASS, the title from _NET_WM_NAME or WM_NAME, the
//   desktop-type window as the shell window, owners and popups through WM_TRANSIENT_FOR; dock and
//   desktop windows count as taskbar windows; raising asks the window manager through a
//   _NET_ACTIVE_WINDOW client message;
// - key events through the XTest extension, one batch under a server grab, flushed once;
// - the clipboard counter counts Qt's clipboard change signals (from the first call on the GUI
//   thread), the command line is /proc/self/cmdline, message extra information is 0;
// - console control events come from SIGINT (Ctrl+C), SIGHUP (close) and SIGTERM (shut down),
//   passed through a pipe into the event loop of the application object's thread;
// - the standard streams are always binary.
// Without a display, or without a window manager, every window call answers "no window" (0, an
// empty text or list, false) and the rest works.
//
// Threads: every call may come from any thread; the display connection is used under a mutex.
// The clipboard watch is set up on the GUI thread only; console events are delivered on the
// application object's thread.

#include "platform/native/NativeApi.h"

#include <QByteArray>

#include <memory>

class X11NativeApi : public NativeApi
{
public:
    // Connects to the named display on first use (DISPLAY when the name is empty).
    explicit X11NativeApi(const QByteArray& displayName = QByteArray());
    ~X11NativeApi() override;

    X11NativeApi(const X11NativeApi&) = delete;
    X11NativeApi& operator=(const X11NativeApi&) = delete;

    // Whether a display connection could be made.
    bool hasDisplay();
    // Whether a window manager publishes its EWMH check window on the root window.
    bool hasWindowManager();

    QVector<NativeWindow> topLevelWindows() override;
    NativeWindow foregroundWindow() override;
    NativeWindow shellWindow() override;
    NativeWindow rootOwner(NativeWindow window) override;
    NativeWindow lastActivePopup(NativeWindow window) override;
    QString className(NativeWindow window, int bufferSize) override;
    QString windowText(NativeWindow window, int bufferSize) override;
    bool isWindowVisible(NativeWindow window) override;
    bool isTaskbarWindow(NativeWindow window) override;
    bool setForegroundWindow(NativeWindow window) override;
    bool setWindowPos(NativeWindow window, NativeWindow insertAfter, int x, int y, int width,
        int height, quint32 flags) override;

    qint16 keyState(int virtualKey) override;
    int sendInput(const QVector<native::KeyInput>& inputs) override;
    quintptr messageExtraInfo() override;
    quint32 clipboardSequenceNumber() override;
    quint32 mapVirtualKey(quint32 code, quint32 mapType) override;
    void pause(int milliseconds) override;

    QStringList commandLine() override;
    bool setConsoleHandler(native::ConsoleHandler handler, bool add) override;
    bool setBinaryMode(native::StandardStream stream) override;
    quint32 lastError() override;

    // The keysym that sendInput presses for a virtual key; 0 for keys it does not know.
    static quint32 keysymForVirtualKey(int virtualKey);
    // What mapVirtualKey answers for a keysym (the native virtual key of an X11 key event).
    static quint32 characterForKeysym(quint32 keysym);
    // The console event a signal stands for, or -1.
    static int consoleEventForSignal(int signalNumber);

private:
    struct Private;
    std::unique_ptr<Private> d;
};
