// The daily log: line format, filters, file per day, concurrent writers, re-entrant messages and
// working folders where no log can be written.

#include "LogHandler.h"

#include "LockedFolder.h"
#include "QvTest.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QThread>

#include <atomic>

namespace {

// Milliseconds since the epoch that fakeClock reports. It is atomic because the writer threads in
// twoThreadsLogAtOnce read it through the handler.
std::atomic<qint64> g_fakeMs{0};

QDateTime fakeClock()
{
    // The handler sees this fixed instant on every call until setFakeTime changes it.
    return QDateTime::fromMSecsSinceEpoch(g_fakeMs.load(), Qt::LocalTime);
}

void setFakeTime(const QDate& date, const QTime& time)
{
    // The date and time are taken as local time, so the log prints them unchanged in any zone; for
    // example, 2024-03-07 13:05:09 is logged as "(2024-03-07 13:05:09)".
    g_fakeMs.store(QDateTime(date, time, Qt::LocalTime).toMSecsSinceEpoch());
}

// A clock that itself logs, as the file layer might while the handler holds its lock.
QDateTime loggingClock()
{
    // The warning is raised while the handler is asking for the time, so it reaches the handler
    // re-entrantly. aMessageFromInsideTheHandlerIsDropped expects it never to reach the file.
    qWarning("logged from inside the handler");
    return fakeClock();
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString dayFile(const QString& day)
{
    // Day files are named with underscores, for example 2024_03_07.log, under data/log in the
    // current folder. That is where the handler is expected to write.
    return QDir::currentPath() + QStringLiteral("/data/log/") + day + QStringLiteral(".log");
}

} // namespace

class TestLogHandler : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Each test starts with no data folder, so any day file it reads was written by that test
        // alone. The clock is reset to the instant every expected line carries.
        QDir(QStringLiteral("data")).removeRecursively();
        setFakeTime(QDate(2024, 3, 7), QTime(13, 5, 9));
        LogHandler::setClock(&fakeClock);
    }
    void cleanup()
    {
        // Runs after a failed check has left a test early too, so the real clock and Qt's default
        // handler are always restored.
        LogHandler::setClock(nullptr);
        qInstallMessageHandler(nullptr);
    }

    void lineFormat_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("withPosition");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("line");
        const QString time = QStringLiteral("(2024-03-07 13:05:09)");
        const QString none = QStringLiteral("File:() Line:(0) Fun:()");
        QTest::newRow("debug") << int(QtDebugMsg) << false << "setCamera:"
                               << "Debug: " + none + " " + time + " setCamera:";
        QTest::newRow("warning") << int(QtWarningMsg) << false << "w"
                                 << "Warning: " + none + " " + time + " w";
        QTest::newRow("critical") << int(QtCriticalMsg) << false << "c"
                                  << "Critical: " + none + " " + time + " c";
        QTest::newRow("fatal") << int(QtFatalMsg) << false << "f"
                               << "Fatal: " + none + " " + time + " f";
        // The info type is expected as the enum name with no colon, unlike the other four types.
        QTest::newRow("info, no colon") << int(QtInfoMsg) << false << "i"
                                        << "QtInfoMsg " + none + " " + time + " i";
        QTest::newRow("with a source position")
            << int(QtWarningMsg) << true << "w"
            << "Warning: File:(capture.cpp) Line:(42) Fun:(void grab()) " + time + " w";
        // Placeholders, embedded newlines, double spaces and non-Latin text are expected byte for
        // byte in UTF-8, with no substitution or escaping.
        QTest::newRow("message kept as it is")
            << int(QtDebugMsg) << false << "a %1 b\nsecond line  ü漢"
            << "Debug: " + none + " " + time + " a %1 b\nsecond line  ü漢";
    }
    void lineFormat()
    {
        QFETCH(int, type);
        QFETCH(bool, withPosition);
        QFETCH(QString, message);
        QFETCH(QString, line);
        const QMessageLogContext context = withPosition
            ? QMessageLogContext("capture.cpp", 42, "void grab()", "default")
            : QMessageLogContext(nullptr, 0, nullptr, nullptr);
        // Called twice to show that the second line is appended after the first with its own CR
        // LF, rather than replacing it.
        messageHandler(QtMsgType(type), context, message);
        messageHandler(QtMsgType(type), context, message);
        const QByteArray one = line.toUtf8() + "\r\n";
        QCOMPARE(readAll(dayFile(QStringLiteral("2024_03_07"))), one + one);
    }

    void filters_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("written");
        // Messages from the PNG handler's source file, the sRGB profile warning, and any message
        // containing onSelectionChange are expected to be dropped. The "other case" rows show that
        // both matches are case-sensitive.
        QTest::newRow("png handler") << QByteArray("image/qpnghandler.cpp") << "any" << false;
        QTest::newRow("png handler, other case") << QByteArray("QPNGHANDLER.CPP") << "any" << true;
        QTest::newRow("sRGB") << QByteArray() << "libpng warning: iCCP: known incorrect sRGB profile"
                              << false;
        QTest::newRow("srgb, other case") << QByteArray() << "srgb" << true;
        QTest::newRow("onSelectionChange") << QByteArray() << "x onSelectionChange y" << false;
        QTest::newRow("plain") << QByteArray() << "plain" << true;
    }
    void filters()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, message);
        QFETCH(bool, written);
        const QMessageLogContext context(file.isEmpty() ? nullptr : file.constData(), 1, "f", "c");
        messageHandler(QtWarningMsg, context, message);
        // A dropped message must not even create the day file, so the file's existence alone tells
        // whether the message was written.
        QCOMPARE(QFile::exists(dayFile(QStringLiteral("2024_03_07"))), written);
    }

    void eachDayHasItsFile()
    {
        // The two messages are one second apart across midnight. Each lands in its own day's file,
        // and each file holds exactly one line.
        setFakeTime(QDate(2024, 3, 7), QTime(23, 59, 59));
        messageHandler(QtDebugMsg, QMessageLogContext(), QStringLiteral("before midnight"));
        setFakeTime(QDate(2024, 3, 8), QTime(0, 0, 0));
        messageHandler(QtDebugMsg, QMessageLogContext(), QStringLiteral("after midnight"));
        const QByteArray before = readAll(dayFile(QStringLiteral("2024_03_07")));
        const QByteArray after = readAll(dayFile(QStringLiteral("2024_03_08")));
        QVERIFY(before.endsWith("(2024-03-07 23:59:59) before midnight\r\n"));
        QCOMPARE(before.count("\r\n"), 1);
        QVERIFY(after.endsWith("(2024-03-08 00:00:00) after midnight\r\n"));
        QCOMPARE(after.count("\r\n"), 1);
    }

    void aDayFileIsOnlyAppendedTo()
    {
        QVERIFY(QDir().mkpath(QStringLiteral("data/log")));
        QFile earlier(dayFile(QStringLiteral("2024_03_07")));
        // The earlier content has no handler header, so the startsWith check proves the new line
        // came after it and nothing was truncated.
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier run\r\n");
        earlier.close();
        messageHandler(QtDebugMsg, QMessageLogContext(), QStringLiteral("now"));
        const QByteArray text = readAll(dayFile(QStringLiteral("2024_03_07")));
        QVERIFY(text.startsWith("earlier run\r\nDebug: "));
        QVERIFY(text.endsWith(" now\r\n"));
    }

    void paths_data()
    {
        QTest::addColumn<QString>("workingFolder");
        QTest::addColumn<QString>("file");
        // data/log is appended without doubling a trailing slash, for "/" and "C:/" as well.
        QTest::newRow("folder") << "/home/me/scans" << "/home/me/scans/data/log/2024_03_07.log";
        QTest::newRow("root") << "/" << "/data/log/2024_03_07.log";
        QTest::newRow("drive root") << "C:/" << "C:/data/log/2024_03_07.log";
    }
    void paths()
    {
        QFETCH(QString, workingFolder);
        QFETCH(QString, file);
        const QString folder = LogHandler::logFolder(workingFolder);
        QCOMPARE(LogHandler::logFilePath(folder, fakeClock()), file);
    }

    // Every line whole and ending in CR LF, however the two threads interleave.
    void twoThreadsLogAtOnce()
    {
        qInstallMessageHandler(messageHandler);
        // Two threads each write 1500 lines of over 200 characters. Any writes that are not
        // serialised would show up as split or merged lines, or lines out of order.
        constexpr int kLines = 1500;
        const QString padding(200, QLatin1Char('x'));
        auto writer = [&](char name) {
            return QThread::create([=] {
                for (int i = 0; i < kLines; ++i)
                    qWarning("%c %d %s", name, i, qPrintable(padding));
            });
        };
        QScopedPointer<QThread> a(writer('a'));
        QScopedPointer<QThread> b(writer('b'));
        a->start();
        b->start();
        QVERIFY(a->wait(120000));
        QVERIFY(b->wait(120000));
        qInstallMessageHandler(nullptr);

        const QByteArray text = readAll(dayFile(QStringLiteral("2024_03_07")));
        QVERIFY(text.endsWith("\r\n"));
        // The final CR LF is cut off before splitting, so the count equals the number of lines,
        // 3000 here. Every piece except the last still ends in CR.
        const QList<QByteArray> lines = text.left(text.size() - 2).split('\n');
        QCOMPARE(lines.size(), 2 * kLines);
        const QRegularExpression shape(QStringLiteral(
            "^Warning: File:\\(.*\\) Line:\\(\\d+\\) Fun:\\(.*\\) \\(2024-03-07 13:05:09\\) "
            "([ab]) (\\d+) x{200}\\r?$"));
        QMap<QString, int> next{{QStringLiteral("a"), 0}, {QStringLiteral("b"), 0}};
        for (int i = 0; i < lines.size(); ++i) {
            const QString line = QString::fromUtf8(lines[i]);
            QVERIFY2(i == lines.size() - 1 || line.endsWith(QLatin1Char('\r')), qPrintable(line));
            const QRegularExpressionMatch m = shape.match(line);
            QVERIFY2(m.hasMatch(), qPrintable(line));
            // Each thread's lines appear in the order it wrote them.
            QCOMPARE(m.captured(2).toInt(), next[m.captured(1)]++);
        }
    }

    void aMessageFromInsideTheHandlerIsDropped()
    {
        qInstallMessageHandler(messageHandler);
        // The logging clock warns during the outer call. The handler must drop that warning rather
        // than recurse or block on its own lock, so the file ends with exactly two lines.
        LogHandler::setClock(&loggingClock);
        qWarning("outer");
        LogHandler::setClock(&fakeClock);
        qWarning("after");
        qInstallMessageHandler(nullptr);
        const QByteArray text = readAll(dayFile(QStringLiteral("2024_03_07")));
        QCOMPARE(text.count("\r\n"), 2);
        QVERIFY(text.contains(" outer\r\n"));
        QVERIFY(text.contains(" after\r\n"));
        QVERIFY(!text.contains("inside"));
    }

    // The handler must stay quiet and whole when no log can be made; the program runs on.
    void noLogWhereTheFolderCannotBeMade_data()
    {
        QTest::addColumn<QString>("method");
        QTest::newRow("data is a file") << "file";
        QTest::newRow("locked working folder (chattr +i as root)") << "locked";
        QTest::newRow("log folder name taken by a file") << "logfile";
    }
    void noLogWhereTheFolderCannotBeMade()
    {
        QFETCH(QString, method);
        const QString previous = QDir::currentPath();
        // The temporary folder lies under the current folder. The test later switches into it, so
        // the handler's relative data/log path points inside it.
        QTemporaryDir folder(previous + QStringLiteral("/nolog-XXXXXX"));
        QVERIFY(folder.isValid());
        QScopedPointer<qvtest::LockedFolder> lock;
        // "file" blocks data with a plain file. "logfile" makes data a folder but log a file.
        // "locked" relies on LockedFolder to make the whole folder unwritable.
        if (method == QLatin1String("file")) {
            QFile data(folder.filePath(QStringLiteral("data")));
            QVERIFY(data.open(QIODevice::WriteOnly));
        } else if (method == QLatin1String("logfile")) {
            QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("data")));
            QFile log(folder.filePath(QStringLiteral("data/log")));
            QVERIFY(log.open(QIODevice::WriteOnly));
        } else {
            lock.reset(new qvtest::LockedFolder(folder.path()));
            if (!lock->locked())
                QSKIP("the folder cannot be locked here (chattr +i unsupported); the other rows "
                      "cover an unwritable log folder");
        }
        QVERIFY(QDir::setCurrent(folder.path()));
        messageHandler(QtWarningMsg, QMessageLogContext(), QStringLiteral("nowhere to go"));
        messageHandler(QtDebugMsg, QMessageLogContext(), QStringLiteral("still nowhere"));
        // The result is taken before the current folder and the lock are restored, but checked
        // only afterwards. A failing check therefore cannot leave the test inside a locked folder.
        const bool madeLog = QFile::exists(QStringLiteral("data/log/2024_03_07.log"));
        QDir::setCurrent(previous);
        lock.reset();
        QVERIFY(!madeLog);
        // Only the entry the test made to block the log may remain; the locked folder must stay
        // empty.
        QCOMPARE(QDir(folder.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size(),
                 method == QLatin1String("locked") ? 0 : 1);
    }

    void makePathCreatesMissingParents()
    {
        QVERIFY(makePath(QStringLiteral("a/b/c")));
        QVERIFY(QDir(QStringLiteral("a/b/c")).exists());
        // A path that already exists succeeds again, while a path below a plain file fails.
        QVERIFY(makePath(QStringLiteral("a/b/c")));
        QFile file(QStringLiteral("plain"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QVERIFY(!makePath(QStringLiteral("plain/below")));
    }
};

QV_TEST_MAIN(TestLogHandler)
#include "tst_loghandler.moc"
