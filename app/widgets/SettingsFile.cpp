#include "SettingsFile.h"

#include <QDebug>
#include <QFile>
#include <QPair>
#include <QSaveFile>
#include <QVector>

#include <cctype>

namespace SettingsFile {

namespace {

// The text as the INI reader decodes values, over the whole file at once: quotes dropped, every
// escape the reader knows turned into its character (hexadecimal and octal runs of any length,
// truncated to 16 bits as the reader does), unknown escapes and escaped line ends dropped. Each
// decoded character comes with the offset of the byte it was decoded from. Values are decoded
// one by one by the reader, but no escape can run across the "=" that starts a value, so every
// decoded value is a run of this text.
void decodeLikeIniValues(const QByteArray& ini, QVector<ushort>* chars, QVector<int>* origins)
{
    const int size = ini.size();
    auto put = [&](ushort c, int origin) {
        chars->append(c);
        origins->append(origin);
    };
    int i = 0;
    while (i < size) {
        const char ch = ini.at(i);
        if (ch == '"') {
            ++i;
            continue;
        }
        if (ch != '\\') {
            put(uchar(ch), i);
            ++i;
            continue;
        }
        const int start = i++;
        if (i >= size)
            break;
        const char e = ini.at(i++);
        static const char named[][2] = {{'a', '\a'}, {'b', '\b'}, {'f', '\f'}, {'n', '\n'},
                                        {'r', '\r'}, {'t', '\t'}, {'v', '\v'}, {'"', '"'},
                                        {'?', '?'},   {'\'', '\''}, {'\\', '\\'}};
        bool done = false;
        for (const auto& code : named) {
            if (e == code[0]) {
                put(uchar(code[1]), start);
                done = true;
                break;
            }
        }
        if (done)
            continue;
        if (e == 'x') {
            if (i >= size || !isxdigit(uchar(ini.at(i))))
                continue; // "\x" without digits yields nothing
            uint value = 0;
            while (i < size && isxdigit(uchar(ini.at(i)))) {
                const char d = char(toupper(uchar(ini.at(i++))));
                value = (value << 4) + uint(d <= '9' ? d - '0' : d - 'A' + 10);
            }
            put(ushort(value), start);
        } else if (e >= '0' && e <= '7') {
            uint value = uint(e - '0');
            while (i < size && ini.at(i) >= '0' && ini.at(i) <= '7')
                value = (value << 3) + uint(ini.at(i++) - '0');
            put(ushort(value), start);
        } else if (e == '\n' || e == '\r') {
            if (i < size && (ini.at(i) == '\n' || ini.at(i) == '\r') && ini.at(i) != e)
                ++i;
        }
        // Any other escaped character is dropped, as the reader drops it.
    }
}

bool decodedAt(const QVector<ushort>& chars, int at, const char* text)
{
    for (int k = 0; text[k]; ++k) {
        if (at + k >= chars.size() || chars.at(at + k) != ushort(uchar(text[k])))
            return false;
    }
    return true;
}

} // namespace

QByteArray withoutTypedValues(const QByteArray& ini)
{
    QByteArray text = ini;
    for (;;) {
        QVector<ushort> chars;
        QVector<int> origins;
        decodeLikeIniValues(text, &chars, &origins);
        // The lines (between "\n" or "\r") that hold the start of a typed value.
        QVector<QPair<int, int>> lines;
        for (int at = 0; at < chars.size(); ++at) {
            if (chars.at(at) != '@'
                || !(decodedAt(chars, at, "@Variant(") || decodedAt(chars, at, "@DateTime(")))
                continue;
            const int origin = origins.at(at);
            int begin = origin;
            while (begin > 0 && text.at(begin - 1) != '\n' && text.at(begin - 1) != '\r')
                --begin;
            int end = origin;
            while (end < text.size() && text.at(end) != '\n' && text.at(end) != '\r')
                ++end;
            if (lines.isEmpty() || lines.last().second < begin)
                lines.append({begin, end});
        }
        if (lines.isEmpty())
            return text;
        // Left out from the back, so that earlier offsets stay right; the line break after
        // each goes with it. Removing lines can join what is left into new forms: look again.
        for (int k = lines.size() - 1; k >= 0; --k) {
            const int begin = lines.at(k).first;
            int end = lines.at(k).second;
            if (end < text.size())
                ++end;
            text.remove(begin, end - begin);
        }
    }
}

QString safeSettingsFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return path; // missing or unreadable: the reader finds nothing either
    const QByteArray ini = file.readAll();
    file.close();
    const QByteArray clean = withoutTypedValues(ini);
    if (clean.size() == ini.size())
        return path;
    qWarning() << "settings: left out lines of" << path << "that this program never writes";
    QSaveFile save(path);
    // commit() puts the file in place even when its last buffered bytes could not be written (a
    // full disk); the flush tells first.
    if (save.open(QIODevice::WriteOnly) && save.write(clean) == clean.size() && save.flush() && save.commit())
        return path;
    qWarning() << "settings: cannot write" << path << "back; starting from empty settings";
    // Nothing can be made below an existing file, so this name is never read nor written.
    return path + QStringLiteral("/unreadable.ini");
}

} // namespace SettingsFile
