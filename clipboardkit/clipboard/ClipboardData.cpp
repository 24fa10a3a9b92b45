/*
 * Converts between the system clipboard's QMimeData and the plain format-to-bytes maps used
 * elsewhere, and derives text, hashes and display labels from those maps. Reading goes through
 * clipboardMimeData and then cloneMimeData, which turns text into UTF-8 through mimeDataBytes and
 * decodeText and fills missing image formats by re-encoding the clipboard image. Writing goes
 * through createMimeData, which stamps the owner and adds decoded image data. textLabelForData
 * picks a label by the kind of content and passes text to elideText, with a "%1" format that
 * putInto fills in stages.
 */
#include "clipboard/ClipboardData.h"

#include "common/Log.h"
#include "gui/DisplayUtils.h"

#include <QBuffer>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QMovie>
#include <QRegExp>
#include <QTextCodec>
#include <QUrl>

namespace {

// The toolkit's formats that come raw from the clipboard, over what the requested formats gave.
const QStringList& rawInternalFormats()
{
    // mimeItems and mimeClipboardMode are not among these, so cloneMimeData copies them only when
    // they are requested.
    static const QStringList formats {mimeOwner, mimeWindowTitle, mimeItemNotes, mimeHidden};
    return formats;
}

void logDebug(const QString& text)
{
    clipLog(text, LogDebug);
}

// The format's "%1" replaced by the text (all of them, in one pass).
QString putInto(const QString& format, const QString& text)
{
    // Every occurrence is replaced, so a format "%1 - %1" gets the text twice.
    QString result = format;
    return result.replace(QStringLiteral("%1"), text);
}

int firstNonSpace(const QString& line)
{
    // Gives -1 for an empty or whitespace-only line; elideText uses that to skip blank lines when
    // it measures the common indent.
    for (int i = 0; i < line.size(); ++i) {
        if (!line.at(i).isSpace())
            return i;
    }
    return -1;
}

} // namespace

const QMimeData* clipboardMimeData(QClipboard::Mode mode)
{
    if (clipLogHasLevel(LogDebug)) {
        logDebug(QStringLiteral("Getting %1 data.")
                     .arg(mode == QClipboard::Clipboard ? QStringLiteral("clipboard") : QStringLiteral("selection")));
    }
    const QClipboard* clipboard = QGuiApplication::clipboard();
    // A null clipboard gives null data, so every caller tests the result.
    const QMimeData* data = clipboard ? clipboard->mimeData(mode) : nullptr;
    if (clipLogHasLevel(LogDebug))
        logDebug(data ? QStringLiteral("Got data.") : QStringLiteral("Data is NULL!"));
    return data;
}

bool clipboardContains(QClipboard::Mode mode, const QVariantMap& data)
{
    const QMimeData* clipboardData = clipboardMimeData(mode);
    if (!clipboardData)
        return false;
    for (auto it = data.constBegin(); it != data.constEnd(); ++it) {
        // The toolkit's own formats are skipped, so an empty map, or one holding only those
        // formats, gives true.
        if (it.key().startsWith(mimePrivatePrefix))
            continue;
        // Only the clipboard side goes through mimeDataBytes, so the map's bytes must already be
        // UTF-8 text or URLs joined by line feeds, as cloneMimeData produces them.
        if (mimeDataBytes(*clipboardData, it.key()) != it.value().toByteArray())
            return false;
    }
    return true;
}

QVariantMap cloneMimeData(const QMimeData& data)
{
    QStringList formats;
    for (const QString& format : data.formats()) {
        // Keeps MIME-style names such as "text/plain"; a name that starts with an upper-case
        // letter or a non-letter, e.g. "STRING", is dropped.
        if (!format.isEmpty() && format.at(0).isLower())
            formats.append(format);
    }
    return cloneMimeData(data, formats);
}

