// A small program that the toolkit's tests start as real child processes, so that what crosses
// process boundaries (the shared log, the settings stores) is exercised the way it is used.
// The first argument chooses what it does; the output it prints is read by the tests.

#include "common/Log.h"

#include <QCoreApplication>
#include <QTextStream>
#include <QThread>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

QString logEntryText(const QString& tag, int thread, int n, int padding)
{
    const QString id = QStringLiteral("P%1 T%2 N%3").arg(tag).arg(thread).arg(n);
    return id + QLatin1Char(' ') + QString(padding, QLatin1Char('x')) + QLatin1Char('\n') + id
        + QLatin1String(" end");
}

// log <tag> <threads> <entries> <padding>: every thread writes its entries, each of two lines.
int logEntries(const QStringList& args)
{
    if (args.size() < 4)
        return 2;
    const QString tag = args.at(0);
    const int threads = args.at(1).toInt();
    const int entries = args.at(2).toInt();
    const int padding = args.at(3).toInt();
    std::vector<std::unique_ptr<QThread>> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back(QThread::create([=] {
            for (int n = 0; n < entries; ++n)
                clipLog(logEntryText(tag, t, n, padding), LogNote);
        }));
        workers.back()->start();
    }
    for (auto& worker : workers)
        worker->wait();
    return 0;
}

int printOut(const QString& text)
{
    QTextStream(stdout) << text << '\n';
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QString::fromUtf8(qgetenv("KIT_TEST_ORGANIZATION")));
    QCoreApplication::setApplicationName(QString::fromUtf8(qgetenv("KIT_TEST_APPLICATION")));

    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty())
        return 2;
    const QString mode = args.takeFirst();

    if (mode == QLatin1String("log"))
        return logEntries(args);
    if (mode == QLatin1String("logone") && args.size() == 2) {
        clipLog(args.at(1), args.at(0).toInt());
        return 0;
    }
    if (mode == QLatin1String("level"))
        return printOut(QString::number(clipLogLevel()));
    if (mode == QLatin1String("createmutex")) {
        clipLogCreateSessionMutex();
        clipLog(QStringLiteral("after the session mutex"), LogNote);
        return 0;
    }
    return 2;
}
