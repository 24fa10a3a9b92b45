/*
 * Turns a server name into a socket path inside the user's runtime folder, used only when stat
 * shows a folder owned by the effective user with no group or other permission bits. The lock path
 * is the socket path with ".lock" added.
 */
#include "socket/SocketPath.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A folder of this user that no one else may enter, whatever Qt's own checks were.
bool isPrivateFolder(const QString& path)
{
    struct stat info = {};
    // stat follows symbolic links; a mode of 0700 passes, while 0750 fails because 0750 & 0077 is
    // 0050.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode)
        && info.st_uid == ::geteuid() && (info.st_mode & 0077) == 0;
}

} // namespace

QString serverSocketPath(const QString& serverName)
{
    // A name containing "/" is returned unchanged, without the folder check.
    if (serverName.contains(QLatin1Char('/')))
        return serverName;
    if (serverName.isEmpty())
        return QString();
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty() || !isPrivateFolder(folder))
        return QString();
    return QDir(folder).filePath(serverName);
}

QString serverLockPath(const QString& socketPath)
{
    return socketPath + QStringLiteral(".lock");
}
