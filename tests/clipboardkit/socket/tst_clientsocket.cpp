// The command channel's client end against a peer of the test's own (a raw local socket): the
// frame as bytes in both directions, frames split and joined, bad frames and lengths from the
// peer (empty, short, oversized, stalled), the time limit per piece, a read that sleeps while it
// waits, peer close, closing and deletion while a read waits, and the frame helpers on a plain
// device.

#include "KitTest.h"

#include "common/Log.h"
#include "socket/ClientSocket.h"

#include <QAbstractEventDispatcher>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTimer>

#include <memory>

namespace {

constexpr int kBound = 60000; // generous: the machine may be busy

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

// "code:payload" for each received message.
QStringList received(const QSignalSpy& spy)
{
    QStringList messages;
    for (const QList<QVariant>& arguments : spy)
        messages << QStringLiteral("%1:%2").arg(arguments.at(1).toInt()).arg(arguments.at(0).toString());
    return messages;
}

} // namespace

class TestClientSocket : public QObject
{
    Q_OBJECT

private:
    QString m_logFile;
    std::unique_ptr<QLocalServer> m_listener;
    int m_serverCount = 0;

    QString log() const { return kittest::readText(m_logFile); }

    // A ClientSocket connected by name to a listener of the test and the peer's end of it.
    struct Pair
    {
        QPointer<ClientSocket> client;
        QPointer<QLocalSocket> peer;
    };

    Pair connectPair(bool start = true)
    {
        const QString name = QStringLiteral("peer%1").arg(++m_serverCount);
        m_listener = std::make_unique<QLocalServer>();
        const QString path = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + QLatin1Char('/') + name;
        if (!m_listener->listen(path))
            return {};
        Pair pair;
        pair.client = new ClientSocket(name, this);
        if (!m_listener->waitForNewConnection(kBound))
            return {};
        pair.peer = m_listener->nextPendingConnection();
        if (start)
            pair.client->start();
        return pair;
    }

    // Writes the bytes from the peer's side and hands them to the connection.
    static void send(QLocalSocket* peer, const QByteArray& bytes)
    {
        peer->write(bytes);
        peer->flush();
    }

