/*
 * Each desktop or process query goes through a file-scope std::function. When the hook is set, the
 * call returns the hook's answer; when it is empty, the call falls through to the real Qt or POSIX
 * call. The setters only replace the stored function. Only the terminate hook is guarded by a
 * mutex, because terminateCurrentProcess may be called from any thread while the others run on the
 * GUI thread.
 */
#include "ShellSeams.h"

#include "ShellRules.h"

#include <QLibraryInfo>
#include <QMenu>
#include <QSystemTrayIcon>

#include <cstdio>
#include <mutex>

#include <unistd.h>

namespace {

ShellSeams::TrayAvailableHook g_trayHook;
ShellSeams::SystemLocaleHook g_localeHook;
ShellSeams::CatalogueHook g_catalogueHook;
ShellSeams::QtTranslationsHook g_qtTranslationsHook;
ShellSeams::MenuHook g_menuHook;

// Guards g_terminateHook alone; the other hooks are read and written without locking.
std::mutex g_terminateMutex;
ShellSeams::TerminateHook g_terminateHook;

} // namespace

namespace ShellSeams {

void setTrayAvailableHook(TrayAvailableHook hook)
{
    g_trayHook = std::move(hook);
}

void setSystemLocaleHook(SystemLocaleHook hook)
{
    g_localeHook = std::move(hook);
}

void setCatalogueHook(CatalogueHook hook)
{
    g_catalogueHook = std::move(hook);
}

void setQtTranslationsHook(QtTranslationsHook hook)
{
    g_qtTranslationsHook = std::move(hook);
}

void setMenuHook(MenuHook hook)
{
    g_menuHook = std::move(hook);
}

void setTerminateHook(TerminateHook hook)
{
    std::lock_guard<std::mutex> lock(g_terminateMutex);
    g_terminateHook = std::move(hook);
}

bool isSystemTrayAvailable()
{
    return g_trayHook ? g_trayHook() : QSystemTrayIcon::isSystemTrayAvailable();
}

QLocale systemLocale()
{
    return g_localeHook ? g_localeHook() : QLocale::system();
}

QString catalogueFor(const QString& code)
{
    return g_catalogueHook ? g_catalogueHook(code) : ShellRules::catalogueFor(code);
}

QString qtTranslationsFolder()
{
    return g_qtTranslationsHook ? g_qtTranslationsHook()
                                : QLibraryInfo::location(QLibraryInfo::TranslationsPath);
}

QAction* execMenu(QMenu* menu, const QPoint& pos)
{
    // With no hook set, exec is called directly on menu, so menu must not be null.
    return g_menuHook ? g_menuHook(menu, pos) : menu->exec(pos);
}

} // namespace ShellSeams

bool terminateCurrentProcess()
{
    {
        // The hook runs while the lock is held, so a hook must not call setTerminateHook. The lock
        // is released before the flush and exit below.
        std::lock_guard<std::mutex> lock(g_terminateMutex);
        if (g_terminateHook)
            return g_terminateHook(0);
    }
    // _exit skips atexit handlers and stdio flushing, so every open C stream is flushed first. No
    // destructors or Qt shutdown run after this.
    std::fflush(nullptr);
    ::_exit(0);
}
