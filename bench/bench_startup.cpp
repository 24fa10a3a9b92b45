// Start-up: from process start to the main window shown, the program on the virtual camera against
// a bare Qt Widgets program that shows one empty QMainWindow. Both print "shown <ns>" once their
// window has handled its first expose (QORVISTOLEN_SHOWN_MARK); the clock starts just before the
// process is started. The two alternate (which goes first alternates too), so both see the same
// machine. Run it on an X server (QT_QPA_PLATFORM=xcb and DISPLAY set, as bench/run.sh does under
// Xvfb); each start gets a fresh working folder and runtime folder.

#include "BenchSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

// Milliseconds from the start of `path` to its "shown" line; -1 when it failed.
double timeStart(const QString& path, bool program)
{
    QTemporaryDir work;
    QTemporaryDir runtime;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QORVISTOLEN_SHOWN_MARK"), QStringLiteral("1"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    env.remove(QStringLiteral("LC_ALL"));
    env.remove(QStringLiteral("LANGUAGE"));
    if (program)
        env.insert(QStringLiteral("QORVISTOLEN_VIRTUAL_CAMERA"), QStringLiteral("1"));
    QProcess process;
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(work.path());
    process.setProcessChannelMode(QProcess::SeparateChannels);
    const long long start = bench::steadyNs();
    process.start(path, QStringList());
    QByteArray out;
    double spent = -1;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 60000 && process.state() != QProcess::NotRunning) {
        process.waitForReadyRead(100);
        out += process.readAllStandardOutput();
        const int at = out.indexOf("shown ");
        const int end = at >= 0 ? out.indexOf('\n', at) : -1;
        if (end > at) {
            const long long shown = out.mid(at + 6, end - at - 6).trimmed().toLongLong();
            spent = (shown - start) / 1e6;
            break;
        }
    }
    if (spent < 0)
        std::fprintf(stderr, "%s: no shown mark\n%s\n", qPrintable(path),
                     process.readAllStandardError().constData());
    process.kill();
    process.waitForFinished(10000);
    return spent;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(3, std::atoi(argv[1])) : 10;
    const QString program = QStringLiteral(QV_PROGRAM_PATH);
    const QString bare = QStringLiteral(QV_BARE_WINDOW_PATH);
    if (qEnvironmentVariable("QT_QPA_PLATFORM") != QLatin1String("xcb") || qEnvironmentVariableIsEmpty("DISPLAY"))
        std::printf("note: not on an X server (QT_QPA_PLATFORM=%s); bench/run.sh runs this under Xvfb\n",
                    qPrintable(qEnvironmentVariable("QT_QPA_PLATFORM")));

    std::vector<double> programTimes, bareTimes;
    // One start of each first, not counted: it brings the files into the page cache.
    for (int i = 0; i < runs + 1; ++i) {
        const bool programFirst = i % 2 == 0;
        double p = -1, b = -1;
        if (programFirst) {
            p = timeStart(program, true);
            b = timeStart(bare, false);
        } else {
            b = timeStart(bare, false);
            p = timeStart(program, true);
        }
        if (p < 0 || b < 0)
            return 1;
        if (i == 0)
            continue;
        programTimes.push_back(p);
        bareTimes.push_back(b);
    }
    std::sort(programTimes.begin(), programTimes.end());
    std::sort(bareTimes.begin(), bareTimes.end());
    std::printf("start-up to the main window shown, virtual camera, %s; median of %d (program %.0f-%.0f ms, bare %.0f-%.0f ms)\n",
                qPrintable(qEnvironmentVariable("QT_QPA_PLATFORM")), runs, programTimes.front(),
                programTimes.back(), bareTimes.front(), bareTimes.back());
    bench::report("process start to window shown (ms)", bench::median(programTimes),
                  bench::median(bareTimes), "ms", "<= 3");
    return 0;
}
