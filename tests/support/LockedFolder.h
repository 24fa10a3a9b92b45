#pragma once

// A folder nobody may write into, not even root (tests run as root in CI, where file modes do
// not stop anyone): the immutable attribute for root, the permission bits for anyone else.
// Undone when the object goes.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>

#include <unistd.h>

namespace qvtest {

class LockedFolder
{
public:
    explicit LockedFolder(const QString& path)
        : m_path(path)
    {
        if (!QDir().mkpath(path))
            return;
        if (geteuid() == 0) {
            m_locked = QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), path}) == 0;
            m_immutable = m_locked;
        } else {
            m_locked = QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner);
        }
    }
    ~LockedFolder()
    {
        if (m_immutable)
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), m_path});
        else if (m_locked)
            QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    LockedFolder(const LockedFolder&) = delete;
    LockedFolder& operator=(const LockedFolder&) = delete;

    // False where the file system cannot lock it (chattr unsupported): the test should skip.
    bool locked() const { return m_locked; }

private:
    QString m_path;
    bool m_locked = false;
    bool m_immutable = false;
};

// A file nobody may change, replace or remove while the object lives: the immutable attribute,
// which needs root (tests run as root in CI). Elsewhere locked() is false and the test should
// skip, since file modes do not stop a file from being replaced through its folder.
class LockedFile
{
public:
    explicit LockedFile(const QString& path)
        : m_path(path)
    {
        if (geteuid() == 0)
            m_locked = QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), path}) == 0;
    }
    ~LockedFile()
    {
        if (m_locked)
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), m_path});
    }
    LockedFile(const LockedFile&) = delete;
    LockedFile& operator=(const LockedFile&) = delete;

    bool locked() const { return m_locked; }

private:
    QString m_path;
    bool m_locked = false;
};

} // namespace qvtest
