// The real program killed (SIGKILL) in the middle of a capture and of an export, and started a
// second time while it exports. The unchanged executable runs on the virtual camera; a small
// driver preloaded into it presses its buttons and reports what its window shows. The moments of
// the kills are found by watching the folders the program writes into (inotify), never by
// waiting a while.

#include "../startup/ProcessProbe.h"

#include "QvTest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QSettings>
#include <QSocketNotifier>

#include <functional>

#include <csignal>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

const QString kProgram = QStringLiteral(QV_PROGRAM_PATH);
const QString kDriver = QStringLiteral(QV_DRIVER_PATH);
constexpr int kBound = 180000; // ms; generous: the program starts and exports on a loaded machine

const QStringList kPicturePatterns = {QStringLiteral("*.jpg"), QStringLiteral("*.png"),
                                      QStringLiteral("*.bmp")};

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A file that is what its name says, complete: a picture that decodes without error, a PDF that
// ends with its end-of-file marker, an OFD package whose zip directory is in place.
bool wholeFile(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("pdf"))
        return readAll(path).right(32).contains("%%EOF");
    if (suffix == QLatin1String("ofd")) {
        const QByteArray bytes = readAll(path);
        return bytes.startsWith("PK\x03\x04") && bytes.right(22).startsWith("PK\x05\x06");
    }
    // A JPEG cut short still decodes (the missing rows come out grey): its end marker tells.
    if ((suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg")) && !readAll(path).endsWith("\xFF\xD9"))
        return false;
    QImageReader reader(path);
    const QImage image = reader.read();
    return !image.isNull() && reader.error() == QImageReader::UnknownError;
}

// Watches one folder and calls back for every name created or moved into it.
class FolderWatch
{
public:
    FolderWatch(const QString& folder, std::function<void(const QString&)> onName)
        : m_onName(std::move(onName))
    {
        m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_fd < 0)
            return;
        m_watch = inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_CREATE | IN_MOVED_TO);
        m_notifier.reset(new QSocketNotifier(m_fd, QSocketNotifier::Read));
        QObject::connect(m_notifier.data(), &QSocketNotifier::activated, [this] { drain(); });
    }
    ~FolderWatch()
    {
        m_notifier.reset();
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool ok() const { return m_fd >= 0 && m_watch >= 0; }

private:
    void drain()
    {
        alignas(inotify_event) char buffer[8192];
        for (;;) {
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n <= 0)
                return;
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0)
                    m_onName(QFile::decodeName(event->name));
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
    }

    std::function<void(const QString&)> m_onName;
    int m_fd = -1;
    int m_watch = -1;
    QScopedPointer<QSocketNotifier> m_notifier;
};

} // namespace

class TestProcessFaults : public QObject
{
    Q_OBJECT

    int m_round = 0;
    QString m_runtime;

    QString folder(const QString& name)
    {
        const QString path = QDir::currentPath() + QStringLiteral("/round%1/").arg(m_round) + name;
        QDir().mkpath(path);
        return path;
    }

