#pragma once

// A helper program run by a test as a child process that the test talks to while its own event
// loop runs: lines written to the child's standard input, lines it prints collected as they come,
// so that a test waits on what the child reports (QTRY_*) instead of sleeping.

#include <QProcess>
#include <QStringList>

namespace kittest {

class ChildProgram : public QProcess
{
public:
    ChildProgram()
    {
        setProcessChannelMode(QProcess::SeparateChannels);
        connect(this, &QProcess::readyReadStandardOutput, this, [this] {
            m_partial += readAllStandardOutput();
            for (int end = m_partial.indexOf('\n'); end >= 0; end = m_partial.indexOf('\n')) {
                m_output << QString::fromUtf8(m_partial.left(end));
                m_partial.remove(0, end + 1);
            }
        });
        connect(this, &QProcess::readyReadStandardError, this, [this] { m_errors += readAllStandardError(); });
    }
    ~ChildProgram() override
    {
        if (state() != QProcess::NotRunning) {
            kill();
            waitForFinished(30000);
        }
    }

    void say(const QByteArray& line) { write(line + '\n'); }

    QStringList output() const { return m_output; }
    QString errors() const { return QString::fromUtf8(m_errors); }
    int count(const QString& prefix) const
    {
        int n = 0;
        for (const QString& line : m_output)
            n += line.startsWith(prefix) ? 1 : 0;
        return n;
    }
    bool has(const QString& prefix) const { return count(prefix) > 0; }
    // The rest of the first line that starts with the prefix.
    QString after(const QString& prefix) const
    {
        for (const QString& line : m_output) {
            if (line.startsWith(prefix))
                return line.mid(prefix.size());
        }
        return QString();
    }
    bool ended() const { return state() == QProcess::NotRunning; }

private:
    QByteArray m_partial;
    QByteArray m_errors;
    QStringList m_output;
};

} // namespace kittest
