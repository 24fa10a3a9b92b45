#include "socket/ClientSocket.h"

#include "common/Log.h"
#include "socket/SocketPath.h"

#include <QAbstractEventDispatcher>
#include <QAbstractSocket>
#include <QCoreApplication>
#include <QDataStream>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QtEndian>

namespace {

bool hasBytes(const QPointer<QIODevice>& device)
{
    return device && device->bytesAvailable() > 0;
}

// Whether more bytes can still come from the device.
bool canReceive(const QPointer<QIODevice>& device)
{
    if (!device || !device->isOpen() || !device->isReadable())
        return false;
    if (const auto* local = qobject_cast<const QLocalSocket*>(device.data()))
        return local->state() == QLocalSocket::ConnectedState;
    if (const auto* socket = qobject_cast<const QAbstractSocket*>(device.data()))
        return socket->state() == QAbstractSocket::ConnectedState;
    return true;
}

// Runs the thread's events until the loop is asked to quit. After QCoreApplication::exit() a
// nested loop would return at once; the events are then run once, waiting for them, instead.
void runEvents(QEventLoop& loop)
{
    if (loop.exec() == -1)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Waits up to the time-out for bytes to read, running the thread's events meanwhile. The wait
// ends on new bytes, on the end of the connection, when the device goes away, or at the time-out.
bool waitForBytes(const QPointer<QIODevice>& device, int timeoutMs)
{
    if (hasBytes(device))
        return true;
    if (!device)
        return false;
    // No zero-time waitForReadyRead() here: on a socket its time-out is reported as a socket
    // error, which would end the connection.

    QElapsedTimer elapsed;
    elapsed.start();
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    // A coarse timer may fire early; the loop below waits again for what is left in any case.
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(device, &QIODevice::readyRead, &loop, &QEventLoop::quit);
    QObject::connect(device, &QIODevice::readChannelFinished, &loop, &QEventLoop::quit);
    QObject::connect(device, &QIODevice::aboutToClose, &loop, &QEventLoop::quit);
    QObject::connect(device, &QObject::destroyed, &loop, &QEventLoop::quit);
    if (auto* local = qobject_cast<QLocalSocket*>(device.data()))
        QObject::connect(local, &QLocalSocket::disconnected, &loop, &QEventLoop::quit);
    // A socket does not emit readyRead() again while a slot connected to it runs (onReadyRead
    // waits here), but it still takes the bytes in: look for them whenever the thread goes idle.
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) {
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, &loop, [&loop, &device] {
            if (hasBytes(device) || !canReceive(device))
                loop.quit();
        });
    }

    while (!hasBytes(device) && canReceive(device)) {
        const qint64 remaining = timeoutMs - elapsed.elapsed();
        if (remaining <= 0)
            break;
        timer.start(int(remaining));
        runEvents(loop);
    }
    return hasBytes(device);
}

} // namespace

bool readBytesWithTimeout(QIODevice* device, int size, QByteArray* bytes)
{
    bytes->clear();
    if (size <= 0)
        return size == 0;
    const QPointer<QIODevice> guard(device);
    // The buffer grows with the bytes that arrive, never ahead of them.
    while (bytes->size() < size) {
        if (!waitForBytes(guard, ClientSocket::timeoutMs))
            return false;
        const qint64 missing = size - bytes->size();
        bytes->append(guard->read(qMin(guard->bytesAvailable(), missing)));
    }
    return true;
}

bool writeMessageFrame(QIODevice* device, const QByteArray& message)
{
    if (clipLogHasLevel(LogTrace))
        clipLog(QStringLiteral("Write message (%1 bytes).").arg(message.size()), LogTrace);
    QDataStream stream(device);
    stream.writeBytes(message.constData(), uint(message.size()));
    if (stream.status() != QDataStream::Ok) {
        if (clipLogHasLevel(LogDebug))
            clipLog(QStringLiteral("Cannot write message!"), LogDebug);
        return false;
    }
    if (clipLogHasLevel(LogTrace))
        clipLog(QStringLiteral("Message written."), LogTrace);
    return true;
}

bool readMessageFrame(QIODevice* device, QByteArray* message)
{
    if (clipLogHasLevel(LogTrace))
        clipLog(QStringLiteral("Reading message."), LogTrace);
    message->clear();
    QByteArray lengthBytes;
    bool ok = readBytesWithTimeout(device, int(sizeof(quint32)), &lengthBytes);
    if (ok) {
        const quint32 length = qFromBigEndian<quint32>(lengthBytes.constData());
        // A length past the bound is refused before a byte of the body is read or allocated.
        ok = length <= maxMessageFrameSize && readBytesWithTimeout(device, int(length), message);
    }
    if (!ok) {
        message->clear();
        if (clipLogHasLevel(LogDebug))
            clipLog(QStringLiteral("ERROR: Incorrect message!"), LogDebug);
        return false;
    }
    if (clipLogHasLevel(LogTrace))
        clipLog(QStringLiteral("Message read (%1 bytes).").arg(message->size()), LogTrace);
    return true;
}

ClientSocket::ClientSocket(const QString& serverName, QObject* parent)
    : QObject(parent)
    , m_socket(new QLocalSocket(this))
{
    m_socket->connectToServer(serverSocketPath(serverName), QIODevice::ReadWrite);
}

ClientSocket::ClientSocket(QLocalSocket* socket, QObject* parent)
    : QObject(parent)
    , m_socket(socket)
{
    m_socket->setParent(this);
}

