/*
 * Server decides which process listens by taking an exclusive flock on a file beside the socket
 * path, then probing the path and listening only when nothing answers there. Each pending or new
 * connection is checked by the peer's user id, its first frame is read as code 0 plus Arguments,
 * and the wrapped ClientSocket goes out through newConnection. The clients handed out are counted
 * through their destroyed signal; close() stops listening, runs event loops until that count
 * reaches zero, then deletes the server. QPointer guards recheck the server after every step that
 * runs the thread's events.
 */
#include "socket/Server.h"

#include "common/Log.h"
#include "socket/ClientSocket.h"
#include "socket/SocketPath.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QEventLoop>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The creation lock: an flock() on a file beside the socket, held while this object lives.
class ServerLock : public QObject
{
public:
    ServerLock(int descriptor, QObject* owner)
        : QObject(owner)
        , m_descriptor(descriptor)
    {
    }
    // Closing the descriptor releases the flock, so the lock lasts exactly as long as this child
    // of the owner.
    ~ServerLock() override { ::close(m_descriptor); }

private:
    int m_descriptor;
};

ServerLock* createServerLock(const QString& lockPath, QObject* owner)
{
    // O_NOFOLLOW makes the open fail when the lock path is a symbolic link; O_CLOEXEC keeps the
    // descriptor, and so the lock, out of child processes.
    const int descriptor = ::open(QFile::encodeName(lockPath).constData(),
        O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor < 0) {
        clipLog(QStringLiteral("Failed to acquire server lock: ") + QString::fromLocal8Bit(std::strerror(errno)),
            LogError);
        return nullptr;
    }
    // LOCK_NB makes flock fail at once with EWOULDBLOCK instead of waiting for the holder to end;
    // only other errors are logged.
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        // Held by the process that runs the server.
        if (errno != EWOULDBLOCK) {
            clipLog(QStringLiteral("Failed to acquire server lock: ") + QString::fromLocal8Bit(std::strerror(errno)),
                LogError);
        }
        ::close(descriptor);
        return nullptr;
    }
    return new ServerLock(descriptor, owner);
}

Arguments noArguments()
{
    Arguments args;
    // clear() leaves no entries at all, so serveConnection's isEmpty() test sees a refused first
    // message.
    args.clear();
    return args;
}

} // namespace

bool localPeerUid(qintptr descriptor, uint* uid)
{
    struct ucred credentials = {};
    socklen_t length = sizeof credentials;
    // A negative descriptor fails before the call; a reply shorter than ucred fails too.
    if (descriptor < 0
        || ::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0
        || length != sizeof credentials)
        return false;
    *uid = credentials.uid;
    return true;
}

Server::Server(const QString& name, QObject* parent)
    : QObject(parent)
    , m_server(new QLocalServer(this))
    , m_socketPath(serverSocketPath(name))
{
    if (m_socketPath.isEmpty()) {
        clipLog(QStringLiteral("Failed to create server: no private runtime folder for ") + name, LogError);
    } else if (createServerLock(serverLockPath(m_socketPath), this)) {
        QLocalSocket probe;
        probe.connectToServer(m_socketPath, QIODevice::ReadWrite);
        // An answer means a server still listens on the path although this process holds the lock;
        // this Server then stays not listening. A timeout of -1 waits with no time limit.
        if (!probe.waitForConnected(-1)) {
            // The lock is ours and no server answers: a socket file left there is stale.
            QLocalServer::removeServer(m_socketPath);
            // Restricts the socket file to this user before listen creates it.
            m_server->setSocketOptions(QLocalServer::UserAccessOption);
            if (!m_server->listen(m_socketPath))
                clipLog(QStringLiteral("Failed to create server: ") + m_server->errorString(), LogError);
        }
    }

    // Registered so Arguments can pass through queued signal connections.
    qRegisterMetaType<Arguments>("Arguments");
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &Server::close);
}

Server::~Server() = default;