QVariantMap cloneMimeData(const QMimeData& data, const QStringList& formats)
{
    QVariantMap result;
    bool imageFetched = false;
    QImage image;

    for (const QString& format : formats) {
        const QByteArray bytes = mimeDataBytes(data, format);
        // Empty bytes count as absent: a non-image format with no data is left out of the map.
        if (!bytes.isEmpty()) {
            result.insert(format, bytes);
            continue;
        }
        // The clipboard image is fetched at most once; once it has come back null, every later
        // format without bytes is skipped without checking its name.
        if (imageFetched && image.isNull())
            continue;
        // Only "image/..." formats can be made from the image; "image/png" asks QImage::save for
        // "PNG".
        const QString imageFormat = imageFormatForMime(format);
        if (imageFormat.isEmpty())
            continue;
        if (!imageFetched) {
            image = imageFromMimeData(data);
            imageFetched = true;
        }
        if (image.isNull())
            continue;

        QByteArray converted;
        QBuffer buffer(&converted);
        buffer.open(QIODevice::WriteOnly);
        // The writer is chosen by the upper-case name; a type with no Qt writer makes save fail,
        // and that format is left out.
        const bool saved = image.save(&buffer, imageFormat.toLatin1().constData());
        buffer.close();
        if (clipLogHasLevel(LogDebug)) {
            logDebug(QStringLiteral("Converting image to \"%1\" format: %2")
                         .arg(imageFormat, saved ? QStringLiteral("Done") : QStringLiteral("Failed")));
        }
        if (saved)
            result.insert(format, converted);
    }

    // These are added whether or not they were requested.
    for (const QString& internal : rawInternalFormats()) {
        if (data.hasFormat(internal))
            result.insert(internal, data.data(internal));
    }

    if (clipLogHasLevel(LogTrace)) {
        for (const QString& format : data.formats()) {
            if (!formats.contains(format))
                clipLog(QStringLiteral("Skipping format: %1").arg(format), LogTrace);
        }
    }
    return result;
}

QMimeData* createMimeData(const QVariantMap& data)
{
    auto* mimeData = new QMimeData;
    for (auto it = data.constBegin(); it != data.constEnd(); ++it)
        mimeData->setData(it.key(), it.value().toByteArray());
    // Set after the map's entries, so an owner carried in the map is replaced by this process's
    // session name; an unset variable gives empty bytes.
    mimeData->setData(mimeOwner, qgetenv("WEXLO_SESSION_NAME"));

    // PNG and BMP come first; the remaining keys follow in QVariantMap's sorted order, and keys
    // that are not images drop out at imageFormatForMime.
    const QStringList candidates = QStringList {QStringLiteral("image/png"), QStringLiteral("image/bmp"),
                                       QStringLiteral("application/x-qt-image")}
        + data.keys();
    for (const QString& candidate : candidates) {
        if (!data.contains(candidate))
            continue;
        const QByteArray imageFormat = imageFormatForMime(candidate).toLatin1();
        if (imageFormat.isEmpty())
            continue;
        QByteArray bytes = data.value(candidate).toByteArray();
        {
            // An animation is left for the receiver to read from its own format.
            QBuffer buffer(&bytes);
            QMovie movie(&buffer, imageFormat);
            // A movie with two or more frames skips only this candidate, so a later still format
            // can still supply the image; one frame, or a count of 0 for a format without
            // animation, does not skip it.
            if (movie.frameCount() >= 2)
                continue;
        }
        QImage image;
        // The first candidate that decodes wins; if none does, the mime data holds the raw entries
        // and no image data.
        if (image.loadFromData(bytes, imageFormat.constData()) && !image.isNull()) {
            mimeData->setImageData(image);
            break;
        }
    }
    return mimeData;
}

QByteArray mimeDataBytes(const QMimeData& data, const QString& format)
{
    // Both are decoded to a QString and encoded again, so a UTF-16 text/plain comes out as UTF-8.
    if (format == mimeText || format == mimeHtml)
        return decodeText(data.data(format), format).toUtf8();
    if (format == mimeUriList) {
        QByteArray bytes;
        // Built from urls() rather than the raw bytes, so two URLs give "a\nb" with no trailing
        // line feed.
        for (const QUrl& url : data.urls()) {
            if (!bytes.isEmpty())
                bytes.append('\n');
            bytes.append(url.toString().toUtf8());
        }
        return bytes;
    }
    return data.data(format);
}

QTextCodec* guessTextCodec(const QByteArray& bytes)
{
    const char* name = "utf-8";
    const int size = bytes.size();
    // Only even, non-empty sizes are examined, so odd-length input is always UTF-8. "A\0B\0" has a
    // non-zero byte 0 and byte 2, and a zero byte 1, so it gives UTF-16LE; "A\0\0\0" gives
    // UTF-32LE.
    if (size >= 2 && size % 2 == 0) {
        if (size % 4 == 0 && bytes.at(0) == 0 && bytes.at(1) == 0)
            name = "utf-32be";
        else if (size % 4 == 0 && bytes.at(2) == 0 && bytes.at(3) == 0)
            name = "utf-32le";
        else if (bytes.at(0) == 0)
            name = "utf-16be";
        else if (bytes.at(1) == 0)
            name = "utf-16le";
    }
    // The UTF-8 fallback covers a codec name that Qt cannot find.
    QTextCodec* codec = QTextCodec::codecForName(name);
    return codec ? codec : QTextCodec::codecForName("utf-8");
}

