#pragma once

// Clipboard content as a plain data map (MIME type -> bytes, in QVariant), its text, hash and
// the short label by which it is shown. The functions that touch the system clipboard or the
// style run on the GUI thread; the others on any thread.

#include <QClipboard>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class QFont;
class QImage;
class QMimeData;
class QTextCodec;

inline const QString mimeText = QStringLiteral("text/plain");
inline const QString mimeHtml = QStringLiteral("text/html");
inline const QString mimeUriList = QStringLiteral("text/uri-list");

// Formats of the toolkit itself; all begin with mimePrivatePrefix.
inline const QString mimePrivatePrefix = QStringLiteral("application/x-wexlo-");
// Whole items; as an action's input format it stands for all the formats of the map.
inline const QString mimeItems = QStringLiteral("application/x-wexlo-item");
// Present when the content is hidden (any value).
inline const QString mimeHidden = QStringLiteral("application/x-wexlo-hidden");
// Notes text (UTF-8) shown in front of the label.
inline const QString mimeItemNotes = QStringLiteral("application/x-wexlo-item-notes");
// WEXLO_SESSION_NAME of the process that put the data on the clipboard.
inline const QString mimeOwner = QStringLiteral("application/x-wexlo-owner");
inline const QString mimeWindowTitle = QStringLiteral("application/x-wexlo-owner-window-title");
inline const QString mimeClipboardMode = QStringLiteral("application/x-wexlo-clipboard-mode");

// The system clipboard's data of the mode; owned by the clipboard, null when there is none.
const QMimeData* clipboardMimeData(QClipboard::Mode mode);

// Whether the clipboard holds every user format of the map with equal bytes.
bool clipboardContains(QClipboard::Mode mode, const QVariantMap& data);

// The formats of the mime data that begin with a lower-case letter.
QVariantMap cloneMimeData(const QMimeData& data);
// The requested formats, in the order given; an image format missing as bytes is made from the
// mime data's image. The toolkit's own formats come raw.
QVariantMap cloneMimeData(const QMimeData& data, const QStringList& formats);

// New mime data (the caller owns it) with every entry of the map, the owner set to this
// process's WEXLO_SESSION_NAME and, from the first decodable still image, image data.
QMimeData* createMimeData(const QVariantMap& data);

// Bytes of one format; text and HTML come as UTF-8 whatever their encoding, a URI list as its
// URLs joined by line feeds.
QByteArray mimeDataBytes(const QMimeData& data, const QString& format);

// UTF-32 or UTF-16 (either byte order) when zero bytes say so, else UTF-8. Never null.
QTextCodec* guessTextCodec(const QByteArray& bytes);
QString decodeText(const QByteArray& bytes, const QString& format);

QImage imageFromMimeData(const QMimeData& data);
// "image/png" gives "PNG"; empty for other types.
QString imageFormatForMime(const QString& mime);

QString textFromUtf8(const QByteArray& bytes);
QString textFromData(const QVariantMap& data, const QString& format);
// "text/plain" when the map has it, else "text/uri-list".
QString textFromData(const QVariantMap& data);

bool containsUserFormats(const QVariantMap& data);
bool hasOwnerFormat(const QVariantMap& data);
bool clipboardModeIsEmpty(const QVariantMap& data);

// Independent of insertion order; the owner and window-title entries do not count.
uint hashData(const QVariantMap& data);

QVariantMap createDataMap(const QString& format, const QVariant& value);
QVariantMap createDataMap(const QString& format, const QByteArray& value);
QVariantMap createDataMap(const QString& format, const QString& value);

void setTextData(QVariantMap* data, const QString& text, const QString& format = mimeText);

// The label of a content: its text (elided to the width and lines) with a line count, or
// "<HIDDEN>", "<IMAGE>", "<FILES>", "<EMPTY>", "<DATA>", with the notes in front. The format, when
// not empty, holds the label in place of "%1". A width below 1 means 20 small icons.
QString textLabelForData(const QVariantMap& data, const QFont& font, const QString& format,
    bool escapeAmpersands, int maxWidthPixels, int maxLines);

// The lines of the text from the first non-blank one, at most maxLines of them, with "..." where
// lines were left out, their common indent removed, each elided in the middle to the width.
QString elideText(const QString& text, const QFont& font, const QString& format,
    bool escapeAmpersands, int maxWidthPixels, int maxLines);
