/*
 * Implements NativeApi on X11 with Xlib, XTest and EWMH properties. Each window call takes the
 * Private mutex and opens the display lazily through connection(); most also need a live window
 * manager. Protocol errors on this object's connections are caught by a process-wide handler, and
 * XErrorScope turns them into the thread-local last error. Virtual keys become keysyms and
 * keycodes, and XTest sends them under a server grab. The clipboard sequence number is a counter
 * bumped by the GUI clipboard's changed signal. SIGINT, SIGHUP and SIGTERM stand in for console
 * events and reach the application thread through a pipe.
 */
#include "platform/native/X11NativeApi.h"

#include <QChar>
#include <QClipboard>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QGuiApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QSet>
#include <QSocketNotifier>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <unistd.h>

// Xlib last: its macros (None, Bool, Status, KeyPress...) would clash with Qt's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

// Error numbers that lastError reports besides X protocol error codes.
constexpr quint32 errorNoDisplay = 1000;
constexpr quint32 errorNoWindowManager = 1001;
constexpr quint32 errorNoXTest = 1002;
constexpr quint32 errorUnknownKey = 1003;
// Set when setConsoleHandler is asked to add a handler with no application object, or from a
// thread other than the application's.
constexpr quint32 errorNoApplication = 1004;

// Longest chain of WM_TRANSIENT_FOR followed to a root owner; real chains are a few windows.
constexpr int maxOwnerDepth = 64;

// EWMH source indication of a pager: window managers honour it without focus-stealing checks.
constexpr long sourcePager = 2;

// Kept per thread, so one thread's failure never shows in another thread's lastError. It is only
// ever set on failure and is never reset to 0 by a later success.
thread_local quint32 t_lastError = 0;

void setLastError(quint32 error)
{
    t_lastError = error;
}

// X protocol errors of our own connections are recorded instead of ending the process; those of
// other connections go to the handler that was there before.
thread_local int t_xError = 0;
std::mutex s_displaysMutex;
// Every Display opened by an X11NativeApi and not yet closed. The error handler looks displays up
// here under s_displaysMutex, since it runs on whichever thread made the failing Xlib call.
QSet<Display*> s_displays;
XErrorHandler s_previousErrorHandler = nullptr;
// Guards the one installation per process of onXError; the handler it replaces is kept for
// displays that are not ours.
std::once_flag s_errorHandlerOnce;

// For our displays the error code is only stored for the thread that made the call. Passing it on
// to the previous handler, which by default is Xlib's, would end the process.
int onXError(Display* display, XErrorEvent* event)
{
    bool ours = false;
    {
        std::lock_guard<std::mutex> lock(s_displaysMutex);
        ours = s_displays.contains(display);
    }
    if (ours) {
        t_xError = event->error_code;
        return 0;
    }
    return s_previousErrorHandler ? s_previousErrorHandler(display, event) : 0;
}

// Runs the X calls of one operation and records a protocol error they caused as the last error.
class XErrorScope
{
public:
    explicit XErrorScope(Display* display)
        : m_display(display)
    {
        // Clears any error left by an earlier operation on this thread, so ok() sees only the
        // errors of this scope.
        t_xError = 0;
    }
    // Waits for the server to have handled the requests; true when none failed.
    bool ok()
    {
        // X errors arrive asynchronously. XSync makes the server answer every request sent so far,
        // so their errors reach onXError before t_xError is read.
        XSync(m_display, False);
        if (t_xError != 0) {
            setLastError(quint32(t_xError));
            return false;
        }
        return true;
    }

private:
    Display* m_display;
};

struct KeyMapping
{
    int virtualKey;
    KeySym keysym;
};

