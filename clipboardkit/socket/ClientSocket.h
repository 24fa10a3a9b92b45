#pragma once

// One end of the toolkit's command channel: a local-socket connection between a client process
// and the command server. Messages travel in frames:
//
//   frame:   length (unsigned 32-bit, big-endian) | body (length bytes)
//   body:    message code (signed 32-bit, big-endian) | payload (the rest)
//
// A ClientSocket either connects to a server by name (see serverSocketPath) or wraps a
// connection the server accepted. It reports messages, the end of the connection and a failed
// start through signals.
//
// Threads: a ClientSocket lives on one thread. Reading a frame runs that thread's events while it
// waits for bytes, so other slots (of this object too) may run in the middle of a read.

#include <QByteArray>
#include <QLocalSocket>
#include <QObject>

class QIODevice;

class ClientSocket : public QObject
{
    Q_OBJECT
public:
    // How long start() waits for the connection, and a read for each further piece of a frame,
    // in milliseconds.
    static constexpr int timeoutMs = 4000;

    // Connects to the server of that name (or socket path).
    explicit ClientSocket(const QString& serverName, QObject* parent = nullptr);
    // Takes over a connection the server accepted; the socket becomes this object's child.
    explicit ClientSocket(QLocalSocket* socket, QObject* parent = nullptr);
    ClientSocket();
    ~ClientSocket() override;

signals:
    void messageReceived(const QByteArray& message, int messageCode);
    void disconnected();
    void connectionFailed();

public slots:
    // Waits for the connection, then reads what has come and watches for more.
    void start();
    void sendMessage(const QByteArray& message, int messageCode);
    // Deletes this object once the connection is closed (at once when it already is).
    void deleteAfterDisconnected();
    // Disconnects and drops the socket; the object stays.
    void close();
    bool isClosed() const;

private slots:
    void onReadyRead();
    void onError(QLocalSocket::LocalSocketError error);
    void onStateChanged(QLocalSocket::LocalSocketState state);

private:
    friend class Server;

    void markClosed();
    void watchReadyRead();
    void logSocket(const QString& text, int level) const;

    QLocalSocket* m_socket = nullptr;
    bool m_deleteAfterDisconnected = false;
    bool m_closed = false;
};

// Largest frame body a reader accepts, in bytes; a longer one fails like a stalled read, before
// anything is allocated for it.
constexpr quint32 maxMessageFrameSize = 64u * 1024u * 1024u;

// Writes the bytes as one frame; true on success.
bool writeMessageFrame(QIODevice* device, const QByteArray& message);
// Reads one frame's body; true on success. Never reads past the body.
bool readMessageFrame(QIODevice* device, QByteArray* message);
// Reads exactly size bytes, waiting at most timeoutMs for each further piece while the thread's
// events run. False when a wait ends without bytes, the device closes or goes away first.
bool readBytesWithTimeout(QIODevice* device, int size, QByteArray* bytes);