    void start(qvtest::ProcessProbe& program, const QString& workingFolder)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime);
        env.insert(QStringLiteral("QORVISTOLEN_VIRTUAL_CAMERA"), QStringLiteral("1"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("LD_PRELOAD"), kDriver);
        // In the sanitizer build the driver comes before the sanitizer's run-time library.
        QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
        env.insert(QStringLiteral("ASAN_OPTIONS"),
                   asan + (asan.isEmpty() ? QString() : QStringLiteral(":")) + QStringLiteral("verify_asan_link_order=0"));
        for (const char* unset : {"LC_ALL", "LC_MESSAGES", "LANGUAGE"})
            env.remove(QLatin1String(unset));
        env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(workingFolder);
        program.start(kProgram, QStringList());
        QVERIFY(program.waitForStarted(kBound));
    }

    static QString lastState(const qvtest::ProcessProbe& program)
    {
        const QStringList lines = program.lines();
        for (int i = lines.size() - 1; i >= 0; --i)
            if (lines.at(i).startsWith(QLatin1String("state ")))
                return lines.at(i);
        return QString();
    }

    // Waits until the program reports a state holding every one of `parts` (or ends).
    static bool waitForState(const qvtest::ProcessProbe& program, const QStringList& parts)
    {
        const auto holds = [&] {
            const QStringList words = lastState(program).split(QLatin1Char(' '));
            for (const QString& part : parts)
                if (!words.contains(part))
                    return false;
            return true;
        };
        return QTest::qWaitFor([&] { return holds() || program.state() != QProcess::Running; }, kBound)
               && holds();
    }

    static bool send(qvtest::ProcessProbe& program, const QByteArray& command)
    {
        const int before = program.lines().count(QStringLiteral("did ") + QString::fromUtf8(command));
        program.write(command + '\n');
        return QTest::qWaitFor(
            [&] {
                return program.lines().count(QStringLiteral("did ") + QString::fromUtf8(command)) > before
                       || program.state() != QProcess::Running;
            },
            kBound)
               && program.state() == QProcess::Running;
    }

    static QStringList listed(qvtest::ProcessProbe& program)
    {
        const int from = program.lines().size();
        if (!send(program, "list"))
            return {QStringLiteral("<no answer>")};
        QStringList items;
        const QStringList lines = program.lines();
        for (int i = from; i < lines.size(); ++i)
            if (lines.at(i).startsWith(QLatin1String("item:")))
                items << lines.at(i).mid(5);
        return items;
    }

    // The next start after a kill: it runs as the first instance (the lock of the killed one is
    // released), reads its "config.ini" and opens the camera; no file of the picture folder that
    // the list's patterns match is truncated. (The list starts empty at every start.)
    void checkNextStart(qvtest::ProcessProbe& program, const QString& work)
    {
        start(program, work);
        QVERIFY2(waitForState(program, {QStringLiteral("open=1"), QStringLiteral("frame=1"), QStringLiteral("list=0")}),
                 qPrintable(lastState(program) + QLatin1Char('\n') + program.readAllStandardError()));
        QSettings config(work + QStringLiteral("/config.ini"), QSettings::IniFormat);
        QCOMPARE(config.status(), QSettings::NoError);
        QCOMPARE(config.value(QStringLiteral("lang")).toString(), QStringLiteral("en"));
        const QString picPath = config.value(QStringLiteral("PicPath")).toString();
        QCOMPARE(picPath, work + QStringLiteral("/data/out/"));
        for (const QString& name : QDir(picPath).entryList(kPicturePatterns, QDir::Files, QDir::Name))
            QVERIFY2(wholeFile(picPath + name), qPrintable(name));
    }

    static int listCount(const qvtest::ProcessProbe& program)
    {
        for (const QString& word : lastState(program).split(QLatin1Char(' ')))
            if (word.startsWith(QLatin1String("list=")))
                return word.mid(5).toInt();
        return -1;
    }

    // Takes `more` pictures; every picture of the list is then whole and none a temporary file.
    void captureMore(qvtest::ProcessProbe& program, int more)
    {
        const int from = listCount(program);
        QVERIFY(from >= 0);
        for (int n = from + 1; n <= from + more; ++n) {
            QVERIFY(send(program, "capture"));
            QVERIFY2(waitForState(program, {QStringLiteral("list=%1").arg(n), QStringLiteral("overlay=0"), QStringLiteral("open=1")}),
                     qPrintable(program.lines().join(QLatin1Char('\n'))));
        }
        const QStringList items = listed(program);
        QCOMPARE(items.size(), from + more);
        for (const QString& item : items) {
            QVERIFY2(QDir::match(kPicturePatterns, QFileInfo(item).fileName()), qPrintable(item));
            QVERIFY2(!QFileInfo(item).fileName().startsWith(QLatin1Char('.')), qPrintable(item));
            QVERIFY2(wholeFile(item), qPrintable(item));
        }
    }

    void killWhen(qvtest::ProcessProbe& program, const QString& watched,
                  std::function<bool(const QString&)> moment, const QByteArray& command, QString* seen)
    {
        const qint64 pid = program.processId();
        FolderWatch watch(watched, [&](const QString& name) {
            if (seen->isEmpty() && moment(name)) {
                ::kill(pid_t(pid), SIGKILL);
                *seen = name;
            }
        });
        QVERIFY(watch.ok());
        program.write(command + '\n');
        // The watch is read by this event loop, which waitForFinished would not run.
        QVERIFY2(QTest::qWaitFor([&] { return program.state() == QProcess::NotRunning; }, kBound),
                 qPrintable(lastState(program)));
        QCOMPARE(program.exitStatus(), QProcess::CrashExit);
        QVERIFY(!seen->isEmpty());
    }

