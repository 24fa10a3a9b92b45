// Clipboard content as data maps: encodings, MIME names, image conversion both ways, hashing,
// the clipboard itself, and the labels with their elision.

#include "KitTest.h"

#include "clipboard/ClipboardData.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFontMetrics>
#include <QImage>
#include <QMimeData>
#include <QStyle>
#include <QTextCodec>
#include <QUrl>

namespace {

// Encodes the image as PNG into a byte array, the form in which image data is stored in the maps.
QByteArray pngBytes(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QImage twoColourImage(QRgb left, QRgb right)
{
    // Two pixels of different colours, so that a conversion which lost or swapped pixels would
    // fail the comparison.
    QImage image(2, 1, QImage::Format_RGB32);
    image.setPixel(0, 0, left);
    image.setPixel(1, 0, right);
    return image;
}

// A GIF of one 1x1 frame, repeated to make an animation.
QByteArray gifBytes(int frames)
{
    // The lengths 19 and 23 are passed explicitly because the bytes contain zeros, which would
    // otherwise end the literals early; one frame block is appended per count, then the closing
    // byte.
    QByteArray gif("GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff", 19);
    for (int i = 0; i < frames; ++i)
        gif += QByteArray("!\xf9\x04\x00\x0a\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00", 23);
    return gif + ';';
}

} // namespace

class TestClipboardData : public QObject
{
    Q_OBJECT

private slots:
    // Removes the session name that mapToClipboard sets, so that it does not carry over into later
    // cases.
    void cleanup() { qunsetenv("WEXLO_SESSION_NAME"); }