// Keys beyond letters and digits that the toolkit may send or check.
const KeyMapping s_keyMappings[] = {
    {0x08, XK_BackSpace},
    {0x09, XK_Tab},
    {0x0D, XK_Return},
    {native::VkShift, XK_Shift_L},
    {native::VkControl, XK_Control_L},
    {native::VkMenu, XK_Alt_L},
    {0x1B, XK_Escape},
    {0x20, XK_space},
    {0x21, XK_Page_Up},
    {0x22, XK_Page_Down},
    {0x23, XK_End},
    {0x24, XK_Home},
    {0x25, XK_Left},
    {0x26, XK_Up},
    {0x27, XK_Right},
    {0x28, XK_Down},
    {native::VkInsert, XK_Insert},
    {0x2E, XK_Delete},
    {native::VkLShift, XK_Shift_L},
    {native::VkRShift, XK_Shift_R},
    {native::VkLControl, XK_Control_L},
    {native::VkRControl, XK_Control_R},
    {native::VkLMenu, XK_Alt_L},
    {native::VkRMenu, XK_Alt_R},
};

// The keysyms whose keys count for keyState: the generic modifier keys stand for either side.
QVector<KeySym> keysymsForKeyState(int virtualKey)
{
    // VkControl counts as held when either Control key is down; VkLControl goes through
    // keysymForVirtualKey and counts only the left one.
    switch (virtualKey) {
    case native::VkShift:
        return {XK_Shift_L, XK_Shift_R};
    case native::VkControl:
        return {XK_Control_L, XK_Control_R};
    case native::VkMenu:
        return {XK_Alt_L, XK_Alt_R};
    default:
        break;
    }
    const quint32 keysym = X11NativeApi::keysymForVirtualKey(virtualKey);
    // An unknown key gives an empty list, which keyHeld reports as not held.
    return keysym ? QVector<KeySym> {KeySym(keysym)} : QVector<KeySym> {};
}

// Console control events: the signal handler only writes the signal's number into a pipe; the
// pipe's reader runs the handler on the application's thread.
std::atomic<native::ConsoleHandler> s_consoleHandler {nullptr};
// Created once by setConsoleHandler and never closed. The notifier reads end [0] and the signal
// handler writes end [1].
int s_signalPipe[2] = {-1, -1};
// Serialises setConsoleHandler's changes to the handler, the signal actions and the reader.
QMutex s_consoleMutex;
const int s_consoleSignals[] = {SIGINT, SIGHUP, SIGTERM};

// Runs in signal context, so it does nothing but an async-signal-safe write. It restores errno so
// the interrupted code sees it unchanged.
void onConsoleSignal(int signalNumber)
{
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // A full pipe already holds enough wake-ups; the byte may be dropped.
    [[maybe_unused]] const ssize_t written = ::write(s_signalPipe[1], &byte, 1);
    errno = saved;
}

void setSignalAction(int signalNumber, void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // With SA_RESTART, system calls interrupted by these signals resume instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    ::sigaction(signalNumber, &action, nullptr);
}

class SignalPipeReader : public QSocketNotifier
{
public:
    SignalPipeReader(int descriptor, QObject* parent)
        : QSocketNotifier(descriptor, QSocketNotifier::Read, parent)
    {
    }

protected:
    bool event(QEvent* event) override
    {
        if (event->type() != QEvent::SockAct)
            return QSocketNotifier::event(event);
        unsigned char byte = 0;
        // Drains every queued byte in one activation. The pipe is non-blocking, so read returns -1
        // once the pipe is empty instead of stalling the thread.
        while (::read(s_signalPipe[0], &byte, 1) == 1)
            deliver(byte);
        return true;
    }

private:
    static void deliver(int signalNumber)
    {
        // SIGTERM arrives as ConsoleShutdown. An unhandled SIGTERM, or any SIGTERM while no
        // handler is set, falls through to the default action and still ends the process.
        const int consoleEvent = X11NativeApi::consoleEventForSignal(signalNumber);
        const native::ConsoleHandler handler = s_consoleHandler.load();
        if (consoleEvent >= 0 && handler && handler(quint32(consoleEvent)))
            return;
        // Not handled: what the signal would have done without us.
        setSignalAction(signalNumber, SIG_DFL);
        ::raise(signalNumber);
    }
};

// Parented to the application object; if the application destroys it, the pointer turns null and
// setConsoleHandler makes a new reader.
QPointer<QSocketNotifier> s_signalReader;

} // namespace

