#pragma once

// The argument list a client sends to the local command server as its first message: the
// client's working folder, its WEXLO_ACTION_ID and then its command-line words, as bytes.

#include <QByteArray>
#include <QMetaType>
#include <QStringList>
#include <QVector>

class QDataStream;

class Arguments : public QVector<QByteArray>
{
public:
    enum ReservedEntry {
        CurrentPath = 0,
        ActionId = 1,
        Rest = 2, // the first command-line word
    };

    // The two reserved entries only.
    Arguments();
    // The reserved entries, then the words: before a "--", "-e" becomes "eval" and backslash escapes
    // are resolved; from "--" on every word is kept unchanged.
    explicit Arguments(const QStringList& words);

    // Exactly the two reserved entries, filled again from this process.
    void reset();
    void set(int index, const QByteArray& value);
};

Q_DECLARE_METATYPE(Arguments)

// Stream form (big-endian): a signed 32-bit count, then per entry an unsigned 32-bit length and
// the bytes.
QDataStream& operator<<(QDataStream& stream, const Arguments& args);
// Reads the entries one by one, never allocating ahead of the bytes that actually arrive, and
// stops at the first entry the stream cannot deliver (the stream's status then says so). A
// negative count gives no entries and marks the stream as corrupt.
QDataStream& operator>>(QDataStream& stream, Arguments& args);

// The text with "\n", "\t", "\\" and "\<other>" resolved; a backslash at the end is dropped.
QString unescapeArgument(const QString& text);
