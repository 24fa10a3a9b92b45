/*
 * Default bodies for the optional platform calls: no session watcher, no screen-capture
 * prevention, the Qt key unchanged, and argv decoded as UTF-8 after the program name.
 */
#include "platform/PlatformNativeInterface.h"

#include <QKeyEvent>

std::shared_ptr<QObject> PlatformNativeInterface::createSessionWatcher(QObject*)
{
    return nullptr;
}

bool PlatformNativeInterface::setPreventScreenCapture(QWidget*, bool)
{
    return false;
}

int PlatformNativeInterface::mappedKey(const QKeyEvent& event)
{
    return event.key();
}

QStringList PlatformNativeInterface::commandLineWords(int argc, char** argv)
{
    QStringList words;
    for (int i = 1; i < argc; ++i)
        words.append(QString::fromUtf8(argv[i]));
    return words;
}