// State of one X11NativeApi: the lazily opened connection, its interned atoms, the cached XTest
// answer and the clipboard counter. The public window and key calls use the display and atoms
// under mutex.
struct X11NativeApi::Private
{
    QByteArray displayName;
    QMutex mutex;
    Display* display = nullptr;
    // Set at the first attempt even if it fails, so opening is tried only once. Later calls fail
    // fast with errorNoDisplay.
    bool opened = false;
    int xtest = -1; // -1 not asked yet, 0 missing, 1 present

    Atom netClientListStacking = 0;
    Atom netClientList = 0;
    Atom netActiveWindow = 0;
    Atom netWmName = 0;
    Atom utf8String = 0;
    Atom netWmWindowType = 0;
    Atom netWmWindowTypeDock = 0;
    Atom netWmWindowTypeDesktop = 0;
    Atom netSupportingWmCheck = 0;
    Atom wmState = 0;

    // Held through a shared_ptr so the lambda connected in watchClipboard owns its own copy of the
    // counter rather than a pointer into Private.
    std::shared_ptr<std::atomic<quint32>> clipboardCounter = std::make_shared<std::atomic<quint32>>(0);
    // The context object of that connection, parented to the application. If the application
    // deletes it, it turns null and watchClipboard connects again.
    QPointer<QObject> clipboardWatch;

    // Under the mutex. Null when there is no display.
    Display* connection()
    {
        if (!opened) {
            opened = true;
            // Installed before the first XOpenDisplay, so errors on that connection are caught
            // from the start.
            std::call_once(s_errorHandlerOnce, [] { s_previousErrorHandler = XSetErrorHandler(onXError); });
            // An empty name passes null, which makes Xlib open the display named by the DISPLAY
            // environment variable.
            display = XOpenDisplay(displayName.isEmpty() ? nullptr : displayName.constData());
            if (display) {
                {
                    std::lock_guard<std::mutex> lock(s_displaysMutex);
                    s_displays.insert(display);
                }
                // Interned with only_if_exists False, so each atom gets a value even when no
                // client has created it yet.
                const auto atom = [this](const char* name) { return XInternAtom(display, name, False); };
                netClientListStacking = atom("_NET_CLIENT_LIST_STACKING");
                netClientList = atom("_NET_CLIENT_LIST");
                netActiveWindow = atom("_NET_ACTIVE_WINDOW");
                netWmName = atom("_NET_WM_NAME");
                utf8String = atom("UTF8_STRING");
                netWmWindowType = atom("_NET_WM_WINDOW_TYPE");
                netWmWindowTypeDock = atom("_NET_WM_WINDOW_TYPE_DOCK");
                netWmWindowTypeDesktop = atom("_NET_WM_WINDOW_TYPE_DESKTOP");
                netSupportingWmCheck = atom("_NET_SUPPORTING_WM_CHECK");
                wmState = atom("WM_STATE");
            }
        }
        // Reports errorNoDisplay on every call while there is no display, not only on the first.
        if (!display)
            setLastError(errorNoDisplay);
        return display;
    }

    Window root() const { return DefaultRootWindow(display); }

    // A property of the given type and item size (8 or 32 bits): its items as Xlib returns them
    // (32-bit items as longs), and their count; empty when it is missing or of another kind.
    QByteArray rawProperty(Window window, Atom property, Atom type, int format, unsigned long* count)
    {
        QByteArray bytes;
        *count = 0;
        Atom actualType = 0;
        int actualFormat = 0;
        unsigned long items = 0;
        unsigned long remaining = 0;
        unsigned char* data = nullptr;
        XErrorScope errors(display);
        // Reads the whole value in one request. With a requested type, a property of another type
        // returns no items, and the checks below also reject a different item size.
        const int status = XGetWindowProperty(display, window, property, 0, 0x100000, False, type,
            &actualType, &actualFormat, &items, &remaining, &data);
        if (status == Success && actualType == type && actualFormat == format && data) {
            // Xlib returns 32-bit items as C longs, which take 8 bytes on 64-bit systems; three
            // windows come back as 24 bytes there.
            const int itemSize = format == 32 ? int(sizeof(long)) : 1;
            bytes = QByteArray(reinterpret_cast<const char*>(data), int(items) * itemSize);
            *count = items;
        }
        if (data)
            XFree(data);
        // The answer is not needed here because a failed request left no data, but ok() still
        // records the error for lastError.
        errors.ok();
        return bytes;
    }

