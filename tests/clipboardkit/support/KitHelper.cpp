// A small program that the toolkit's tests start as real child processes, so that what crosses
// process boundaries (the shared log, the settings stores) is exercised the way it is used.
// The first argument chooses what it does; the output it prints is read by the tests.

#include "common/Log.h"
#include "settings/BackupSettings.h"

#include <QCoreApplication>
#include <QTextStream>
#include <QThread>

#include <cstdio>
#include <memory>
#include <vector>

#include <unistd.h>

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

// Sets pairs of keys and values through one BackupSettings, which publishes them when it goes
// away (in the server process).
int setSettings(const QStringList& pairs)
{
    if (pairs.size() % 2 != 0)
        return 2;
    BackupSettings settings;
    for (int i = 0; i + 1 < pairs.size(); i += 2)
        settings.setValue(pairs.at(i), pairs.at(i + 1));
    return 0;
}

int s_crashAfterKeys = 0;

// Ends the process in the middle of a copy, with what was copied so far on disk.
void crashDuringCopy(QSettings& target, int copiedKeys)
{
    if (copiedKeys == s_crashAfterKeys) {
        target.sync();
        ::_exit(3);
    }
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
    // settings-set <server 0|1> <key> <value>...
    if (mode == QLatin1String("settings-set") && !args.isEmpty()) {
        app.setProperty("Wexlo_server", args.takeFirst() == QLatin1String("1"));
        return setSettings(args);
    }
    // settings-crash <keys copied before the end> <key> <value>...: as the server
    if (mode == QLatin1String("settings-crash") && !args.isEmpty()) {
        app.setProperty("Wexlo_server", true);
        s_crashAfterKeys = args.takeFirst().toInt();
        setSettingsCopyObserver(&crashDuringCopy);
        return setSettings(args);
    }
    // settings-dump <main|backup>: every key and value of the store, one "key=value" a line
    if (mode == QLatin1String("settings-dump") && args.size() == 1) {
        const QString application = QCoreApplication::applicationName()
            + (args.at(0) == QLatin1String("backup") ? QStringLiteral("-bak") : QString());
        const QSettings store(QSettings::defaultFormat(), QSettings::UserScope,
            QCoreApplication::organizationName(), application);
        QTextStream out(stdout);
        for (const QString& key : store.allKeys())
            out << key << '=' << store.value(key).toString() << '\n';
        return 0;
    }
    // settings-start: the server's start-up repair
    if (mode == QLatin1String("settings-start")) {
        app.setProperty("Wexlo_server", true);
        restoreSettingsAtStart();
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
