#pragma once

// The window, input, clipboard and process calls that the platform layer makes, as one small
// interface shaped after the desktop system the layer was written for: window handles, the list
// of top-level windows in stacking order, owners and popups, key state, keyboard input sent as one
// batch, a clipboard sequence number and console control events. The platform classes get an
// implementation injected; X11NativeApi serves Linux desktops and tests script a fake one.
//
// Threads: an implementation may be shared by several platform objects; each call may come from
// any thread, but the platform layer makes them on the thread of its application object.

#include <QString>
#include <QStringList>
#include <QVector>
#include <QtGlobal>

#include <memory>

// A top-level window; 0 is no window.
using NativeWindow = quintptr;

namespace native {

// Virtual-key codes of the keys the platform layer sends or checks.
enum VirtualKey : quint16 {
    VkShift = 0x10,
    VkControl = 0x11,
    VkMenu = 0x12, // either Alt key
    VkInsert = 0x2D,
    VkKeyC = 0x43,
    VkKeyV = 0x56,
    VkLShift = 0xA0,
    VkRShift = 0xA1,
    VkLControl = 0xA2,
    VkRControl = 0xA3,
    VkLMenu = 0xA4,
    VkRMenu = 0xA5,
};

// Flags of one keyboard input event.
enum KeyEventFlag : quint32 {
    KeyEventKeyUp = 0x2,
    KeyEventUnicode = 0x4,
};

// What mapVirtualKey translates.
enum MapType : quint32 {
    MapVirtualKeyToChar = 2,
};

// Window positioning flags.
enum WindowPosFlag : quint32 {
    SwpNoSize = 0x1,
    SwpNoMove = 0x2,
    SwpFrameChanged = 0x20,
    SwpShowWindow = 0x40,
};

// Console control events, with the numbers the handler receives.
enum ConsoleEvent : quint32 {
    ConsoleCtrlC = 0,
    ConsoleBreak = 1,
    ConsoleClose = 2,
    ConsoleLogoff = 5,
    ConsoleShutdown = 6,
};

// Standard streams whose mode setBinaryMode switches.
enum StandardStream {
    StandardInput = 0,
    StandardOutput = 1,
};

// One keyboard input event as sendInput takes it.
struct KeyInput
{
    quint16 virtualKey = 0;
    quint16 scanCode = 0;
    quint32 flags = 0;
    quint32 time = 0;
    quintptr extraInfo = 0;

    bool operator==(const KeyInput& other) const
    {
        return virtualKey == other.virtualKey && scanCode == other.scanCode
            && flags == other.flags && time == other.time && extraInfo == other.extraInfo;
    }
};

// Called with a console control event; true when the event was handled.
using ConsoleHandler = bool (*)(quint32 event);

} // namespace native

class NativeApi
{
public:
    virtual ~NativeApi() = default;

    // Every top-level window, the topmost first.
    virtual QVector<NativeWindow> topLevelWindows() = 0;
    // The window that has the user's attention, or 0.
    virtual NativeWindow foregroundWindow() = 0;
    // The desktop's own window, or 0.
    virtual NativeWindow shellWindow() = 0;
    // The window at the top of the window's chain of owners (the window itself when it has none).
    virtual NativeWindow rootOwner(NativeWindow window) = 0;
    // The popup owned by the window that was active last, or the window itself when it has none.
    virtual NativeWindow lastActivePopup(NativeWindow window) = 0;
    // The window's class name and title, cut to fit a buffer of the given size in characters
    // (its last character being the terminator).
    virtual QString className(NativeWindow window, int bufferSize) = 0;
    virtual QString windowText(NativeWindow window, int bufferSize) = 0;
    virtual bool isWindowVisible(NativeWindow window) = 0;
    // Panels and the desktop, which the user does not mean as a target window.
    virtual bool isTaskbarWindow(NativeWindow window) = 0;
    virtual bool setForegroundWindow(NativeWindow window) = 0;
    // insertAfter 0 puts the window on top.
    virtual bool setWindowPos(NativeWindow window, NativeWindow insertAfter, int x, int y, int width,
        int height, quint32 flags) = 0;

    // Negative while the key is held down.
    virtual qint16 keyState(int virtualKey) = 0;
    // Sends the events as one batch that no other input interleaves; answers how many were sent.
    virtual int sendInput(const QVector<native::KeyInput>& inputs) = 0;
    virtual quintptr messageExtraInfo() = 0;
    // A counter that changes whenever the clipboard's content changes.
    virtual quint32 clipboardSequenceNumber() = 0;
    // The character a native virtual key of a key event stands for (MapVirtualKeyToChar), 0 when
    // there is none.
    virtual quint32 mapVirtualKey(quint32 code, quint32 mapType) = 0;
    // Waits, without processing events.
    virtual void pause(int milliseconds) = 0;

    // The words of the process's command line, the program first.
    virtual QStringList commandLine() = 0;
    // Adds or removes the handler of console control events; false on failure.
    virtual bool setConsoleHandler(native::ConsoleHandler handler, bool add) = 0;
    // Switches a standard stream to binary mode; false on failure.
    virtual bool setBinaryMode(native::StandardStream stream) = 0;
    // The error number of the last call that failed on this thread, 0 when none did.
    virtual quint32 lastError() = 0;
};

// The implementation for this desktop, made on first use and shared by every platform object of
// the process.
std::shared_ptr<NativeApi> defaultNativeApi();
