#pragma once

// A child process whose stdout is read line by line while the test's event loop runs, so that
// tests wait on what it reports (QTRY_*) instead of sleeping.

#include <QProcess>
#include <QStringList>

#include <functional>

#include <grp.h>
#include <unistd.h>

namespace qvtest {

class ProcessProbe : public QProcess
{
public:
    ProcessProbe()
    {
        setProcessChannelMode(QProcess::SeparateChannels);
        connect(this, &QProcess::readyReadStandardOutput, this, [this] {
            m_pending += readAllStandardOutput();
            int end;
            while ((end = m_pending.indexOf('\n')) >= 0) {
                m_lines << QString::fromUtf8(m_pending.left(end)).trimmed();
                m_pending.remove(0, end + 1);
            }
        });
    }
    ~ProcessProbe() override
    {
        if (state() != QProcess::NotRunning) {
            kill();
            waitForFinished(30000);
        }
    }

    // Runs the child under another user and group (the caller must be root).
    void runAs(uid_t uid, gid_t gid)
    {
        m_uid = uid;
        m_gid = gid;
        m_switchUser = true;
    }

    QStringList lines() const { return m_lines; }
    // The first line that starts with `prefix`, or an empty text.
    QString line(const QString& prefix) const
    {
        for (const QString& l : m_lines)
            if (l.startsWith(prefix))
                return l;
        return QString();
    }
    bool hasLine(const QString& prefix) const { return !line(prefix).isEmpty(); }

protected:
    void setupChildProcess() override
    {
        if (!m_switchUser)
            return;
        // In the child, between fork and exec: only async-signal-safe calls.
        if (::setgroups(0, nullptr) != 0 || ::setgid(m_gid) != 0 || ::setuid(m_uid) != 0)
            ::_exit(126);
    }

private:
    QByteArray m_pending;
    QStringList m_lines;
    bool m_switchUser = false;
    uid_t m_uid = 0;
    gid_t m_gid = 0;
};

} // namespace qvtest