    QVector<unsigned long> longProperty(Window window, Atom property, Atom type)
    {
        unsigned long count = 0;
        const QByteArray bytes = rawProperty(window, property, type, 32, &count);
        // count is the number of longs in bytes, so the copy exactly fills the vector.
        QVector<unsigned long> values(static_cast<int>(count));
        if (count > 0)
            std::memcpy(values.data(), bytes.constData(), size_t(bytes.size()));
        return values;
    }

    Window windowProperty(Window window, Atom property)
    {
        const QVector<unsigned long> values = longProperty(window, property, XA_WINDOW);
        // A missing or unreadable property gives 0, which callers treat as no window.
        return values.isEmpty() ? 0 : Window(values.first());
    }

    QByteArray bytesProperty(Window window, Atom property, Atom type)
    {
        unsigned long count = 0;
        return rawProperty(window, property, type, 8, &count);
    }

    // A window manager publishes a check window that names itself; a stale property of a window
    // manager that has gone names a window that no longer exists.
    bool hasWindowManager()
    {
        const Window check = windowProperty(root(), netSupportingWmCheck);
        // If the property is stale, reading it from a window that no longer exists fails and gives
        // 0, which cannot equal check, so no window manager is reported.
        if (check == 0 || windowProperty(check, netSupportingWmCheck) != check) {
            setLastError(errorNoWindowManager);
            return false;
        }
        return true;
    }

    // Top first.
    QVector<NativeWindow> stacking()
    {
        // _NET_CLIENT_LIST_STACKING lists managed windows from bottom to top, so it is walked
        // backwards.
        const QVector<unsigned long> bottomFirst = longProperty(root(), netClientListStacking, XA_WINDOW);
        QVector<NativeWindow> windows;
        windows.reserve(bottomFirst.size());
        for (auto it = bottomFirst.crbegin(); it != bottomFirst.crend(); ++it)
            windows.append(NativeWindow(*it));
        return windows;
    }

    bool exists(Window window)
    {
        XWindowAttributes attributes;
        XErrorScope errors(display);
        // For a destroyed window the request fails with BadWindow; a failure of either kind counts
        // as not existing.
        const bool found = XGetWindowAttributes(display, window, &attributes) != 0;
        return errors.ok() && found;
    }

    Window transientFor(Window window)
    {
        Window owner = 0;
        XErrorScope errors(display);
        const bool set = XGetTransientForHint(display, window, &owner) != 0;
        // A transient-for hint naming the root window, or no hint at all, means no owner.
        if (!errors.ok() || !set || owner == root())
            return 0;
        return owner;
    }

    bool visible(Window window)
    {
        XWindowAttributes attributes;
        XErrorScope errors(display);
        const bool found = XGetWindowAttributes(display, window, &attributes) != 0;
        if (!errors.ok() || !found)
            return false;
        if (attributes.map_state == IsViewable)
            return true;
        // A minimised window is unmapped but still counts as shown, as on other desktops.
        const QVector<unsigned long> state = longProperty(window, wmState, wmState);
        // A window that is not viewable still counts as visible when its WM_STATE is IconicState,
        // that is, minimised.
        return !state.isEmpty() && state.first() == IconicState;
    }

    bool hasType(Window window, Atom type)
    {
        return longProperty(window, netWmWindowType, XA_ATOM).contains(type);
    }

