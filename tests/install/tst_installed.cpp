// The program as `cmake --install <build> --prefix <dir>` installs it: the program, the library
// with its encoder module beside it and the public headers, nothing else; the program's run path
// names the installed library folder and no folder of the build tree; and the installed program,
// with nothing set but the camera choice, starts on the virtual camera and captures through the
// installed library and module. A driver preloaded into it presses the capture button.
//
// It runs when QV_INSTALLED_PREFIX names such a prefix (scripts/test.sh installs into a temporary
// one after the other tests and runs this one there); otherwise it reports a skip.

#include "../app/faults/DriverClient.h"

#include "QvTest.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QRegularExpression>
#include <QSet>

namespace {

constexpr int kBound = 180000; // ms; generous: the program starts and captures on a loaded machine

const QString kLibDir = QStringLiteral(QV_INSTALL_LIBDIR);
const QString kLibrary = kLibDir + QLatin1Char('/') + QStringLiteral(QV_DEVICE_FILE);
const QString kModule = kLibDir + QLatin1Char('/') + QStringLiteral(QV_ENCODER_MODULE_NAME);
const QString kProgram = QStringLiteral(QV_INSTALL_BINDIR "/" QV_PROGRAM_NAME);

// The output lines of `tool` with `arguments`, run without LD_LIBRARY_PATH; empty when it failed.
QStringList run(const QString& tool, const QStringList& arguments)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("LD_LIBRARY_PATH"));
    process.setProcessEnvironment(env);
    process.start(tool, arguments);
    if (!process.waitForFinished(kBound) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning() << tool << arguments << "failed:" << process.readAllStandardError();
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

// Waits until the program reports a state holding every one of `parts`, shows a message box or
// ends; true for the first.
bool waitForState(const qvtest::ProcessProbe& program, const QStringList& parts)
{
    return QTest::qWaitFor(
               [&] {
                   return qvtest::stateHolds(program, parts) || program.hasLine(QStringLiteral("box:"))
                          || program.state() != QProcess::Running;
               },
               kBound)
           && qvtest::stateHolds(program, parts);
}

// What the program wrote into its log, for a failure's message.
QString logOf(const QString& work)
{
    QString text;
    const QDir folder(work + QStringLiteral("/data/log"));
    for (const QString& name : folder.entryList({QStringLiteral("*.log")}, QDir::Files)) {
        QFile file(folder.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            text += QString::fromUtf8(file.readAll());
    }
    return text;
}

} // namespace

class TestInstalled : public QObject
{
    Q_OBJECT

    QString m_prefix;

    QString installed(const QString& relative) const { return m_prefix + QLatin1Char('/') + relative; }

private slots:
    void initTestCase()
    {
        const QString prefix = qEnvironmentVariable("QV_INSTALLED_PREFIX");
        if (prefix.isEmpty())
            QSKIP("QV_INSTALLED_PREFIX is not set: install with `cmake --install <build> --prefix <dir>` and set it to <dir>");
        m_prefix = QFileInfo(prefix).canonicalFilePath();
        QVERIFY2(QFileInfo(m_prefix).isDir(), qPrintable(prefix));
    }

    // Exactly these files: the internal libraries and headers stay in the build tree.
    void installsTheDeliverablesOnly()
    {
        QStringList expected{kProgram, kLibrary, kModule,
                             kLibDir + QStringLiteral("/" QV_DEVICE_SONAME),
                             kLibDir + QStringLiteral("/" QV_DEVICE_LINKER_NAME)};
        const QDir headers(QStringLiteral(QV_SOURCE_DIR "/device/include"));
        for (const QString& name : headers.entryList({QStringLiteral("*.h")}, QDir::Files))
            expected << QStringLiteral(QV_INSTALL_INCLUDEDIR "/") + name;
        expected.sort();
        QStringList found;
        QDirIterator it(m_prefix, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            found << QDir(m_prefix).relativeFilePath(it.next());
        found.sort();
        QCOMPARE(found, expected);
        // The names a program asks for and links against lead to the one library file.
        for (const char* name : {QV_DEVICE_SONAME, QV_DEVICE_LINKER_NAME})
            QCOMPARE(QFileInfo(installed(kLibDir + QLatin1Char('/') + QLatin1String(name))).canonicalFilePath(),
                     installed(kLibrary));
        QVERIFY(QFileInfo(installed(kProgram)).isExecutable());
    }

    // The program looks for the library beside its own folder, wherever the prefix is; nothing
    // installed names a folder of the build tree.
    void runPaths_data()
    {
        QTest::addColumn<QString>("binary");
        QTest::addColumn<QString>("runPath");
        const QString toLib = QDir(QStringLiteral("/p/" QV_INSTALL_BINDIR)).relativeFilePath(QStringLiteral("/p/") + kLibDir);
        QTest::newRow("program") << kProgram << QStringLiteral("$ORIGIN/") + toLib;
        QTest::newRow("library") << kLibrary << QString();
        QTest::newRow("encoder module") << kModule << QString();
    }

    void runPaths()
    {
        QFETCH(QString, binary);
        QFETCH(QString, runPath);
        const QStringList lines = run(QStringLiteral("readelf"), {QStringLiteral("-d"), installed(binary)});
        QVERIFY(!lines.isEmpty());
        static const QRegularExpression entry(QStringLiteral("\\((?:RUNPATH|RPATH)\\).*\\[(.*)\\]"));
        QStringList paths;
        for (const QString& line : lines) {
            const QRegularExpressionMatch match = entry.match(line);
            if (match.hasMatch())
                paths << match.captured(1);
        }
        QCOMPARE(paths.join(QLatin1Char(':')), runPath);
    }

    // The loader finds the installed library for the installed program by itself.
    void programFindsTheInstalledLibrary()
    {
        const QStringList lines = run(QStringLiteral("ldd"), {installed(kProgram)});
        const QStringList library = lines.filter(QStringLiteral(QV_DEVICE_SONAME " => "));
        QVERIFY2(library.size() == 1, qPrintable(lines.join('\n')));
        const QString found = library.front().section(QStringLiteral(" => "), 1).section(QLatin1Char(' '), 0, 0);
        QCOMPARE(QFileInfo(found).canonicalFilePath(), installed(kLibrary));
    }

    void capturesThroughTheInstalledLibrary()
    {
        const QString work = QDir::current().absoluteFilePath(QStringLiteral("work"));
        const QString runtime = QDir::current().absoluteFilePath(QStringLiteral("runtime"));
        QVERIFY(QDir().mkpath(work) && QDir().mkpath(runtime));
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        qvtest::ProcessProbe program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("LD_LIBRARY_PATH"));
        env.insert(QStringLiteral("QORVISTOLEN_VIRTUAL_CAMERA"), QStringLiteral("1"));
        // What the test needs to watch it: a screen of its own, a runtime folder of its own (for
        // the single-instance check) and the driver.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(QV_DRIVER_PATH));
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(work);
        program.start(installed(kProgram), QStringList());
        QVERIFY(program.waitForStarted(kBound));
        const auto report = [&] {
            return program.lines().join('\n') + '\n' + QString::fromLocal8Bit(program.readAllStandardError()) + '\n' + logOf(work);
        };
        QVERIFY2(waitForState(program, {QStringLiteral("open=1"), QStringLiteral("frame=1"), QStringLiteral("overlay=0")}),
                 qPrintable(report()));
        QVERIFY(qvtest::sendCommand(program, "capture", kBound));
        QVERIFY2(waitForState(program, {QStringLiteral("list=1"), QStringLiteral("overlay=0"), QStringLiteral("open=1")}),
                 qPrintable(report()));

        const QStringList pictures = QDir(work + QStringLiteral("/data/out")).entryList({QStringLiteral("*.jpg")}, QDir::Files);
        QCOMPARE(pictures.size(), 1);
        const QString picture = work + QStringLiteral("/data/out/") + pictures.front();
        QFile file(picture);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().endsWith("\xFF\xD9"));
        QVERIFY(!QImageReader(picture).read().isNull());

        // The program, library and module that run are the installed ones, and no other copy.
        QFile maps(QStringLiteral("/proc/%1/maps").arg(program.processId()));
        QVERIFY(maps.open(QIODevice::ReadOnly));
        QSet<QString> mapped;
        for (const QByteArray& line : maps.readAll().split('\n')) {
            const int slash = line.indexOf('/');
            const QString path = slash >= 0 ? QString::fromUtf8(line.mid(slash)) : QString();
            if (QFileInfo(path).fileName().contains(QLatin1String("QorVistolen")))
                mapped << path;
        }
        QCOMPARE(mapped, (QSet<QString>{installed(kProgram), installed(kLibrary), installed(kModule)}));
        program.kill();
        QVERIFY(program.waitForFinished(kBound));
    }
};

QV_TEST_MAIN(TestInstalled)
#include "tst_installed.moc"
