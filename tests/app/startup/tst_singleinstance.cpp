// One instance per user and display, with real processes: a second start hands its message over
// and ends with 0, a killed first instance blocks nothing, and the channel takes nothing but the
// one exact message from nobody but the same user.

#include "ProcessProbe.h"
#include "SingleInstance.h"

#include "QvTest.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The path of the probe program, fixed at build time through QV_PROBE_PATH.
const QString kProbe = QStringLiteral(QV_PROBE_PATH);
constexpr int kBound = 30000; // generous: a loaded machine may be slow to start a process

QString makeRuntimeFolder(const QString& path)
{
    QDir().mkpath(path);
    // Owner-only permissions, as an XDG runtime folder has.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// The offscreen platform lets the probe build its window without a display. WAYLAND_DISPLAY is
// removed, and DISPLAY is set only when a test picks one. The display key therefore comes from
// DISPLAY alone, or is "nodisplay" when DISPLAY is absent too.
QProcessEnvironment environment(const QString& runtime, const QString& display = QString())
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    if (display.isEmpty())
        env.remove(QStringLiteral("DISPLAY"));
    else
        env.insert(QStringLiteral("DISPLAY"), display);
    return env;
}

void startProbe(qvtest::ProcessProbe& probe, const QProcessEnvironment& env,
                const QStringList& args = {QStringLiteral("QvProbe")},
                const QString& program = kProbe)
{
    probe.setProcessEnvironment(env);
    probe.start(program, args);
}

// Starts a first instance and waits until it listens; its socket path, or an empty text.
QString startPrimary(qvtest::ProcessProbe& probe, const QProcessEnvironment& env)
{
    startProbe(probe, env);
    // Waits for the "primary <path>" line; mid(8) drops the eight characters of "primary ". A
    // probe that never becomes primary gives an empty text after kBound.
    if (!QTest::qWaitFor([&] { return probe.hasLine(QStringLiteral("primary ")); }, kBound))
        return QString();
    return probe.line(QStringLiteral("primary ")).mid(8);
}

// Sends raw bytes the way a foreign or broken client would, then closes the connection.
bool sendRaw(const QString& socketPath, const QByteArray& bytes, bool close = true)
{
    // The socket is allocated on the heap so that one left open can be handed to qApp and outlive
    // this call.
    QLocalSocket* socket = new QLocalSocket;
    socket->connectToServer(socketPath);
    if (!socket->waitForConnected(kBound)) {
        delete socket;
        return false;
    }
    if (!bytes.isEmpty()) {
        socket->write(bytes);
        // Loops because one wait may flush only part of a large buffer, such as the 4 MiB row. It
        // stops once everything is written or a wait fails.
        while (socket->bytesToWrite() > 0 && socket->waitForBytesWritten(kBound)) {
        }
    }
    if (close) {
        socket->disconnectFromServer();
        delete socket;
    } else {
        // The application object owns the socket from here on. aPeerThatNeverFinishesIsDropped
        // deletes it explicitly.
        socket->setParent(qApp); // stays open until the test ends
    }
    return true;
}

} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT

    QString m_runtime;