    bool hasXTest()
    {
        // The answer is cached for the life of the connection.
        if (xtest < 0) {
            int eventBase = 0;
            int errorBase = 0;
            int major = 0;
            int minor = 0;
            xtest = XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor) ? 1 : 0;
        }
        return xtest == 1;
    }

    bool keyHeld(const QVector<KeySym>& keysyms)
    {
        // XQueryKeymap fills 256 bits, one per keycode; keycode 37, for example, is bit 5 of byte
        // 4.
        char keys[32] = {};
        XQueryKeymap(display, keys);
        for (const KeySym keysym : keysyms) {
            const KeyCode code = XKeysymToKeycode(display, keysym);
            if (code != 0 && (keys[code / 8] & (1 << (code % 8))))
                return true;
        }
        return false;
    }

    void watchClipboard()
    {
        auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
        // Connects only on the application's thread of a QGuiApplication, and only once while the
        // watch object lives. Otherwise it is tried again at the next clipboardSequenceNumber
        // call.
        if (!app || QThread::currentThread() != app->thread() || clipboardWatch)
            return;
        QClipboard* clipboard = QGuiApplication::clipboard();
        if (!clipboard)
            return;
        clipboardWatch = new QObject(app);
        const auto counter = clipboardCounter;
        QObject::connect(clipboard, &QClipboard::changed, clipboardWatch, [counter](QClipboard::Mode mode) {
            // Only the CLIPBOARD selection counts; changes to the primary selection leave the
            // counter alone.
            if (mode == QClipboard::Clipboard)
                ++*counter;
        });
    }
};

X11NativeApi::X11NativeApi(const QByteArray& displayName)
    : d(std::make_unique<Private>())
{
    d->displayName = displayName;
    // Tried at construction and again at each clipboardSequenceNumber, for when the application
    // object does not exist yet.
    d->watchClipboard();
}

X11NativeApi::~X11NativeApi()
{
    if (d->clipboardWatch) {
        // The watch object belongs to the application's thread. From any other thread it is handed
        // to that thread's event loop for deletion.
        if (d->clipboardWatch->thread() == QThread::currentThread())
            delete d->clipboardWatch.data();
        else
            d->clipboardWatch->deleteLater();
    }
    if (d->display) {
        {
            std::lock_guard<std::mutex> lock(s_displaysMutex);
            // Taken out of the set before closing, so the error handler stops treating that
            // Display as ours.
            s_displays.remove(d->display);
        }
        XCloseDisplay(d->display);
    }
}

bool X11NativeApi::hasDisplay()
{
    QMutexLocker lock(&d->mutex);
    return d->connection() != nullptr;
}

bool X11NativeApi::hasWindowManager()
{
    QMutexLocker lock(&d->mutex);
    return d->connection() && d->hasWindowManager();
}

QVector<NativeWindow> X11NativeApi::topLevelWindows()
{
    QMutexLocker lock(&d->mutex);
    // Listing windows needs an EWMH window manager; without one the list is empty.
    if (!d->connection() || !d->hasWindowManager())
        return {};
    return d->stacking();
}

NativeWindow X11NativeApi::foregroundWindow()
{
    QMutexLocker lock(&d->mutex);
    if (!d->connection() || !d->hasWindowManager())
        return 0;
    return NativeWindow(d->windowProperty(d->root(), d->netActiveWindow));
}

NativeWindow X11NativeApi::shellWindow()
{
    QMutexLocker lock(&d->mutex);
    if (!d->connection() || !d->hasWindowManager())
        return 0;
    // The shell window is the first managed window, in client-list order, whose type includes the
    // desktop type.
    for (const unsigned long window : d->longProperty(d->root(), d->netClientList, XA_WINDOW)) {
        if (d->hasType(window, d->netWmWindowTypeDesktop))
            return NativeWindow(window);
    }
    return 0;
}

NativeWindow X11NativeApi::rootOwner(NativeWindow window)
{
    QMutexLocker lock(&d->mutex);
    // exists() is checked first, so a dead window gives 0 rather than itself.
    if (window == 0 || !d->connection() || !d->exists(window))
        return 0;
    Window top = window;
    for (int depth = 0; depth < maxOwnerDepth; ++depth) {
        const Window owner = d->transientFor(top);
        // Stops at a window with no owner or at a chain that loops back to the start, and
        // maxOwnerDepth ends any other cycle. A dialog D owned by C, which is owned by main window
        // M, yields M.
        if (owner == 0 || owner == window)
            break;
        top = owner;
    }
    return NativeWindow(top);
}

