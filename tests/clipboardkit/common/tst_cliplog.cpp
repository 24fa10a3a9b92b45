// The toolkit's shared log: level filter, line format, file names, rotation at its size limit,
// standard error, and writers of several processes and threads at once through rotations.

#include "KitTest.h"

#include "common/Log.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <atomic>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// A missing file yields an empty array, so rotated files that do not exist add nothing.
QByteArray readFile(const QString& fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& fileName, const QByteArray& bytes)
{
    QFile file(fileName);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Truncate replaces any earlier content, and the write must store every byte.
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
}

// The log files, oldest first, as one text.
QByteArray allLogFiles(const QString& fileName)
{
    QByteArray all;
    // Numbered files run from the highest number, the oldest, down to 1, then the current file.
    // With three rotated files the order is .3, .2, .1, file.
    for (int n = clipLogRotatedFiles; n >= 1; --n)
        all += readFile(fileName + QLatin1Char('.') + QString::number(n));
    return all + readFile(fileName);
}

// Checks the entries that kit_helper's "log" mode and logFromThreads() write: each entry is two
// adjacent lines with the same id, every (writer, thread) pair has all its numbers once and in
// order. Returns an empty text or what is wrong.
QString checkEntries(const QByteArray& log, const QStringList& writers, int threads, int entries,
    int padding)
{
    // The first line of an entry has level Note, a timestamp with milliseconds, "P<tag> T<thread>"
    // as group 1, the number as group 2, and exactly padding x's.
    const QRegularExpression first(QStringLiteral(
        "^Wexlo Note \\[\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\]: (P\\S+ T\\d+) N(\\d+) x{%1}$")
                                       .arg(padding));
    // The second line of a message gets three extra spaces after the colon and carries the whole
    // id.
    const QRegularExpression second(
        QStringLiteral("^Wexlo Note \\[[^\\]]+\\]:    (P\\S+ T\\d+ N\\d+) end$"));
    QHash<QString, int> next;
    // A log ending in a newline splits into a final empty piece, and the loop stops before it,
    // taking the lines in pairs.
    const QList<QByteArray> lines = log.split('\n');
    int i = 0;
    for (; i + 1 < lines.size(); i += 2) {
        const QString line = QString::fromUtf8(lines.at(i));
        const auto head = first.match(line);
        if (!head.hasMatch())
            return QStringLiteral("line %1 is not the start of an entry: %2").arg(i).arg(line.left(80));
        const auto tail = second.match(QString::fromUtf8(lines.at(i + 1)));
        // The second line's id must equal the one rebuilt from the first line. An entry from
        // another writer squeezed between them is caught here.
        const QString id = head.captured(1) + QStringLiteral(" N") + head.captured(2);
        if (!tail.hasMatch() || tail.captured(1) != id)
            return QStringLiteral("entry %1 is not followed by its second line").arg(id);
        const int n = head.captured(2).toInt();
        // next holds the number due for each writer and thread. A new key starts at 0, so the
        // numbers must run 0, 1, 2 with no gap or repeat.
        int& expected = next[head.captured(1)];
        if (n != expected)
            return QStringLiteral("%1 has N%2 where N%3 was due").arg(head.captured(1)).arg(n).arg(expected);
        ++expected;
    }
    // Exactly one piece must be left after the pairs, and it must be empty. An odd line count or a
    // missing final newline means a cut entry.
    if (i != lines.size() - 1 || !lines.last().isEmpty())
        return QStringLiteral("the log does not end with a whole entry");
    for (const QString& writer : writers) {
        for (int t = 0; t < threads; ++t) {
            const QString key = QStringLiteral("P%1 T%2").arg(writer).arg(t);
            // Every writer and thread must reach entries, so a pair whose entries all vanished is
            // caught too.
            if (next.value(key) != entries)
                return QStringLiteral("%1 wrote %2 of %3 entries").arg(key).arg(next.value(key)).arg(entries);
        }
    }
    return QString();
}

QString entryText(const QString& tag, int thread, int n, int padding)
{
    // Tag "0", thread 1, n 2 and padding 3 give "P0 T1 N2 xxx\nP0 T1 N2 end", two lines logged as
    // one message.
    const QString id = QStringLiteral("P%1 T%2 N%3").arg(tag).arg(thread).arg(n);
    return id + QLatin1Char(' ') + QString(padding, QLatin1Char('x')) + QLatin1Char('\n') + id
        + QLatin1String(" end");
}