QString decodeText(const QByteArray& bytes, const QString& format)
{
    QTextCodec* fallback = guessTextCodec(bytes);
    // The guess is only the fallback: a byte-order mark, or for HTML a declared charset, takes
    // precedence.
    const QTextCodec* codec = format == mimeHtml ? QTextCodec::codecForHtml(bytes, fallback)
                                                 : QTextCodec::codecForUtfText(bytes, fallback);
    return codec->toUnicode(bytes);
}

QImage imageFromMimeData(const QMimeData& data)
{
    if (clipLogHasLevel(LogDebug))
        logDebug(QStringLiteral("Fetching image data from clipboard"));
    const QImage image = qvariant_cast<QImage>(data.imageData());
    if (clipLogHasLevel(LogDebug))
        logDebug(QStringLiteral("Image is %1").arg(image.isNull() ? QStringLiteral("invalid") : QStringLiteral("valid")));
    return image;
}

QString imageFormatForMime(const QString& mime)
{
    const QString prefix = QStringLiteral("image/");
    // "image/svg+xml" gives "SVG+XML"; "text/plain" gives an empty string, which callers treat as
    // not an image.
    return mime.startsWith(prefix) ? mime.mid(prefix.size()).toUpper() : QString();
}

QString textFromUtf8(const QByteArray& bytes)
{
    return QString::fromUtf8(bytes);
}

QString textFromData(const QVariantMap& data, const QString& format)
{
    return textFromUtf8(data.value(format).toByteArray());
}

QString textFromData(const QVariantMap& data)
{
    // When neither format is present the value is missing and the result is an empty string.
    return textFromData(data, data.contains(mimeText) ? mimeText : mimeUriList);
}

bool containsUserFormats(const QVariantMap& data)
{
    // Notes and clipboard-mode entries count as user formats; an empty map gives false.
    for (const QString& key : data.keys()) {
        if (key != mimeOwner && key != mimeWindowTitle && key != mimeHidden && key != mimeItems)
            return true;
    }
    return false;
}

bool hasOwnerFormat(const QVariantMap& data)
{
    return data.contains(mimeOwner);
}

bool clipboardModeIsEmpty(const QVariantMap& data)
{
    // True both when the entry is missing and when it is present but empty.
    return data.value(mimeClipboardMode).toByteArray().isEmpty();
}

uint hashData(const QVariantMap& data)
{
    uint hash = 0;
    for (auto it = data.constBegin(); it != data.constEnd(); ++it) {
        if (it.key() == mimeWindowTitle || it.key() == mimeOwner)
            continue;
        // XOR over the per-entry terms makes the result independent of entry order; an empty map,
        // or one with only the two skipped entries, hashes to 0.
        hash ^= qHash(it.value().toByteArray(), 0) + qHash(it.key(), 0);
    }
    return hash;
}

QVariantMap createDataMap(const QString& format, const QVariant& value)
{
    return QVariantMap {{format, value}};
}

QVariantMap createDataMap(const QString& format, const QByteArray& value)
{
    return QVariantMap {{format, value}};
}

QVariantMap createDataMap(const QString& format, const QString& value)
{
    return createDataMap(format, value.toUtf8());
}

void setTextData(QVariantMap* data, const QString& text, const QString& format)
{
    data->insert(format, text.toUtf8());
}

