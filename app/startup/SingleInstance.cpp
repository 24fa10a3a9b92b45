/*
 * Keeps one running instance per user and display. The first start takes a lock file in the
 * runtime folder and listens on a local socket beside it. A later start finds the lock held, sets
 * m_running, and can pass a message over that socket with sendMessage. The listener accepts only
 * peers with its own effective user id and caps concurrent reads at kMaxPendingConnections. It
 * reads at most one byte beyond kRaiseMessage and judges the bytes with checkMessage. An accepted
 * message can raise the activation window and emits messageReceived; anything else emits
 * messageRejected with a reason. Without a runtime folder, or on a lock error other than
 * contention, the program runs without the check.
 */
#include "SingleInstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

// The user id of the process at the other end of a local socket.
bool peerUid(qintptr descriptor, uid_t* uid)
{
    struct ucred credentials = {};
    socklen_t length = sizeof credentials;
    // The kernel fills ucred for a connected Unix socket. A call that fails, or an answer of the
    // wrong size, counts as an unknown peer.
    if (::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0
        || length != sizeof credentials)
        return false;
    *uid = credentials.uid;
    return true;
}

int maxMessageLength()
{
    // The raise message is the longest message accepted. qstrlen counts its bytes without the
    // terminator.
    return int(qstrlen(SingleInstance::kRaiseMessage));
}

} // namespace

SingleInstance::SingleInstance(const QString& id, QObject* parent)
    : QObject(parent)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) {
        qWarning("SingleInstance: no runtime folder, running without the one-instance check");
        return;
    }
    // For example, with id "app" and DISPLAY ":0.0", the key is "_0" and the files are
    // "<runtime>/app-_0.lock" and "<runtime>/app-_0.sock".
    const QString base = QDir(folder).filePath(id + QLatin1Char('-') + displayKey());
    m_lockPath = base + QStringLiteral(".lock");
    m_socketPath = base + QStringLiteral(".sock");

    m_lock = std::make_unique<QLockFile>(m_lockPath);
    // Only a lock whose process is gone is stale; a long-running instance keeps its lock.
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(0)) {
        // Only LockFailedError means another live process holds the lock. Permission or unknown
        // errors leave the program unchecked instead.
        if (m_lock->error() == QLockFile::LockFailedError) {
            m_running = true;
            return;
        }
        qWarning("SingleInstance: cannot take the lock %s, running without the one-instance check",
                 qPrintable(m_lockPath));
        return;
    }

    // The lock is ours, so a socket file left there belongs to an instance that is gone.
    QLocalServer::removeServer(m_socketPath);
    m_server = new QLocalServer(this);
    // The socket file is restricted to its owner, and handleConnection checks the peer's user id
    // as well.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    m_server->setMaxPendingConnections(kMaxPendingConnections);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
    if (!m_server->listen(m_socketPath))
        qWarning("SingleInstance: cannot listen on %s: %s", qPrintable(m_socketPath),
                 qPrintable(m_server->errorString()));
}

// Builds an instance with no lock, no server and an empty socket path, so sendMessage returns
// false and no connection is ever handled.
SingleInstance::SingleInstance(Unlisted, QObject* parent)
    : QObject(parent)
{
}

SingleInstance::~SingleInstance()
{
    // m_lock is a member destroyed after this body, and QLockFile releases its lock on
    // destruction.
    if (m_server)
        m_server->close();
}

QString SingleInstance::displayKey()
{
    QString display = QString::fromLocal8Bit(qgetenv("DISPLAY"));
    if (!display.isEmpty()) {
        // ":0" and ":0.0" name the same display.
        display.remove(QRegularExpression(QStringLiteral("\\.[0-9]+$")));
    } else {
        display = QString::fromLocal8Bit(qgetenv("WAYLAND_DISPLAY"));
    }
    if (display.isEmpty())
        return QStringLiteral("nodisplay");
    QString key;
    // For example, "wayland-0" stays as it is. Non-ASCII letters, and every character other than
    // letters, digits, '.' and '-', become '_'.
    for (const QChar c : display)
        key += (c.isLetterOrNumber() && c.unicode() < 128) || c == QLatin1Char('.')
                       || c == QLatin1Char('-')
                   ? c
                   : QLatin1Char('_');
    if (key.size() > 48)
        key = key.left(32) + QLatin1Char('-') + QString::number(qHash(display), 16);
    return key;
}

SingleInstance::Verdict SingleInstance::checkMessage(const QByteArray& received, bool complete)
{
    const QByteArray expected(kRaiseMessage);
    // Too many bytes are rejected whether or not the sender has finished.
    if (received.size() > expected.size())
        return Verdict::Reject;
    if (complete)
        return received == expected ? Verdict::Accept : Verdict::Reject;
    return expected.startsWith(received) ? Verdict::NeedMore : Verdict::Reject;
}

