/*
 * Builds per-user names for the local command server and the translated default clipboard tab
 * name. The user part comes from USERNAME, else from the passwd entry of the effective uid, else
 * the uid's digits.
 */
#include "common/Naming.h"

#include <QCoreApplication>
#include <QFile>
#include <QObject>

#include <cerrno>

#include <pwd.h>
#include <unistd.h>

#include <vector>

QString userNameForUid(uid_t uid)
{
    // sysconf may return -1 when there is no fixed limit; a 16384-byte buffer is then used.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
    passwd entry {};
    passwd* found = nullptr;
    // ERANGE means the buffer was too small, so it doubles (16384, 32768, ...) until the lookup
    // stops failing that way or the size reaches 1 MiB.
    while (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == ERANGE && buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    if (found && found->pw_name && *found->pw_name)
        return QFile::decodeName(found->pw_name);
    return QString::number(uid);
}

QString commandServerName(const QString& suffix)
{
    // Linux does not set USERNAME; without it every user would share one name.
    QString user = QString::fromUtf8(qgetenv("USERNAME"));
    if (user.isEmpty())
        user = userNameForUid(::geteuid());
    return QCoreApplication::applicationName().toLower() + QLatin1Char('_') + user + QLatin1Char('_') + suffix;
}

QString defaultServerName()
{
    return commandServerName(QStringLiteral("s"));
}

QString defaultClipboardTabName()
{
    return QObject::tr("&clipboard", "Default name of the tab that automatically stores new clipboard content");
}