private slots:
    void init()
    {
        // Each test function and data row gets a fresh runtime folder, so sockets and locks left
        // by earlier probes are not found.
        static int round = 0;
        m_runtime = makeRuntimeFolder(QDir::currentPath() + QStringLiteral("/runtime%1").arg(++round));
    }

    void secondStartRaisesTheFirstAndEndsWithZero()
    {
        qvtest::ProcessProbe first;
        QVERIFY(!startPrimary(first, environment(m_runtime)).isEmpty());

        qvtest::ProcessProbe second;
        startProbe(second, environment(m_runtime));
        QVERIFY(second.waitForFinished(kBound));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        // The second probe must print exactly one line, "sent 1", before ending with 0.
        QCOMPARE(second.lines(), QStringList{QStringLiteral("sent 1")});

        // The first window was minimised; the message has brought it back before the slot ran.
        QTRY_VERIFY_WITH_TIMEOUT(first.hasLine(QStringLiteral("message ")), kBound);
        // The probe showed its window minimised, so minimized=0 proves the window was restored
        // before the messageReceived slot printed.
        QCOMPARE(first.line(QStringLiteral("message ")),
                 QStringLiteral("message raise_window_noop minimized=0"));
    }

    void aKilledFirstInstanceDoesNotBlockTheNextStart()
    {
        qvtest::ProcessProbe first;
        const QString socketPath = startPrimary(first, environment(m_runtime));
        QVERIFY(!socketPath.isEmpty());
        // The lock file is expected next to the socket, with .lock in place of .sock.
        QString lockPath = socketPath;
        lockPath.replace(QStringLiteral(".sock"), QStringLiteral(".lock"));
        first.kill();
        QVERIFY(first.waitForFinished(kBound));
        // Both files survive SIGKILL. The next start must therefore treat them as stale, because
        // it does not find them gone.
        QVERIFY2(QFile::exists(lockPath), "the killed instance leaves its lock behind");
        QVERIFY(QFile::exists(socketPath));

        qvtest::ProcessProbe next;
        QVERIFY(!startPrimary(next, environment(m_runtime)).isEmpty());

        qvtest::ProcessProbe second;
        startProbe(second, environment(m_runtime));
        QVERIFY(second.waitForFinished(kBound));
        QCOMPARE(second.exitCode(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(next.hasLine(QStringLiteral("message raise_window_noop")),
                                 kBound);
    }

    void eachDisplayHasItsOwnInstance()
    {
        qvtest::ProcessProbe a;
        // :7 and :8.0 give different keys, so two primaries run side by side with distinct socket
        // paths.
        QVERIFY(!startPrimary(a, environment(m_runtime, QStringLiteral(":7"))).isEmpty());
        qvtest::ProcessProbe b;
        QVERIFY(!startPrimary(b, environment(m_runtime, QStringLiteral(":8.0"))).isEmpty());
        QVERIFY(a.line(QStringLiteral("primary ")) != b.line(QStringLiteral("primary ")));

        // ":7.0" is the same display as ":7".
        qvtest::ProcessProbe again;
        // :7.0 reduces to the same key as :7 because the screen part is dropped, as the
        // displayKeys rows show. This start therefore reaches a and not b.
        startProbe(again, environment(m_runtime, QStringLiteral(":7.0")));
        QVERIFY(again.waitForFinished(kBound));
        QCOMPARE(again.lines(), QStringList{QStringLiteral("sent 1")});
        QTRY_VERIFY_WITH_TIMEOUT(a.hasLine(QStringLiteral("message ")), kBound);
        QVERIFY(!b.hasLine(QStringLiteral("message ")));
    }

    void onlyTheExactMessageCounts_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        // Bytes that are not exactly the message, at most its length, are "unknown". Anything
        // longer, even by a newline or a NUL, is "oversized".
        QTest::newRow("nothing") << QByteArray() << "unknown";
        QTest::newRow("cut short") << QByteArray("raise_window_noo") << "unknown";
        QTest::newRow("other case") << QByteArray("RAISE_WINDOW_NOOP") << "unknown";
        // The explicit length 5 keeps the embedded zero byte and the bytes after it.
        QTest::newRow("garbage") << QByteArray("\x01\xff\x00zz", 5) << "unknown";
        QTest::newRow("one byte more") << QByteArray("raise_window_noopX") << "oversized";
        QTest::newRow("trailing newline") << QByteArray("raise_window_noop\n") << "oversized";
        QTest::newRow("trailing NUL") << QByteArray("raise_window_noop\0", 18) << "oversized";
        // Four MiB of data checks that the server reports "oversized" instead of waiting for all
        // of it to arrive.
        QTest::newRow("four MiB") << QByteArray(4 << 20, 'r') << "oversized";
    }
    void onlyTheExactMessageCounts()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        qvtest::ProcessProbe first;
        const QString socketPath = startPrimary(first, environment(m_runtime));
        QVERIFY(!socketPath.isEmpty());

        // The bytes are written and the connection is closed, so the server sees the end of the
        // data and can judge it.
        QVERIFY(sendRaw(socketPath, bytes));
        QTRY_VERIFY_WITH_TIMEOUT(first.hasLine(QStringLiteral("rejected ")), kBound);
        QCOMPARE(first.line(QStringLiteral("rejected ")), QStringLiteral("rejected ") + reason);
        QVERIFY(!first.hasLine(QStringLiteral("message ")));

        // The channel still works for the real message afterwards.
        QVERIFY(sendRaw(socketPath, QByteArray(SingleInstance::kRaiseMessage)));
        QTRY_VERIFY_WITH_TIMEOUT(first.hasLine(QStringLiteral("message raise_window_noop")),
                                 kBound);
    }

    void aPeerThatNeverFinishesIsDropped()
    {
        qvtest::ProcessProbe first;
        const QString socketPath = startPrimary(first, environment(m_runtime));
        QVERIFY(!socketPath.isEmpty());
        // Only a prefix is sent and the connection stays open, so the server can decide only by
        // timing out, with the reason "timeout".
        QVERIFY(sendRaw(socketPath, QByteArray("raise_window"), false));
        QTRY_VERIFY_WITH_TIMEOUT(first.hasLine(QStringLiteral("rejected ")), kBound);
        QCOMPARE(first.line(QStringLiteral("rejected ")), QStringLiteral("rejected timeout"));
        QVERIFY(!first.hasLine(QStringLiteral("message ")));
        // Deletes the connection that sendRaw left open under qApp.
        qDeleteAll(qApp->findChildren<QLocalSocket*>());
    }

    // The listener runs as nobody in a runtime folder of its own and this test, as root, connects
    // to it: root passes the folder's mode, so only the peer check can refuse the message.
    void aPeerOfAnotherUserIsRefused()
    {
        if (::geteuid() != 0)
            QSKIP("needs root, to start the listening instance as the user nobody");
        const passwd* nobody = ::getpwnam("nobody");
        if (!nobody)
            QSKIP("this system has no user nobody");

        // Everything nobody needs lies outside this test's private working folder.
        QTemporaryDir shared(QDir::tempPath() + QStringLiteral("/qv-peer-XXXXXX"));
        QVERIFY(shared.isValid());
        // The shared folder gets mode 0755 and the copied probe r-x for others, so nobody can
        // reach and run it outside this test's own folder.
        QVERIFY(QFile::setPermissions(shared.path(), QFile::ReadOwner | QFile::WriteOwner
                                                         | QFile::ExeOwner | QFile::ReadGroup
                                                         | QFile::ExeGroup | QFile::ReadOther
                                                         | QFile::ExeOther));
        const QString program = shared.filePath(QStringLiteral("SingleInstanceProbe"));
        QVERIFY(QFile::copy(kProbe, program));
        QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner
                                                   | QFile::ReadOther | QFile::ExeOther));
        const QString runtime = shared.filePath(QStringLiteral("runtime"));
        QVERIFY(QDir().mkdir(runtime));
        // The runtime folder belongs to nobody with mode 0700. Root passes that mode when
        // connecting, so only the peer check remains.
        QVERIFY(::chown(QFile::encodeName(runtime).constData(), nobody->pw_uid, nobody->pw_gid)
                == 0);
        QVERIFY(::chmod(QFile::encodeName(runtime).constData(), 0700) == 0);

        qvtest::ProcessProbe listener;
        // The user switch happens in the child between fork and exec. If it fails, the child exits
        // with 126.
        listener.runAs(nobody->pw_uid, nobody->pw_gid);
        QProcessEnvironment env = environment(runtime);
        // HOME points at the runtime folder, which nobody owns.
        env.insert(QStringLiteral("HOME"), runtime);
        listener.setWorkingDirectory(runtime);
        startProbe(listener, env, {QStringLiteral("QvProbe")}, program);
        // The wait also ends when the listener dies, for example after a failed user switch, so
        // its stderr can be shown.
        QTRY_VERIFY_WITH_TIMEOUT(listener.hasLine(QStringLiteral("primary ")) ||
                                     listener.state() == QProcess::NotRunning,
                                 kBound);
        QVERIFY2(listener.hasLine(QStringLiteral("primary ")),
                 qPrintable(QString::fromUtf8(listener.readAllStandardError())));
        const QString socketPath = listener.line(QStringLiteral("primary ")).mid(8);
        QVERIFY(socketPath.startsWith(runtime));

        QVERIFY(sendRaw(socketPath, QByteArray(SingleInstance::kRaiseMessage)));
        QTRY_VERIFY_WITH_TIMEOUT(listener.hasLine(QStringLiteral("refused ")), kBound);
        // "refused 0" carries the peer's uid, which is 0 for root. The message is rejected with
        // the reason "peer" and never delivered.
        QCOMPARE(listener.line(QStringLiteral("refused ")), QStringLiteral("refused 0"));
        QCOMPARE(listener.line(QStringLiteral("rejected ")), QStringLiteral("rejected peer"));
        QVERIFY(!listener.hasLine(QStringLiteral("message ")));
        listener.kill();
        QVERIFY(listener.waitForFinished(kBound));
    }

    // A connection handed over (not accepted by the server) is judged the same way, by an
    // instance that holds no lock and makes nothing in the runtime folder.
    void handedConnectionsAreJudgedLikeAcceptedOnes_data()
    {
        QTest::addColumn<QList<QByteArray>>("pieces");
        QTest::addColumn<QString>("verdict");
        const QByteArray message(SingleInstance::kRaiseMessage);
        QTest::newRow("whole") << QList<QByteArray>{message} << "accepted";
        // The 17-byte message arrives as "rai", "se_window" and "_noop", each processed
        // separately, so the receiver must gather partial reads until the close.
        QTest::newRow("in pieces") << QList<QByteArray>{message.left(3), message.mid(3, 9), message.mid(12)}
                                   << "accepted";
        QTest::newRow("nothing") << QList<QByteArray>{} << "unknown";
        QTest::newRow("one byte more") << QList<QByteArray>{message, QByteArray("!")} << "oversized";
        QTest::newRow("a large piece") << QList<QByteArray>{QByteArray(100000, 'r')} << "oversized";
    }
    void handedConnectionsAreJudgedLikeAcceptedOnes()
    {
        QFETCH(QList<QByteArray>, pieces);
        QFETCH(QString, verdict);
        // Built with the Unlisted tag: it neither listens nor takes a lock, and only judges
        // connections handed to it.
        SingleInstance receiver{SingleInstance::Unlisted{}};
        QVERIFY(!receiver.isRunning());
        QVERIFY(receiver.lockPath().isEmpty() && receiver.socketPath().isEmpty());
        QSignalSpy received(&receiver, &SingleInstance::messageReceived);
        QSignalSpy rejected(&receiver, &SingleInstance::messageRejected);

        int fds[2];
        // A connected Unix socket pair: fds[0] goes to the receiver as its connection, and fds[1]
        // is the test's end.
        QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        auto* socket = new QLocalSocket;
        QVERIFY(socket->setSocketDescriptor(fds[0]));
        receiver.handleConnection(socket);
        for (const QByteArray& piece : pieces) {
            // Sent without blocking: the receiver stops reading once it has seen too much.
            ::send(fds[1], piece.constData(), size_t(piece.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
            // Events are processed after each piece, so the receiver reads each piece on its own.
            QCoreApplication::processEvents();
        }
        ::close(fds[1]);

        // Closing the test's end tells the receiver the data is complete, so a verdict must
        // follow.
        QTRY_VERIFY_WITH_TIMEOUT(received.count() + rejected.count() > 0, kBound);
        if (verdict == QLatin1String("accepted")) {
            QCOMPARE(received.count(), 1);
            QCOMPARE(received.at(0).at(0).toString(), QString::fromLatin1(SingleInstance::kRaiseMessage));
        } else {
            QCOMPARE(rejected.count(), 1);
            QCOMPARE(rejected.at(0).at(0).toString(), verdict);
        }
        // One more round of events must not bring a second verdict, because each connection is
        // judged once.
        QCoreApplication::processEvents();
        QCOMPARE(received.count() + rejected.count(), 1);
    }

    void messageVerdicts_data()
    {
        QTest::addColumn<QByteArray>("received");
        QTest::addColumn<bool>("complete");
        QTest::addColumn<int>("verdict");
        // A proper prefix on an open connection needs more, and the whole message counts only once
        // the sender has closed. A wrong start, extra bytes or an early close are rejected. For
        // example, "raise" gives NeedMore while open and Reject once closed.
        const int more = int(SingleInstance::Verdict::NeedMore);
        const int accept = int(SingleInstance::Verdict::Accept);
        const int reject = int(SingleInstance::Verdict::Reject);
        QTest::newRow("nothing yet") << QByteArray() << false << more;
        QTest::newRow("a start") << QByteArray("raise") << false << more;
        QTest::newRow("whole, still open") << QByteArray("raise_window_noop") << false << more;
        QTest::newRow("whole, closed") << QByteArray("raise_window_noop") << true << accept;
        QTest::newRow("a start, closed") << QByteArray("raise") << true << reject;
        QTest::newRow("wrong start") << QByteArray("rx") << false << reject;
        QTest::newRow("too long") << QByteArray("raise_window_noop!") << false << reject;
        QTest::newRow("empty, closed") << QByteArray() << true << reject;
    }
    void messageVerdicts()
    {
        QFETCH(QByteArray, received);
        QFETCH(bool, complete);
        QFETCH(int, verdict);
        QCOMPARE(int(SingleInstance::checkMessage(received, complete)), verdict);
    }

    void displayKeys_data()
    {
        QTest::addColumn<QByteArray>("display");
        QTest::addColumn<QByteArray>("wayland");
        QTest::addColumn<QString>("key");
        // The screen number is dropped and ":" and "/" become "_" (localhost:10.0 gives
        // localhost_10). DISPLAY wins over WAYLAND_DISPLAY, and with neither set the key is
        // "nodisplay".
        QTest::newRow("local") << QByteArray(":0") << QByteArray() << "_0";
        QTest::newRow("local with screen") << QByteArray(":0.0") << QByteArray() << "_0";
        QTest::newRow("remote") << QByteArray("localhost:10.0") << QByteArray() << "localhost_10";
        QTest::newRow("X first") << QByteArray(":1") << QByteArray("wayland-0") << "_1";
        QTest::newRow("wayland only") << QByteArray() << QByteArray("wayland-0") << "wayland-0";
        QTest::newRow("path") << QByteArray("/tmp/launch/org.x:0") << QByteArray()
                              << "_tmp_launch_org.x_0";
        QTest::newRow("none") << QByteArray() << QByteArray() << "nodisplay";
    }
    void displayKeys()
    {
        QFETCH(QByteArray, display);
        QFETCH(QByteArray, wayland);
        QFETCH(QString, key);
        const QByteArray oldDisplay = qgetenv("DISPLAY");
        const QByteArray oldWayland = qgetenv("WAYLAND_DISPLAY");
        // An empty value unsets the variable, so a variable that was absent before is absent again
        // after restoring.
        auto set = [](const char* name, const QByteArray& value) {
            if (value.isEmpty())
                qunsetenv(name);
            else
                qputenv(name, value);
        };
        set("DISPLAY", display);
        set("WAYLAND_DISPLAY", wayland);
        // The key is read from the environment when called. It is taken before the old values are
        // restored and compared afterwards, so a failing comparison cannot leave the environment
        // changed.
        const QString actual = SingleInstance::displayKey();
        set("DISPLAY", oldDisplay);
        set("WAYLAND_DISPLAY", oldWayland);
        QCOMPARE(actual, key);
    }
};

QV_TEST_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
