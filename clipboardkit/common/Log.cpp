/*
 * Writes levelled log lines to a file that several processes share, rotating it by size. Each
 * clipLog call takes s_writeMutex and then an flock on a ".lock" file beside the log. It appends
 * one prefixed line, copies errors, warnings and any line it could not store to standard error,
 * and rotates once the file passes clipLogMaxFileSize. The file lock sits in a shared_ptr that
 * clipLogSessionMutex replaces, and sessionMutexFor reopens it when the log file name changes.
 * clipLogReadAll reads the rotated files, oldest first, under the same locks.
 */
#include "common/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QStandardPaths>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// One open lock file. An flock belongs to the open file description, so the descriptor is never
// shared by two holders at once: the write mutex below keeps the threads of this process apart.
class SessionLock
{
public:
    explicit SessionLock(const QString& path)
        : m_key(path)
    {
        const QByteArray native = QFile::encodeName(path);
        // O_CREAT with mode 0600 makes the lock file on first use, readable only by its owner;
        // O_CLOEXEC closes the descriptor on exec, so started programs do not inherit it.
        m_fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd < 0)
            m_error = QString::fromLocal8Bit(std::strerror(errno));
    }
    ~SessionLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    SessionLock(const SessionLock&) = delete;
    SessionLock& operator=(const SessionLock&) = delete;

    bool isValid() const { return m_fd >= 0; }
    QString key() const { return m_key; }
    QString errorString() const { return m_error; }

    bool acquire()
    {
        if (m_fd < 0)
            return false;
        // Blocks until the lock is exclusive, retrying when a signal interrupts the wait; any
        // other error returns false, and the caller then writes under the process mutex alone.
        while (::flock(m_fd, LOCK_EX) != 0) {
            if (errno != EINTR)
                return false;
        }
        return true;
    }
    // Called only after a successful acquire, so the descriptor is open.
    void release() { ::flock(m_fd, LOCK_UN); }

private:
    QString m_key;
    QString m_error;
    int m_fd = -1;
};

// Guards only the pointer to the current session lock, so that replacing it never races a
// reader; the lock itself lives as long as its last holder.
QMutex s_sessionMutexGuard;
std::shared_ptr<SessionLock> s_sessionMutex;

// Serialises the writers of this process; always taken before the file lock.
QMutex s_writeMutex;

std::shared_ptr<SessionLock> currentSessionMutex()
{
    QMutexLocker guard(&s_sessionMutexGuard);
    // The returned copy keeps the lock alive even if clipLogSessionMutex replaces it meanwhile.
    return s_sessionMutex;
}

// Holds the whole session mutex (this process's writers, then the file lock) for one scope.
class SessionMutexLocker
{
public:
    // m_writers is declared first, so the process mutex is taken before the flock; on destruction
    // the flock is released first, then the mutex.
    explicit SessionMutexLocker(std::shared_ptr<SessionLock> lock)
        : m_writers(&s_writeMutex)
        , m_lock(std::move(lock))
    {
        m_locked = m_lock && m_lock->acquire();
    }
    ~SessionMutexLocker()
    {
        if (m_locked)
            m_lock->release();
    }
    SessionMutexLocker(const SessionMutexLocker&) = delete;
    SessionMutexLocker& operator=(const SessionMutexLocker&) = delete;

private:
    QMutexLocker m_writers;
    std::shared_ptr<SessionLock> m_lock;
    bool m_locked = false;
};

QString numberedFile(const QString& fileName, int i)
{
    // Index 0 is the live file; for example "wexlo.log" with 2 gives "wexlo.log.2".
    return i > 0 ? fileName + QLatin1Char('.') + QString::number(i) : fileName;
}

QString lockFileFor(const QString& fileName)
{
    return fileName + QLatin1String(".lock");
}

// The session mutex for the log file, opened when the process has none yet or when the log file
// has moved since (WEXLO_LOG_FILE changed).
std::shared_ptr<SessionLock> sessionMutexFor(const QString& fileName)
{
    auto lock = currentSessionMutex();
    if (!lock || lock->key() != lockFileFor(fileName)) {
        // The key is the lock file's path, so a changed WEXLO_LOG_FILE no longer matches and a new
        // lock is opened.
        clipLogSessionMutex(SessionMutexMode::Open);
        lock = currentSessionMutex();
    }
    return lock;
}

void writeToStandardError(const QByteArray& line)
{
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
    std::fflush(stderr);
}

void rotateLogFiles(const QString& fileName)
{
    // With clipLogRotatedFiles at 2: remove ".2", rename ".1" to ".2", remove ".1", rename the
    // live file to ".1". Each remove is needed because QFile::rename does not overwrite an
    // existing file.
    for (int n = clipLogRotatedFiles; n >= 1; --n) {
        QFile::remove(numberedFile(fileName, n));
        QFile::rename(numberedFile(fileName, n - 1), numberedFile(fileName, n));
    }
}

QString readWholeFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

} // namespace

