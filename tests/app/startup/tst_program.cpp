// The real program, started as a user would: its window on a real X server, the exit through the
// exit path, a second start, a killed first instance, the system language and a working folder
// where nothing can be written.

#include "ProcessProbe.h"
#include "XWindowProbe.h"

#include "LockedFolder.h"
#include "QvTest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QSettings>

#include <chrono>

namespace {

// The path of the program under test, fixed at build time through QV_PROGRAM_PATH.
const QString kProgram = QStringLiteral(QV_PROGRAM_PATH);
constexpr int kBound = 60000; // generous: a loaded machine may be slow to start the program

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every day file of the program's log in a working folder, joined.
QByteArray logOf(const QString& workingFolder)
{
    QByteArray text;
    const QDir folder(workingFolder + QStringLiteral("/data/log"));
    // Only *.log files directly in data/log are read. A missing folder gives an empty text.
    for (const QString& name : folder.entryList({QStringLiteral("*.log")}, QDir::Files))
        text += readAll(folder.filePath(name));
    return text;
}

bool onX()
{
    // The window tests look windows up through Xlib, so they need the test itself to run on the
    // xcb platform.
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

} // namespace

class TestProgram : public QObject
{
    Q_OBJECT

    int m_round = 0;
    QString m_runtime;

    // Each test gets its own roundN folder, made if missing, so no test sees files that an earlier
    // one left behind.
    QString folder(const QString& name)
    {
        const QString path =
            QDir::currentPath() + QStringLiteral("/round%1/").arg(m_round) + name;
        QDir().mkpath(path);
        return path;
    }

    void start(QProcess& program, const QString& workingFolder,
               const QProcessEnvironment& extra = QProcessEnvironment())
    {
        // The program gets this test's own runtime folder, so its single-instance socket and lock
        // never meet those of other tests or of a session on the machine. It also runs on the same
        // platform as the test.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime);
        env.insert(QStringLiteral("QORVISTOLEN_VIRTUAL_CAMERA"), QStringLiteral("1"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QGuiApplication::platformName());
        for (const QString& key : extra.keys())
            env.insert(key, extra.value(key));
        // The locale variables that override LANG are removed unless the test supplies them, and
        // LANG defaults to C.UTF-8. The language choice then rests only on what the test sets;
        // with the default, the program is expected to write lang=en.
        for (const char* unset : {"LC_ALL", "LC_MESSAGES", "LANGUAGE"})
            if (!extra.contains(QLatin1String(unset)))
                env.remove(QLatin1String(unset));
        if (!extra.contains(QStringLiteral("LANG")))
            env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(workingFolder);
        program.start(kProgram, QStringList());
        // The start result is not checked here. A program that fails to start shows up later as no
        // window or no config.ini.
        program.waitForStarted(kBound);
    }

    // The program's mapped window, once there (id 0 when the program ended first).
    static qvtest::XWindowInfo waitForWindow(QProcess& program)
    {
        qvtest::XWindowInfo window;
        // qWaitFor polls while processing events. The wait also ends when the program quits, so an
        // early exit is reported at once rather than after kBound. On a timeout an empty info is
        // returned.
        const bool settled = QTest::qWaitFor(
            [&] {
                window = qvtest::findMappedWindow(program.processId());
                return window.id != 0 || program.state() != QProcess::Running;
            },
            kBound);
        return settled ? window : qvtest::XWindowInfo();
    }

    // The first instance is up once its window wrote "config.ini" (its single-instance server
    // listens before the window is built).
    static bool waitUntilUp(QProcess& program, const QString& workingFolder)
    {
        // The wait also ends when the program exits, and the final state check turns that into
        // false. For example, a second instance that hands over and ends with 0 never counts as
        // up.
        return QTest::qWaitFor(
            [&] {
                return program.state() != QProcess::Running
                       || readAll(workingFolder + QStringLiteral("/config.ini")).contains("lang=");
            },
            kBound)
               && program.state() == QProcess::Running;
    }

private slots:
    void init()
    {
        ++m_round;
        // The runtime folder is given owner-only permissions, as XDG_RUNTIME_DIR is expected to
        // have.
        m_runtime = folder(QStringLiteral("runtime"));
        QFile::setPermissions(m_runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void theWindowOpensAndTheExitPathEndsWithZero()
    {
        if (!onX())
            QSKIP("needs a real X server (this test's xcb run has one)");
        const QString work = folder(QStringLiteral("work"));
        qvtest::ProcessProbe program;
        start(program, work);
        const qvtest::XWindowInfo window = waitForWindow(program);
        // On failure, the program's stderr is shown as the message.
        QVERIFY2(window.id != 0, program.readAllStandardError().constData());
        QCOMPARE(window.title, QStringLiteral("Vistolen"));

        // The close request goes through WM_DELETE_WINDOW, so the program ends through its normal
        // exit path. The exit code and the written config are checked after that.
        QVERIFY(qvtest::requestClose(window.id));
        QVERIFY(program.waitForFinished(kBound));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        const QByteArray config = readAll(work + QStringLiteral("/config.ini"));
        QVERIFY(config.contains("lang=en"));
        // PicPath is expected to be the working folder's data/out with a trailing slash, and that
        // folder must exist.
        QVERIFY(config.contains("PicPath=" + work.toUtf8() + "/data/out/"));
        QVERIFY(QDir(work + QStringLiteral("/data/out")).exists());
    }

    void aSecondStartHandsOverAndEndsWithZero()
    {
        const QString first = folder(QStringLiteral("first"));
        const QString second = folder(QStringLiteral("second"));
        qvtest::ProcessProbe running;
        start(running, first);
        QVERIFY(waitUntilUp(running, first));
        const QByteArray config = readAll(first + QStringLiteral("/config.ini"));
        // The content and modification time are kept so that the hand-over can be shown to leave
        // the first instance's config untouched.
        const QDateTime written = QFileInfo(first + QStringLiteral("/config.ini")).lastModified();

        qvtest::ProcessProbe again;
        start(again, second);
        QVERIFY(again.waitForFinished(kBound));
        QCOMPARE(again.exitStatus(), QProcess::NormalExit);
        QCOMPARE(again.exitCode(), 0);
        // The second start must end without writing anything in its own working folder.
        QVERIFY(!QFile::exists(second + QStringLiteral("/config.ini")));
        QVERIFY(!QFile::exists(second + QStringLiteral("/data/out")));

        QTRY_VERIFY_WITH_TIMEOUT(
            logOf(first).contains("SingleInstance: message from a second start accepted"), kBound);
        QCOMPARE(running.state(), QProcess::Running);
        QCOMPARE(readAll(first + QStringLiteral("/config.ini")), config);
        QCOMPARE(QFileInfo(first + QStringLiteral("/config.ini")).lastModified(), written);
    }

    void aKilledFirstInstanceDoesNotBlockTheNextStart()
    {
        const QString first = folder(QStringLiteral("first"));
        const QString next = folder(QStringLiteral("next"));
        qvtest::ProcessProbe killed;
        start(killed, first);
        QVERIFY(waitUntilUp(killed, first));
        // kill() sends SIGKILL, so the instance cannot remove its lock or socket. The next start
        // must still become a first instance.
        killed.kill();
        QVERIFY(killed.waitForFinished(kBound));

        // A second start would end at once without "config.ini"; a first one writes it and runs.
        qvtest::ProcessProbe program;
        start(program, next);
        QVERIFY(waitUntilUp(program, next));
    }

    void theSystemLanguageChoosesTheFirstLanguage()
    {
        const QString work = folder(QStringLiteral("work"));
        QProcessEnvironment german;
        // Only LANG is set. start keeps LC_ALL, LC_MESSAGES and LANGUAGE removed, so the first
        // language is chosen from LANG alone.
        german.insert(QStringLiteral("LANG"), QStringLiteral("de_DE.UTF-8"));
        qvtest::ProcessProbe program;
        start(program, work, german);
        QVERIFY(waitUntilUp(program, work));
        QSettings config(work + QStringLiteral("/config.ini"), QSettings::IniFormat);
        QCOMPARE(config.value(QStringLiteral("lang")).toString(), QStringLiteral("de"));
    }

    // CI runs as root, whom file modes do not stop: the working folder is made immutable.
    void anUnwritableWorkingFolderLeavesTheProgramRunningWithoutALog()
    {
        if (!onX())
            QSKIP("needs a real X server to see the window (this test's xcb run has one)");
        const QString work = folder(QStringLiteral("locked"));
        qvtest::XWindowInfo window;
        bool closed = false;
        QStringList left;
        qvtest::ProcessProbe program;
        {
            // Everything that needs the locked folder happens inside this block and only records
            // its results. The checks come after the lock has gone out of scope.
            qvtest::LockedFolder lock(work);
            if (!lock.locked())
                QSKIP("the folder cannot be locked here (chattr +i unsupported)");
            start(program, work);
            window = waitForWindow(program);
            // The expression short-circuits: with no window, no close is sent and closed stays
            // false.
            closed = window.id && qvtest::requestClose(window.id)
                     && program.waitForFinished(kBound);
            left = QDir(work).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
        }
        QVERIFY2(window.id != 0, program.readAllStandardError().constData());
        QVERIFY(closed);
        QCOMPARE(program.exitCode(), 0);
        QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char(' '))));
    }

