// The real program killed (SIGKILL) in the middle of a capture and of an export, and started a
// second time while it exports. The unchanged executable runs on the virtual camera; a small
// driver preloaded into it presses its buttons, reports what its window shows and can hold the
// export worker at a picture. The moments of the kills are found by watching the folders the
// program writes into (inotify) or by holding the export, never by waiting a while.

#include "DriverClient.h"

#include "QvTest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QSocketNotifier>

#include <functional>

#include <csignal>
#include <sys/inotify.h>
#include <sys/stat.h>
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

    static QString lastState(const qvtest::ProcessProbe& program) { return qvtest::lastState(program); }

    // Waits until the program reports a state holding every one of `parts` (or ends).
    static bool waitForState(const qvtest::ProcessProbe& program, const QStringList& parts)
    {
        return QTest::qWaitFor([&] { return qvtest::stateHolds(program, parts) || program.state() != QProcess::Running; },
                               kBound)
               && qvtest::stateHolds(program, parts);
    }

    static bool send(qvtest::ProcessProbe& program, const QByteArray& command)
    {
        return qvtest::sendCommand(program, command, kBound);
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

    // The export of the running program, held by its driver before the output of picture
    // `index`; answers once the worker stands there and the window shows the export running.
    static bool exportHeldAt(qvtest::ProcessProbe& program, const QByteArray& kind, int index)
    {
        const QString held = QStringLiteral("held %1").arg(index);
        return send(program, "hold-export " + QByteArray::number(index)) && send(program, "export " + kind)
               && QTest::qWaitFor([&] { return program.hasLine(held) || program.state() != QProcess::Running; }, kBound)
               && program.hasLine(held) && waitForState(program, {QStringLiteral("export=0")});
    }

    // Files of the folder under a real name (not hidden).
    static QStringList named(const QString& folder, const QStringList& patterns = {})
    {
        return QDir(folder).entryList(patterns, QDir::Files, QDir::Name);
    }

    static QStringList hiddenFiles(const QString& folder)
    {
        QStringList hidden;
        for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name))
            if (name.startsWith(QLatin1Char('.')))
                hidden << name;
        return hidden;
    }

    // Sizes of the files the process holds open in `folder` that have no name there: the PDF
    // export writes its document into such a file and links it under its name when complete.
    static QList<qint64> unnamedFilesOpenIn(qint64 pid, const QString& folder)
    {
        QList<qint64> sizes;
        const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
        const QString prefix = QFileInfo(folder).canonicalFilePath() + QLatin1Char('/');
        for (const QString& fd : QDir(fds).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot)) {
            const QByteArray link = QFile::encodeName(fds + QLatin1Char('/') + fd);
            char buffer[4096];
            const ssize_t n = ::readlink(link.constData(), buffer, sizeof buffer - 1);
            if (n <= 0)
                continue;
            const QString to = QFile::decodeName(QByteArray(buffer, int(n)));
            struct stat info;
            if (to.startsWith(prefix) && to.endsWith(QLatin1String(" (deleted)")) && ::stat(link.constData(), &info) == 0)
                sizes << qint64(info.st_size);
        }
        return sizes;
    }

    // Names of the pictures an OFD package holds (its entries are named in the clear).
    static QSet<QString> packagedPictures(const QString& path)
    {
        QSet<QString> names;
        const QRegularExpression entry(QStringLiteral("Doc_0/Res/(image_\\d+\\.[a-z]+)"));
        const QByteArray bytes = readAll(path);
        // The sized form: the package holds zero bytes.
        auto matches = entry.globalMatch(QString::fromLatin1(bytes.constData(), bytes.size()));
        while (matches.hasNext())
            names << matches.next().captured(1);
        return names;
    }

    // Killed while the export runs, with the worker held before the last picture's output so
    // that the export cannot be over: image copies as the first hidden staged copy appears in
    // the target (a copy is then being written), PDF and OFD while held, with the document's
    // pages in its unnamed file in the target or the pictures in the OFD staging folder. Nothing
    // in the target under a real name is cut short, what is left is hidden, the next start works
    // and its export of the same kind is whole and takes nothing of what the killed one left.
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
        const QString staging = work + QStringLiteral("/data/.cacheofd/Doc_0/Res");
        constexpr int kPictures = 4;
        constexpr int kLast = kPictures - 1;
        {
            QSettings config(work + QStringLiteral("/config.ini"), QSettings::IniFormat);
            config.setValue(QStringLiteral("ImgPath"), target + QLatin1Char('/'));
            config.setValue(QStringLiteral("PdfPath"), target + QLatin1Char('/'));
            config.setValue(QStringLiteral("OfdPath"), target + QLatin1Char('/'));
            // Re-encoded copies: written from memory through a hidden staged file.
            config.setValue(QStringLiteral("ImgQuality"), 90);
        }
        auto program = std::make_unique<qvtest::ProcessProbe>();
        start(*program, work);
        QVERIFY2(waitForState(*program, {QStringLiteral("open=1"), QStringLiteral("frame=1")}),
                 qPrintable(lastState(*program) + QLatin1Char('\n') + program->readAllStandardError()));
        captureMore(*program, kPictures);
        if (QTest::currentTestFailed())
            return;
        const QStringList pictures = listed(*program);
        QVERIFY(send(*program, "tickall"));

        if (kind == "img") {
            QVERIFY(send(*program, "hold-export " + QByteArray::number(kLast)));
            QString seen;
            const auto staged = [](const QString& name) {
                return name.startsWith(QLatin1Char('.')) && name.endsWith(QLatin1String(".part"));
            };
            killWhen(*program, target, staged, "export img", &seen);
            if (QTest::currentTestFailed())
                return;
            qInfo("killed as %s appeared; left: %s", qPrintable(seen), qPrintable(hiddenFiles(target).join(QLatin1Char(' '))));
            // Held before the last copy: that one never got its name.
            QVERIFY(!QFileInfo::exists(target + QLatin1Char('/') + QFileInfo(pictures.last()).fileName()));
            QVERIFY(named(target).size() < kPictures);
        } else {
            QVERIFY2(exportHeldAt(*program, kind, kLast), qPrintable(program->lines().join(QLatin1Char('\n'))));
            // Held: the export has not finished, nothing in the target under a name.
            QVERIFY2(named(target).isEmpty(), qPrintable(named(target).join(QLatin1Char(' '))));
            QVERIFY(!program->hasLine(QStringLiteral("box:")));
            if (kind == "pdf") {
                // The document is being written: its earlier pages are in a file of the target
                // without a name, or (where the file system has none) under a hidden name.
                const QList<qint64> unnamed = unnamedFilesOpenIn(program->processId(), target);
                const QStringList partial = hiddenFiles(target);
                QVERIFY2(unnamed.size() + partial.size() == 1, qPrintable(partial.join(QLatin1Char(' '))));
                const qint64 size = unnamed.isEmpty() ? QFileInfo(target + QLatin1Char('/') + partial.first()).size()
                                                      : unnamed.first();
                QVERIFY2(size > 0, qPrintable(QString::number(size)));
                qInfo("killed with %lld bytes of the document %s", size, unnamed.isEmpty() ? "staged" : "in an unnamed file");
            } else {
                // The package is made only after every picture is staged; the earlier ones are.
                QVERIFY(hiddenFiles(target).isEmpty());
                QCOMPARE(QDir(staging).entryList(QDir::Files).size(), kLast);
            }
            program->kill();
            QVERIFY(program->waitForFinished(kBound));
            QCOMPARE(program->exitStatus(), QProcess::CrashExit);
        }

        // Under a real name only whole files; anything else is a hidden staged file.
        for (const QString& name : named(target))
            QVERIFY2(wholeFile(target + QLatin1Char('/') + name), qPrintable(name));
        const QStringList leftOver = hiddenFiles(target);
        for (const QString& name : leftOver)
            QVERIFY2(name.endsWith(QLatin1String(".part")), qPrintable(name));
        if (kind == "pdf" && leftOver.isEmpty())
            QVERIFY(QDir(target).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));

        program = std::make_unique<qvtest::ProcessProbe>();
        checkNextStart(*program, work);
        if (QTest::currentTestFailed())
            return;
        QSettings config(work + QStringLiteral("/config.ini"), QSettings::IniFormat);
        QCOMPARE(config.value(QStringLiteral("PdfPath")).toString(), target + QLatin1Char('/'));

        // The next export of the same kind, over what the killed one left.
        const QStringList before = named(target);
        constexpr int kNext = 2;
        captureMore(*program, kNext);
        if (QTest::currentTestFailed())
            return;
        const QStringList next = listed(*program);
        QVERIFY(send(*program, "tickall"));
        QVERIFY(send(*program, "export " + kind));
        QVERIFY(QTest::qWaitFor([&] { return program->hasLine(QStringLiteral("box:")); }, kBound));
        QVERIFY2(program->line(QStringLiteral("box:")).contains(QLatin1String("Export succeeded")),
                 qPrintable(program->line(QStringLiteral("box:"))));
        QStringList added = named(target);
        for (const QString& name : before)
            added.removeOne(name);
        for (const QString& name : added)
            QVERIFY2(wholeFile(target + QLatin1Char('/') + name), qPrintable(name));
        // Staged files of the killed export are never reused: they stay hidden as they were.
        QCOMPARE(hiddenFiles(target), leftOver);
        if (kind == "img") {
            QCOMPARE(added.size(), kNext);
            for (const QString& picture : next)
                QVERIFY2(added.contains(QFileInfo(picture).fileName()), qPrintable(picture));
        } else {
            QCOMPARE(added.size(), 1);
        }
        if (kind == "ofd") {
            // Only this export's pictures, though the killed one left more staged.
            QStringList packaged = packagedPictures(target + QLatin1Char('/') + added.first()).values();
            packaged.sort();
            QCOMPARE(packaged.join(QLatin1Char(' ')), QStringLiteral("image_0.jpg image_1.jpg"));
            QVERIFY(!QFileInfo::exists(work + QStringLiteral("/data/.cacheofd")));
        }
    }

    // A second start while the first exports (its worker held before the last page): the second
    // hands over and ends with 0 while the export runs; the first leaves the minimised state with
    // the export still running, then finishes it and offers it.
    void aSecondStartWhileExporting()
    {
        const QString work = folder(QStringLiteral("work"));
        const QString other = folder(QStringLiteral("other"));
        const QString target = folder(QStringLiteral("target"));
        constexpr int kPictures = 4;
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
        QVERIFY2(exportHeldAt(first, "pdf", kPictures - 1), qPrintable(first.lines().join(QLatin1Char('\n'))));
        QVERIFY(lastState(first).contains(QLatin1String("minimized=1")));

        qvtest::ProcessProbe second;
        start(second, other);
        QVERIFY(second.waitForFinished(kBound));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QVERIFY(!QFile::exists(other + QStringLiteral("/config.ini")));

        // To the front while the export is still held: no answer yet, no document.
        QVERIFY2(waitForState(first, {QStringLiteral("minimized=0")}), qPrintable(lastState(first)));
        QVERIFY(lastState(first).contains(QLatin1String("export=0")));
        QVERIFY(!first.hasLine(QStringLiteral("box:")));
        QVERIFY(named(target, {QStringLiteral("*.pdf")}).isEmpty());

        QVERIFY(send(first, "release-export"));
        QVERIFY(QTest::qWaitFor([&] { return first.hasLine(QStringLiteral("box:")); }, kBound));
        QVERIFY2(first.line(QStringLiteral("box:")).contains(QLatin1String("Export succeeded")),
                 qPrintable(first.line(QStringLiteral("box:"))));
        QVERIFY(waitForState(first, {QStringLiteral("export=1"), QStringLiteral("overlay=0")}));
        QCOMPARE(first.state(), QProcess::Running);
        const QStringList documents = named(target, {QStringLiteral("*.pdf")});
        QCOMPARE(documents.size(), 1);
        QVERIFY(wholeFile(target + QLatin1Char('/') + documents.first()));
    }
};

QV_TEST_MAIN(TestProcessFaults)
#include "tst_processfaults.moc"