int clipLogLevelFromText(const QString& value)
{
    const QString text = value.toUpper();
    // Case-insensitive prefix match, so "trace", "Warning" and "err" all work; anything else,
    // empty included, gives LogNote.
    if (text.startsWith(QLatin1String("TRAC")))
        return LogTrace;
    if (text.startsWith(QLatin1String("DEBUG")))
        return LogDebug;
    if (text.startsWith(QLatin1String("NOT")))
        return LogNote;
    if (text.startsWith(QLatin1String("WARN")))
        return LogWarning;
    if (text.startsWith(QLatin1String("ERR")))
        return LogError;
    return LogNote;
}

int clipLogLevel()
{
    // Read once per process; later changes to WEXLO_LOG_LEVEL have no effect.
    static const int level = clipLogLevelFromText(clipLogEnv("WEXLO_LOG_LEVEL"));
    return level;
}

bool clipLogHasLevel(int level)
{
    // A line is kept when its level value is at most the configured one.
    return level <= clipLogLevel();
}

QString clipLogLevelName(int level)
{
    switch (level) {
    case LogError:
        return QStringLiteral("ERROR");
    case LogWarning:
        return QStringLiteral("Warning");
    case LogNote:
        return QStringLiteral("Note");
    case LogDebug:
        return QStringLiteral("DEBUG");
    case LogTrace:
        return QStringLiteral("TRACE");
    default:
        return QStringLiteral("Note");
    }
}

QString clipLogLineAt(const QString& text, int level, const QDateTime& time)
{
    const QString prefix = QLatin1String("Wexlo ") + clipLogLevelName(level)
        + time.toString(QStringLiteral(" [yyyy-MM-dd hh:mm:ss.zzz]")) + QLatin1String(": ");
    QString body = text;
    // Continuation lines repeat the prefix plus three spaces, so "a\nb" becomes two lines that
    // both start with "Wexlo Note [...]: ", the second indented.
    body.replace(QLatin1Char('\n'), QLatin1Char('\n') + prefix + QLatin1String("   "));
    return prefix + body + QLatin1Char('\n');
}

QString clipLogLinePrefix(const QString& text, int level)
{
    return clipLogLineAt(text, level, QDateTime::currentDateTime());
}

QString clipLogEnv(const char* name)
{
    return QString::fromUtf8(qgetenv(name));
}

QString clipLogFileName()
{
    const QString fromEnvironment = clipLogEnv("WEXLO_LOG_FILE");
    if (!fromEnvironment.isEmpty())
        return QDir::fromNativeSeparators(fromEnvironment);
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // The folder is made on every call, so the first write finds it.
    QDir(folder).mkpath(QStringLiteral("."));
    return folder + QLatin1String("/wexlo.log");
}

QString clipLogFileNameAt(int i)
{
    return numberedFile(clipLogFileName(), i);
}

QString clipLogLockFileName()
{
    return lockFileFor(clipLogFileName());
}

void clipLogSessionMutex(SessionMutexMode mode)
{
    const bool create = mode == SessionMutexMode::Create;
    auto lock = std::make_shared<SessionLock>(clipLogLockFileName());
    {
        QMutexLocker guard(&s_sessionMutexGuard);
        // The new lock is published before the log calls below, so their nested clipLog finds a
        // matching key and does not open another lock.
        s_sessionMutex = lock;
    }
    if (lock->isValid()) {
        if (clipLogHasLevel(LogDebug)) {
            clipLog(QLatin1String(create ? "Created" : "Opened") + QLatin1String(" session mutex: ")
                    + lock->key(),
                LogDebug);
        }
    } else {
        clipLog(QLatin1String("Failed to ") + QLatin1String(create ? "create" : "open")
                + QLatin1String(" session mutex: ") + lock->errorString(),
            LogError);
    }
}

void clipLogCreateSessionMutex()
{
    clipLogSessionMutex(SessionMutexMode::Create);
}

QString clipLogSessionMutexKey()
{
    const auto lock = currentSessionMutex();
    return lock ? lock->key() : QString();
}

void clipLog(const QString& text, int level)
{
    if (!clipLogHasLevel(level))
        return;

    const QString fileName = clipLogFileName();
    // Both locks are held before the timestamp is taken, so locked writers append lines in time
    // order.
    SessionMutexLocker locker(sessionMutexFor(fileName));

    const QByteArray line = clipLogLinePrefix(text, level).toUtf8();
    QFile file(fileName);
    bool written = false;
    qint64 size = 0;
    if (file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        written = file.write(line) == line.size() && file.flush();
        // The size is read while the locks are still held, so it includes this line.
        size = file.size();
        file.close();
    }

    // A line that could not be stored goes only to standard error, and no rotation follows.
    if (!written) {
        writeToStandardError(line);
        return;
    }
    if (level == LogError || level == LogWarning)
        writeToStandardError(line);
    // Rotating under the locks keeps other writers from appending between the size check and the
    // renames.
    if (size > clipLogMaxFileSize)
        rotateLogFiles(fileName);
}

QString clipLogReadAll()
{
    const QString fileName = clipLogFileName();
    SessionMutexLocker locker(sessionMutexFor(fileName));
    // The text starts with the file name and a blank line; missing files add nothing, and the live
    // file comes last.
    QString content = fileName + QLatin1String("\n\n");
    for (int n = clipLogRotatedFiles; n >= 0; --n)
        content += readWholeFile(numberedFile(fileName, n));
    return content;
}
