#include "socket/SocketPath.h"

#include <QDir>
#include <QStandardPaths>

QString serverSocketPath(const QString& serverName)
{
    if (serverName.contains(QLatin1Char('/')))
        return serverName;
    // Qt gives the runtime folder only when it belongs to this user and has the mode 0700.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty() || serverName.isEmpty())
        return QString();
    return QDir(folder).filePath(serverName);
}

QString serverLockPath(const QString& socketPath)
{
    return socketPath + QStringLiteral(".lock");
}