ClientSocket::ClientSocket()
    : m_closed(true)
{
}

ClientSocket::~ClientSocket()
{
    logSocket(QStringLiteral("Destroying socket."), LogTrace);
    close();
}

void ClientSocket::logSocket(const QString& text, int level) const
{
    if (!clipLogHasLevel(level))
        return;
    clipLog(QStringLiteral("Socket %1: %2").arg(property("id").toInt()).arg(text), level);
}

void ClientSocket::start()
{
    if (!m_socket || !m_socket->waitForConnected(timeoutMs)) {
        emit connectionFailed();
        return;
    }

    if (clipLogHasLevel(LogDebug)) {
        setProperty("id", int(m_socket->socketDescriptor()));
        logSocket(QStringLiteral("Creating socket."), LogTrace);
    }

    connect(m_socket, &QLocalSocket::stateChanged, this, &ClientSocket::onStateChanged,
        Qt::UniqueConnection);
    connect(m_socket, &QLocalSocket::errorOccurred, this, &ClientSocket::onError,
        Qt::UniqueConnection);

    if (!m_closed && m_socket->state() != QLocalSocket::ConnectedState)
        markClosed();

    onReadyRead();
}

void ClientSocket::sendMessage(const QByteArray& message, int messageCode)
{
    if (clipLogHasLevel(LogTrace))
        logSocket(QStringLiteral("Sending message to client (exit code: %1).").arg(messageCode), LogTrace);
    if (!m_socket) {
        logSocket(QStringLiteral("Cannot send message to client. Socket is already deleted."), LogTrace);
        return;
    }
    if (m_closed) {
        logSocket(QStringLiteral("Client disconnected!"), LogTrace);
        return;
    }

    QByteArray body;
    {
        QDataStream stream(&body, QIODevice::WriteOnly);
        stream << qint32(messageCode);
    }
    body.append(message);
    if (writeMessageFrame(m_socket, body))
        logSocket(QStringLiteral("Message sent to client."), LogTrace);
    else
        logSocket(QStringLiteral("Failed to send message to client!"), LogTrace);
}

void ClientSocket::deleteAfterDisconnected()
{
    if (!m_socket) {
        logSocket(QStringLiteral("Socket is already deleted."), LogTrace);
        deleteLater();
    } else if (m_closed) {
        logSocket(QStringLiteral("Delete after disconnected."), LogTrace);
        deleteLater();
    } else {
        logSocket(QStringLiteral("Will delete after disconnected."), LogTrace);
        m_deleteAfterDisconnected = true;
    }
}

void ClientSocket::close()
{
    if (!m_socket)
        return;
    logSocket(QStringLiteral("Disconnecting socket."), LogTrace);
    QLocalSocket* socket = m_socket;
    m_socket = nullptr;
    socket->disconnectFromServer();
    socket->deleteLater();
}

bool ClientSocket::isClosed() const
{
    return m_closed;
}

void ClientSocket::markClosed()
{
    if (m_closed)
        return;
    m_closed = true;
    emit disconnected();
    if (m_deleteAfterDisconnected)
        deleteLater();
}

void ClientSocket::onReadyRead()
{
    if (!m_socket) {
        logSocket(QStringLiteral("Cannot read message from client. Socket is already deleted."), LogTrace);
        return;
    }

    // Reading runs the thread's events: slots may close the socket or delete this object meanwhile.
    const QPointer<ClientSocket> self(this);
    const QPointer<QLocalSocket> socket(m_socket);
    disconnect(socket, &QLocalSocket::readyRead, this, &ClientSocket::onReadyRead);

    while (self && socket && socket == m_socket && socket->bytesAvailable() > 0) {
        QByteArray body;
        const bool read = readMessageFrame(socket, &body);
        if (!self)
            return;
        // A body too short for the message code counts as a failed read.
        if (!read || body.size() < int(sizeof(qint32))) {
            clipLog(QCoreApplication::translate("ClientSocket", "Failed to read message from client!"),
                LogError);
            if (socket)
                socket->abort();
            markClosed();
            return;
        }
        const qint32 messageCode = qFromBigEndian<qint32>(body.constData());
        emit messageReceived(body.mid(int(sizeof(qint32))), messageCode);
    }

    if (self && socket && socket == m_socket)
        watchReadyRead();
}

void ClientSocket::watchReadyRead()
{
    // Queued: a read that waits runs the thread's events, and a slot run meanwhile may close or
    // delete the socket; a socket must not go away inside its own readyRead() emission.
    connect(m_socket, &QLocalSocket::readyRead, this, &ClientSocket::onReadyRead,
        Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
}

void ClientSocket::onError(QLocalSocket::LocalSocketError error)
{
    const auto* socket = qobject_cast<const QLocalSocket*>(sender());
    const QString errorText = socket ? socket->errorString() : QString();
    const bool endOfConnection = error == QLocalSocket::PeerClosedError
        || (error == QLocalSocket::ConnectionError
            && errorText.startsWith(QLatin1String("QLocalSocketPrivate::completeAsyncRead")));
    if (endOfConnection)
        logSocket(QStringLiteral("Disconnected from client."), LogTrace);
    else
        clipLog(errorText, LogError);
    markClosed();
}

void ClientSocket::onStateChanged(QLocalSocket::LocalSocketState state)
{
    if (!m_closed && state != QLocalSocket::ConnectedState)
        markClosed();
}