    // The benchmarks time the start-up by the line the program prints, when asked to, once its
    // window has been painted: the monotonic clock in nanoseconds, which the starting process
    // reads too.
    void theShownMarkGivesTheMonotonicClock()
    {
        const QString work = folder(QStringLiteral("marked"));
        // Read before the program starts. A value printed from the same monotonic clock once the
        // window is painted must therefore be larger.
        const qint64 before = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                  std::chrono::steady_clock::now().time_since_epoch())
                                  .count();
        QProcessEnvironment mark;
        mark.insert(QStringLiteral("QORVISTOLEN_SHOWN_MARK"), QStringLiteral("1"));
        qvtest::ProcessProbe program;
        start(program, work, mark);
        // Waits for the mark or for the program's end. After an early end, line() is empty, its
        // split gives one field, and the size check fails.
        QTRY_VERIFY_WITH_TIMEOUT(program.hasLine(QStringLiteral("shown "))
                                     || program.state() != QProcess::Running,
                                 kBound);
        const QStringList fields = program.line(QStringLiteral("shown ")).split(QLatin1Char(' '));
        QCOMPARE(fields.size(), 2);
        bool number = false;
        const qint64 shown = fields.at(1).toLongLong(&number);
        QVERIFY(number);
        QVERIFY(shown > before);
        QVERIFY(waitUntilUp(program, work));
        // Checked once the program is fully up: exactly one line containing "shown" means the mark
        // is printed only once.
        QCOMPARE(program.lines().filter(QStringLiteral("shown")).size(), 1);
    }
};

QV_TEST_MAIN(TestProgram)
#include "tst_program.moc"
