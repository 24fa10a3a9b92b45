// The command server in real processes (the socket helper): one listener among processes started
// at the same moment, a stale socket of a killed server replaced, a live one left alone, the
// first message of a client (good, only the reserved entries, not coded 0, empty, short,
// malformed, oversized, stalled), another user's connection dropped by the peer check, and
// close() on quitting waiting for the clients handed out. In this process: the socket's place and
// mode, the lock file, readFirstArguments and close() with its local wait.

#include "ChildProgram.h"
#include "KitTest.h"

#include "common/Arguments.h"
#include "common/Log.h"
#include "socket/ClientSocket.h"
#include "socket/Server.h"
#include "socket/SocketPath.h"

#include <QDataStream>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <memory>
#include <vector>

#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kBound = 60000; // generous: the machine may be busy

QString helperProgram()
{
    return QStringLiteral(KIT_SOCKET_HELPER);
}

QString runtimeFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

QByteArray frame(const QByteArray& body)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.writeBytes(body.constData(), uint(body.size()));
    return bytes;
}

// A first message: the code, then the argument stream.
QByteArray firstMessage(qint32 code, const Arguments& args)
{
    QByteArray body;
    QDataStream stream(&body, QIODevice::WriteOnly);
    stream << code << args;
    return body;
}

Arguments words(const QStringList& list)
{
    return Arguments(list);
}

// A raw client of the test: connects and writes the bytes as they are.
std::unique_ptr<QLocalSocket> rawClient(const QString& path, const QByteArray& bytes)
{
    auto socket = std::make_unique<QLocalSocket>();
    socket->connectToServer(path);
    if (!socket->waitForConnected(kBound))
        return nullptr;
    socket->write(bytes);
    socket->flush();
    return socket;
}

} // namespace

class TestServer : public QObject
{
    Q_OBJECT

private:
    QString m_logFile;
    int m_nameCount = 0;

    QString log() const { return kittest::readText(m_logFile); }
    QString newName() { return QStringLiteral("server%1").arg(++m_nameCount); }

