/*
 * Routes every Qt log message into a mutex-guarded list through a static handler that reaches the
 * live object via s_self; messages() hands out a copy taken under the lock, and count() counts
 * exact matches in that copy.
 */
#pragma once

// Collects the messages the library logs while an object of this class lives.

#include <QMutex>
#include <QStringList>
#include <QtGlobal>

namespace qvtest {

class LogCapture
{
public:
    LogCapture()
    {
        // s_self is set before the handler is installed, so a message logged right after
        // installation already has a list to land in.
        s_self = this;
        m_previous = qInstallMessageHandler(&LogCapture::handler);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        s_self = nullptr;
    }
    QStringList messages() const
    {
        QMutexLocker lock(&m_mutex);
        return m_messages;
    }
    int count(const QString& text) const { return messages().count(text); }
    void clear()
    {
        QMutexLocker lock(&m_mutex);
        m_messages.clear();
    }

private:
    static void handler(QtMsgType, const QMessageLogContext&, const QString& text)
    {
        if (LogCapture* self = s_self) {
            QMutexLocker lock(&self->m_mutex);
            self->m_messages.append(text);
        }
    }
    static inline LogCapture* s_self = nullptr;
    QtMessageHandler m_previous = nullptr;
    mutable QMutex m_mutex;
    QStringList m_messages;
};

} // namespace qvtest
