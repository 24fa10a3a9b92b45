/*
 * Filters, formats and appends Qt messages to a daily log file. messageHandler first applies the
 * filter and a per-thread re-entry flag. Then, under one process-wide mutex, it reads the clock
 * once, builds the line, makes the log folder and appends the line as UTF-8 followed by CR LF. The
 * clock is an atomic function pointer that tests can replace; while it is null, the local system
 * time is used. The helpers in LogHandler receive everything through their arguments, so they can
 * be checked without touching the disk.
 */
#include "LogHandler.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QTextStream>

#include <atomic>

namespace {

// The pointer is atomic, so storing a new clock and reading it from another logging thread do not
// race. Null selects the system clock.
std::atomic<LogHandler::Clock> g_clock{nullptr};

// Set while this thread builds and writes a line: a message raised meanwhile on the same thread
// would otherwise wait on the lock it already holds.
thread_local bool t_writing = false;

QMutex& logMutex()
{
    // As a function-local static, the mutex is built on first use, so it already exists for
    // messages logged during static initialisation.
    static QMutex mutex;
    return mutex;
}

QDateTime now()
{
    const LogHandler::Clock clock = g_clock.load();
    return clock ? clock() : QDateTime::currentDateTime();
}

} // namespace

namespace LogHandler {

void setClock(Clock clock)
{
    g_clock.store(clock);
}

QString levelWord(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return QStringLiteral("Debug:");
    case QtWarningMsg:
        return QStringLiteral("Warning:");
    case QtCriticalMsg:
        return QStringLiteral("Critical:");
    case QtFatalMsg:
        return QStringLiteral("Fatal:");
    case QtInfoMsg:
        return QStringLiteral("QtInfoMsg");
    }
    // This is reached only for a value outside the five listed types, and the line then starts
    // with an empty word.
    return QString();
}

bool isFiltered(const QMessageLogContext& context, const QString& message)
{
    // context.file can be null, so it is tested before use. Messages from Qt's PNG handler are
    // dropped by source file, and the rest by text found anywhere in the message.
    if (context.file && QByteArray(context.file).contains("qpnghandler.cpp"))
        return true;
    return message.contains(QLatin1String("sRGB"))
           || message.contains(QLatin1String("onSelectionChange"));
}

QString formatLine(QtMsgType type, const QMessageLogContext& context, const QDateTime& stamp,
                   const QString& message)
{
    const QString position = QStringLiteral("File:(%1) Line:(%2) Fun:(%3)")
                                 .arg(QString::fromUtf8(context.file),
                                      QString::number(context.line),
                                      QString::fromUtf8(context.function));
    const QString time =
        QStringLiteral("(%1)").arg(stamp.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    // One arg() call for all four fields, so that a "%1" inside a message stays as it is.
    return QStringLiteral("%1 %2 %3 %4").arg(levelWord(type), position, time, message);
}

QString logFolder(const QString& workingFolder)
{
    // For example, "/home/u" gives "/home/u/data/log/", while "/" gives "//data/log/", which
    // logFilePath then reduces to "/data/log/".
    return QStringLiteral("%1/%2/log/").arg(workingFolder, QStringLiteral("data"));
}

QString logFilePath(const QString& folder, const QDateTime& stamp)
{
    QString path = folder + stamp.toString(QStringLiteral("yyyy_MM_dd")) + QStringLiteral(".log");
    // Every "//" is replaced, including any double slash inside the working folder itself.
    path.replace(QLatin1String("//"), QLatin1String("/"));
    return path;
}

} // namespace LogHandler

bool makePath(const QString& path)
{
    // An existing folder is accepted without calling mkpath.
    return QDir(path).exists() || QDir().mkpath(path);
}

void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (LogHandler::isFiltered(context, message))
        return;
    // A message raised during a write on this thread is lost entirely and goes to no other output.
    if (t_writing)
        return;
    t_writing = true;
    {
        QMutexLocker lock(&logMutex());

        // The working folder and the time are taken once: both serve the line and the file name.
        const QString workingFolder = QDir::currentPath();
        const QDateTime stamp = now();
        const QString line = LogHandler::formatLine(type, context, stamp, message);
        const QString folder = LogHandler::logFolder(workingFolder);
        // If the folder cannot be made or the file cannot be opened, the line is lost without any
        // report.
        if (makePath(folder)) {
            QFile file(LogHandler::logFilePath(folder, stamp));
            if (file.open(QIODevice::WriteOnly | QIODevice::Append)) {
                QTextStream out(&file);
                out.setCodec("UTF-8");
                // The file is not opened in text mode, so every line ends in CR LF on every
                // platform.
                out << line << "\r\n";
                out.flush();
                file.close();
            }
        }
    }
    // The flag is cleared only after the locker's scope has released the mutex.
    t_writing = false;
}