NativeWindow X11NativeApi::lastActivePopup(NativeWindow window)
{
    QMutexLocker lock(&d->mutex);
    if (window == 0 || !d->connection())
        return 0;
    // Without a window manager there is no stacking list to search, so the window stands for
    // itself.
    if (!d->hasWindowManager())
        return window;
    // The stacking order stands for the order of activation: the highest shown popup of the
    // window was active last.
    for (const NativeWindow candidate : d->stacking()) {
        // Only direct transients of the window count, not popups of its popups.
        if (candidate != window && d->transientFor(candidate) == window && d->visible(candidate))
            return candidate;
    }
    return window;
}

QString X11NativeApi::className(NativeWindow window, int bufferSize)
{
    QMutexLocker lock(&d->mutex);
    // A bufferSize of 1 leaves room for the terminator alone, so the answer is empty.
    if (window == 0 || bufferSize <= 1 || !d->connection())
        return QString();
    XClassHint hint = {nullptr, nullptr};
    XErrorScope errors(d->display);
    const bool found = XGetClassHint(d->display, window, &hint) != 0;
    QString name;
    // Uses the class part of WM_CLASS (res_class), not the instance name.
    if (found && hint.res_class)
        name = QString::fromUtf8(hint.res_class);
    if (hint.res_name)
        XFree(hint.res_name);
    if (hint.res_class)
        XFree(hint.res_class);
    errors.ok();
    // Cut as a native buffer would cut it; bufferSize 32 keeps at most 31 characters.
    return name.left(bufferSize - 1);
}

QString X11NativeApi::windowText(NativeWindow window, int bufferSize)
{
    QMutexLocker lock(&d->mutex);
    if (window == 0 || bufferSize <= 1 || !d->connection())
        return QString();
    // UTF-8 _NET_WM_NAME comes first; the older WM_NAME is read only when it is missing or empty.
    QString title = QString::fromUtf8(d->bytesProperty(window, d->netWmName, d->utf8String));
    if (title.isEmpty()) {
        XTextProperty property = {};
        XErrorScope errors(d->display);
        if (XGetWMName(d->display, window, &property) != 0 && property.value) {
            char** list = nullptr;
            int count = 0;
            // A positive result counts characters that could not be converted but still yields a
            // list; only negative results fall back.
            if (Xutf8TextPropertyToTextList(d->display, &property, &list, &count) >= Success
                && list && count > 0) {
                title = QString::fromUtf8(list[0]);
            } else if (property.encoding == XA_STRING) {
                // Falls back to a STRING property, whose bytes are taken as Latin-1.
                title = QString::fromLatin1(reinterpret_cast<const char*>(property.value), int(property.nitems));
            }
            if (list)
                XFreeStringList(list);
        }
        if (property.value)
            XFree(property.value);
        errors.ok();
    }
    return title.left(bufferSize - 1);
}

bool X11NativeApi::isWindowVisible(NativeWindow window)
{
    QMutexLocker lock(&d->mutex);
    return window != 0 && d->connection() && d->visible(window);
}

bool X11NativeApi::isTaskbarWindow(NativeWindow window)
{
    QMutexLocker lock(&d->mutex);
    // Dock windows (panels) and desktop windows both count as taskbar windows.
    return window != 0 && d->connection()
        && (d->hasType(window, d->netWmWindowTypeDock) || d->hasType(window, d->netWmWindowTypeDesktop));
}

bool X11NativeApi::setForegroundWindow(NativeWindow window)
{
    QMutexLocker lock(&d->mutex);
    if (window == 0 || !d->connection() || !d->hasWindowManager() || !d->exists(window))
        return false;
    // Sends an EWMH _NET_ACTIVE_WINDOW request to the root window and leaves the decision to the
    // window manager. A true answer means the event went out, not that focus moved.
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = d->netActiveWindow;
    event.xclient.format = 32;
    event.xclient.data.l[0] = sourcePager;
    event.xclient.data.l[1] = CurrentTime;
    // The requester's currently active window; 0 means none.
    event.xclient.data.l[2] = 0;
    XErrorScope errors(d->display);
    const bool sent = XSendEvent(d->display, d->root(), False,
                          SubstructureRedirectMask | SubstructureNotifyMask, &event)
        != 0;
    return errors.ok() && sent;
}

