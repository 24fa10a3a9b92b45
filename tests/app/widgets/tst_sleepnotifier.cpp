// Suspend and resume notices over D-Bus: a bus of the test's own stands in for the system bus,
// and a connection that owns logind's name sends PrepareForSleep as logind does. The frameless
// windows minimise and come back; the same signal from anyone else is not heard.

#include "FramelessMainWindow.h"
#include "SleepNotifier.h"

#include "QvTest.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>

namespace {

// A bus that lets anyone own any name and send anything to anyone.
const char* const kBusConfig =
    "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN\"\n"
    " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
    "<busconfig>\n"
    "  <type>custom</type>\n"
    "  <listen>unix:dir=%1</listen>\n"
    "  <auth>EXTERNAL</auth>\n"
    "  <policy context=\"default\">\n"
    "    <allow user=\"*\"/>\n"
    "    <allow own=\"*\"/>\n"
    "    <allow send_type=\"method_call\"/>\n"
    "    <allow send_type=\"signal\"/>\n"
    "    <allow send_type=\"method_return\"/>\n"
    "    <allow send_type=\"error\"/>\n"
    "    <allow receive_type=\"method_call\"/>\n"
    "    <allow receive_type=\"signal\"/>\n"
    "    <allow receive_type=\"method_return\"/>\n"
    "    <allow receive_type=\"error\"/>\n"
    "  </policy>\n"
    "</busconfig>\n";

// Builds the notice logind sends around a suspend: true as sleep begins, false after waking. The
// message names no sender, so the two tests tell logind from others only by the connection that
// sends it.
QDBusMessage prepareForSleep(bool start)
{
    QDBusMessage message = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                      QStringLiteral("org.freedesktop.login1.Manager"),
                                                      QStringLiteral("PrepareForSleep"));
    message << start;
    return message;
}

} // namespace

// All cases share one private dbus-daemon started in initTestCase. m_address is its address, used
// to open the "logind" and "impostor" named connections, which cleanupTestCase closes by those
// names.
class tst_SleepNotifier : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void windowsFollowLogind();
    void othersAreNotHeard();

private:
    QProcess m_bus;
    QString m_address;
};

void tst_SleepNotifier::initTestCase()
{
    // With no dbus-daemon on the path the whole case is skipped, not failed.
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty())
        QSKIP("dbus-daemon is not installed (scripts/setup-deps.sh installs it)");
    // The config is written into the current directory, and its %1 becomes that same directory, so
    // the daemon's socket is made there as well.
    const QString config = QDir::current().filePath(QStringLiteral("bus.conf"));
    {
        QFile file(config);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QString::fromLatin1(kBusConfig).arg(QDir::currentPath()).toUtf8());
    }
    // --nofork keeps the daemon as this QProcess's own child so that terminate() reaches it;
    // --print-address=1 puts the bus address on stdout, read below as the first line.
    m_bus.start(daemon, {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                         QStringLiteral("--print-address=1")});
    QVERIFY(m_bus.waitForStarted(30000));
    // Waits for either the address line or the daemon's exit; after an exit the line read is
    // empty, and the next check fails with the daemon's stderr as its message.
    QTRY_VERIFY_WITH_TIMEOUT(m_bus.canReadLine() || m_bus.state() != QProcess::Running, 30000);
    m_address = QString::fromUtf8(m_bus.readLine()).trimmed();
    QVERIFY2(!m_address.isEmpty(), m_bus.readAllStandardError().constData());

    // logind's name is taken before the program listens, as on a running system.
    QDBusConnection logind = QDBusConnection::connectToBus(m_address, QStringLiteral("logind"));
    QVERIFY(logind.isConnected());
    QVERIFY(logind.registerService(QStringLiteral("org.freedesktop.login1")));

    // Set before SleepNotifier::instance() is reached in this test, so that the listening() check
    // runs with this daemon standing in as the system bus.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", m_address.toUtf8());
    QVERIFY(SleepNotifier::instance()->listening());
}

void tst_SleepNotifier::cleanupTestCase()
{
    QDBusConnection::disconnectFromBus(QStringLiteral("logind"));
    QDBusConnection::disconnectFromBus(QStringLiteral("impostor"));
    // Only a running daemon is stopped; after a skip in initTestCase it was never started.
    if (m_bus.state() == QProcess::Running) {
        m_bus.terminate();
        m_bus.waitForFinished(30000);
    }
}

void tst_SleepNotifier::windowsFollowLogind()
{
    FramelessMainWindow window;
    window.setGeometry(100, 100, 400, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, 10000));
    // Looks up the named connection opened in initTestCase instead of opening a new one, so the
    // signal comes from the owner of org.freedesktop.login1.
    QDBusConnection logind(QStringLiteral("logind"));

    // true must minimise the window and false must bring it back; each wait allows 30 s because
    // delivery passes through the daemon and the event loop.
    QVERIFY(logind.send(prepareForSleep(true)));
    QTRY_VERIFY_WITH_TIMEOUT(window.isMinimized(), 30000);
    QVERIFY(logind.send(prepareForSleep(false)));
    QTRY_VERIFY_WITH_TIMEOUT(!window.isMinimized(), 30000);
    // Coming back must leave the window shown, not only no longer minimised.
    QVERIFY(window.isVisible());
}

void tst_SleepNotifier::othersAreNotHeard()
{
    // The spy counts only the notices that the notifier passed on, which is what tells heard from
    // unheard.
    QSignalSpy spy(SleepNotifier::instance(), &SleepNotifier::sleepNotice);
    QDBusConnection impostor = QDBusConnection::connectToBus(m_address, QStringLiteral("impostor"));
    QVERIFY(impostor.isConnected());
    // The impostor sends the same signal but never took logind's name.
    QVERIFY(impostor.send(prepareForSleep(true)));
    // A round trip through the bus: the impostor's signal has been dealt with once this answers.
    const QDBusMessage reply = impostor.call(QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")));
    // A reply, not an error, shows that the round trip finished before logind's own notice is
    // sent.
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);

    // Sent after the impostor's signal, so a single spied notice carrying false shows that the
    // impostor's true was dropped, not only delayed.
    QVERIFY(QDBusConnection(QStringLiteral("logind")).send(prepareForSleep(false)));
    QTRY_VERIFY_WITH_TIMEOUT(!spy.isEmpty(), 30000);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.first().at(0).toBool(), false);
}

QV_TEST_MAIN(tst_SleepNotifier)

#include "tst_sleepnotifier.moc"
