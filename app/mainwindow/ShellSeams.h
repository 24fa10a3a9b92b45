#pragma once

// What the main window asks of the desktop and of the process, each behind one hook so that tests
// answer it: whether a notification area (system tray) exists, the system locale that picks the
// first language, the catalogue file of a language, the folder of Qt's own catalogues, running a
// popup menu, and ending the process. The running program sets no hook and gets the real thing.
//
// Threads: GUI thread, except terminateCurrentProcess, which any thread may call.

#include <QLocale>
#include <QPoint>
#include <QString>

#include <functional>

class QAction;
class QMenu;

namespace ShellSeams {

using TrayAvailableHook = std::function<bool()>;
using SystemLocaleHook = std::function<QLocale()>;
// The catalogue file of a language code.
using CatalogueHook = std::function<QString(const QString& code)>;
// The folder that holds Qt's own catalogues.
using QtTranslationsHook = std::function<QString()>;
// Runs the menu at the point and returns the chosen action (or none).
using MenuHook = std::function<QAction*(QMenu* menu, const QPoint& pos)>;
// Receives the exit code instead of the process ending; returns whether to treat the process as
// ended.
using TerminateHook = std::function<bool(int exitCode)>;

// An empty function restores the real behaviour.
void setTrayAvailableHook(TrayAvailableHook hook);
void setSystemLocaleHook(SystemLocaleHook hook);
void setCatalogueHook(CatalogueHook hook);
void setQtTranslationsHook(QtTranslationsHook hook);
void setMenuHook(MenuHook hook);
void setTerminateHook(TerminateHook hook);

// QSystemTrayIcon::isSystemTrayAvailable(), or the hook's answer.
bool isSystemTrayAvailable();
// QLocale::system(), or the hook's answer.
QLocale systemLocale();
// ShellRules::catalogueFor(code), or the hook's answer.
QString catalogueFor(const QString& code);
// QLibraryInfo::location(QLibraryInfo::TranslationsPath), or the hook's answer.
QString qtTranslationsFolder();
// QMenu::exec(pos), or the hook's answer.
QAction* execMenu(QMenu* menu, const QPoint& pos);

} // namespace ShellSeams

// Ends the own process at once with exit code 0: nothing is shut down one by one (windows,
// threads, the camera), only what the C library buffers is flushed. Returns only where the
// process did not end, which here happens only under a test's hook (its answer is returned).
bool terminateCurrentProcess();