bool X11NativeApi::setWindowPos(NativeWindow window, NativeWindow insertAfter, int x, int y,
    int width, int height, quint32 flags)
{
    QMutexLocker lock(&d->mutex);
    if (window == 0 || !d->connection())
        return false;
    XErrorScope errors(d->display);
    if (flags & native::SwpShowWindow)
        XMapWindow(d->display, window);
    // Any insertAfter other than 0 leaves the stacking order as it is.
    if (insertAfter == 0)
        XRaiseWindow(d->display, window);
    const bool move = !(flags & native::SwpNoMove);
    // A size of zero or less is skipped even without SwpNoSize, since X rejects zero sizes.
    const bool resize = !(flags & native::SwpNoSize) && width > 0 && height > 0;
    if (move && resize)
        XMoveResizeWindow(d->display, window, x, y, unsigned(width), unsigned(height));
    else if (move)
        XMoveWindow(d->display, window, x, y);
    else if (resize)
        XResizeWindow(d->display, window, unsigned(width), unsigned(height));
    return errors.ok();
}

qint16 X11NativeApi::keyState(int virtualKey)
{
    QMutexLocker lock(&d->mutex);
    if (!d->connection())
        return 0;
    const QVector<KeySym> keysyms = keysymsForKeyState(virtualKey);
    // The high bit marks a key held down.
    return d->keyHeld(keysyms) ? qint16(-128) : qint16(0);
}

int X11NativeApi::sendInput(const QVector<native::KeyInput>& inputs)
{
    QMutexLocker lock(&d->mutex);
    if (inputs.isEmpty() || !d->connection())
        return 0;
    if (!d->hasXTest()) {
        setLastError(errorNoXTest);
        return 0;
    }
    // Every key is looked up first, so that a batch is sent whole or not at all.
    QVector<KeyCode> codes;
    codes.reserve(inputs.size());
    // A batch with VkKeyV and one unmapped key sends nothing at all and answers 0.
    for (const native::KeyInput& input : inputs) {
        const KeySym keysym = keysymForVirtualKey(input.virtualKey);
        const KeyCode code = keysym ? XKeysymToKeycode(d->display, keysym) : 0;
        if (code == 0) {
            setLastError(errorUnknownKey);
            return 0;
        }
        codes.append(code);
    }
    XErrorScope errors(d->display);
    // Under a server grab no other client's requests, and so no other input, come in between.
    XGrabServer(d->display);
    for (int i = 0; i < inputs.size(); ++i) {
        // Only virtualKey and KeyEventKeyUp are used; scanCode, time, extraInfo and the Unicode
        // flag are ignored.
        const bool press = !(inputs.at(i).flags & native::KeyEventKeyUp);
        XTestFakeKeyEvent(d->display, codes.at(i), press ? True : False, CurrentTime);
    }
    XUngrabServer(d->display);
    // All or nothing: the full count when every request succeeded, 0 when any failed.
    return errors.ok() ? inputs.size() : 0;
}

quintptr X11NativeApi::messageExtraInfo()
{
    // X has no per-message extra info; sendInput never reads this value.
    return 0;
}

quint32 X11NativeApi::clipboardSequenceNumber()
{
    // Counts only changes seen after the watch was set up. A call from another thread reads the
    // counter without connecting.
    d->watchClipboard();
    return d->clipboardCounter->load();
}

quint32 X11NativeApi::mapVirtualKey(quint32 code, quint32 mapType)
{
    if (mapType != native::MapVirtualKeyToChar)
        return 0;
    return characterForKeysym(code);
}

void X11NativeApi::pause(int milliseconds)
{
    if (milliseconds > 0)
        QThread::msleep(ulong(milliseconds));
}