bool SingleInstance::sendMessage(const QString& message, int timeoutMs)
{
    if (m_socketPath.isEmpty())
        return false;
    const QDeadlineTimer deadline(timeoutMs);
    // The remaining time is clamped to at least 1 ms, because a wait of -1 would mean waiting
    // forever.
    auto remaining = [&deadline] { return int(qMax<qint64>(1, deadline.remainingTime())); };

    QLocalSocket socket;
    for (;;) {
        socket.connectToServer(m_socketPath);
        // Each attempt waits at most 250 ms, so the loop keeps retrying until the deadline.
        if (socket.waitForConnected(qMin(remaining(), 250)))
            break;
        socket.abort();
        if (deadline.hasExpired())
            return false;
        // The running instance may hold the lock but not listen yet; ask again shortly.
        QThread::msleep(ulong(qMin(remaining(), 50)));
        if (deadline.hasExpired())
            return false;
    }
    const QByteArray bytes = message.toUtf8();
    // A partial write counts as failure.
    if (socket.write(bytes) != bytes.size())
        return false;
    while (socket.bytesToWrite() > 0) {
        if (deadline.hasExpired() || !socket.waitForBytesWritten(remaining()))
            return false;
    }
    socket.disconnectFromServer();
    // The result of waitForDisconnected is ignored, because the bytes have already been flushed by
    // this point.
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(remaining());
    return true;
}

void SingleInstance::setActivationWindow(QWidget* window, bool activateOnMessage)
{
    m_window = window;
    m_activateOnMessage = activateOnMessage;
}

void SingleInstance::activateWindow()
{
    if (!m_window)
        return;
    // Only the minimized bit is cleared, so a maximized or full-screen state survives.
    m_window->setWindowState(m_window->windowState() & ~Qt::WindowMinimized);
    m_window->raise();
    m_window->activateWindow();
}

void SingleInstance::onNewConnection()
{
    // Every connection queued since the last signal is handled in this one call.
    while (QLocalSocket* socket = m_server->nextPendingConnection())
        handleConnection(socket);
}

void SingleInstance::handleConnection(QLocalSocket* socket)
{
    // Parenting the socket to this object means a socket still open is deleted together with it.
    if (!socket->parent())
        socket->setParent(this);
    // When peerUid fails, the warning and peerRefused carry -1 converted to the id type.
    uid_t uid = uid_t(-1);
    if (!peerUid(socket->socketDescriptor(), &uid) || uid != ::geteuid()) {
        qWarning("SingleInstance: refused a connection of user id %d", int(uid));
        socket->abort();
        socket->deleteLater();
        emit peerRefused(uint(uid));
        emit messageRejected(QStringLiteral("peer"));
        return;
    }
    // m_pending counts the reads in progress. Beyond the cap, new connections are refused as
    // "busy".
    if (m_pending >= kMaxPendingConnections) {
        socket->abort();
        socket->deleteLater();
        emit messageRejected(QStringLiteral("busy"));
        return;
    }
    readConnection(socket);
}

void SingleInstance::readConnection(QLocalSocket* socket)
{
    ++m_pending;
    // The buffer and the flag are shared by all the lambdas below, each copied into a separate
    // connection.
    auto received = std::make_shared<QByteArray>();
    auto finished = std::make_shared<bool>(false);
    // The timer is a child of the socket, so the deleted socket takes the timer with it.
    auto* timer = new QTimer(socket);
    timer->setSingleShot(true);

    auto finish = [this, socket, timer, received, finished](Verdict verdict,
                                                              const QString& reason) {
        // Whichever of readyRead, disconnected or timeout comes first decides, and m_pending drops
        // only once.
        if (*finished)
            return;
        *finished = true;
        --m_pending;
        timer->stop();
        // Cutting the socket's connections to this object before abort keeps the disconnected
        // signal that abort causes from running onClosed again.
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
        if (verdict == Verdict::Accept) {
            const QString message = QString::fromUtf8(*received);
            if (m_activateOnMessage)
                activateWindow();
            qDebug("SingleInstance: message from a second start accepted");
            emit messageReceived(message);
        } else {
            emit messageRejected(reason);
        }
    };
    auto take = [socket, received] {
        // One byte beyond the longest message is enough to know it is too long.
        const qint64 room = maxMessageLength() + 1 - received->size();
        if (room > 0)
            received->append(socket->read(room));
        // Bytes still waiting once the room is full mean the sender sent more than any valid
        // message.
        return socket->bytesAvailable() > 0;
    };
    auto reject = [received](bool more) {
        return (more || received->size() > maxMessageLength()) ? QStringLiteral("oversized")
                                                                 : QStringLiteral("unknown");
    };
    auto onRead = [take, reject, received, finish] {
        const bool more = take();
        // NeedMore keeps the connection waiting. Acceptance happens only when the peer closes the
        // connection.
        if (more || checkMessage(*received, false) == Verdict::Reject)
            finish(Verdict::Reject, reject(more));
    };
    auto onClosed = [take, reject, received, finish] {
        const bool more = take();
        // With complete set to true, only an exact match is accepted.
        const Verdict verdict = more ? Verdict::Reject : checkMessage(*received, true);
        finish(verdict, reject(more));
    };

    connect(socket, &QLocalSocket::readyRead, this, onRead);
    connect(socket, &QLocalSocket::disconnected, this, onClosed);
    connect(timer, &QTimer::timeout, this,
            [finish] { finish(Verdict::Reject, QStringLiteral("timeout")); });
    timer->start(kReadTimeoutMs);

    // Bytes buffered before the connections above were made raise no new readyRead, so they are
    // read here.
    if (socket->bytesAvailable() > 0)
        onRead();
    // A peer that has already disconnected will not emit disconnected again, so the closing check
    // runs here directly.
    if (!*finished && socket->state() == QLocalSocket::UnconnectedState)
        onClosed();
}
