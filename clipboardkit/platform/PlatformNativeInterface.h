#pragma once

// The toolkit's way to the operating system: application objects, the foreground window,
// folders, command-line words, key codes, the configuration's place and the clipboard object.
// createPlatformNativeInterface() makes the implementation for this system.
//
// Threads: a platform object is used on the thread of the application object.

#include "platform/PlatformClipboard.h"
#include "platform/PlatformWindow.h"
#include "platform/native/NativeApi.h"

#include <QDir>
#include <QString>
#include <QStringList>

#include <memory>

class QApplication;
class QCoreApplication;
class QKeyEvent;
class QObject;
class QWidget;

class PlatformNativeInterface
{
public:
    virtual ~PlatformNativeInterface() = default;

    // The window of a native handle; null for a null handle.
    virtual PlatformWindowPtr windowFromHandle(NativeWindow handle) = 0;
    // The window the user works in, passing over panels and the desktop; null when there is none.
    virtual PlatformWindowPtr foregroundWindow() = 0;

    // Whether the application can be started with the user's session.
    virtual bool canAutostart() { return false; }
    virtual bool isAutostartEnabled() = 0;
    // Whether windows can be kept out of screenshots and screen sharing.
    virtual bool canPreventScreenCapture() = 0;
    virtual void setAutostartEnabled(bool enable) = 0;

    // The application object of the process that runs the command server and the main window.
    virtual QApplication* createServerApplication(int& argc, char** argv) = 0;
    // The application object of a process that only watches the clipboard.
    virtual QApplication* createMonitorApplication(int& argc, char** argv) = 0;
    // The application object of a command-line client.
    virtual QCoreApplication* createClientApplication(int& argc, char** argv) = 0;

    // Chooses where the settings live, once per process, moving existing ones there.
    virtual void migrateConfiguration() = 0;

    // An object that tells the receiver when the desktop session ends; null where the system
    // offers nothing of the kind.
    virtual std::shared_ptr<QObject> createSessionWatcher(QObject* receiver);
    // Keeps the window out of screen captures; false where that cannot be done.
    virtual bool setPreventScreenCapture(QWidget* window, bool prevent);

    virtual PlatformClipboardPtr makeClipboard() = 0;

    // The key a shortcut should be matched by: the character of the key on the keyboard's layout.
    virtual int mappedKey(const QKeyEvent& event);

    // The command-line words after the program's name.
    virtual QStringList commandLineWords(int argc, char** argv);

    // Points dir at the plugin folder; false when there is none.
    virtual bool pluginFolder(QDir& dir) = 0;
    // The command that opens a file ("%1") in an external editor.
    virtual QString editorCommand() = 0;
    virtual QString translationFolder() = 0;
    virtual QString themeFolder() { return QString(); }
};

using PlatformNativeInterfacePtr = std::shared_ptr<PlatformNativeInterface>;

// A new platform object for this system, on the desktop's native calls.
PlatformNativeInterfacePtr createPlatformNativeInterface();