private slots:
    void init()
    {
        ++m_round;
        m_runtime = folder(QStringLiteral("runtime"));
        QFile::setPermissions(m_runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // Killed at three moments of a capture: just after the request, as its file is first
    // created, and as the picture takes its name.
    void killedDuringACapture()
    {
        const QString work = folder(QStringLiteral("work"));
        const QString out = work + QStringLiteral("/data/out");
        auto program = std::make_unique<qvtest::ProcessProbe>();
        start(*program, work);
        QVERIFY2(waitForState(*program, {QStringLiteral("open=1"), QStringLiteral("frame=1"), QStringLiteral("overlay=0")}),
                 qPrintable(lastState(*program) + QLatin1Char('\n') + program->readAllStandardError()));
        captureMore(*program, 1);
        if (QTest::currentTestFailed())
            return;

        // At the request: the program dies with the request pending or in its worker.
        QVERIFY(send(*program, "capture"));
        program->kill();
        QVERIFY(program->waitForFinished(kBound));
        program = std::make_unique<qvtest::ProcessProbe>();
        checkNextStart(*program, work);
        if (QTest::currentTestFailed())
            return;

        struct Moment
        {
            const char* name;
            std::function<bool(const QString&)> matches;
        };
        const Moment moments[] = {
            {"first file", [](const QString&) { return true; }},
            {"picture named", [](const QString& name) { return QDir::match(kPicturePatterns, name); }},
        };
        for (const Moment& moment : moments) {
            captureMore(*program, 1);
            if (QTest::currentTestFailed())
                return;
            QString seen;
            killWhen(*program, out, moment.matches, "capture", &seen);
            if (QTest::currentTestFailed())
                return;
            qInfo("%s: killed on %s", moment.name, qPrintable(seen));
            program = std::make_unique<qvtest::ProcessProbe>();
            checkNextStart(*program, work);
            if (QTest::currentTestFailed())
                return;
        }
    }

    // Killed as the export creates its first file in the target: nothing there under a real name
    // is cut short, the pictures stay whole, and the next start works.
    void killedDuringAnExport_data()
    {
        QTest::addColumn<QByteArray>("kind");
        QTest::newRow("image files") << QByteArray("img");
        QTest::newRow("PDF") << QByteArray("pdf");
        QTest::newRow("OFD") << QByteArray("ofd");
    }
    void killedDuringAnExport()
    {
        QFETCH(QByteArray, kind);
        const QString work = folder(QStringLiteral("work"));
        const QString target = folder(QStringLiteral("target"));
        constexpr int kPictures = 4;
        {
            QSettings config(work + QStringLiteral("/config.ini"), QSettings::IniFormat);
            config.setValue(QStringLiteral("ImgPath"), target + QLatin1Char('/'));
            config.setValue(QStringLiteral("PdfPath"), target + QLatin1Char('/'));
            config.setValue(QStringLiteral("OfdPath"), target + QLatin1Char('/'));
            // Re-encoded copies: written from memory, not copied by the kernel.
            config.setValue(QStringLiteral("ImgQuality"), 90);
        }
        auto program = std::make_unique<qvtest::ProcessProbe>();
        start(*program, work);
        QVERIFY2(waitForState(*program, {QStringLiteral("open=1"), QStringLiteral("frame=1")}),
                 qPrintable(lastState(*program) + QLatin1Char('\n') + program->readAllStandardError()));
        captureMore(*program, kPictures);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(send(*program, "tickall"));

        QString seen;
        killWhen(*program, target, [](const QString&) { return true; }, "export " + kind, &seen);
        if (QTest::currentTestFailed())
            return;
        qInfo("killed on %s", qPrintable(seen));
        for (const QString& name : QDir(target).entryList(QDir::Files, QDir::Name))
            QVERIFY2(wholeFile(target + QLatin1Char('/') + name), qPrintable(name));

        program = std::make_unique<qvtest::ProcessProbe>();
        checkNextStart(*program, work);
        QSettings config(work + QStringLiteral("/config.ini"), QSettings::IniFormat);
        QCOMPARE(config.value(QStringLiteral("PdfPath")).toString(), target + QLatin1Char('/'));
    }

    // A second start while the first exports: the second hands over and ends with 0; the first
    // leaves the minimised state, finishes its export and offers it.
    void aSecondStartWhileExporting()
    {
        const QString work = folder(QStringLiteral("work"));
        const QString other = folder(QStringLiteral("other"));
        const QString target = folder(QStringLiteral("target"));
        constexpr int kPictures = 8;
        {
            QSettings config(work + QStringLiteral("/config.ini"), QSettings::IniFormat);
            config.setValue(QStringLiteral("PdfPath"), target + QLatin1Char('/'));
        }
        qvtest::ProcessProbe first;
        start(first, work);
        QVERIFY2(waitForState(first, {QStringLiteral("open=1"), QStringLiteral("frame=1")}),
                 qPrintable(lastState(first) + QLatin1Char('\n') + first.readAllStandardError()));
        captureMore(first, kPictures);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(send(first, "minimize"));
        QVERIFY(waitForState(first, {QStringLiteral("minimized=1")}));
        QVERIFY(send(first, "tickall"));
        QVERIFY(send(first, "export pdf"));
        const bool busy = lastState(first).contains(QLatin1String("export=0"));

        qvtest::ProcessProbe second;
        start(second, other);
        QVERIFY(second.waitForFinished(kBound));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QVERIFY(!QFile::exists(other + QStringLiteral("/config.ini")));
        qInfo("the export was %s when the second start came", busy ? "running" : "over");

        QVERIFY2(waitForState(first, {QStringLiteral("minimized=0")}), qPrintable(lastState(first)));
        QVERIFY(QTest::qWaitFor([&] { return first.hasLine(QStringLiteral("box:")); }, kBound));
        QVERIFY2(first.line(QStringLiteral("box:")).contains(QLatin1String("Export succeeded")),
                 qPrintable(first.line(QStringLiteral("box:"))));
        QVERIFY(waitForState(first, {QStringLiteral("export=1"), QStringLiteral("overlay=0")}));
        QCOMPARE(first.state(), QProcess::Running);
        const QStringList documents = QDir(target).entryList({QStringLiteral("*.pdf")}, QDir::Files);
        QCOMPARE(documents.size(), 1);
        QVERIFY(wholeFile(target + QLatin1Char('/') + documents.first()));
    }
};

QV_TEST_MAIN(TestProcessFaults)
#include "tst_processfaults.moc"
