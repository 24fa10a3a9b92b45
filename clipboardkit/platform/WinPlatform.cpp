/*
 * The platform layer for the Windows desktop, built on a NativeApi object. It picks the window to
 * paste into and creates application objects with a console handler and binary standard streams.
 * It also makes the clipboard object and chooses where the configuration lives. foregroundWindow()
 * records its pick in a process-wide atomic that lastForegroundWindow() reads back.
 * migrateConfiguration() acts once per process, either moving settings into the portable config
 * folder or keeping them in the user's folder and copying registry keys into an empty store.
 */
#include "platform/WinPlatform.h"

#include "common/Log.h"
#include "platform/WinPlatformClipboard.h"
#include "platform/WinPlatformWindow.h"
#include "settings/BackupSettings.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QSettings>

#include <atomic>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Written by foregroundWindow() and read by lastForegroundWindow(), possibly from different
// threads; it is 0 until the first pick.
std::atomic<NativeWindow> s_lastForegroundWindow {0};
// Set by the first migrateConfiguration() call; exchange makes every later or concurrent call
// return at once.
std::atomic<bool> s_configurationMigrated {false};

// Classes of the taskbar and of small helper windows that are never a paste target.
const char* const s_rejectedClasses[] = {"Shell_TrayWnd", "Shell_SecondaryTrayWnd", "DV2ControlHost",
    "MsgrIMEWindowClass", "SysShadow", "Button"};
const char s_rejectedClassPrefix[] = "WMP9MediaBarFlyout";

