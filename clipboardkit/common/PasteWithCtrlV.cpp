/*
 * Decides whether pasting into a window uses Ctrl+V by searching the window title with a pattern
 * read from the application's settings. The option is read again on each call, and each outcome is
 * logged at debug level.
 */
#include "common/PasteWithCtrlV.h"

#include "common/Log.h"
#include "platform/PlatformWindow.h"

#include <QRegExp>
#include <QSettings>

namespace {
const char optionName[] = "paste_with_ctrl_v_windows";

QString quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}
} // namespace

bool pasteWithCtrlV(PlatformWindow& window)
{
    // The main store: the application's settings in their default format.
    const QSettings settings;
    const QString pattern = settings.value(QLatin1String(optionName)).toString();
    if (pattern.isEmpty())
        return false;

    // QRegExp's defaults apply: case-sensitive RegExp syntax. indexIn matches anywhere in the
    // title, so "Terminal" matches "My Terminal - 1" unless the pattern is anchored.
    const QRegExp re(pattern);
    if (!re.isValid()) {
        clipLog(QLatin1String("Invalid regular expression in option ") + quoted(QLatin1String(optionName))
                + QLatin1String(": ") + re.errorString(),
            LogWarning);
        return false;
    }

    const QString title = window.windowTitle();
    if (re.indexIn(title) != -1) {
        // The level check avoids building the message text when debug entries are off.
        if (clipLogHasLevel(LogDebug)) {
            clipLog(QLatin1String("Paste with Ctrl+V requested with option ")
                    + quoted(QLatin1String(optionName)) + QLatin1String(" for window ")
                    + quoted(title) + QLatin1Char('.'),
                LogDebug);
        }
        return true;
    }
    if (clipLogHasLevel(LogDebug)) {
        clipLog(QLatin1String("Paste with standard shortcut to window ") + quoted(title)
                + QLatin1Char('.'),
            LogDebug);
    }
    return false;
}
