#pragma once

// The platform layer as the toolkit's desktop version has it: application objects with a console
// control handler, the foreground window search that passes over panels, owners and popups, key
// codes through the keyboard layout, the portable-installation configuration, and a clipboard
// polled by its sequence number. Every system call goes through the injected NativeApi.
//
// Threads: the thread of the application object.

#include "platform/PlatformNativeInterface.h"

#include <QString>

#include <memory>

class WinPlatform : public PlatformNativeInterface
{
public:
    // Steps followed from a window's root owner through its popups before giving up.
    static constexpr int maxPopupSteps = 50;
    // Longest class name read, in characters with the terminator.
    static constexpr int classNameBufferSize = 32;

    // The application folder is the program's own unless one is given (tests).
    explicit WinPlatform(std::shared_ptr<NativeApi> api = defaultNativeApi(),
        const QString& applicationFolder = QString());

    PlatformWindowPtr windowFromHandle(NativeWindow handle) override;
    PlatformWindowPtr foregroundWindow() override;
    bool canAutostart() override;
    bool isAutostartEnabled() override;
    bool canPreventScreenCapture() override;
    void setAutostartEnabled(bool enable) override;
    QApplication* createServerApplication(int& argc, char** argv) override;
    QApplication* createMonitorApplication(int& argc, char** argv) override;
    QCoreApplication* createClientApplication(int& argc, char** argv) override;
    void migrateConfiguration() override;
    PlatformClipboardPtr makeClipboard() override;
    int mappedKey(const QKeyEvent& event) override;
    QStringList commandLineWords(int argc, char** argv) override;
    bool pluginFolder(QDir& dir) override;
    QString editorCommand() override;
    QString translationFolder() override;
    QString themeFolder() override;

    QString applicationFolder() const;

    // A window the user may mean as a target: not null, not the desktop, the window its root
    // owner's popups lead to, and not of a panel's or another helper window's class.
    static bool isAcceptableWindow(NativeApi& api, NativeWindow window);
    // The window remembered by the last foregroundWindow() of the process.
    static NativeWindow lastForegroundWindow();

    // The handler of console control events: logs the event, asks the application to exit with
    // code 0 and answers true; false for events it does not handle.
    static bool consoleControlHandler(quint32 event);
    // The log text of a console control event; empty for others.
    static QString consoleEventText(quint32 event);

    // Whether the application folder holds a portable installation whose "config" folder may keep
    // the settings: no uninstaller, a writable application folder and a usable "config/wexlo"
    // folder, and the application and config folders owned by this user and writable by no one
    // else (the settings hold commands that get run).
    static bool isPortableInstallation(const QString& applicationFolder);
    // The name of the uninstaller whose presence marks an installed, not portable, copy.
    static QString uninstallerName();

private:
    template <class Application>
    Application* makeApplication(int& argc, char** argv);

    std::shared_ptr<NativeApi> m_api;
    QString m_applicationFolder;
};
