/*
 * Builds, streams and parses the argument list. Arguments is a QVector<QByteArray> whose first two
 * entries are reserved: reset() refills them, and the word constructor appends after them.
 * operator<< writes a count, then length-prefixed entries through writeBytes. operator>> reads
 * them back through readEntry, which grows each entry chunk by chunk, so a huge length claimed by
 * the stream cannot force a huge allocation before the bytes exist.
 */
#include "common/Arguments.h"

#include <QDataStream>
#include <QDir>

#include <limits>

namespace {

const int s_argumentsTypeId = qRegisterMetaType<Arguments>("Arguments");

// Largest piece read and allocated at once; an entry grows only as its bytes arrive.
constexpr int readChunkSize = 64 * 1024;

bool readEntry(QDataStream& stream, QByteArray* entry)
{
    quint32 length = 0;
    stream >> length;
    if (stream.status() != QDataStream::Ok)
        return false;
    // Lengths an int-sized QByteArray cannot hold are refused as corrupt before the int conversion
    // below.
    if (length > quint32(std::numeric_limits<int>::max() - 1)) {
        stream.setStatus(QDataStream::ReadCorruptData);
        return false;
    }
    *entry = QByteArray("");
    const int size = int(length);
    while (entry->size() < size) {
        // For a length of 150000 the pieces are 65536, 65536 and 18928 bytes.
        const int piece = qMin(readChunkSize, size - entry->size());
        const int offset = entry->size();
        entry->resize(offset + piece);
        // A short read leaves the entry half filled, but false makes the caller drop it.
        if (stream.readRawData(entry->data() + offset, piece) != piece) {
            stream.setStatus(QDataStream::ReadPastEnd);
            return false;
        }
    }
    return true;
}

} // namespace

Arguments::Arguments()
{
    Q_UNUSED(s_argumentsTypeId)
    reset();
}

Arguments::Arguments(const QStringList& words)
    : Arguments()
{
    // Once "--" is seen, it and every later word are appended as given.
    bool unchanged = false;
    for (const QString& word : words) {
        if (word == QLatin1String("--"))
            unchanged = true;
        if (unchanged)
            append(word.toUtf8());
        else if (word == QLatin1String("-e"))
            append(QByteArrayLiteral("eval"));
        else
            append(unescapeArgument(word).toUtf8());
    }
}

void Arguments::reset()
{
    // Truncates to exactly the two reserved entries; both are overwritten just below.
    resize(Rest);
    operator[](CurrentPath) = QDir::currentPath().toUtf8();
    // Empty when the variable is unset, that is, outside an action's process.
    operator[](ActionId) = qgetenv("WEXLO_ACTION_ID");
}

void Arguments::set(int index, const QByteArray& value)
{
    operator[](index) = value;
}

QDataStream& operator<<(QDataStream& stream, const Arguments& args)
{
    stream << qint32(args.size());
    for (const QByteArray& entry : args)
        stream.writeBytes(entry.constData(), uint(entry.size()));
    return stream;
}

QDataStream& operator>>(QDataStream& stream, Arguments& args)
{
    args.clear();
    qint32 count = 0;
    stream >> count;
    if (stream.status() != QDataStream::Ok)
        return stream;
    if (count < 0) {
        stream.setStatus(QDataStream::ReadCorruptData);
        return stream;
    }
    for (qint32 i = 0; i < count; ++i) {
        QByteArray entry;
        // Entries read before the failing one stay in args; the stream status tells the caller the
        // list is incomplete.
        if (!readEntry(stream, &entry))
            break;
        args.append(entry);
    }
    return stream;
}

QString unescapeArgument(const QString& text)
{
    QString result;
    result.reserve(text.size());
    bool escaped = false;
    // For example "a\tb" with a real backslash becomes "a", a tab, "b", and "x\" becomes "x"
    // because the pending escape is never completed.
    for (const QChar c : text) {
        if (escaped) {
            escaped = false;
            if (c == QLatin1Char('n'))
                result.append(QLatin1Char('\n'));
            else if (c == QLatin1Char('t'))
                result.append(QLatin1Char('\t'));
            else
                result.append(c);
        } else if (c == QLatin1Char('\\')) {
            escaped = true;
        } else {
            result.append(c);
        }
    }
    return result;
}
