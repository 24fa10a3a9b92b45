/*
 * Saves and restores top-level window geometry and state in a separate INI file named after the
 * application's user-scope INI settings file. Geometry keys combine the window's object name with
 * a screen number and a resolution suffix. Saving writes both the resolution-specific key and the
 * plain key. Restoring tries the resolution-specific key first and falls back to the plain one.
 */
#include "gui/WindowGeometry.h"

#include "common/Log.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QGuiApplication>
#include <QRegExp>
#include <QScreen>
#include <QSettings>
#include <QWidget>

namespace {

QString geometryFileName()
{
    return settingsFileNameWithSuffix(QStringLiteral("_geometry.ini"));
}

int screenNumberOf(QScreen* screen)
{
    // indexOf gives -1 for a screen missing from the list, the same as for a null screen.
    return screen ? QGuiApplication::screens().indexOf(screen) : -1;
}

} // namespace

QString settingsFileNameWithSuffix(const QString& suffix)
{
    const QSettings settings(QSettings::IniFormat, QSettings::UserScope,
        QCoreApplication::organizationName(), QCoreApplication::applicationName());
    QString fileName = settings.fileName();
    // Only a trailing ".ini" is replaced. Example: ".../app.ini" with "_geometry.ini" gives
    // ".../app_geometry.ini". A name without that ending is returned unchanged.
    fileName.replace(QRegExp(QStringLiteral("\\.ini$")), suffix);
    return fileName;
}

QString settingsFolderPath()
{
    // With an empty suffix, the file name just loses ".ini". Appending "/.." and cleaning the path
    // yields its folder.
    return QDir::cleanPath(settingsFileNameWithSuffix(QString()) + QStringLiteral("/.."));
}

QVariant geometryOptionValue(const QString& key)
{
    const QSettings geometry(geometryFileName(), QSettings::IniFormat);
    return geometry.value(key);
}

void setGeometryOptionValue(const QString& key, const QVariant& value)
{
    QSettings geometry(geometryFileName(), QSettings::IniFormat);
    geometry.setValue(key, value);
}

void saveWindowState(const QString& name, const QByteArray& state)
{
    setGeometryOptionValue(QStringLiteral("Options/") + name + QStringLiteral("_state"), state);
}

QByteArray savedWindowState(const QString& name)
{
    return geometryOptionValue(QStringLiteral("Options/") + name + QStringLiteral("_state")).toByteArray();
}

QString geometryOptionKeyFor(const QString& objectName, int screenNumber, bool perScreen)
{
    const QString base = QStringLiteral("Options/") + objectName + QStringLiteral("_geometry");
    // There are three forms: "Options/<name>_geometry_global" when not per screen,
    // "..._screen_<n>" for screens after the first, and the bare key for screen 0 or no screen.
    if (!perScreen)
        return base + QStringLiteral("_global");
    if (screenNumber > 0)
        return base + QStringLiteral("_screen_%1").arg(screenNumber);
    return base;
}

QString geometryOptionKey(QWidget* window, bool ownScreen, bool perScreen)
{
    // Saving keys by the screen that holds the window; restoring keys by the screen under the
    // mouse. A window therefore reopens with the geometry last saved on the screen the user is
    // pointing at.
    const int screenNumber = ownScreen ? screenNumberOf(window->screen())
                                       : screenNumberOf(QGuiApplication::screenAt(QCursor::pos()));
    return geometryOptionKeyFor(window->objectName(), screenNumber, perScreen);
}

QString screenResolutionSuffixFor(const QSize& screenSize)
{
    return QStringLiteral("_%1x%2").arg(screenSize.width()).arg(screenSize.height());
}

QString screenResolutionSuffix(QWidget* window)
{
    const QScreen* screen = window->screen();
    return screenResolutionSuffixFor(screen ? screen->geometry().size() : QSize());
}

QString geometryToString(QWidget* window)
{
    const QRect g = window->geometry();
    return QStringLiteral("%1,%2 %3x%4").arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height());
}

void saveWindowGeometry(QWidget* window, bool perScreen)
{
    const QString key = geometryOptionKey(window, true, perScreen);
    const QString resolution = screenResolutionSuffix(window);
    {
        QSettings geometry(geometryFileName(), QSettings::IniFormat);
        const QByteArray bytes = window->saveGeometry();
        geometry.setValue(key + resolution, bytes);
        // Writing the plain key too lets a restore at another resolution still find a value. The
        // inner block destroys the settings object, which writes it out, before logging.
        geometry.setValue(key, bytes);
    }
    if (clipLogHasLevel(LogDebug)) {
        clipLog(QStringLiteral("Saved window geometry ") + key + resolution + QStringLiteral(": ")
                + geometryToString(window),
            LogDebug);
    }
}

void restoreWindowGeometry(QWidget* window, bool perScreen)
{
    const QString key = geometryOptionKey(window, false, perScreen);
    const QString resolution = screenResolutionSuffix(window);
    QByteArray bytes = geometryOptionValue(key + resolution).toByteArray();
    if (bytes.isEmpty())
        bytes = geometryOptionValue(key).toByteArray();

    // Skips restoring when the stored bytes already match the window's geometry.
    if (bytes == window->saveGeometry())
        return;

    window->restoreGeometry(bytes);
    // When restoring leaves a zero or negative size, the window is shown normal, restored again
    // and then minimized.
    if (window->width() <= 0 || window->height() <= 0) {
        if (clipLogHasLevel(LogDebug)) {
            clipLog(QStringLiteral("Fixing broken window geometry ") + key + resolution
                    + QStringLiteral(": ") + geometryToString(window),
                LogDebug);
        }
        window->showNormal();
        window->restoreGeometry(bytes);
        window->showMinimized();
    }
    if (clipLogHasLevel(LogDebug)) {
        clipLog(QStringLiteral("Restored window geometry ") + key + resolution + QStringLiteral(": ")
                + geometryToString(window),
            LogDebug);
    }
}