// Runs the function on several threads at once and waits for all of them.
template <class Function>
void onThreads(int count, Function function)
{
    std::vector<std::unique_ptr<QThread>> threads;
    for (int t = 0; t < count; ++t) {
        // QThread::create passes the thread index t to the function.
        threads.emplace_back(QThread::create(function, t));
        threads.back()->start();
    }
    for (auto& thread : threads)
        QVERIFY(thread->wait(120000));
}

// Size of one entry of checkEntries()'s form in the file.
int entrySize(int padding)
{
    // Uses the log's own formatting, so prefixes and timestamp are counted. Ids with more digits
    // make an entry a few bytes longer than this size.
    return clipLogLinePrefix(entryText(QStringLiteral("0"), 0, 0, padding), LogNote).toUtf8().size();
}

} // namespace

class TestClipLog : public QObject
{
    Q_OBJECT

private:
    // The log file path of the current test, set by init(). Helper processes receive it through
    // helperEnvironment().
    QString m_logFile;

    QProcessEnvironment helperEnvironment() const
    {
        auto environment = QProcessEnvironment::systemEnvironment();
        // Helpers run as separate processes, so they learn the path only through their
        // environment.
        environment.insert(QStringLiteral("WEXLO_LOG_FILE"), m_logFile);
        return environment;
    }

private slots:
    void init()
    {
        // Each test function gets its own file under logs/, so no test reads another's entries.
        m_logFile = QDir::currentPath() + QStringLiteral("/logs/") + QLatin1String(QTest::currentTestFunction())
            + QStringLiteral(".log");
        QDir().mkpath(QFileInfo(m_logFile).path());
        // This process writes to the same file through its own clipLog calls.
        qputenv("WEXLO_LOG_FILE", QFile::encodeName(m_logFile));
    }

    void cleanup() { qunsetenv("WEXLO_LOG_FILE"); }

