#pragma once

// One running instance of the program per user and graphical display. The first start takes a
// lock file and listens on a local socket; a second start finds the lock held, sends its one
// message over the socket and ends.
//
// Both the lock and the socket live in the user's runtime folder (QStandardPaths::RuntimeLocation,
// which Qt keeps at mode 0700), named by the program's id and the display, so that two graphical
// sessions of one user each get their own instance. The lock is a QLockFile: the lock of an
// instance that was killed is recognised as stale (its process is gone) and taken over. The socket
// is made for the user only, and every connection is checked once more by the peer's user id
// (SO_PEERCRED): a peer of another user is refused even where the folder would let it in.
//
// A connection is read for at most kReadTimeoutMs and at most as many bytes as the longest
// accepted message; only the exact text kRaiseMessage, followed by the end of the connection,
// counts. Anything else is dropped and reported through messageRejected().
//
// Threads: GUI thread only (construction, sending and the server's signals).

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

class QLocalServer;
class QLocalSocket;
class QLockFile;

class SingleInstance : public QObject
{
    Q_OBJECT
public:
    // The text a second start sends to the running instance.
    static constexpr const char* kRaiseMessage = "raise_window_noop";
    // Bound on how long one connection may take to deliver its message, in milliseconds.
    static constexpr int kReadTimeoutMs = 2000;
    // Connections being read at once; further ones are closed at once.
    static constexpr int kMaxPendingConnections = 8;

    // Takes the lock for `id` or finds it held. The application object must exist.
    explicit SingleInstance(const QString& id, QObject* parent = nullptr);
    // Holds no lock and listens nowhere: judges only the connections handed to handleConnection,
    // for checks of the receiving side that must leave the runtime folder alone.
    struct Unlisted
    {
    };
    explicit SingleInstance(Unlisted, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when another instance of the same id, user and display holds the lock.
    bool isRunning() const { return m_running; }

    // Sends `message` to the running instance, waiting for it at most `timeoutMs` milliseconds in
    // all (it may still be starting). True when the whole message was handed over.
    bool sendMessage(const QString& message, int timeoutMs);

    // The window that an accepted message un-minimises, raises and activates before
    // messageReceived() is emitted (when activateOnMessage is true).
    void setActivationWindow(QWidget* window, bool activateOnMessage = true);
    QWidget* activationWindow() const { return m_window; }

    QString lockPath() const { return m_lockPath; }
    QString socketPath() const { return m_socketPath; }

    // The display part of the names: DISPLAY (without its screen number), else WAYLAND_DISPLAY,
    // else "nodisplay", reduced to letters, digits, '.', '_' and '-'.
    static QString displayKey();

    // Judges one connected socket as the server judges those it accepts: the peer's user, the
    // number being read, then the message. Takes the socket over (it is deleted once judged).
    void handleConnection(QLocalSocket* socket);

    enum class Verdict { NeedMore, Accept, Reject };
    // Judges what a connection has delivered so far; `complete` once the peer has closed it.
    static Verdict checkMessage(const QByteArray& received, bool complete);

public slots:
    // Takes the activation window out of the minimised state, raises and activates it.
    void activateWindow();

signals:
    void messageReceived(const QString& message);
    // A connection that was dropped: "peer", "busy", "unknown", "oversized" or "timeout".
    void messageRejected(const QString& reason);
    // The peer of a connection belongs to another user (its user id).
    void peerRefused(uint uid);

private:
    void onNewConnection();
    void readConnection(QLocalSocket* socket);

    QString m_lockPath;
    QString m_socketPath;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
    QPointer<QWidget> m_window;
    bool m_activateOnMessage = false;
    bool m_running = false;
    int m_pending = 0;
};