QStringList X11NativeApi::commandLine()
{
    // Holds the NUL-separated arguments of this process; "prog", NUL, "-v", NUL gives prog and -v
    // once the trailing NUL is cut.
    QFile file(QStringLiteral("/proc/self/cmdline"));
    if (!file.open(QIODevice::ReadOnly))
        return QCoreApplication::arguments();
    QByteArray bytes = file.readAll();
    if (bytes.endsWith('\0'))
        bytes.chop(1);
    QStringList words;
    if (bytes.isEmpty())
        return words;
    for (const QByteArray& word : bytes.split('\0'))
        words.append(QString::fromUtf8(word));
    return words;
}

bool X11NativeApi::setConsoleHandler(native::ConsoleHandler handler, bool add)
{
    QMutexLocker lock(&s_consoleMutex);
    if (!add) {
        // Only the handler currently installed can be removed; any other is refused without
        // setting a last error.
        if (s_consoleHandler.load() != handler)
            return false;
        for (const int signalNumber : s_consoleSignals)
            setSignalAction(signalNumber, SIG_DFL);
        s_consoleHandler = nullptr;
        // Deleting a null pointer does nothing. The pipe stays open for a later add.
        delete s_signalReader.data();
        return true;
    }

    QCoreApplication* app = QCoreApplication::instance();
    // The reader must live on the application's thread: it is parented to the application object
    // and runs the handler there.
    if (!app || QThread::currentThread() != app->thread()) {
        setLastError(errorNoApplication);
        return false;
    }
    // O_NONBLOCK keeps both the signal handler's write and the reader's drain loop from blocking.
    if (s_signalPipe[0] < 0 && ::pipe2(s_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        setLastError(quint32(errno));
        return false;
    }
    if (!s_signalReader)
        s_signalReader = new SignalPipeReader(s_signalPipe[0], app);
    // Stored before the signal actions are installed, so the first byte that arrives already finds
    // this handler.
    s_consoleHandler = handler;
    for (const int signalNumber : s_consoleSignals)
        setSignalAction(signalNumber, onConsoleSignal);
    return true;
}

bool X11NativeApi::setBinaryMode(native::StandardStream)
{
    // The standard streams never translate line ends here.
    return true;
}

quint32 X11NativeApi::lastError()
{
    return t_lastError;
}

quint32 X11NativeApi::keysymForVirtualKey(int virtualKey)
{
    // Letters map to lowercase keysyms: 'C' (VkKeyC) gives XK_c.
    if (virtualKey >= 'A' && virtualKey <= 'Z')
        return quint32(XK_a + (virtualKey - 'A'));
    if (virtualKey >= '0' && virtualKey <= '9')
        return quint32(XK_0 + (virtualKey - '0'));
    // 0x70 to 0x7B map onto twelve consecutive function keys: 0x72 gives XK_F1 + 2.
    if (virtualKey >= 0x70 && virtualKey <= 0x7B)
        return quint32(XK_F1 + (virtualKey - 0x70));
    // Searched in table order. VkShift and VkLShift both map to XK_Shift_L, so sending either
    // presses the left key.
    for (const KeyMapping& mapping : s_keyMappings) {
        if (mapping.virtualKey == virtualKey)
            return quint32(mapping.keysym);
    }
    return 0;
}

quint32 X11NativeApi::characterForKeysym(quint32 keysym)
{
    // Letters come as capitals, as for the letter keys' own codes.
    if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF))
        return QChar(char16_t(keysym)).toUpper().unicode();
    // Keysyms of other Unicode characters carry the code point.
    if (keysym >= 0x01000100 && keysym <= 0x0110FFFF)
        return QChar::toUpper(keysym - 0x01000000);
    return 0;
}

int X11NativeApi::consoleEventForSignal(int signalNumber)
{
    // deliver never passes the -1 of other signals to the handler.
    switch (signalNumber) {
    case SIGINT:
        return native::ConsoleCtrlC;
    case SIGHUP:
        return native::ConsoleClose;
    case SIGTERM:
        return native::ConsoleShutdown;
    default:
        return -1;
    }
}

std::shared_ptr<NativeApi> defaultNativeApi()
{
    // Made on first call, thread-safely as a function-local static, with no display name passed;
    // every caller shares this one object.
    static const std::shared_ptr<NativeApi> api = std::make_shared<X11NativeApi>();
    return api;
}