    void levelFromText_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("level");
        // Case does not matter. Unknown text, text that is too short and a leading blank all fall
        // back to 3, the note level.
        QTest::newRow("unset") << QString() << 3;
        QTest::newRow("debug") << "debug" << 4;
        QTest::newRow("DEBUG") << "DEBUG" << 4;
        QTest::newRow("debugging") << "Debugging" << 4;
        QTest::newRow("deb is not enough") << "deb" << 3;
        QTest::newRow("tracing") << "tracing" << 5;
        QTest::newRow("trac") << "TRAC" << 5;
        QTest::newRow("notes") << "notes" << 3;
        QTest::newRow("warnings") << "warnings" << 2;
        QTest::newRow("errors") << "errors" << 1;
        QTest::newRow("verbose") << "verbose" << 3;
        QTest::newRow("leading blank") << " debug" << 3;
    }
    void levelFromText()
    {
        QFETCH(QString, value);
        QFETCH(int, level);
        QCOMPARE(clipLogLevelFromText(value), level);
    }

    // The level is read from the environment once, in each process.
    void levelFromEnvironment_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("printed");
        QTest::newRow("debug") << "debug" << "4";
        QTest::newRow("tracing") << "tracing" << "5";
        QTest::newRow("errors") << "errors" << "1";
        QTest::newRow("verbose") << "verbose" << "3";
        QTest::newRow("unset") << QString() << "3";
    }
    void levelFromEnvironment()
    {
        QFETCH(QString, value);
        QFETCH(QString, printed);
        // The level is fixed once per process, so each value is checked in a fresh helper process.
        auto environment = helperEnvironment();
        if (value.isNull())
            environment.remove(QStringLiteral("WEXLO_LOG_LEVEL"));
        else
            environment.insert(QStringLiteral("WEXLO_LOG_LEVEL"), value);
        QProcess helper;
        // In "level" mode the helper prints the level it ended up with.
        QVERIFY(kittest::runHelper(helper, {QStringLiteral("level")}, environment));
        QCOMPARE(QString::fromUtf8(helper.readAllStandardOutput()).trimmed(), printed);
    }

    void levelNames_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("name");
        QTest::newRow("1") << 1 << "ERROR";
        QTest::newRow("2") << 2 << "Warning";
        QTest::newRow("3") << 3 << "Note";
        QTest::newRow("4") << 4 << "DEBUG";
        QTest::newRow("5") << 5 << "TRACE";
        // Levels outside 1 to 5 are named Note.
        QTest::newRow("0") << 0 << "Note";
        QTest::newRow("6") << 6 << "Note";
        QTest::newRow("-1") << -1 << "Note";
    }
    void levelNames()
    {
        QFETCH(int, level);
        QFETCH(QString, name);
        QCOMPARE(clipLogLevelName(level), name);
    }

    void lineFormat()
    {
        const QDateTime time(QDate(2024, 5, 1), QTime(10, 0, 0, 123));
        // Every line of a message gets the full prefix, and lines after the first get three extra
        // spaces: "a\nb" becomes two prefixed lines.
        QCOMPARE(clipLogLineAt(QStringLiteral("a\nb"), LogWarning, time),
            QStringLiteral("Wexlo Warning [2024-05-01 10:00:00.123]: a\n"
                           "Wexlo Warning [2024-05-01 10:00:00.123]:    b\n"));
        // Level 9 is out of range and is formatted as Note.
        QCOMPARE(clipLogLineAt(QStringLiteral("x"), 9, time),
            QStringLiteral("Wexlo Note [2024-05-01 10:00:00.123]: x\n"));
        const QRegularExpression now(
            QStringLiteral("^Wexlo TRACE \\[\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\]: \u00e9\n$"));
        // clipLogLinePrefix stamps the current time, so only the timestamp's shape is checked. The
        // é passes through unchanged.
        QVERIFY(now.match(clipLogLinePrefix(QStringLiteral("\u00e9"), LogTrace)).hasMatch());
    }

    void fileNames()
    {
        qunsetenv("WEXLO_LOG_FILE");
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        // The default folder must lie under XDG_DATA_HOME, which the test environment is expected
        // to set.
        QVERIFY(folder.startsWith(QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")) + QLatin1Char('/')));
        QDir(folder).removeRecursively();
        // The folder was removed just before, so this check shows that clipLogFileName() creates
        // it.
        QCOMPARE(clipLogFileName(), folder + QStringLiteral("/wexlo.log"));
        QVERIFY(QFileInfo(folder).isDir());
        QCOMPARE(clipLogFileNameAt(0), folder + QStringLiteral("/wexlo.log"));
        // Index 0 or a negative index gives the current file, and n above 0 appends ".n".
        QCOMPARE(clipLogFileNameAt(-1), folder + QStringLiteral("/wexlo.log"));
        QCOMPARE(clipLogFileNameAt(3), folder + QStringLiteral("/wexlo.log.3"));
        QCOMPARE(clipLogLockFileName(), folder + QStringLiteral("/wexlo.log.lock"));

        // The variable's bytes C3 A9 come back as é in the file name.
        qputenv("WEXLO_LOG_FILE", "/some/where/\xc3\xa9.log");
        QCOMPARE(clipLogFileName(), QStringLiteral("/some/where/\u00e9.log"));
        QCOMPARE(clipLogFileNameAt(1), QStringLiteral("/some/where/\u00e9.log.1"));
        // An empty WEXLO_LOG_FILE is treated like an unset one.
        qputenv("WEXLO_LOG_FILE", "");
        QCOMPARE(clipLogFileName(), folder + QStringLiteral("/wexlo.log"));
    }

    void environmentText()
    {
        // The variable's bytes come back decoded as text, and an unset variable gives an empty
        // string.
        qputenv("KIT_TEST_VALUE", "a\xc3\xa9");
        QCOMPARE(clipLogEnv("KIT_TEST_VALUE"), QStringLiteral("a\u00e9"));
        qunsetenv("KIT_TEST_VALUE");
        QVERIFY(clipLogEnv("KIT_TEST_VALUE").isEmpty());
    }

    // At the default level notes, warnings and errors are written; debug and trace entries not.
    void levelFilter()
    {
        // Requires WEXLO_LOG_LEVEL to be unset for this process, since the level is fixed once per
        // process.
        QCOMPARE(clipLogLevel(), 3);
        QVERIFY(clipLogHasLevel(LogNote));
        QVERIFY(!clipLogHasLevel(LogDebug));
        // Logs once at each level from 1, error, to 5, trace. Only levels 1 to 3 reach the file,
        // one line each, hence three newlines.
        for (int level = 1; level <= 5; ++level)
            clipLog(QStringLiteral("entry %1").arg(level), level);
        const QString log = QString::fromUtf8(readFile(m_logFile));
        QVERIFY(log.contains(QStringLiteral("ERROR")));
        QVERIFY(log.contains(QStringLiteral("]: entry 1\n")));
        QVERIFY(log.contains(QStringLiteral("]: entry 2\n")));
        QVERIFY(log.contains(QStringLiteral("]: entry 3\n")));
        QVERIFY(!log.contains(QStringLiteral("entry 4")));
        QVERIFY(!log.contains(QStringLiteral("entry 5")));
        QCOMPARE(log.count(QLatin1Char('\n')), 3);
    }

    // A file left at exactly the limit is kept; one entry more rotates it away at once, so the next
    // entry starts a new file. The oldest numbered file is dropped.
    void rotationAtTheLimit()
    {
        const QString text = QStringLiteral("boundary");
        // The written size of the coming entry. The file is filled so that this entry brings it to
        // exactly clipLogMaxFileSize: a limit L and a line of 40 bytes give L minus 40 a's.
        const int lineSize = clipLogLinePrefix(text, LogNote).toUtf8().size();
        writeFile(m_logFile + QStringLiteral(".1"), "one\n");
        writeFile(m_logFile + QStringLiteral(".2"), "two\n");
        writeFile(m_logFile + QStringLiteral(".3"), "three\n");
        writeFile(m_logFile, QByteArray(int(clipLogMaxFileSize) - lineSize, 'a'));

        clipLog(text, LogNote);
        // Exactly at the limit the file is kept, and .1 still holds "one".
        QCOMPARE(QFileInfo(m_logFile).size(), clipLogMaxFileSize);
        QCOMPARE(readFile(m_logFile + QStringLiteral(".1")), QByteArray("one\n"));

        // This entry takes the file past the limit. The file, this entry included, becomes .1,
        // then .1 becomes .2 and .2 becomes .3, and "three" is dropped. No current file exists
        // until the next entry.
        clipLog(QStringLiteral("past the limit"), LogNote);
        QVERIFY(!QFile::exists(m_logFile));
        const QByteArray rotated = readFile(m_logFile + QStringLiteral(".1"));
        QVERIFY(rotated.endsWith("]: past the limit\n"));
        QCOMPARE(readFile(m_logFile + QStringLiteral(".2")), QByteArray("one\n"));
        QCOMPARE(readFile(m_logFile + QStringLiteral(".3")), QByteArray("two\n"));

        clipLog(QStringLiteral("fresh"), LogNote);
        QVERIFY(readFile(m_logFile).endsWith("]: fresh\n"));
        QCOMPARE(readFile(m_logFile).count('\n'), 1);

        // clipLogReadAll() gives the current file's path and a blank line, then the files from
        // oldest to newest: .3 "two", .2 "one", .1, and the current file.
        QCOMPARE(clipLogReadAll(),
            m_logFile + QStringLiteral("\n\ntwo\none\n") + QString::fromUtf8(rotated + readFile(m_logFile)));
    }

    void readAllWithMissingFiles()
    {
        writeFile(m_logFile + QStringLiteral(".2"), "older\n");
        writeFile(m_logFile, "newest\n");
        // The missing .3 and .1 are skipped without any trace in the text.
        QCOMPARE(clipLogReadAll(), m_logFile + QStringLiteral("\n\nolder\nnewest\n"));
    }

    // Warnings and errors go to the file and to standard error, notes only to the file, unless
    // the file cannot be written.
    void standardError_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("writable");
        QTest::addColumn<bool>("toFile");
        QTest::addColumn<bool>("toStandardError");
        QTest::newRow("error") << 1 << true << true << true;
        QTest::newRow("warning") << 2 << true << true << true;
        QTest::newRow("note") << 3 << true << true << false;
        QTest::newRow("note, file unwritable") << 3 << false << false << true;
        QTest::newRow("debug, filtered") << 4 << true << false << false;
    }
    void standardError()
    {
        QFETCH(int, level);
        QFETCH(bool, writable);
        QFETCH(bool, toFile);
        QFETCH(bool, toStandardError);
        // For the unwritable row the path points into a folder that does not exist, so the file
        // cannot be opened.
        m_logFile = QDir::currentPath() + (writable ? QStringLiteral("/logs/") : QStringLiteral("/missing-folder/"))
            + QLatin1String(QTest::currentDataTag()) + QStringLiteral(".log");
        QProcess helper;
        // In "logone" mode the helper logs one message at the given level. Running it as a
        // separate process lets its standard error be captured.
        QVERIFY(kittest::runHelper(helper, {QStringLiteral("logone"), QString::number(level),
                                               QStringLiteral("line\nsecond")},
            helperEnvironment()));
        QCOMPARE(helper.exitCode(), 0);
        const QByteArray err = helper.readAllStandardError();
        const QByteArray file = readFile(m_logFile);
        // The level's name as it appears in the prefix, for example "Warning" for 2.
        const QByteArray name = clipLogLevelName(level).toUtf8();
        const QString pattern = QStringLiteral("Wexlo %1 \\[[^\\]]+\\]: line\nWexlo %1 \\[[^\\]]+\\]:    second\n")
                                    .arg(QString::fromUtf8(name));
        // The file holds just the entry; standard error may tell first why the file was not used.
        const QRegularExpression wholeEntry(QLatin1Char('^') + pattern + QLatin1Char('$'));
        const QRegularExpression lastEntry(pattern + QLatin1Char('$'));
        QCOMPARE(wholeEntry.match(QString::fromUtf8(file)).hasMatch(), toFile);
        QCOMPARE(lastEntry.match(QString::fromUtf8(err)).hasMatch(), toStandardError);
        // A note that reaches the file leaves standard error completely empty.
        if (!toStandardError)
            QVERIFY(err.isEmpty());
        // When both get the entry, the bytes are identical, timestamp included.
        if (toFile && toStandardError)
            QCOMPARE(err, file);
    }

    // "Created"/"Opened" with the lock file's path as the key, at the debug level.
    void sessionMutexReported()
    {
        // The mutex messages are logged at debug level, so a lower level would hide them.
        auto environment = helperEnvironment();
        environment.insert(QStringLiteral("WEXLO_LOG_LEVEL"), QStringLiteral("debug"));
        QProcess helper;
        QVERIFY(kittest::runHelper(helper, {QStringLiteral("createmutex")}, environment));
        QCOMPARE(helper.exitCode(), 0);
        const QString log = QString::fromUtf8(readFile(m_logFile));
        QVERIFY2(log.contains(QStringLiteral("]: Created session mutex: ") + m_logFile + QStringLiteral(".lock\n")),
            qPrintable(log));
        QVERIFY(log.contains(QStringLiteral("]: after the session mutex\n")));
        QVERIFY(QFile::exists(m_logFile + QStringLiteral(".lock")));

        // After this process has logged, its session mutex key is the log file path plus ".lock".
        clipLog(QStringLiteral("in this process"), LogNote);
        QCOMPARE(clipLogSessionMutexKey(), m_logFile + QStringLiteral(".lock"));
    }

    void sessionMutexCannotBeOpened()
    {
        // The lock file would lie in a missing folder, so the session mutex cannot be opened, yet
        // the message is still logged to standard error.
        m_logFile = QDir::currentPath() + QStringLiteral("/missing-folder/wexlo.log");
        QProcess helper;
        QVERIFY(kittest::runHelper(helper, {QStringLiteral("logone"), QStringLiteral("3"), QStringLiteral("still logged")},
            helperEnvironment()));
        const QString err = QString::fromUtf8(helper.readAllStandardError());
        QVERIFY2(err.contains(QStringLiteral("]: Failed to open session mutex: No such file or directory\n")), qPrintable(err));
        QVERIFY(err.contains(QStringLiteral("]: still logged\n")));
    }

    // Another process holding the session mutex keeps a writer out until it lets go.
    void sessionMutexExcludesOtherProcesses()
    {
        const QByteArray lockPath = QFile::encodeName(m_logFile + QStringLiteral(".lock"));
        // Takes an exclusive flock on the lock file before the helper starts. O_CLOEXEC keeps the
        // descriptor out of the child.
        const int fd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        QVERIFY(fd >= 0);
        QCOMPARE(::flock(fd, LOCK_EX), 0);

        QProcess helper;
        helper.setProcessEnvironment(helperEnvironment());
        helper.start(kittest::helperProgram(), {QStringLiteral("logone"), QStringLiteral("3"), QStringLiteral("waited")});
        QVERIFY(helper.waitForStarted(60000));
        // Whenever the writer got this far, it cannot have written while the lock is held.
        QVERIFY(!helper.waitForFinished(300));
        // No log file exists, so nothing was written while the lock was held.
        QVERIFY(!QFile::exists(m_logFile));

        ::flock(fd, LOCK_UN);
        ::close(fd);
        // Once the lock is released, the helper writes its entry and exits.
        QVERIFY(helper.waitForFinished(120000));
        QVERIFY(readFile(m_logFile).endsWith("]: waited\n"));
    }

    // Four processes of four threads each write about two and a half files' worth of entries:
    // two rotations happen while they write, and every entry is found whole, once, in order.
    void processesAndThreadsThroughRotation()
    {
        const int padding = 200;
        const int writers = 4;
        const int threads = 4;
        // Entries per thread so that the total is about 2.5 times the size limit. With limit L, 16
        // writer threads and entry size S, each thread writes 2.5 L divided by 16 S entries.
        const int entries = int(clipLogMaxFileSize * 5 / 2) / (writers * threads * entrySize(padding));
        std::vector<std::unique_ptr<QProcess>> helpers;
        QStringList tags;
        for (int p = 0; p < writers; ++p) {
            tags << QString::number(p);
            helpers.emplace_back(new QProcess);
            helpers.back()->setProcessEnvironment(helperEnvironment());
            // "log" mode takes the tag, the thread count, the entries per thread and the padding,
            // and writes entries in entryText()'s form.
            helpers.back()->start(kittest::helperProgram(),
                {QStringLiteral("log"), tags.last(), QString::number(threads), QString::number(entries),
                    QString::number(padding)});
        }
        for (auto& helper : helpers) {
            QVERIFY(helper->waitForFinished(120000));
            QCOMPARE(helper->exitStatus(), QProcess::NormalExit);
            QCOMPARE(helper->exitCode(), 0);
        }

        const QString problem = checkEntries(allLogFiles(m_logFile), tags, threads, entries, padding);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        // Two and a half files' worth of entries allows .1 and .2 but no third rotation.
        QVERIFY(!QFile::exists(m_logFile + QStringLiteral(".3")));
        // Every rotated file was rotated once, right after it passed the limit.
        for (int n = 1; n <= 2; ++n) {
            const qint64 size = QFileInfo(m_logFile + QLatin1Char('.') + QString::number(n)).size();
            // Each rotated file must be over clipLogMaxFileSize by at most one entry. Size L + 1
            // passes, while L + S + 1 would fail.
            QVERIFY2(size > clipLogMaxFileSize && size <= clipLogMaxFileSize + entrySize(padding),
                qPrintable(QString::number(size)));
        }
    }

    // Threads keep logging while another thread makes new session mutexes: the replacement is safe
    // for the writers that hold the previous one, and no entry is lost or split.
    void sessionMutexReplacedWhileLogging()
    {
        const int padding = 100;
        const int threads = 6;
        const int entries = 150;
        // Stops the replacer thread. It is set only after every writer thread has joined, so
        // replacement goes on for the whole run.
        std::atomic<bool> done {false};
        // Makes new session mutexes in a tight loop while the writers run.
        std::unique_ptr<QThread> replacer(QThread::create([&done] {
            while (!done.load())
                clipLogCreateSessionMutex();
        }));
        replacer->start();
        // Six threads write 150 entries each under tag "X", in the same form that checkEntries()
        // expects.
        onThreads(threads, [=](int t) {
            for (int n = 0; n < entries; ++n)
                clipLog(entryText(QStringLiteral("X"), t, n, padding), LogNote);
        });
        done = true;
        QVERIFY(replacer->wait(120000));

        const QString problem = checkEntries(allLogFiles(m_logFile), {QStringLiteral("X")}, threads, entries, padding);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        // However often it was replaced, the key stays the log file path plus ".lock".
        QCOMPARE(clipLogSessionMutexKey(), m_logFile + QStringLiteral(".lock"));
    }
};

KIT_TEST_MAIN(TestClipLog)
#include "tst_cliplog.moc"