    // Starts a helper server; true once it says whether it listens.
    bool startServer(kittest::ChildProgram& helper, const QStringList& arguments,
        const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
    {
        helper.setProcessEnvironment(environment);
        helper.start(helperProgram(), QStringList {QStringLiteral("server")} + arguments);
        if (!helper.waitForStarted(kBound))
            return false;
        return waitFor(helper, QStringLiteral("listening "));
    }

    // Waits for the helper's lines while this process's events run (its sockets send meanwhile).
    static bool waitFor(kittest::ChildProgram& helper, const QString& prefix, int count = 1)
    {
        QElapsedTimer elapsed;
        elapsed.start();
        while (helper.count(prefix) < count && !helper.ended() && elapsed.elapsed() < kBound)
            QTest::qWait(10);
        return helper.count(prefix) >= count;
    }

    // Waits until the server has dropped the client: the connection ended and the server said one
    // of the reasons. Returns at once when the server hands the client out or ends instead. Empty
    // when dropped, else what happened. Bounded by the clock, whatever the steps cost.
    static QString dropOutcome(const kittest::ChildProgram& server, const QLocalSocket& client,
        const QStringList& reasons)
    {
        const auto dropped = [&] {
            return client.state() == QLocalSocket::UnconnectedState
                && std::any_of(reasons.begin(), reasons.end(),
                    [&](const QString& reason) { return server.errors().contains(reason); });
        };
        const auto handedOut = [&] { return server.has(QStringLiteral("connection")); };
        const bool settled = QTest::qWaitFor([&] { return dropped() || handedOut() || server.ended(); }, kBound);
        if (handedOut()) {
            return QStringLiteral("handed out: ")
                + server.output().filter(QStringLiteral("connection")).join(QLatin1Char('|'));
        }
        if (dropped())
            return QString();
        return QStringLiteral("%1; the client is %2; server errors: %3")
            .arg(settled ? QStringLiteral("the server ended") : QStringLiteral("not dropped within %1 ms").arg(kBound))
            .arg(client.state() == QLocalSocket::UnconnectedState ? QStringLiteral("disconnected")
                                                                  : QStringLiteral("still connected"))
            .arg(server.errors());
    }

private slots:
    void initTestCase()
    {
        m_logFile = kittest::logToWorkingFolder();
        QCOMPARE(clipLogLevel(), int(LogTrace));
        QVERIFY(!runtimeFolder().isEmpty());
    }

    void init() { QFile::remove(m_logFile); }

    void socketPlace()
    {
        const QString name = newName();
        QCOMPARE(serverSocketPath(name), runtimeFolder() + QLatin1Char('/') + name);
        QCOMPARE(serverSocketPath(QStringLiteral("/some/where")), QStringLiteral("/some/where"));
        QCOMPARE(serverSocketPath(QString()), QString());

        auto* server = new Server(name);
        QVERIFY(server->isListening());
        QCOMPARE(server->socketPath(), serverSocketPath(name));
        // The socket and its lock are the user's alone.
        struct stat info = {};
        QCOMPARE(::stat(QFile::encodeName(server->socketPath()).constData(), &info), 0);
        QVERIFY(S_ISSOCK(info.st_mode));
        QCOMPARE(info.st_uid, ::geteuid());
        QCOMPARE(info.st_mode & 0077, mode_t(0));
        QCOMPARE(::stat(QFile::encodeName(serverLockPath(server->socketPath())).constData(), &info), 0);
        QCOMPARE(info.st_mode & 0077, mode_t(0));
        // The lock is held while the server lives, and let go with it.
        const int descriptor = ::open(QFile::encodeName(serverLockPath(server->socketPath())).constData(), O_RDWR);
        QVERIFY(descriptor >= 0);
        QVERIFY(::flock(descriptor, LOCK_EX | LOCK_NB) != 0);
        delete server;
        QCOMPARE(::flock(descriptor, LOCK_EX | LOCK_NB), 0);
        ::close(descriptor);
    }

    void aSecondServerInTheProcessDoesNotListen()
    {
        const QString name = newName();
        auto first = std::make_unique<Server>(name);
        QVERIFY(first->isListening());
        auto second = std::make_unique<Server>(name);
        QVERIFY(!second->isListening());
        // The first one's socket is left where it is.
        auto client = rawClient(first->socketPath(), QByteArray());
        QVERIFY(client);
        QVERIFY(first->socketPath() == second->socketPath());
    }

    // Several processes construct a server of one name at the same moment: exactly one listens
    // and serves the clients; the others leave its socket alone.
    void simultaneousServers()
    {
        const QString name = newName();
        std::vector<std::unique_ptr<kittest::ChildProgram>> helpers;
        for (int i = 0; i < 4; ++i) {
            helpers.push_back(std::make_unique<kittest::ChildProgram>());
            helpers.back()->start(helperProgram(), {QStringLiteral("server"), name, QStringLiteral("wait")});
            QVERIFY(helpers.back()->waitForStarted(kBound));
        }
        for (auto& helper : helpers)
            QVERIFY(waitFor(*helper, QStringLiteral("ready")));
        for (auto& helper : helpers)
            helper->say("go");
        int listening = 0;
        kittest::ChildProgram* owner = nullptr;
        for (auto& helper : helpers) {
            QVERIFY2(waitFor(*helper, QStringLiteral("listening ")), qPrintable(helper->errors()));
            if (helper->after(QStringLiteral("listening ")) == QLatin1String("1")) {
                ++listening;
                owner = helper.get();
            }
        }
        QCOMPARE(listening, 1);

        ClientSocket client(name);
        client.start();
        QVERIFY(!client.isClosed());
        client.sendMessage(firstMessage(0, words({QStringLiteral("hello")})).mid(4), 0);
        QVERIFY(waitFor(*owner, QStringLiteral("connection hello")));
        for (auto& helper : helpers)
            helper->say("quit");
    }

    // A server killed outright leaves its socket behind; the next one replaces it.
    void aStaleSocketIsReplaced()
    {
        const QString name = newName();
        kittest::ChildProgram first;
        QVERIFY(startServer(first, {name}));
        QCOMPARE(first.after(QStringLiteral("listening ")), QStringLiteral("1"));
        QCOMPARE(::kill(pid_t(first.processId()), SIGKILL), 0);
        QVERIFY(first.waitForFinished(kBound));
        QVERIFY(QFileInfo::exists(serverSocketPath(name)));
        QLocalSocket probe;
        probe.connectToServer(serverSocketPath(name));
        QVERIFY(!probe.waitForConnected(kBound));

        kittest::ChildProgram second;
        QVERIFY(startServer(second, {name}));
        QCOMPARE(second.after(QStringLiteral("listening ")), QStringLiteral("1"));
        auto client = rawClient(serverSocketPath(name), frame(firstMessage(0, words({QStringLiteral("again")}))));
        QVERIFY(client);
        QVERIFY(waitFor(second, QStringLiteral("connection again")));
        second.say("quit");
    }

    void firstMessages_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("connection");

        QTest::newRow("good") << frame(firstMessage(0, words({QStringLiteral("a"), QStringLiteral("-e"), QStringLiteral("b")})))
                              << QStringLiteral("connection a eval b");
        QTest::newRow("only the reserved entries") << frame(firstMessage(0, Arguments())) << QStringLiteral("connection ");
        QTest::newRow("not coded 0") << frame(firstMessage(1, words({QStringLiteral("a")}))) << QString();
        QTest::newRow("empty frame") << frame(QByteArray()) << QString();
        QTest::newRow("code alone") << frame(QByteArray(4, '\0')) << QString();
        QTest::newRow("an empty list") << frame(firstMessage(0, Arguments()).left(4) + QByteArray(4, '\0'))
                                       << QString();
        QByteArray lying = firstMessage(0, words({QStringLiteral("a")}));
        lying[7] = 9; // nine entries announced, three sent
        QTest::newRow("more entries announced than sent") << frame(lying) << QString();
        QByteArray negative = firstMessage(0, Arguments());
        negative[4] = char(0xff);
        QTest::newRow("negative count") << frame(negative) << QString();
        QTest::newRow("length past the bound") << QByteArray::fromHex("7fffffff00000000") << QString();
        QTest::newRow("stalled") << frame(firstMessage(0, words({QStringLiteral("a")}))).left(9) << QString();
        QTest::newRow("nothing, then closed") << QByteArray() << QString();
    }
    void firstMessages()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, connection);
        const QString name = newName();
        kittest::ChildProgram server;
        QVERIFY(startServer(server, {name}));
        QCOMPARE(server.after(QStringLiteral("listening ")), QStringLiteral("1"));

        auto client = rawClient(serverSocketPath(name), bytes);
        QVERIFY(client);
        if (bytes.isEmpty())
            client->disconnectFromServer();
        if (connection.isEmpty()) {
            // Dropped: the server cuts the connection and hands nothing out.
            const QString outcome = dropOutcome(server, *client,
                {QStringLiteral("Failed to read message from client!"), QStringLiteral("Client is not connected!")});
            QVERIFY2(outcome.isEmpty(), qPrintable(outcome));

            // The server goes on serving.
            auto good = rawClient(serverSocketPath(name), frame(firstMessage(0, words({QStringLiteral("next")}))));
            QVERIFY(good);
            QVERIFY2(waitFor(server, QStringLiteral("connection next")), qPrintable(server.errors()));
        } else {
            QVERIFY2(waitFor(server, connection), qPrintable(server.errors()));
            QCOMPARE(server.output().filter(QStringLiteral("connection")), QStringList {connection});
            // The owner started the client: a message comes back answered.
            client->write(frame(QByteArray::fromHex("00000005") + "ping"));
            QVERIFY(waitFor(server, QStringLiteral("message 5 ping")));
            QVERIFY2(QTest::qWaitFor([&] { return client->bytesAvailable() >= 12; }, kBound),
                qPrintable(QStringLiteral("no answer; server errors: ") + server.errors()));
            QCOMPARE(client->read(12), QByteArray::fromHex("0000000800000006") + "gnip");
            // The server's close() on quitting waits for the clients it handed out.
            client->disconnectFromServer();
        }
        server.say("quit");
        QVERIFY(server.waitForFinished(kBound));
        QCOMPARE(server.after(QStringLiteral("exit ")), QStringLiteral("0"));
    }

    // The server of another user, in a runtime folder of that user: the folder would not stop
    // root, the peer check does.
    void anotherUsersConnectionIsDropped()
    {
        if (::geteuid() != 0)
            QSKIP("needs root, to run the server as the user nobody and connect to it as root");
        const passwd* nobody = ::getpwnam("nobody");
        if (!nobody)
            QSKIP("this system has no user nobody");

        QTemporaryDir base(QDir::tempPath() + QStringLiteral("/kit-peer-XXXXXX"));
        QVERIFY(base.isValid());
        QVERIFY(QFile::setPermissions(base.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther));
        const QString runtime = base.path() + QStringLiteral("/runtime");
        QVERIFY(QDir().mkdir(runtime));
        QVERIFY(::chown(QFile::encodeName(runtime).constData(), nobody->pw_uid, nobody->pw_gid) == 0);
        QVERIFY(::chmod(QFile::encodeName(runtime).constData(), 0700) == 0);

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        environment.insert(QStringLiteral("HOME"), runtime);
        environment.remove(QStringLiteral("WEXLO_LOG_FILE"));
        environment.insert(QStringLiteral("WEXLO_LOG_FILE"), runtime + QStringLiteral("/toolkit.log"));
        const QString name = newName();
        kittest::ChildProgram server;
        QVERIFY2(startServer(server, {name, QStringLiteral("as"), QStringLiteral("nobody")}, environment),
            qPrintable(server.errors()));
        QCOMPARE(server.after(QStringLiteral("listening ")), QStringLiteral("1"));
        const QString path = runtime + QLatin1Char('/') + name;

        auto client = rawClient(path, frame(firstMessage(0, words({QStringLiteral("intruder")}))));
        QVERIFY(client);
        const QString outcome = dropOutcome(server, *client, {QStringLiteral("Refused a connection of another user")});
        QVERIFY2(outcome.isEmpty(), qPrintable(outcome));
        server.say("quit");
        QVERIFY(server.waitForFinished(kBound));
        QCOMPARE(server.after(QStringLiteral("exit ")), QStringLiteral("0"));
    }

    // On quitting, the server stops listening and returns only once the clients it handed out
    // are gone.
    void quittingWaitsForTheClients()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("WEXLO_LOG_LEVEL"), QStringLiteral("DEBUG"));
        const QString name = newName();
        kittest::ChildProgram server;
        QVERIFY(startServer(server, {name}, environment));
        auto first = rawClient(serverSocketPath(name), frame(firstMessage(0, words({QStringLiteral("one")}))));
        auto second = rawClient(serverSocketPath(name), frame(firstMessage(0, words({QStringLiteral("two")}))));
        QVERIFY(first && second);
        QVERIFY(waitFor(server, QStringLiteral("connection "), 2));

        server.say("quit");
        QTRY_VERIFY_WITH_TIMEOUT(log().contains(QStringLiteral("Sockets open: 2")), kBound);
        // No longer listening.
        QLocalSocket late;
        late.connectToServer(serverSocketPath(name));
        QVERIFY(!late.waitForConnected(kBound));

        first->disconnectFromServer();
        QVERIFY(waitFor(server, QStringLiteral("client gone"), 1));
        QVERIFY(!server.has(QStringLiteral("exit")));
        QVERIFY(!server.ended());
        second->disconnectFromServer();
        QVERIFY(server.waitForFinished(kBound));
        QCOMPARE(server.exitCode(), 0);
        const QStringList output = server.output();
        QCOMPARE(output.count(QStringLiteral("client gone")), 2);
        QCOMPARE(output.last(), QStringLiteral("exit 0"));
    }

    void readFirstArguments()
    {
        const QString name = newName();
        Server server(name);
        QVERIFY(server.isListening());
        auto client = rawClient(server.socketPath(), frame(firstMessage(0, words({QStringLiteral("x")}))));
        QVERIFY(client);
        QLocalServer* listener = server.findChild<QLocalServer*>();
        QVERIFY(listener);
        QVERIFY(listener->waitForNewConnection(kBound));
        auto* accepted = new ClientSocket(listener->nextPendingConnection());
        const Arguments args = server.readFirstArguments(accepted);
        QCOMPARE(args.size(), 3);
        QCOMPARE(args.at(Arguments::Rest), QByteArray("x"));
        QVERIFY(log().contains(QStringLiteral("Message received from client.")));

        // Nothing more comes: an empty list, without even the reserved entries.
        const Arguments none = server.readFirstArguments(accepted);
        QVERIFY(none.isEmpty());
        delete accepted;
    }

    // close() waits in an event loop of its own: events run, and it returns once the last
    // client handed out is destroyed.
    void closeWaitsForHandedOutClients()
    {
        const QString name = newName();
        QPointer<Server> server = new Server(name);
        QVERIFY(server->isListening());
        QList<QPointer<ClientSocket>> handedOut;
        connect(server, &Server::newConnection, this, [&handedOut](const Arguments&, ClientSocket* client) {
            handedOut.append(client);
        });
        server->startAccepting();
        auto first = rawClient(server->socketPath(), frame(firstMessage(0, words({QStringLiteral("1")}))));
        auto second = rawClient(server->socketPath(), frame(firstMessage(0, words({QStringLiteral("2")}))));
        QVERIFY(first && second);
        QTRY_COMPARE_WITH_TIMEOUT(handedOut.size(), 2, kBound);

        // The clients go one after the other while close() waits.
        QTimer::singleShot(20, this, [&handedOut] {
            delete handedOut.at(0);
            QTimer::singleShot(20, handedOut.at(1), &QObject::deleteLater);
        });
        // close() has no time limit of its own: should it miss the last client going, the test
        // ends with a message instead of running into the test driver's time-out.
        QTimer watchdog;
        watchdog.setSingleShot(true);
        connect(&watchdog, &QTimer::timeout, [] { qFatal("close() still waits, %d ms after it was called", kBound); });
        watchdog.start(kBound);
        QVERIFY(QMetaObject::invokeMethod(server, "close"));
        watchdog.stop();
        QVERIFY(!handedOut.at(0));
        QVERIFY(!handedOut.at(1));
        QVERIFY(log().contains(QStringLiteral("Sockets open: 2")));
        QTRY_VERIFY_WITH_TIMEOUT(!server, kBound);
    }

    // A server going away closes the clients it handed out and deletes them once they are closed.
    void clientsEndWithTheServer()
    {
        const QString name = newName();
        auto* server = new Server(name);
        QPointer<ClientSocket> handedOut;
        connect(server, &Server::newConnection, this, [&handedOut](const Arguments&, ClientSocket* client) {
            handedOut = client;
            client->start();
        });
        server->startAccepting();
        auto client = rawClient(server->socketPath(), frame(firstMessage(0, words({QStringLiteral("1")}))));
        QVERIFY(client);
        QTRY_VERIFY_WITH_TIMEOUT(handedOut, kBound);
        delete server;
        QTRY_COMPARE_WITH_TIMEOUT(client->state(), QLocalSocket::UnconnectedState, kBound);
        QTRY_VERIFY_WITH_TIMEOUT(!handedOut, kBound);
    }

    // Without a private runtime folder (neither the one named nor the fallback in the temporary
    // folder) nothing listens and nothing is made.
    void withoutARuntimeFolder_data()
    {
        QTest::addColumn<bool>("otherUser");
        QTest::newRow("files in place of the folders") << false;
        QTest::newRow("folders of another user") << true;
    }
    void withoutARuntimeFolder()
    {
        QFETCH(bool, otherUser);
        const passwd* self = ::getpwuid(::geteuid());
        QVERIFY(self);
        QTemporaryDir base;
        QVERIFY(base.isValid());
        const QString runtime = base.path() + QStringLiteral("/runtime");
        const QString fallback = base.path() + QStringLiteral("/runtime-") + QString::fromLocal8Bit(self->pw_name);
        if (otherUser) {
            if (::geteuid() != 0)
                QSKIP("needs root, to give the folders to another user");
            const passwd* nobody = ::getpwnam("nobody");
            if (!nobody)
                QSKIP("this system has no user nobody");
            for (const QString& folder : {runtime, fallback}) {
                QVERIFY(QDir().mkdir(folder));
                QVERIFY(::chown(QFile::encodeName(folder).constData(), nobody->pw_uid, nobody->pw_gid) == 0);
                QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0700) == 0);
            }
        } else {
            for (const QString& name : {runtime, fallback}) {
                QFile file(name);
                QVERIFY(file.open(QIODevice::WriteOnly));
            }
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        environment.insert(QStringLiteral("TMPDIR"), base.path());
        kittest::ChildProgram server;
        QVERIFY(startServer(server, {QStringLiteral("name")}, environment));
        QCOMPARE(server.after(QStringLiteral("listening ")), QStringLiteral("0"));
        QCOMPARE(server.after(QStringLiteral("socket ")), QString());
        QVERIFY(server.errors().contains(QStringLiteral("Failed to create server")));
        QCOMPARE(QDir(base.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size(), 2);
        if (otherUser) {
            QVERIFY(QDir(runtime).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System));
            QVERIFY(QDir(fallback).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System));
        }
        server.say("quit");
        QVERIFY(server.waitForFinished(kBound));
        QCOMPARE(server.exitCode(), 0);
    }
};

KIT_TEST_MAIN(TestServer)
#include "tst_server.moc"
