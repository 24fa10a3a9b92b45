#pragma once

// The toolkit's own log. Every class of the toolkit reports through clipLog(); all processes of
// the application append to one file, rotated over four files by size. It shares nothing with the
// program's log handler.
//
// Threads: every function may be called from any thread. Writers of all threads and all
// processes are serialised by the session mutex: an in-process mutex plus an advisory lock
// (flock) on a lock file beside the log file, so entries never interleave and a rotation never
// races a write.

#include <QDateTime>
#include <QString>

enum LogLevel {
    LogError = 1,
    LogWarning = 2,
    LogNote = 3,
    LogDebug = 4,
    LogTrace = 5,
};

enum class SessionMutexMode {
    Open,
    Create,
};

// Size in bytes past which the log file is rotated right after a write.
constexpr qint64 clipLogMaxFileSize = 0x20000;
// Numbered files kept besides the log file itself (".1" newest to ".3" oldest).
constexpr int clipLogRotatedFiles = 3;

// Writes one entry when the level is enabled; falls back to standard error when the file cannot
// be written. Levels 1 and 2 also go to standard error.
void clipLog(const QString& text, int level = LogNote);

// True when entries of this level are written; lets callers skip building expensive texts.
bool clipLogHasLevel(int level);

// The configured level, read once per process from WEXLO_LOG_LEVEL (3 by default).
int clipLogLevel();

// The level that a WEXLO_LOG_LEVEL value selects (matched by prefix, case ignored).
int clipLogLevelFromText(const QString& value);

QString clipLogLevelName(int level);

// The complete line of an entry, with the current local time, ending in a line feed.
QString clipLogLinePrefix(const QString& text, int level);
// The same for a given time.
QString clipLogLineAt(const QString& text, int level, const QDateTime& time);

// WEXLO_LOG_FILE when set, else "wexlo.log" in the user's own data folder (created when missing).
QString clipLogFileName();
// The numbered file i (1 to 3) of the rotation; the log file itself for i <= 0.
QString clipLogFileNameAt(int i);
// The lock file beside the log file; it is the session mutex's key.
QString clipLogLockFileName();

// Makes a new session mutex for the current log file and makes it the process's one; callers
// that already hold the previous one finish with it. Logs the outcome.
void clipLogSessionMutex(SessionMutexMode mode);
void clipLogCreateSessionMutex();
// Key of the process's session mutex; empty before the first log call.
QString clipLogSessionMutexKey();

// Under the session mutex: the log file's name, a blank line, then the numbered files and the
// log file, oldest first.
QString clipLogReadAll();

// An environment variable decoded as UTF-8; empty when unset.
QString clipLogEnv(const char* name);
