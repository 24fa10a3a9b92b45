#pragma once

// The listening end of the toolkit's command channel. One process per user and name listens:
// the socket lies in the user's runtime folder (see serverSocketPath) and only this user can
// connect to it; every connection is checked once more by the peer's user id, and one of another
// user is dropped. A lock file beside the socket, held with flock() for the life of the Server
// (the kernel lets go of it when the process ends), decides which process listens.
//
// Each client sends its Arguments as its first message (code 0, then the argument stream); the
// server reads it, wraps the connection in a ClientSocket and hands both out with newConnection.
// The receiver owns the client from then on and calls start() on it for further messages.
//
// Threads: the server and its clients live on one thread. Reading a first message and waiting
// for the clients at close() run that thread's events.

#include "common/Arguments.h"

#include <QObject>
#include <QPointer>
#include <QString>

class ClientSocket;
class QEventLoop;
class QLocalServer;
class QLocalSocket;

class Server : public QObject
{
    Q_OBJECT
public:
    // Listens on the name when this process takes the lock and no other server answers there.
    explicit Server(const QString& name, QObject* parent = nullptr);
    ~Server() override;

    bool isListening() const;
    // Serves the connections already waiting, then every new one.
    void startAccepting();
    // The client's first message; an empty list (not even the reserved entries) when it is
    // missing, malformed, not coded 0 or without arguments.
    Arguments readFirstArguments(ClientSocket* client);

    // Where the server listens or would listen; empty without a runtime folder.
    QString socketPath() const { return m_socketPath; }

signals:
    void newConnection(const Arguments& args, ClientSocket* socket);

private slots:
    void onNewConnection();
    void onSocketClosed();
    // Stops listening and returns once every client handed out has been destroyed.
    void close();

private:
    void serveConnection(QLocalSocket* socket);

    QLocalServer* m_server;
    int m_socketCount = 0;
    QString m_socketPath;
    QPointer<QEventLoop> m_closeLoop;
};

// The user id of the process at the other end of a local socket; false when it cannot be told.
bool localPeerUid(qintptr descriptor, uint* uid);