    void codecGuess_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("codec");
        // The codec follows where the zero bytes fall: a\0b\0 has them at odd offsets, so
        // UTF-16LE, and \0a\0b at even ones, so UTF-16BE.
        QTest::newRow("utf-16le") << QByteArray("a\0b\0", 4) << QByteArray("UTF-16LE");
        QTest::newRow("utf-16be") << QByteArray("\0a\0b", 4) << QByteArray("UTF-16BE");
        QTest::newRow("utf-16be, two bytes") << QByteArray("\0a", 2) << QByteArray("UTF-16BE");
        QTest::newRow("utf-16le, six bytes") << QByteArray("a\0b\0c\0", 6) << QByteArray("UTF-16LE");
        // Three zeros out of four bytes point to UTF-32, with the byte order given by which end
        // the zeros are at.
        QTest::newRow("utf-32be") << QByteArray("\0\0\0a", 4) << QByteArray("UTF-32BE");
        QTest::newRow("utf-32le") << QByteArray("a\0\0\0", 4) << QByteArray("UTF-32LE");
        // Three bytes cannot be UTF-16 or UTF-32, so even all-zero bytes fall back to UTF-8, as
        // does empty input.
        QTest::newRow("three bytes") << QByteArray("\0\0\0", 3) << QByteArray("UTF-8");
        QTest::newRow("text") << QByteArray("abcd") << QByteArray("UTF-8");
        QTest::newRow("empty") << QByteArray() << QByteArray("UTF-8");
    }
    void codecGuess()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, codec);
        QCOMPARE(guessTextCodec(bytes)->name(), codec);
    }

    // Text and HTML come out as UTF-8 whatever their encoding; a URI list as its URLs.
    void bytesOfAFormat_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QByteArray>("bytes");
        const QString text = QStringLiteral("\u00e9t\u00e9");
        // The string's own UTF-16 units as raw bytes, two per character, with no byte order mark.
        QByteArray utf16le(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        QTest::newRow("utf-16le text") << "text/plain" << utf16le << text.toUtf8();
        // This codec writes a byte order mark before the text; the result must still come out as
        // plain UTF-8.
        QTest::newRow("utf-16 text with mark") << "text/plain" << QTextCodec::codecForName("UTF-16")->fromUnicode(text) << text.toUtf8();
        QTest::newRow("utf-32be text") << "text/plain" << QTextCodec::codecForName("UTF-32BE")->fromUnicode(text) << text.toUtf8();
        QTest::newRow("utf-8 text") << "text/plain" << text.toUtf8() << text.toUtf8();
        // The é is the single Latin-1 byte e9; the result holds c3 a9 in its place, with the meta
        // tag left as written.
        const QByteArray latin1Html("<html><head><meta charset=\"ISO-8859-1\"></head><body>\xe9</body></html>");
        QTest::newRow("html in its charset") << "text/html" << latin1Html
                                             << QByteArray("<html><head><meta charset=\"ISO-8859-1\"></head><body>\xc3\xa9</body></html>");
        // A format that is neither text nor HTML keeps its bytes untouched, even though they are
        // UTF-16.
        QTest::newRow("other format, raw") << "application/x-thing" << utf16le << utf16le;
    }
    void bytesOfAFormat()
    {
        QFETCH(QString, format);
        QFETCH(QByteArray, stored);
        QFETCH(QByteArray, bytes);
        QMimeData data;
        data.setData(format, stored);
        QCOMPARE(mimeDataBytes(data, format), bytes);
    }

    void uriList()
    {
        QMimeData data;
        data.setUrls({QUrl(QStringLiteral("file:///tmp/a b")), QUrl(QStringLiteral("https://example.org/x?y=1"))});
        // The URLs are joined by newlines with none after the last, and the space is not
        // percent-encoded.
        QCOMPARE(mimeDataBytes(data, QStringLiteral("text/uri-list")),
            QByteArray("file:///tmp/a b\nhttps://example.org/x?y=1"));
    }

    void imageFormats_data()
    {
        QTest::addColumn<QString>("mime");
        QTest::addColumn<QString>("format");
        // Only a lower-case "image/" prefix counts; the rest is upper-cased, so svg+xml gives
        // SVG+XML.
        QTest::newRow("png") << "image/png" << "PNG";
        QTest::newRow("svg") << "image/svg+xml" << "SVG+XML";
        QTest::newRow("case counts") << "Image/png" << "";
        // The Qt image type does not start with "image/", so it has no format.
        QTest::newRow("qt image") << "application/x-qt-image" << "";
        QTest::newRow("text") << "text/plain" << "";
    }
    void imageFormats()
    {
        QFETCH(QString, mime);
        QFETCH(QString, format);
        QCOMPARE(imageFormatForMime(mime), format);
    }

    void userFormats_data()
    {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<bool>("user");
        QTest::newRow("none") << QStringList() << false;
        // The owner, item, window title and hidden formats alone are not user data; adding notes
        // or text is.
        QTest::newRow("owner and item") << QStringList {mimeOwner, mimeItems} << false;
        QTest::newRow("title and hidden") << QStringList {mimeWindowTitle, mimeHidden} << false;
        QTest::newRow("notes count") << QStringList {mimeOwner, mimeItems, mimeItemNotes} << true;
        QTest::newRow("text") << QStringList {mimeText} << true;
    }
    void userFormats()
    {
        QFETCH(QStringList, keys);
        QFETCH(bool, user);
        QVariantMap data;
        // Only the keys matter here, so every value is the same byte.
        for (const QString& key : keys)
            data.insert(key, QByteArray("x"));
        QCOMPARE(containsUserFormats(data), user);
    }

    void mapHelpers()
    {
        // The string is stored as UTF-8 bytes; with only a URI list in the map, textFromData
        // returns that list.
        QVariantMap data = createDataMap(mimeUriList, QStringLiteral("file:///\u00e9"));
        QCOMPARE(data.value(mimeUriList), QVariant(QByteArray("file:///\xc3\xa9")));
        QCOMPARE(textFromData(data), QStringLiteral("file:///\u00e9"));
        setTextData(&data, QStringLiteral("plain \u00e9"));
        QCOMPARE(data.value(mimeText), QVariant(QByteArray("plain \xc3\xa9")));
        // Once plain text is present it is preferred, while naming the URI list format still reads
        // the list.
        QCOMPARE(textFromData(data), QStringLiteral("plain \u00e9"));
        QCOMPARE(textFromData(data, mimeUriList), QStringLiteral("file:///\u00e9"));
        // A byte array is stored as given, and a value of another type is kept as that type.
        QCOMPARE(createDataMap(QStringLiteral("a/b"), QByteArray("\xff")).value(QStringLiteral("a/b")), QVariant(QByteArray("\xff")));
        QCOMPARE(createDataMap(QStringLiteral("a/b"), QVariant(5)).value(QStringLiteral("a/b")), QVariant(5));

        QVERIFY(!hasOwnerFormat(data));
        // The clipboard mode counts as empty both when the key is missing and when it holds no
        // bytes.
        QVERIFY(clipboardModeIsEmpty(data));
        data.insert(mimeClipboardMode, QByteArray());
        QVERIFY(clipboardModeIsEmpty(data));
        data.insert(mimeClipboardMode, QByteArray("selection"));
        QVERIFY(!clipboardModeIsEmpty(data));
        data.insert(mimeOwner, QByteArray());
        // Only the presence of the owner key matters; an empty value still counts.
        QVERIFY(hasOwnerFormat(data));
    }

    void hashes()
    {
        QCOMPARE(hashData(QVariantMap()), 0u);
        QVariantMap a;
        a.insert(QStringLiteral("text/plain"), QByteArray("x"));
        a.insert(QStringLiteral("text/html"), QByteArray("<b>x</b>"));
        QVariantMap b;
        b.insert(QStringLiteral("text/html"), QByteArray("<b>x</b>"));
        b.insert(QStringLiteral("text/plain"), QByteArray("x"));
        // Insertion order does not change the hash.
        QCOMPARE(hashData(a), hashData(b));
        // Each entry adds qHash(value) + qHash(key) with seed 0, and the entries are combined with
        // XOR, which is why order does not matter.
        const uint expected = (qHash(QByteArray("<b>x</b>"), 0) + qHash(QStringLiteral("text/html"), 0))
            ^ (qHash(QByteArray("x"), 0) + qHash(QStringLiteral("text/plain"), 0));
        QCOMPARE(hashData(a), expected);

        b.insert(mimeOwner, QByteArray("session"));
        b.insert(mimeWindowTitle, QByteArray("window"));
        // Owner and window title are left out of the hash, while notes change it.
        QCOMPARE(hashData(b), hashData(a));
        b.insert(mimeItemNotes, QByteArray("notes"));
        QVERIFY(hashData(b) != hashData(a));
    }

    // Requested formats in order; an image format is made from the image once; the toolkit's
    // own formats come raw, over what the formats gave.
    void clipboardToMap()
    {
        QMimeData data;
        const QImage image = twoColourImage(qRgb(255, 0, 0), qRgb(0, 0, 255));
        data.setImageData(image);
        data.setText(QStringLiteral("caption"));
        data.setData(mimeOwner, "someone");
        data.setData(mimeHidden, "");
        data.setData(QStringLiteral("Upper/case"), "x");

        // Asks for two image formats the source does not hold directly, plain text, an image type
        // no writer has, HTML the source lacks, and the owner.
        const QVariantMap map = cloneMimeData(data,
            {QStringLiteral("image/png"), QStringLiteral("image/bmp"), QStringLiteral("text/plain"),
                QStringLiteral("image/unknown-kind"), QStringLiteral("text/html"), mimeOwner});
        QCOMPARE(map.value(mimeText), QVariant(QByteArray("caption")));
        // The PNG is written from the source image; converting it back to RGB32 compares pixel by
        // pixel.
        QCOMPARE(QImage::fromData(map.value(QStringLiteral("image/png")).toByteArray(), "PNG").convertToFormat(QImage::Format_RGB32), image);
        QCOMPARE(QImage::fromData(map.value(QStringLiteral("image/bmp")).toByteArray(), "BMP").convertToFormat(QImage::Format_RGB32), image);
        // Neither the unknown image type nor the missing HTML gets an entry, not even an empty
        // one.
        QVERIFY(!map.contains(QStringLiteral("image/unknown-kind")));
        QVERIFY(!map.contains(QStringLiteral("text/html")));
        QCOMPARE(map.value(mimeOwner), QVariant(QByteArray("someone")));
        // The hidden format was not asked for but is copied anyway, with its empty value.
        QVERIFY(map.contains(mimeHidden));
        QVERIFY(map.value(mimeHidden).toByteArray().isEmpty());

        // With no list every format is taken, except Upper/case, which is left out.
        const QVariantMap all = cloneMimeData(data);
        QVERIFY(!all.contains(QStringLiteral("Upper/case")));
        QCOMPARE(all.value(mimeText), QVariant(QByteArray("caption")));
        QCOMPARE(all.value(mimeOwner), QVariant(QByteArray("someone")));
    }

    // Every entry raw, this process as the owner, and the first still image that decodes as the
    // image data: an animation and a damaged picture are passed over.
    void mapToClipboard_data()
    {
        QTest::addColumn<QVariantMap>("map");
        QTest::addColumn<QImage>("image");
        const QImage red = twoColourImage(qRgb(255, 0, 0), qRgb(255, 0, 0));
        const QImage green = twoColourImage(qRgb(0, 255, 0), qRgb(0, 0, 0));
        QByteArray ppm;
        {
            QBuffer buffer(&ppm);
            buffer.open(QIODevice::WriteOnly);
            green.save(&buffer, "PPM");
        }
        // QVariantMap orders its keys, so image/png is tried before image/ppm; the red PNG decodes
        // and wins.
        QTest::newRow("png first") << QVariantMap {{QStringLiteral("image/png"), pngBytes(red)}, {QStringLiteral("image/ppm"), ppm}} << red;
        // The damaged PNG does not decode, so the green PPM after it becomes the image.
        QTest::newRow("damaged png") << QVariantMap {{QStringLiteral("image/png"), QByteArray("\x89PNG broken")}, {QStringLiteral("image/ppm"), ppm}} << green;
        // The two-frame GIF comes first in key order but is passed over as an animation.
        QTest::newRow("animation passed over") << QVariantMap {{QStringLiteral("image/gif"), gifBytes(2)}, {QStringLiteral("image/ppm"), ppm}} << green;
        QTest::newRow("no image") << QVariantMap {{QStringLiteral("text/plain"), QByteArray("x")}} << QImage();
    }
    void mapToClipboard()
    {
        QFETCH(QVariantMap, map);
        QFETCH(QImage, image);
        // The owner is taken from this variable, UTF-8 é included, and replaces the "replaced"
        // entry inserted below.
        qputenv("WEXLO_SESSION_NAME", "session \xc3\xa9");
        map.insert(mimeOwner, QByteArray("replaced"));
        std::unique_ptr<QMimeData> data(createMimeData(map));
        for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
            // Every entry except the owner has to come through byte for byte.
            if (it.key() != mimeOwner)
                QCOMPARE(data->data(it.key()), it.value().toByteArray());
        }
        QCOMPARE(data->data(mimeOwner), QByteArray("session \xc3\xa9"));
        QCOMPARE(data->hasImage(), !image.isNull());
        if (!image.isNull())
            QCOMPARE(qvariant_cast<QImage>(data->imageData()).convertToFormat(QImage::Format_RGB32), image);
    }

    void singleFrameGifIsAnImage()
    {
        // A GIF with a single frame counts as a still image.
        std::unique_ptr<QMimeData> data(createMimeData({{QStringLiteral("image/gif"), gifBytes(1)}}));
        QVERIFY(data->hasImage());
        qunsetenv("WEXLO_SESSION_NAME");
        std::unique_ptr<QMimeData> plain(createMimeData({}));
        // Without the session variable the owner format is still there, only empty.
        QVERIFY(plain->hasFormat(mimeOwner));
        QVERIFY(plain->data(mimeOwner).isEmpty());
    }

    void clipboardHolds()
    {
        QClipboard* clipboard = QGuiApplication::clipboard();
        // The notes entry is there to show that it is ignored when the clipboard is compared.
        const QVariantMap map {{mimeText, QByteArray("on the clipboard")},
            {QStringLiteral("application/x-custom"), QByteArray("\x01\x02")},
            {mimeItemNotes, QByteArray("not compared")}};
        // The clipboard takes ownership of the QMimeData that createMimeData returns.
        clipboard->setMimeData(createMimeData(map));
        if (!clipboardMimeData(QClipboard::Clipboard))
            QSKIP("this platform plugin has no clipboard");
        QVERIFY(clipboardContains(QClipboard::Clipboard, map));
        QVariantMap other = map;
        other.insert(mimeItemNotes, QByteArray("different notes"));
        other.insert(mimeOwner, QByteArray("another owner"));
        // Different notes and a different owner still match.
        QVERIFY(clipboardContains(QClipboard::Clipboard, other));
        other.insert(QStringLiteral("application/x-custom"), QByteArray("\x01"));
        // One changed byte in a custom format is a mismatch, as is a format the clipboard does not
        // hold at all.
        QVERIFY(!clipboardContains(QClipboard::Clipboard, other));
        QVERIFY(!clipboardContains(QClipboard::Clipboard, {{QStringLiteral("text/html"), QByteArray("x")}}));
        // An empty map matches any clipboard.
        QVERIFY(clipboardContains(QClipboard::Clipboard, {}));
    }

    // Labels at a width that elides nothing.
    void labels_data()
    {
        QTest::addColumn<QVariantMap>("data");
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("escape");
        QTest::addColumn<QString>("label");
        const QByteArray png = pngBytes(twoColourImage(0, 0));
        // Hidden data gives <HIDDEN> even when there is text beside it.
        QTest::newRow("hidden") << QVariantMap {{mimeHidden, QByteArray()}, {mimeText, QByteArray("secret")}} << QString() << false << "<HIDDEN>";
        QTest::newRow("three lines") << QVariantMap {{mimeText, QByteArray("a\nb\nc")}} << QString() << false << "a\nb\nc (3 lines)";
        // One line has its whitespace runs simplified; several lines keep their breaks and gain a
        // line count.
        QTest::newRow("one line, simplified") << QVariantMap {{mimeText, QByteArray("  x \t y  ")}} << QString() << false << "x y";
        QTest::newRow("in a format") << QVariantMap {{mimeText, QByteArray("a\nb")}} << "[%1]" << false << "[a\nb (2 lines)]";
        // Notes come first, then a colon and the text; with an image the notes are trimmed and the
        // image reads <IMAGE>.
        QTest::newRow("notes and text") << QVariantMap {{mimeText, QByteArray("t")}, {mimeItemNotes, QByteArray("n")}} << QString() << false << "n: t";
        QTest::newRow("notes and image") << QVariantMap {{QStringLiteral("image/png"), png}, {mimeItemNotes, QByteArray("  my note ")}} << QString() << false << "my note: <IMAGE>";
        QTest::newRow("files") << QVariantMap {{mimeUriList, QByteArray("file:///a")}} << QString() << false << "<FILES>";
        QTest::newRow("empty") << QVariantMap() << QString() << false << "<EMPTY>";
        QTest::newRow("data in a format") << QVariantMap {{QStringLiteral("application/x-y"), QByteArray("1")}} << "(%1)" << false << "(<DATA>)";
        // With escape on, each ampersand is doubled so that it does not turn into a shortcut
        // marker.
        QTest::newRow("ampersands") << QVariantMap {{mimeText, QByteArray("a&b")}} << QString() << true << "a&&b";
        QTest::newRow("ampersands kept") << QVariantMap {{mimeText, QByteArray("a&b")}} << QString() << false << "a&b";
    }
    void labels()
    {
        QFETCH(QVariantMap, data);
        QFETCH(QString, format);
        QFETCH(bool, escape);
        QFETCH(QString, label);
        // A width of 100000 and up to 10 lines leave every label unshortened.
        QCOMPARE(textLabelForData(data, QFont(), format, escape, 100000, 10), label);
    }

    void elision_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("maxLines");
        QTest::addColumn<QString>("elided");
        // Leading blank lines are dropped and "..." marks the cut at the front; with only 2 lines
        // shown, "..." also follows b.
        QTest::newRow("leading blank lines, more lines than shown") << "\n\na\nb\nc\nd" << 2 << "...a\nb...";
        QTest::newRow("blank lines between are kept") << "a\n\nb" << 5 << "a\n\nb";
        QTest::newRow("last shown line is the last non-blank") << "a\n\n\nb\nc" << 3 << "a...";
        QTest::newRow("no lines: up to the last non-blank") << "a\nb\n\n" << 0 << "a\nb...";
        // The smallest indent, 2, is taken off every line: "    a" becomes "  a" and "  b" becomes
        // "b".
        QTest::newRow("common indent removed") << "    a\n  b\n      c" << 5 << "  a\nb\n    c";
        QTest::newRow("indent stays when a line has none") << "  a\nb" << 5 << "  a\nb";
        // Blank and spaces-only lines do not count when the common indent is found, so the four
        // spaces come off.
        QTest::newRow("blank line does not keep the indent") << "    a\n\n    b" << 5 << "a\n\nb";
        QTest::newRow("spaces-only line does not either") << "    a\n  \n    b" << 5 << "a\n\nb";
        // With nothing but blank lines, only the marker is left.
        QTest::newRow("only blank lines") << "\n  \n" << 5 << "...";
    }
    void elision()
    {
        QFETCH(QString, text);
        QFETCH(int, maxLines);
        QFETCH(QString, elided);
        QCOMPARE(elideText(text, QFont(), QString(), false, 100000, maxLines), elided);
    }

    // Long lines are elided in the middle to the width left by the format; a width below 1
    // stands for twenty small icons.
    void elisionWidth()
    {
        const QFont font;
        const QFontMetrics metrics(font);
        // A single line far wider than 150 pixels, so it must be cut in the middle.
        const QString line = QString(200, QLatin1Char('w')) + QStringLiteral("middle") + QString(200, QLatin1Char('m'));
        QCOMPARE(elideText(line, font, QString(), false, 150, 1), metrics.elidedText(line, Qt::ElideMiddle, 150));
        const QString format = QStringLiteral("%1 (2 lines)");
        // With a format, the line gets 150 pixels less the advance of the format's text around %1.
        QCOMPARE(elideText(line + QStringLiteral("\nx"), font, format, false, 150, 5),
            format.arg(metrics.elidedText(line, Qt::ElideMiddle, 150 - metrics.horizontalAdvance(QStringLiteral(" (2 lines)")))
                + QStringLiteral("\nx")));
        // A width of 0 falls back to twenty times the style's small icon size.
        const int iconWidth = QApplication::style()->pixelMetric(QStyle::PM_SmallIconSize) * 20;
        QCOMPARE(elideText(line, font, QString(), false, 0, 1), metrics.elidedText(line, Qt::ElideMiddle, iconWidth));
        // The middle cut is marked with the ellipsis character U+2026.
        QVERIFY(elideText(line, font, QString(), false, 0, 1).contains(QChar(0x2026)));
    }
};

KIT_TEST_MAIN(TestClipboardData)
#include "tst_clipboarddata.moc"