    // Sends the pieces one after the other from timers, so that they also go out while the
    // client's read waits for the rest of a frame in this thread.
    static void sendInPieces(QLocalSocket* peer, QList<QByteArray> pieces, int gapMs)
    {
        if (pieces.isEmpty())
            return;
        send(peer, pieces.takeFirst());
        if (!pieces.isEmpty())
            QTimer::singleShot(gapMs, peer, [peer, pieces, gapMs] { sendInPieces(peer, pieces, gapMs); });
    }

private slots:
    void initTestCase()
    {
        m_logFile = kittest::logToWorkingFolder();
        QCOMPARE(clipLogLevel(), int(LogTrace));
        QVERIFY(!QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation).isEmpty());
    }

    void init() { QFile::remove(m_logFile); }

    void cleanup()
    {
        const QList<ClientSocket*> clients = findChildren<ClientSocket*>(QString(), Qt::FindDirectChildrenOnly);
        qDeleteAll(clients);
        m_listener.reset();
    }

    void framesOnADevice_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<qint64>("position");

        QTest::newRow("a message coded 3 with the payload ok")
            << hex("00000006000000036f6b") << true << hex("000000036f6b") << qint64(10);
        QTest::newRow("empty frame") << hex("00000000") << true << QByteArray() << qint64(4);
        QTest::newRow("no read past the body") << hex("00000003616263646566") << true << QByteArray("abc") << qint64(7);
        QTest::newRow("length past the bound, body bytes waiting")
            << hex("040000016162636465666768") << false << QByteArray() << qint64(4);
        QTest::newRow("largest length the field holds") << hex("ffffffff61") << false << QByteArray() << qint64(4);
    }
    void framesOnADevice()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, ok);
        QFETCH(QByteArray, body);
        QFETCH(qint64, position);

        QBuffer buffer(&bytes);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        QByteArray message("left over");
        if (ok) {
            QVERIFY(readMessageFrame(&buffer, &message));
            QCOMPARE(message, body);
        } else {
            // Refused from the length alone: without waiting 4 s for a body that never comes.
            QVERIFY(!readMessageFrame(&buffer, &message));
            QVERIFY(message.isEmpty());
            QVERIFY(log().contains(QStringLiteral("ERROR: Incorrect message!")));
        }
        QCOMPARE(buffer.pos(), position);
    }

    void writingAFrame()
    {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        QVERIFY(buffer.open(QIODevice::WriteOnly));
        QVERIFY(writeMessageFrame(&buffer, hex("000000036f6b")));
        QVERIFY(writeMessageFrame(&buffer, QByteArray()));
        QCOMPARE(bytes, hex("00000006000000036f6b00000000"));
        QVERIFY(log().contains(QStringLiteral("Write message (6 bytes).")));

        QBuffer closed;
        QTest::ignoreMessage(QtWarningMsg, "QIODevice::write (QBuffer): device not open");
        QVERIFY(!writeMessageFrame(&closed, QByteArray("x")));
        QVERIFY(log().contains(QStringLiteral("Cannot write message!")));
    }

    void theLargestAcceptedFrame()
    {
        QByteArray bytes(int(sizeof(quint32)) + int(maxMessageFrameSize), 'x');
        qToBigEndian<quint32>(maxMessageFrameSize, bytes.data());
        QBuffer buffer(&bytes);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        QByteArray message;
        QVERIFY(readMessageFrame(&buffer, &message));
        QCOMPARE(message.size(), int(maxMessageFrameSize));
    }

    void sendingAMessage()
    {
        Pair pair = connectPair();
        QVERIFY(pair.client && pair.peer);
        pair.client->sendMessage(QByteArray("ok"), 3);
        pair.client->sendMessage(QByteArray(), -2);
        const QByteArray expected = hex("00000006000000036f6b") + hex("00000004fffffffe");
        QTRY_COMPARE_WITH_TIMEOUT(pair.peer->bytesAvailable(), qint64(expected.size()), kBound);
        QCOMPARE(pair.peer->readAll(), expected);
        QVERIFY(log().contains(QStringLiteral("Sending message to client (exit code: 3).")));
        QVERIFY(log().contains(QStringLiteral("Message sent to client.")));
    }

    void receiving_data()
    {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<bool>("fails");

        const QByteArray ok = hex("00000006000000036f6b");
        QTest::newRow("one frame") << QList<QByteArray> {ok} << QStringList {QStringLiteral("3:ok")} << false;
        QTest::newRow("empty payload") << QList<QByteArray> {hex("0000000400000007")}
                                       << QStringList {QStringLiteral("7:")} << false;
        QTest::newRow("two frames in one chunk")
            << QList<QByteArray> {ok + hex("00000006ffffffff6869")}
            << QStringList {QStringLiteral("3:ok"), QStringLiteral("-1:hi")} << false;
        QTest::newRow("a frame in pieces") << QList<QByteArray> {ok.left(3), ok.mid(3, 4), ok.mid(7)}
                                           << QStringList {QStringLiteral("3:ok")} << false;
        QTest::newRow("zero-length frame: no message code")
            << QList<QByteArray> {hex("00000000")} << QStringList() << true;
        QTest::newRow("body shorter than the message code")
            << QList<QByteArray> {hex("000000026f6b")} << QStringList() << true;
        QTest::newRow("nothing read after a bad frame")
            << QList<QByteArray> {ok + hex("000000026f6b") + ok} << QStringList {QStringLiteral("3:ok")} << true;
        QTest::newRow("length past the bound")
            << QList<QByteArray> {hex("04000001") + QByteArray(64, 'x')} << QStringList() << true;
        QTest::newRow("largest length the field holds")
            << QList<QByteArray> {hex("ffffffff000000016f6b")} << QStringList() << true;
    }
    void receiving()
    {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QStringList, expected);
        QFETCH(bool, fails);

        Pair pair = connectPair();
        QVERIFY(pair.client && pair.peer);
        QSignalSpy messages(pair.client.data(), &ClientSocket::messageReceived);
        QSignalSpy disconnected(pair.client.data(), &ClientSocket::disconnected);
        sendInPieces(pair.peer, chunks, 20);

        if (fails) {
            QVERIFY(disconnected.wait(kBound) || disconnected.count() == 1);
            QCOMPARE(disconnected.count(), 1);
            QVERIFY(pair.client->isClosed());
            QVERIFY(log().contains(QStringLiteral("Failed to read message from client!")));
            // The connection was cut: the peer sees it end.
            QTRY_COMPARE_WITH_TIMEOUT(pair.peer->state(), QLocalSocket::UnconnectedState, kBound);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(messages.count(), expected.size(), kBound);
            QVERIFY(!pair.client->isClosed());
            QCOMPARE(disconnected.count(), 0);
        }
        QCOMPARE(received(messages), expected);
    }

    // A frame that stops arriving fails once 4 s have passed without a new byte.
    void stalledFrames_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("half a length") << hex("0000");
        QTest::newRow("a body cut short") << hex("00000006000000036f");
    }
    void stalledFrames()
    {
        QFETCH(QByteArray, bytes);
        Pair pair = connectPair();
        QVERIFY(pair.client && pair.peer);
        QSignalSpy messages(pair.client.data(), &ClientSocket::messageReceived);
        QSignalSpy disconnected(pair.client.data(), &ClientSocket::disconnected);
        // Other events keep running while the read waits.
        bool timerRan = false;
        QElapsedTimer elapsed;
        elapsed.start();
        send(pair.peer, bytes);
        QTimer::singleShot(10, this, [&timerRan] { timerRan = true; });
        QTRY_COMPARE_WITH_TIMEOUT(disconnected.count(), 1, kBound + ClientSocket::timeoutMs);
        QVERIFY2(elapsed.elapsed() >= ClientSocket::timeoutMs, qPrintable(QString::number(elapsed.elapsed())));
        QVERIFY(timerRan);
        QCOMPARE(messages.count(), 0);
        QVERIFY(log().contains(QStringLiteral("Failed to read message from client!")));
        QTRY_COMPARE_WITH_TIMEOUT(pair.peer->state(), QLocalSocket::UnconnectedState, kBound);
    }

    // The limit applies to each wait for more bytes, not to the whole frame.
    void aSlowPeerWithinTheLimit()
    {
        Pair pair = connectPair();
        QVERIFY(pair.client && pair.peer);
        QSignalSpy messages(pair.client.data(), &ClientSocket::messageReceived);
        const QByteArray frame = hex("00000006000000036f6b");
        // Pieces 1.5 s apart: 4.5 s for the whole frame, well within 4 s for each piece.
        constexpr int gapMs = 1500;
        QElapsedTimer elapsed;
        elapsed.start();
        sendInPieces(pair.peer, {frame.left(2), frame.mid(2, 4), frame.mid(6, 2), frame.mid(8)}, gapMs);
        QTRY_COMPARE_WITH_TIMEOUT(messages.count(), 1, kBound);
        QVERIFY(elapsed.elapsed() >= 3 * gapMs);
        QCOMPARE(received(messages), QStringList {QStringLiteral("3:ok")});
        QVERIFY(!pair.client->isClosed());
    }

    void peerClose()
    {
        Pair pair = connectPair();
        QVERIFY(pair.client && pair.peer);
        QSignalSpy disconnected(pair.client.data(), &ClientSocket::disconnected);
        pair.peer->disconnectFromServer();
        QVERIFY(disconnected.wait(kBound));
        QVERIFY(pair.client->isClosed());
        QVERIFY(log().contains(QStringLiteral("Disconnected from client.")));
        QVERIFY(!log().contains(QStringLiteral("ERROR")));

        // Nothing is sent on a closed connection, and it is not reported closed again.
        pair.client->sendMessage(QByteArray("late"), 1);
        QVERIFY(log().contains(QStringLiteral("Client disconnected!")));
        QMetaObject::invokeMethod(pair.client, "onStateChanged", Q_ARG(QLocalSocket::LocalSocketState,
                                                                      QLocalSocket::UnconnectedState));
        QMetaObject::invokeMethod(pair.client, "onError", Q_ARG(QLocalSocket::LocalSocketError,
                                                              QLocalSocket::PeerClosedError));
        QCoreApplication::processEvents();
        QCOMPARE(disconnected.count(), 1);

        // After close() the object stays, without its socket.
        pair.client->close();
        pair.client->sendMessage(QByteArray("later"), 1);
        QVERIFY(log().contains(QStringLiteral("Cannot send message to client. Socket is already deleted.")));
    }

    void deleteAfterDisconnected_data()
    {
        QTest::addColumn<QString>("when");
        QTest::newRow("while open: once the peer closes") << QStringLiteral("open");
        QTest::newRow("already closed: at once") << QStringLiteral("closed");
        QTest::newRow("without a socket: at once") << QStringLiteral("no socket");
    }
    void deleteAfterDisconnected()
    {
        QFETCH(QString, when);
        Pair pair = connectPair();
        QVERIFY(pair.client && pair.peer);
        QSignalSpy disconnected(pair.client.data(), &ClientSocket::disconnected);
        if (when == QLatin1String("closed")) {
            pair.peer->disconnectFromServer();
            QVERIFY(disconnected.wait(kBound));
        } else if (when == QLatin1String("no socket")) {
            pair.client->close();
        }
        pair.client->deleteAfterDisconnected();
        if (when == QLatin1String("open")) {
            QCoreApplication::processEvents();
            QVERIFY(pair.client);
            QVERIFY(log().contains(QStringLiteral("Will delete after disconnected.")));
            pair.peer->disconnectFromServer();
        }
        QTRY_VERIFY_WITH_TIMEOUT(!pair.client, kBound);
    }

    void connectionFailures()
    {
        ClientSocket unknown(QStringLiteral("no-such-server"));
        QSignalSpy failed(&unknown, &ClientSocket::connectionFailed);
        unknown.start();
        QCOMPARE(failed.count(), 1);

        ClientSocket empty;
        QVERIFY(empty.isClosed());
        QSignalSpy emptyFailed(&empty, &ClientSocket::connectionFailed);
        empty.start();
        QCOMPARE(emptyFailed.count(), 1);
        empty.sendMessage(QByteArray("x"), 0);
        QVERIFY(log().contains(QStringLiteral("Cannot send message to client. Socket is already deleted.")));
    }

    // Closing or deleting the client from another slot while a read waits for the rest of a
    // frame ends the read; nothing is used after it is gone (the sanitizer build checks).
    void goneWhileAReadWaits_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("close()") << QStringLiteral("close");
        QTest::newRow("deleteLater()") << QStringLiteral("deleteLater");
        QTest::newRow("deleteAfterDisconnected() then close()") << QStringLiteral("deleteAfterDisconnected");
    }
    void goneWhileAReadWaits()
    {
        QFETCH(QString, how);
        Pair pair = connectPair();
        QVERIFY(pair.client && pair.peer);
        QSignalSpy messages(pair.client.data(), &ClientSocket::messageReceived);
        send(pair.peer, hex("00000006000000"));
        const QPointer<ClientSocket> client = pair.client;
        QTimer::singleShot(50, this, [client, how] {
            if (how == QLatin1String("close")) {
                client->close();
            } else if (how == QLatin1String("deleteLater")) {
                client->deleteLater();
            } else {
                client->deleteAfterDisconnected();
                client->close();
            }
        });
        QTRY_COMPARE_WITH_TIMEOUT(pair.peer->state(), QLocalSocket::UnconnectedState, kBound);
        if (how != QLatin1String("close"))
            QTRY_VERIFY_WITH_TIMEOUT(!client, kBound);
        else
            QVERIFY(client->isClosed());
        QCOMPARE(messages.count(), 0);
    }

    void readingExactly()
    {
        QByteArray bytes;
        QVERIFY(readBytesWithTimeout(nullptr, 0, &bytes));

        // Pieces are joined; the wait ends on each new piece.
        Pair pair = connectPair(false);
        QVERIFY(pair.client && pair.peer);
        QLocalSocket* client = pair.client->findChild<QLocalSocket*>();
        QVERIFY(client);
        QVERIFY(client->waitForConnected(kBound));
        send(pair.peer, QByteArray("ab"));
        QTimer::singleShot(20, pair.peer, [&] { send(pair.peer, QByteArray("cdef")); });
        QVERIFY(readBytesWithTimeout(client, 4, &bytes));
        QCOMPARE(bytes, QByteArray("abcd"));
        QVERIFY(readBytesWithTimeout(client, 2, &bytes));
        QCOMPARE(bytes, QByteArray("ef"));

        // A device that goes away ends the wait.
        auto* buffer = new QBuffer(this);
        QVERIFY(buffer->open(QIODevice::ReadOnly));
        QTimer::singleShot(20, buffer, &QObject::deleteLater);
        QVERIFY(!readBytesWithTimeout(buffer, 1, &bytes));

        // So does the end of the connection.
        QTimer::singleShot(20, pair.peer, [&] { pair.peer->disconnectFromServer(); });
        QVERIFY(!readBytesWithTimeout(client, 1, &bytes));
    }

    // A read sleeps while it waits: the thread's event loop turns a few times for each piece that
    // comes, however long the pieces take. (One that polled for bytes would turn all the time.)
    void aWaitingReadSleeps()
    {
        Pair pair = connectPair(false);
        QVERIFY(pair.client && pair.peer);
        QLocalSocket* client = pair.client->findChild<QLocalSocket*>();
        QVERIFY(client);
        QVERIFY(client->waitForConnected(kBound));
        QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
        QVERIFY(dispatcher);

        const QList<QByteArray> pieces {"ab", "cd", "ef", "gh"};
        constexpr int gapMs = 50;
        QTimer::singleShot(gapMs, pair.peer, [peer = pair.peer, pieces] { sendInPieces(peer, pieces, gapMs); });
        int turns = 0;
        const QMetaObject::Connection counting =
            connect(dispatcher, &QAbstractEventDispatcher::awake, this, [&turns] { ++turns; });
        QByteArray bytes;
        const bool read = readBytesWithTimeout(client, 8, &bytes);
        disconnect(counting);
        QVERIFY(read);
        QCOMPARE(bytes, QByteArray("abcdefgh"));
        // Per piece: its timer, the peer's write, the client's read, and as much again to spare.
        const int allowed = 6 * pieces.size();
        QVERIFY2(turns <= allowed, qPrintable(QStringLiteral("%1 turns for %2 pieces").arg(turns).arg(pieces.size())));
    }
};

KIT_TEST_MAIN(TestClientSocket)
#include "tst_clientsocket.moc"