QString quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// Owned by this user and writable by no one else, following a symbolic link to its target.
bool isPrivateFolder(const QString& path)
{
    // Fails for a missing path or anything but a folder. Group- or other-writable bits also fail:
    // mode 0775 fails, 0755 passes.
    struct stat info = {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    return info.st_uid == ::geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

void copyFolderFiles(const QString& sourcePath, const QString& targetPath)
{
    const QDir source(sourcePath);
    if (!source.exists())
        return;
    QDir target(targetPath);
    // mkpath(".") creates the target folder together with any missing parents.
    target.mkpath(QStringLiteral("."));
    // Only plain files at the top level are copied; the themes subfolder is handled by a separate
    // call.
    const QFileInfoList files = source.entryInfoList(QDir::Files, QDir::Unsorted);
    for (const QFileInfo& file : files) {
        const QString to = QFileInfo(target.filePath(file.fileName())).absoluteFilePath();
        if (clipLogHasLevel(LogDebug)) {
            clipLog(QStringLiteral("Migrating \"%1\" -> \"%2\"").arg(file.absoluteFilePath(), to),
                LogDebug);
        }
        // An existing file is kept; a file that cannot be copied is left behind.
        QFile::copy(file.absoluteFilePath(), to);
    }
}

void copyKeys(const QSettings& source, BackupSettings& target)
{
    // Values are written through the QSettings base, and each copied key marks the store changed.
    QSettings& store = target;
    for (const QString& key : source.allKeys()) {
        store.setValue(key, source.value(key));
        target.markChanged();
    }
}

void migrateToApplicationFolder(const QString& configFolder)
{
    const QSettings native(QSettings::NativeFormat, QSettings::UserScope,
        QCoreApplication::organizationName(), QCoreApplication::applicationName());
    // The old INI folder must be read before setPath changes where user-scope INI files live.
    const QString oldFolder = QDir::cleanPath(
        QSettings(QSettings::IniFormat, QSettings::UserScope, QCoreApplication::organizationName(),
            QCoreApplication::applicationName())
            .fileName()
        + QStringLiteral("/.."));

    // From here on, default-constructed QSettings objects in this process use INI files under the
    // config folder.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, configFolder);
    QSettings::setDefaultFormat(QSettings::IniFormat);

    BackupSettings store;
    // Files and registry keys are copied only in the server process, and only when hasNoGroups
    // holds for the new store.
    if (isServerProcess() && hasNoGroups(store)) {
        if (clipLogHasLevel(LogDebug))
            clipLog(QStringLiteral("Migrating configuration to application directory."), LogDebug);
        const QString newFolder = QFileInfo(storeFileName(store)).absolutePath();
        copyFolderFiles(oldFolder, newFolder);
        copyFolderFiles(oldFolder + QStringLiteral("/themes"), newFolder + QStringLiteral("/themes"));
        copyKeys(native, store);
    }
}

void keepConfigurationInUserFolder(const QString& configFolder)
{
    clipLog(QStringLiteral("Ignoring configuration in ") + quoted(configFolder)
            + QStringLiteral(": the application folder is no portable installation of this user."),
        LogWarning);
    const QSettings native(QSettings::NativeFormat, QSettings::UserScope,
        QCoreApplication::organizationName(), QCoreApplication::applicationName());
    QSettings::setDefaultFormat(QSettings::IniFormat);

    BackupSettings store;
    // Unlike the portable path, this copy is not limited to the server process.
    if (hasNoGroups(store)) {
        if (clipLogHasLevel(LogDebug))
            clipLog(QStringLiteral("Moving configuration from Windows registry."), LogDebug);
        copyKeys(native, store);
    }
}

} // namespace

WinPlatform::WinPlatform(std::shared_ptr<NativeApi> api, const QString& applicationFolder)
    : m_api(std::move(api))
    , m_applicationFolder(applicationFolder)
{
}

QString WinPlatform::applicationFolder() const
{
    // An empty folder given to the constructor means the executable's folder.
    return m_applicationFolder.isEmpty() ? QCoreApplication::applicationDirPath() : m_applicationFolder;
}

PlatformWindowPtr WinPlatform::windowFromHandle(NativeWindow handle)
{
    if (handle == 0)
        return nullptr;
    return std::make_shared<WinPlatformWindow>(handle, m_api);
}

PlatformWindowPtr WinPlatform::foregroundWindow()
{
    NativeWindow window = m_api->foregroundWindow();
    // When the foreground window is not acceptable, the first acceptable window in
    // topLevelWindows() order replaces it. If none is acceptable, the rejected handle is still
    // recorded and, unless it is zero, wrapped.
    if (!isAcceptableWindow(*m_api, window)) {
        for (const NativeWindow candidate : m_api->topLevelWindows()) {
            if (isAcceptableWindow(*m_api, candidate)) {
                window = candidate;
                break;
            }
        }
    }
    s_lastForegroundWindow = window;
    return windowFromHandle(window);
}

NativeWindow WinPlatform::lastForegroundWindow()
{
    return s_lastForegroundWindow.load();
}

bool WinPlatform::isAcceptableWindow(NativeApi& api, NativeWindow window)
{
    if (window == 0 || window == api.shellWindow())
        return false;

    // The window reached is checked for visibility before the walk stops on a window without
    // popups, so that a shown window without popups is reached: itself.
    NativeWindow walk = api.rootOwner(window);
    NativeWindow reached = 0;
    // Follows last active popups from the root owner for at most maxPopupSteps steps and stops at
    // the first visible one. The window passes only if that visible window is the window itself.
    // An owned window behind a visible popup, or a chain that shows nothing, is rejected.
    for (int step = 0; step < maxPopupSteps; ++step) {
        const NativeWindow next = api.lastActivePopup(walk);
        if (api.isWindowVisible(next)) {
            reached = next;
            break;
        }
        if (next == walk)
            break;
        walk = next;
    }
    if (reached != window)
        return false;

    // The class name is read into a buffer of classNameBufferSize; an empty name, the prefix or
    // any listed class rejects the window.
    const QString className = api.className(window, classNameBufferSize);
    if (clipLogHasLevel(LogDebug))
        clipLog(QStringLiteral("cls: \"%1\"").arg(className), LogDebug);
    if (className.isEmpty() || className.startsWith(QLatin1String(s_rejectedClassPrefix)))
        return false;
    for (const char* rejected : s_rejectedClasses) {
        if (className == QLatin1String(rejected))
            return false;
    }
    // Panels and the desktop, which other desktops do not tell by their class.
    return !api.isTaskbarWindow(window);
}

bool WinPlatform::canAutostart()
{
    return true;
}

bool WinPlatform::isAutostartEnabled()
{
    return false;
}

bool WinPlatform::canPreventScreenCapture()
{
    return false;
}

void WinPlatform::setAutostartEnabled(bool)
{
}

// Maps console events to log texts; any other event gives an empty text.
QString WinPlatform::consoleEventText(quint32 event)
{
    switch (event) {
    case native::ConsoleCtrlC:
        return QStringLiteral("Terminating application on signal.");
    case native::ConsoleBreak:
        return QStringLiteral("Terminating application on break event.");
    case native::ConsoleClose:
        return QStringLiteral("Terminating application on close event.");
    case native::ConsoleLogoff:
        return QStringLiteral("Terminating application on log off.");
    case native::ConsoleShutdown:
        return QStringLiteral("Terminating application on shut down.");
    default:
        return QString();
    }
}

bool WinPlatform::consoleControlHandler(quint32 event)
{
    const QString text = consoleEventText(event);
    // An unknown event is reported as not handled.
    if (text.isEmpty())
        return false;
    if (clipLogHasLevel(LogDebug))
        clipLog(text, LogDebug);
    // Asks the application's event loop to return 0 and returns without waiting for it.
    QCoreApplication::exit(0);
    return true;
}

template <class Application>
Application* WinPlatform::makeApplication(int& argc, char** argv)
{
    // The application object is created first. Failures of the console handler or of binary mode
    // on stdin and stdout are logged as errors but do not stop creation. The caller owns the
    // returned object.
    auto* app = new Application(argc, argv);
    if (!m_api->setConsoleHandler(&WinPlatform::consoleControlHandler, true))
        clipLog(QStringLiteral("Failed to set Windows control handler."), LogError);
    if (!m_api->setBinaryMode(native::StandardInput))
        clipLog(QStringLiteral("Failed to set binary stdin."), LogError);
    if (!m_api->setBinaryMode(native::StandardOutput))
        clipLog(QStringLiteral("Failed to set binary stdout."), LogError);
    return app;
}

QApplication* WinPlatform::createServerApplication(int& argc, char** argv)
{
    return makeApplication<QApplication>(argc, argv);
}

QApplication* WinPlatform::createMonitorApplication(int& argc, char** argv)
{
    return makeApplication<QApplication>(argc, argv);
}

QCoreApplication* WinPlatform::createClientApplication(int& argc, char** argv)
{
    return makeApplication<QCoreApplication>(argc, argv);
}

QString WinPlatform::uninstallerName()
{
    return QStringLiteral("unins000.exe");
}

bool WinPlatform::isPortableInstallation(const QString& applicationFolder)
{
    const QString configFolder = applicationFolder + QStringLiteral("/config");
    // A folder that holds the uninstaller is never portable.
    if (QFile::exists(applicationFolder + QLatin1Char('/') + uninstallerName()))
        return false;
    // The application folder, its config folder and config/wexlo must each be writable and private
    // to this user. mkpath creates config/wexlo when it is missing, so this check can leave new
    // folders behind even when it returns false.
    if (!QFileInfo(applicationFolder).isWritable() || !isPrivateFolder(applicationFolder))
        return false;
    QDir dir(configFolder);
    if (!dir.mkpath(QStringLiteral("wexlo")) || !isPrivateFolder(configFolder))
        return false;
    if (!dir.cd(QStringLiteral("wexlo")) || !dir.isReadable())
        return false;
    return QFileInfo(dir.absolutePath()).isWritable() && isPrivateFolder(dir.absolutePath());
}

void WinPlatform::migrateConfiguration()
{
    if (s_configurationMigrated.exchange(true))
        return;
    const QString folder = applicationFolder();
    const QString configFolder = folder + QStringLiteral("/config");
    if (isPortableInstallation(folder))
        migrateToApplicationFolder(configFolder);
    else
        keepConfigurationInUserFolder(configFolder);
}

PlatformClipboardPtr WinPlatform::makeClipboard()
{
    return PlatformClipboardPtr(new WinPlatformClipboard(m_api));
}

int WinPlatform::mappedKey(const QKeyEvent& event)
{
    const int key = event.key();
    // Keys from Escape through Enter keep their Qt code. Others take the layout's character for
    // the native virtual key, falling back to the Qt key when the mapping gives 0.
    if (key >= Qt::Key_Escape && key <= Qt::Key_Enter)
        return key;
    const quint32 character = m_api->mapVirtualKey(event.nativeVirtualKey(), native::MapVirtualKeyToChar);
    return character == 0 ? key : int(character);
}

QStringList WinPlatform::commandLineWords(int, char**)
{
    // The words come from the native command line, not from argv, with its first word dropped.
    return m_api->commandLine().mid(1);
}

bool WinPlatform::pluginFolder(QDir& dir)
{
    dir.setPath(applicationFolder());
    // True only when a "plugins" folder exists in the application folder; dir then points into it.
    return dir.cd(QStringLiteral("plugins"));
}

QString WinPlatform::editorCommand()
{
    return QStringLiteral("notepad %1");
}

QString WinPlatform::translationFolder()
{
    return applicationFolder() + QStringLiteral("/translations");
}

QString WinPlatform::themeFolder()
{
    return applicationFolder() + QStringLiteral("/themes");
}

PlatformNativeInterfacePtr createPlatformNativeInterface()
{
    // No folder is given, so applicationFolder() falls back to the executable's folder.
    return std::make_shared<WinPlatform>(defaultNativeApi());
}
