// A program that the platform tests start as a real child process, for what changes a whole
// process: application objects with their console control handler (which ends the event loop),
// signals, and the configuration's place (process-wide settings paths, once per process).
// The first argument chooses what it does; the lines it prints are read by the tests.

#include "FakeNativeApi.h"

#include "platform/WinPlatform.h"
#include "platform/native/X11NativeApi.h"

#include <QApplication>
#include <QSettings>
#include <QTextStream>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

void say(const QString& line)
{
    QTextStream(stdout) << line << Qt::endl;
}

void setNames()
{
    QCoreApplication::setOrganizationName(QString::fromUtf8(qgetenv("KIT_TEST_ORGANIZATION")));
    QCoreApplication::setApplicationName(QString::fromUtf8(qgetenv("KIT_TEST_APPLICATION")));
}

// console <event>: the fake system sends a console control event to the application's handler.
int consoleEvent(int& argc, char** argv, quint32 event)
{
    auto api = std::make_shared<FakeNativeApi>();
    WinPlatform platform(api);
    std::unique_ptr<QCoreApplication> app(platform.createClientApplication(argc, argv));
    setNames();
    QTimer::singleShot(0, app.get(), [&api, event] {
        const bool handled = api->raiseConsoleEvent(event);
        say(QStringLiteral("handled %1").arg(handled ? 1 : 0));
        if (!handled)
            QCoreApplication::exit(7);
    });
    const int code = app->exec();
    say(QStringLiteral("exit %1").arg(code));
    return code;
}

// factory <server|monitor|client>: every step of making the application object fails.
int failingFactory(int& argc, char** argv, const QString& kind)
{
    auto api = std::make_shared<FakeNativeApi>();
    api->consoleHandlerSucceeds = false;
    api->binaryInputSucceeds = false;
    api->binaryOutputSucceeds = false;
    WinPlatform platform(api);
    std::unique_ptr<QCoreApplication> app;
    if (kind == QLatin1String("server"))
        app.reset(platform.createServerApplication(argc, argv));
    else if (kind == QLatin1String("monitor"))
        app.reset(platform.createMonitorApplication(argc, argv));
    else
        app.reset(platform.createClientApplication(argc, argv));
    say(QStringLiteral("application %1").arg(QString::fromLatin1(app->metaObject()->className())));
    return 0;
}

// signals: the desktop's own calls; the test sends a signal once "ready" is printed.
int signalEvents(int& argc, char** argv)
{
    WinPlatform platform(std::make_shared<X11NativeApi>());
    std::unique_ptr<QCoreApplication> app(platform.createClientApplication(argc, argv));
    setNames();
    QTimer::singleShot(0, app.get(), [] { say(QStringLiteral("ready")); });
    const int code = app->exec();
    say(QStringLiteral("exit %1").arg(code));
    return code;
}

// migrate <application folder> <server 0|1>: runs the configuration migration twice and prints
// where the settings are now and what the main and backup stores hold.
int migrate(int& argc, char** argv, const QString& folder, bool server)
{
    QCoreApplication app(argc, argv);
    setNames();
    app.setProperty("Wexlo_server", server);
    WinPlatform platform(std::make_shared<FakeNativeApi>(), folder);
    platform.migrateConfiguration();
    platform.migrateConfiguration();
    const QSettings main;
    say(QStringLiteral("settings ") + main.fileName());
    for (const QString& key : main.allKeys())
        say(QStringLiteral("main %1=%2").arg(key, main.value(key).toString()));
    const QSettings backup(QSettings::defaultFormat(), QSettings::UserScope,
        QCoreApplication::organizationName(), QCoreApplication::applicationName() + QStringLiteral("-bak"));
    for (const QString& key : backup.allKeys())
        say(QStringLiteral("backup %1=%2").arg(key, backup.value(key).toString()));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const QString mode = QString::fromUtf8(argv[1]);
    if (mode == QLatin1String("console") && argc == 3)
        return consoleEvent(argc, argv, quint32(std::strtoul(argv[2], nullptr, 10)));
    if (mode == QLatin1String("factory") && argc == 3)
        return failingFactory(argc, argv, QString::fromUtf8(argv[2]));
    if (mode == QLatin1String("signals"))
        return signalEvents(argc, argv);
    if (mode == QLatin1String("migrate") && argc == 4)
        return migrate(argc, argv, QString::fromUtf8(argv[2]), std::strcmp(argv[3], "1") == 0);
    return 2;
}
