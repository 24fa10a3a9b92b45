#pragma once

// Start-up of the toolkit's test executables. Besides the shared start-up (temporary working
// folder, offscreen), every run gets per-user folders of its own: QSettings and QStandardPaths read
// XDG_CONFIG_HOME and XDG_DATA_HOME once, so they are set before the application exists, and
// parallel test runs never share a settings, geometry or log file. The toolkit's environment
// variables are cleared so that the caller's shell cannot change a result. Child processes
// started by a test inherit all of it, the organisation and application names included (through
// KIT_TEST_ORGANIZATION and KIT_TEST_APPLICATION, which the helper program reads).

#include "QvTest.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

namespace kittest {

inline QString helperProgram()
{
    return QStringLiteral(KIT_HELPER);
}

// Runs the helper program with the given arguments and environment additions; returns false when
// it does not end in time (generous: the machine may be busy).
inline bool runHelper(QProcess& process, const QStringList& arguments,
    const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
{
    process.setProcessEnvironment(environment);
    process.start(helperProgram(), arguments);
    return process.waitForStarted(60000) && process.waitForFinished(120000);
}

// The whole text of a file; empty when it cannot be read.
inline QString readText(const QString& fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Sends this process's toolkit log (and that of the children it starts) to "toolkit.log" in the
// working folder, with every level up to trace. The level is read once per process: call it
// before anything logs. Answers the file's path.
inline QString logToWorkingFolder()
{
    const QString logFile = QDir::current().filePath(QStringLiteral("toolkit.log"));
    qputenv("WEXLO_LOG_FILE", QFile::encodeName(logFile));
    qputenv("WEXLO_LOG_LEVEL", "TRACE");
    return logFile;
}

template <class TestObject>
int run(int argc, char** argv)
{
    QTemporaryDir home;
    if (!home.isValid()) {
        qCritical("cannot create a temporary home folder");
        return 1;
    }
    const QString root = home.path();
    const auto setFolder = [&root](const char* variable, const QString& name) {
        QDir(root).mkpath(name);
        QFile::setPermissions(root + QLatin1Char('/') + name,
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv(variable, QFile::encodeName(root + QLatin1Char('/') + name));
    };
    setFolder("XDG_CONFIG_HOME", QStringLiteral("config"));
    setFolder("XDG_DATA_HOME", QStringLiteral("data"));
    setFolder("XDG_CACHE_HOME", QStringLiteral("cache"));
    setFolder("XDG_RUNTIME_DIR", QStringLiteral("runtime"));
    for (const char* variable :
        {"WEXLO_LOG_FILE", "WEXLO_LOG_LEVEL", "WEXLO_ACTION_ID", "WEXLO_SESSION_NAME"}) {
        qunsetenv(variable);
    }

    const QByteArray application = QFileInfo(QString::fromLocal8Bit(argv[0])).fileName().toUtf8();
    qputenv("KIT_TEST_ORGANIZATION", "QorVistolenTest");
    qputenv("KIT_TEST_APPLICATION", application);
    QCoreApplication::setOrganizationName(QStringLiteral("QorVistolenTest"));
    QCoreApplication::setApplicationName(QString::fromUtf8(application));
    return qvtest::runInTemporaryFolder<TestObject>(argc, argv);
}

} // namespace kittest

#define KIT_TEST_MAIN(TestObject)                        \
    int main(int argc, char** argv)                      \
    {                                                    \
        return kittest::run<TestObject>(argc, argv);     \
    }