bool Server::isListening() const
{
    return m_server->isListening();
}

void Server::startAccepting()
{
    const QPointer<Server> self(this);
    // serveConnection runs events while reading and emits newConnection, either of which may
    // delete this server.
    while (self && m_server->hasPendingConnections())
        serveConnection(m_server->nextPendingConnection());
    if (self)
        connect(m_server, &QLocalServer::newConnection, this, &Server::onNewConnection, Qt::UniqueConnection);
}

void Server::onNewConnection()
{
    serveConnection(m_server->nextPendingConnection());
}

void Server::serveConnection(QLocalSocket* socket)
{
    if (!socket) {
        clipLog(QStringLiteral("No pending client connections!"), LogError);
        return;
    }
    if (socket->state() != QLocalSocket::ConnectedState) {
        clipLog(QStringLiteral("Client is not connected!"), LogError);
        socket->deleteLater();
        return;
    }
    uint uid = 0;
    // An unknown peer id refuses the connection too; for example a peer of id 1001 is aborted when
    // this process runs as 1000.
    if (!localPeerUid(socket->socketDescriptor(), &uid) || uid != uint(::geteuid())) {
        clipLog(QStringLiteral("Refused a connection of another user (user id %1).").arg(int(uid)), LogError);
        socket->abort();
        socket->deleteLater();
        return;
    }

    // Reading runs the thread's events, during which this server may be deleted.
    const QPointer<Server> self(this);
    // The client takes the socket as its child, so deleting the client below also deletes the
    // socket.
    auto* client = new ClientSocket(socket);
    const Arguments args = readFirstArguments(client);
    if (args.isEmpty() || !self) {
        delete client;
        return;
    }

    ++m_socketCount;
    connect(client, &QObject::destroyed, this, &Server::onSocketClosed);
    // Close comes before deleteAfterDisconnected so the latter finds the connection already closed
    // and deletes the client at once.
    connect(this, &QObject::destroyed, client, &ClientSocket::close);
    connect(this, &QObject::destroyed, client, &ClientSocket::deleteAfterDisconnected);
    connect(client, &ClientSocket::disconnected, client, &ClientSocket::deleteAfterDisconnected);
    emit newConnection(args, client);
}

Arguments Server::readFirstArguments(ClientSocket* client)
{
    QByteArray body;
    if (client->m_socket && readMessageFrame(client->m_socket, &body)) {
        client->logSocket(QStringLiteral("Message received from client."), LogTrace);
        QDataStream stream(body);
        qint32 messageCode = -1;
        Arguments args;
        stream >> messageCode >> args;
        // For example a frame coded 1, or coded 0 with an empty list, falls through to the empty
        // result.
        if (stream.status() == QDataStream::Ok && messageCode == 0 && !args.isEmpty())
            return args;
    }
    clipLog(QCoreApplication::translate("ClientSocket", "Failed to read message from client!"), LogError);
    return noArguments();
}

void Server::onSocketClosed()
{
    --m_socketCount;
    // m_closeLoop is null outside close(), so clients closing earlier only lower the count.
    if (m_socketCount <= 0 && m_closeLoop)
        m_closeLoop->quit();
}

void Server::close()
{
    m_server->close();
    if (clipLogHasLevel(LogDebug))
        clipLog(QStringLiteral("Sockets open: %1").arg(m_socketCount), LogDebug);

    // Waits in a local event loop that the last client's destruction ends; the clients are deleted
    // by the events it runs.
    const QPointer<Server> self(this);
    // The count is checked again after each loop ends, and self too, because the events the loop
    // ran may have deleted the server.
    while (self && m_socketCount > 0) {
        QEventLoop loop;
        m_closeLoop = &loop;
        if (loop.exec() == -1) {
            // After QCoreApplication::exit() a nested loop returns at once: wait for events directly.
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
    }
    // Reached once every client handed out is destroyed; close() also runs on aboutToQuit.
    if (self)
        deleteLater();
}