QString textLabelForData(const QVariantMap& data, const QFont& font, const QString& format,
    bool escapeAmpersands, int maxWidthPixels, int maxLines)
{
    const QString notes = textFromData(data, mimeItemNotes);
    QString label;

    // Hidden content takes precedence over everything else, so its text never reaches the label.
    if (data.contains(mimeHidden)) {
        label = QObject::tr("<HIDDEN>", "Label for hidden/secret clipboard content");
    } else if (data.contains(mimeText)) {
        const QString text = textFromData(data, mimeText);
        // Counts line feeds plus one, so both "a\nb" and "a\n" give 2.
        const int lines = text.count(QLatin1Char('\n')) + 1;
        label = lines > 1 ? QObject::tr("%1 (%n lines)", "Label for multi-line text in clipboard", lines)
                          : QStringLiteral("%1");
        // The label keeps its own "%1" for elideText to fill: with format "[%1]" and two lines it
        // becomes "[%1 (2 lines)]", and elideText puts the elided text in place of %1 and
        // subtracts the width of "[ (2 lines)]" from the limit.
        if (!format.isEmpty())
            label = putInto(format, label);
        const QString shown = notes.isEmpty() ? text : notes + QStringLiteral(": ") + text;
        // Returns early because the notes are already part of the elided text and the format is
        // already applied; neither is added again below.
        return elideText(shown, font, label, escapeAmpersands, maxWidthPixels, maxLines);
    } else if (QStringList(data.keys()).indexOf(QRegExp(QStringLiteral("^image/.*"))) != -1) {
        label = QObject::tr("<IMAGE>", "Label for image in clipboard");
    } else if (data.contains(mimeUriList)) {
        label = QObject::tr("<FILES>", "Label for URLs/files in clipboard");
    } else if (data.isEmpty()) {
        label = QObject::tr("<EMPTY>", "Label for empty clipboard");
    } else {
        // Any other map, including one that holds only notes, gets "<DATA>".
        label = QObject::tr("<DATA>", "Label for data in clipboard");
    }

    // The notes are elided on their own, with no format, and put in front of the label.
    if (!notes.isEmpty()) {
        label = elideText(notes, font, QString(), escapeAmpersands, maxWidthPixels, maxLines)
            + QStringLiteral(": ") + label;
    }
    if (!format.isEmpty())
        label = putInto(format, label);
    return label;
}

QString elideText(const QString& text, const QFont& font, const QString& format,
    bool escapeAmpersands, int maxWidthPixels, int maxLines)
{
    // A width of zero or less falls back to twenty small icons.
    int maxWidth = maxWidthPixels < 1 ? 20 * smallIconSize() : maxWidthPixels;

    QStringList lines = text.split(QLatin1Char('\n'));
    const QRegExp nonBlank(QStringLiteral(".*\\S.*"));
    // QStringList::indexOf with a QRegExp matches whole strings, so ".*\\S.*" finds the first line
    // holding any non-space character; all-blank text starts at 0.
    int firstLine = lines.indexOf(nonBlank);
    if (firstLine == -1)
        firstLine = 0;
    // A start below 0 counts from the end of the list, as QStringList::lastIndexOf does.
    int lastLine = lines.lastIndexOf(nonBlank, firstLine + maxLines - 1);
    // Searching backwards from firstLine + maxLines - 1 finds the last non-blank line in that
    // window; -1 comes when every line is blank.
    if (lastLine == -1)
        lastLine = 0;

    // ["", "a", "b", "c"] with maxLines 2 gives firstLine 1 and lastLine 2, and so "...a" and
    // "b...". Trailing blank lines count as left out too, so "a\n" gives "a...".
    if (firstLine > 0)
        lines[firstLine].prepend(QStringLiteral("..."));
    if (lastLine < lines.size() - 1)
        lines[lastLine].append(QStringLiteral("..."));
    lines = lines.mid(firstLine, lastLine - firstLine + 1);

    const QFontMetrics metrics(font);
    // Reserves room for the format's own text, measured with %1 empty.
    if (!format.isEmpty())
        maxWidth -= metrics.horizontalAdvance(putInto(format, QString()));

    // A single line has its whitespace runs collapsed, leading spaces and tabs included.
    if (lines.size() == 1)
        lines[0] = lines[0].simplified();

    // Blank lines have no indent of their own and do not keep the others' from being removed.
    int indent = lines.isEmpty() ? 0 : lines.first().size();
    // A line with text at column 0 ends the search with no indent removed; a "..." put in front of
    // the first line has the same effect. "  a" and "    b" share an indent of 2 and become "a"
    // and "  b".
    for (const QString& line : qAsConst(lines)) {
        const int position = firstNonSpace(line);
        if (position == -1)
            continue;
        if (position == 0) {
            indent = 0;
            break;
        }
        indent = qMin(indent, position);
    }
    // Each line is elided on its own, so every line of the result may reach maxWidth.
    for (QString& line : lines)
        line = metrics.elidedText(line.mid(indent), Qt::ElideMiddle, maxWidth);

    QString result = lines.join(QLatin1Char('\n'));
    // Doubled before the format is applied, so ampersands in the format itself stay single; in Qt
    // widget labels "&&" shows one "&" instead of marking a shortcut key.
    if (escapeAmpersands)
        result.replace(QLatin1Char('&'), QStringLiteral("&&"));
    if (!format.isEmpty())
        result = putInto(format, result);
    return result;
}
