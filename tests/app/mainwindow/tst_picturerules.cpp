// The picture list's plain rules (thumbnail sizes, looks, labels, start folders, the same-file
// test, the import's duplicates, the record time), the stored density fields of JPEG, PNG and
// BMP, the properties dialog and the folder loader.

#include "LoadPicMainOperation.h"
#include "PictureDensity.h"
#include "PictureListRules.h"
#include "PicturePropertiesDialog.h"

#include "QvTest.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QLabel>
#include <QSignalSpy>
#include <QTranslator>

using namespace PictureListRules;

namespace {

// A picture with the given density stored (dots per inch; 0 leaves Qt's default) in `format`.
QByteArray encodedPicture(const QSize& size, const char* format, int dpi = 0)
{
    // Fills with one solid colour, so each encoder produces a small picture whose only varying
    // property is the stored density.
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(40, 120, 200));
    if (dpi > 0) {
        // Turns dots per inch into dots per metre, rounding to nearest, because QImage keeps
        // density per metre: 300 dpi gives 300 / 0.0254 = 11811.02, plus 0.5 truncates to 11811.
        const int perMetre = int(dpi / 0.0254 + 0.5);
        image.setDotsPerMeterX(perMetre);
        image.setDotsPerMeterY(perMetre);
    }
    // The buffer writes into the local array, so after write returns the encoded bytes are already
    // in it.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.write(image);
    return bytes;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // True only when the file opens and every byte lands; a short write counts as failure.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QImage decoded(const QByteArray& bytes)
{
    // Decodes from memory so tests can check that rewritten bytes are still a readable picture; a
    // failed read gives a null QImage.
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return QImageReader(&buffer).read();
}

} // namespace

// The slots run in declaration order, and files made under the current folder persist between
// them: pics/a.jpg from startFolders is written again by sameFileIgnoresSpelling.
class TestPictureRules : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Installed before any dialog is built, so the label and unit texts compared later
        // ("Name:", "bytes", "Not stored") come out in English; the application owns the
        // translator.
        auto* english = new QTranslator(qApp);
        QVERIFY(english->load(QStringLiteral(":/image/qt_en_US.qm")));
        QCoreApplication::installTranslator(english);
    }

    void thumbnailSizes_data()
    {
        QTest::addColumn<QSize>("source");
        QTest::addColumn<QSize>("thumbnail");
        // Each expected size fits inside 240 by 180 with the aspect kept and fractions truncated,
        // so some rows, like this one, land a pixel short of the bound.
        QTest::newRow("2592x1944") << QSize(2592, 1944) << QSize(239, 180);
        QTest::newRow("4000x3000") << QSize(4000, 3000) << QSize(240, 180);
        QTest::newRow("1920x1080") << QSize(1920, 1080) << QSize(240, 135);
        QTest::newRow("3000x4000 turned") << QSize(3000, 4000) << QSize(135, 180);
        QTest::newRow("3264x2448") << QSize(3264, 2448) << QSize(240, 180);
        QTest::newRow("small, unscaled") << QSize(100, 50) << QSize(100, 50);
        QTest::newRow("just below both") << QSize(239, 179) << QSize(239, 179);
        // Sizes already at or under 240 by 180 come back unchanged, including those touching the
        // bound exactly.
        QTest::newRow("240 wide is scaled") << QSize(240, 100) << QSize(240, 100);
        QTest::newRow("180 high is scaled") << QSize(100, 180) << QSize(100, 180);
        QTest::newRow("tall strip, truncated") << QSize(50, 5000) << QSize(1, 179);
        // A zero source gives a default, invalid QSize rather than 0 by 0.
        QTest::newRow("empty") << QSize(0, 0) << QSize();
    }
    void thumbnailSizes()
    {
        QFETCH(QSize, source);
        QFETCH(QSize, thumbnail);
        QCOMPARE(thumbnailSize(source), thumbnail);
    }

    void labelsAndLooks()
    {
        // Only the text after the last dot goes, so "page.scan.png" keeps its inner dot and a name
        // with no dot stays whole.
        QCOMPARE(nameLabel(QStringLiteral("12_30_01_123.jpg")), QStringLiteral("12_30_01_123"));
        QCOMPARE(nameLabel(QStringLiteral("page.scan.png")), QStringLiteral("page.scan"));
        QCOMPARE(nameLabel(QStringLiteral("noext")), QStringLiteral("noext"));

        // Arguments are checked count then total; nothing checked is None even with no items at
        // all, and Some covers any partial count.
        QCOMPARE(checkAllLook(0, 0), CheckAllLook::None);
        QCOMPARE(checkAllLook(0, 5), CheckAllLook::None);
        QCOMPARE(checkAllLook(2, 5), CheckAllLook::Some);
        QCOMPARE(checkAllLook(5, 5), CheckAllLook::All);
        QVERIFY(checkAllStyleSheet(CheckAllLook::Some).contains(QLatin1String("indeter_nor")));
        // The None sheet is pinned to the exact string, tab included, so any whitespace change in
        // the rule breaks this comparison.
        QCOMPARE(checkAllStyleSheet(CheckAllLook::None),
                 QStringLiteral("QCheckBox::indicator:unchecked {\timage: "
                                "url(:/image/checkbox_unchecked.png); }"));

        // The first argument is a zero-based index shown one-based, so 2 of 5 reads "Num:3/5"
        // while -1, no current picture, shows 0.
        QCOMPARE(pictureCountText(-1, 0), QStringLiteral("Num:0/0"));
        QCOMPARE(pictureCountText(2, 5), QStringLiteral("Num:3/5"));
        QCOMPARE(pictureCountText(-1, 4), QStringLiteral("Num:0/4"));
    }

    void recordTime_data()
    {
        QTest::addColumn<int>("ms");
        QTest::addColumn<QString>("text");
        // Milliseconds always take three digits and hours two: 65042 ms is 1 minute, 5 seconds and
        // 42 ms, "00:01:05 042".
        QTest::newRow("0") << 0 << "00:00:00 000";
        QTest::newRow("7") << 7 << "00:00:00 007";
        QTest::newRow("42") << 42 << "00:00:00 042";
        QTest::newRow("999") << 999 << "00:00:00 999";
        QTest::newRow("59999") << 59999 << "00:00:59 999";
        QTest::newRow("60000") << 60000 << "00:01:00 000";
        QTest::newRow("65042") << 65042 << "00:01:05 042";
        QTest::newRow("610000") << 610000 << "00:10:10 000";
        QTest::newRow("3599999") << 3599999 << "00:59:59 999";
        // At one hour the text goes empty, and anything past it behaves the same.
        QTest::newRow("3600000 stops") << 3600000 << "";
        QTest::newRow("past the hour") << 7300000 << "";
    }
    void recordTime()
    {
        QFETCH(int, ms);
        QFETCH(QString, text);
        QCOMPARE(recordTimeText(ms), text);
        // Ties the limit test to the text: at-limit is true exactly for the rows whose expected
        // text is empty.
        QCOMPARE(recordTimeAtLimit(ms), text.isEmpty());
    }

    void startFolders()
    {
        const QString here = QDir::currentPath();
        const QString picture = here + QStringLiteral("/pics/a.jpg");
        // Real files are needed because the start-folder rules ask whether the stored path exists
        // and is a file.
        QVERIFY(QDir().mkpath(here + QStringLiteral("/pics")));
        QVERIFY(QDir().mkpath(here + QStringLiteral("/last")));
        QVERIFY(writeFile(picture, "x"));
        QVERIFY(writeFile(here + QStringLiteral("/last/old.avi"), "x"));

        // An existing file stands for its folder; a folder or a deleted file is used as it is.
        QCOMPARE(exportStartFolder(here + QStringLiteral("/last/old.avi"), picture),
                 here + QStringLiteral("/last/"));
        // With no stored path the export dialog starts in the current picture's folder, given with
        // a trailing slash.
        QCOMPARE(exportStartFolder(QString(), picture), here + QStringLiteral("/pics/"));
        QCOMPARE(exportStartFolder(here + QStringLiteral("/last/"), picture),
                 here + QStringLiteral("/last/"));
        // A file that no longer exists is not reduced to its folder; the stored path is returned
        // untouched.
        QCOMPARE(exportStartFolder(here + QStringLiteral("/last/gone.avi"), picture),
                 here + QStringLiteral("/last/gone.avi"));

        // Here the second argument is the fallback folder, returned as given when nothing is
        // stored.
        QCOMPARE(recordStartFolder(QString(), QStringLiteral("/data/out/")),
                 QStringLiteral("/data/out/"));
        QCOMPARE(recordStartFolder(here + QStringLiteral("/last/old.avi"), QStringLiteral("/x/")),
                 here + QStringLiteral("/last/"));
        QCOMPARE(recordStartFolder(here + QStringLiteral("/last/gone.avi"), QStringLiteral("/x/")),
                 here + QStringLiteral("/last/gone.avi"));
        // The result keeps the trailing separator, matching the folders the start-folder rules
        // return.
        QCOMPARE(folderOf(QStringLiteral("/a/b/c.avi")), QStringLiteral("/a/b/"));
    }

    void sameFileIgnoresSpelling()
    {
        const QString here = QDir::currentPath();
        QVERIFY(QDir().mkpath(here + QStringLiteral("/pics/sub")));
        const QString picture = here + QStringLiteral("/pics/a.jpg");
        QVERIFY(writeFile(picture, "x"));
        QVERIFY(writeFile(here + QStringLiteral("/pics/b.jpg"), "x"));
        // A file link and a folder link let the comparison prove it resolves links on both sides,
        // not just normalises text.
        QVERIFY(QFile::link(picture, here + QStringLiteral("/pics/link.jpg")));
        QVERIFY(QFile::link(here + QStringLiteral("/pics"), here + QStringLiteral("/linked")));

        QVERIFY(isSameFile(picture, picture));
        // Dot-dot through an existing subfolder, doubled slashes and a relative path from the
        // current folder all reach the same file.
        QVERIFY(isSameFile(picture, here + QStringLiteral("/pics/sub/../a.jpg")));
        QVERIFY(isSameFile(picture, here + QStringLiteral("//pics/./a.jpg")));
        QVERIFY(isSameFile(picture, here + QStringLiteral("/pics/link.jpg")));
        QVERIFY(isSameFile(here + QStringLiteral("/linked/a.jpg"), picture));
        QVERIFY(isSameFile(QStringLiteral("pics/a.jpg"), picture));
        QVERIFY(!isSameFile(picture, here + QStringLiteral("/pics/b.jpg")));
        // A different letter case is expected not to match, even where the only difference is
        // spelling.
        QVERIFY(!isSameFile(picture, here + QStringLiteral("/pics/A.jpg")));
        QVERIFY(!isSameFile(picture, here + QStringLiteral("/pics/missing.jpg")));
        // A missing file never matches, not even itself, so identity needs the file to exist.
        QVERIFY(!isSameFile(here + QStringLiteral("/pics/missing.jpg"),
                            here + QStringLiteral("/pics/missing.jpg")));
        // An empty path matches nothing, including another empty path.
        QVERIFY(!isSameFile(QString(), picture));
        QVERIFY(!isSameFile(QString(), QString()));
    }

    void importDuplicates()
    {
        // The first list holds names already present, the second the chosen paths: /other/a.jpg
        // and /z/B.png clash exactly and are refused, /other/b.png differs only in case from B.png
        // and goes in, and both c.v2.jpg copies go in.
        const ImportSplit split = splitImport(
            {QStringLiteral("a.jpg"), QStringLiteral("B.png")},
            {QStringLiteral("/other/a.jpg"), QStringLiteral("/other/b.png"),
             QStringLiteral("/x/c.v2.jpg"), QStringLiteral("/y/c.v2.jpg"),
             QStringLiteral("/z/B.png")});
        // Case counts; two chosen files of one name both go in; the report names the text before
        // the first dot.
        QCOMPARE(split.toAdd, QStringList({QStringLiteral("/other/b.png"),
                                           QStringLiteral("/x/c.v2.jpg"),
                                           QStringLiteral("/y/c.v2.jpg")}));
        QCOMPARE(split.refusedBaseNames, QStringList({QStringLiteral("a"), QStringLiteral("B")}));
    }

    void jpegDensity()
    {
        QByteArray jpeg = encodedPicture(QSize(32, 16), "jpg", 300);
        PictureDensity::Stored stored = PictureDensity::read(jpeg);
        QCOMPARE(stored.format, PictureDensity::Format::Jpeg);
        QVERIFY(stored.present);
        // For JPEG, unit 1 means the x and y fields are dots per inch, so 300 reads back
        // unchanged.
        QCOMPARE(stored.unit, 1);
        QCOMPARE(stored.x, 300u);
        int x = 0;
        int y = 0;
        QVERIFY(PictureDensity::dotsPerInch(stored, &x, &y));
        QCOMPARE(x, 300);

        // Dots per centimetre, different per direction.
        stored.unit = 2;
        stored.x = 100;
        stored.y = 50;
        QVERIFY(PictureDensity::write(&jpeg, stored));
        QVERIFY(PictureDensity::dotsPerInch(PictureDensity::read(jpeg), &x, &y));
        // Unit 2 is dots per centimetre, converted by 2.54: 100 per cm gives 254 dpi and 50 gives
        // 127, each axis on its own.
        QCOMPARE(x, 254);
        QCOMPARE(y, 127);
        // The rewrite must leave the picture decodable at its original size.
        QCOMPARE(decoded(jpeg).size(), QSize(32, 16));

        // An aspect ratio alone, and a density of 0 (captures before any DPI is chosen), hold no
        // density.
        stored.unit = 0;
        QVERIFY(PictureDensity::write(&jpeg, stored));
        // Unit 0 keeps 100 by 50 as a ratio only, so no dots per inch can be reported.
        QVERIFY(!PictureDensity::dotsPerInch(PictureDensity::read(jpeg), &x, &y));
        stored.unit = 1;
        stored.x = 0;
        stored.y = 0;
        QVERIFY(PictureDensity::write(&jpeg, stored));
        QVERIFY(!PictureDensity::dotsPerInch(PictureDensity::read(jpeg), &x, &y));

        // Bytes that are no JPEG are not touched.
        QByteArray png = encodedPicture(QSize(8, 8), "png", 300);
        const QByteArray before = png;
        // The record still says JPEG, so writing it into PNG bytes is refused and the array must
        // compare equal to the saved copy.
        QVERIFY(!PictureDensity::write(&png, stored));
        QCOMPARE(png, before);
    }

    void pngDensity()
    {
        QByteArray png = encodedPicture(QSize(20, 10), "png", 200);
        PictureDensity::Stored stored = PictureDensity::read(png);
        QVERIFY(stored.present);
        // In PNG, unit 1 means per metre, so stored holds roughly 7874 per axis and dotsPerInch
        // converts that back to 200.
        QCOMPARE(stored.unit, 1);
        int x = 0;
        // A null y pointer is accepted when only one axis is wanted.
        QVERIFY(PictureDensity::dotsPerInch(stored, &x, nullptr));
        QCOMPARE(x, 200);

        // Removed, then put back with another value: the chunk's checksum must hold, or the
        // decoder refuses the file.
        PictureDensity::Stored none;
        // A default record marks nothing present; writing it with the PNG format set strips the
        // density chunk.
        none.format = PictureDensity::Format::Png;
        QVERIFY(PictureDensity::write(&png, none));
        QVERIFY(!PictureDensity::read(png).present);
        QVERIFY(!decoded(png).isNull());

        // Written in PNG's own per-metre terms, the value the decoder must then report through
        // dotsPerMeterX.
        stored.x = stored.y = 23622; // 600 dpi
        QVERIFY(PictureDensity::write(&png, stored));
        const QImage image = decoded(png);
        QVERIFY(!image.isNull());
        QCOMPARE(image.dotsPerMeterX(), 23622);
        QCOMPARE(image.size(), QSize(20, 10));
    }

    void bmpDensity()
    {
        QByteArray bmp = encodedPicture(QSize(5, 3), "bmp", 150);
        PictureDensity::Stored stored = PictureDensity::read(bmp);
        QVERIFY(stored.present);
        int x = 0;
        QVERIFY(PictureDensity::dotsPerInch(stored, &x, nullptr));
        QCOMPARE(x, 150);
        // A zero density in BMP reads back as holding no density, like JPEG's zero case.
        stored.x = stored.y = 0;
        QVERIFY(PictureDensity::write(&bmp, stored));
        QVERIFY(!PictureDensity::dotsPerInch(PictureDensity::read(bmp), &x, nullptr));
        QCOMPARE(decoded(bmp).size(), QSize(5, 3));
    }

    void damagedHeadersAreSafe_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        // These rows are shortened or lengths overrun on purpose; reading must report nothing
        // present without reading past the array.
        QTest::newRow("jpeg start only") << QByteArray("\xff\xd8\xff", 3);
        QTest::newRow("jpeg short segment") << QByteArray("\xff\xd8\xff\xe0\x00\x01", 6);
        QTest::newRow("jpeg segment past the end")
            << QByteArray("\xff\xd8\xff\xe0\x7f\xff" "JFIF\0", 11);
        QTest::newRow("png chunk past the end")
            << QByteArray("\x89PNG\r\n\x1a\n\x7f\xff\xff\xffIHDR", 16);
        QTest::newRow("bmp short") << QByteArray("BM0123456789abcdef", 18);
    }
    void damagedHeadersAreSafe()
    {
        QFETCH(QByteArray, bytes);
        const PictureDensity::Stored stored = PictureDensity::read(bytes);
        QVERIFY(!stored.present);
        QByteArray copy = bytes;
        PictureDensity::Stored some;
        // Formats are detected from the bytes, so the empty and short BMP rows get whatever
        // formatOf makes of them.
        some.format = PictureDensity::formatOf(bytes);
        some.present = true;
        some.unit = 1;
        some.x = some.y = 300;
        // PNG rows are left out of the write check; for every other row a full density record must
        // still be refused.
        if (some.format != PictureDensity::Format::Png)
            QVERIFY(!PictureDensity::write(&copy, some));
    }

    void propertiesOfAPicture()
    {
        const QString folder = QDir::currentPath() + QStringLiteral("/props");
        QVERIFY(QDir().mkpath(folder));
        // The name carries markup characters and an entity to show it reaches the dialog
        // unchanged.
        const QString path = folder + QStringLiteral("/<b>scan &amp; #1.jpg");
        const QByteArray jpeg = encodedPicture(QSize(640, 480), "jpg", 300);
        QVERIFY(writeFile(path, jpeg));

        const PictureProperties p = PictureProperties::of(path);
        QCOMPARE(p.name, QStringLiteral("<b>scan &amp; #1.jpg"));
        QCOMPARE(p.folder, folder);
        QVERIFY2(p.type.endsWith(QLatin1String("(.jpg)")), qPrintable(p.type));
        // The byte count is the exact encoded length, formatted with the translated "bytes" unit.
        QCOMPARE(p.size, QStringLiteral("%1 bytes").arg(jpeg.size()));
        QCOMPARE(p.dimensions, QStringLiteral("640 x 480 pixels"));
        // The value comes from the JPEG's stored 300 dpi, not from the pixel size.
        QCOMPARE(p.dpi, QStringLiteral("300"));
        QVERIFY(!p.modified.isEmpty());
        QVERIFY(!p.created.isEmpty());

        PicturePropertiesDialog dialog(path, QStringLiteral("Picture properties"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Picture properties"));
        auto* name = dialog.findChild<QLabel*>(QStringLiteral("propertyName"));
        QVERIFY(name);
        // A file name is outside text: shown as it is, never as markup.
        QCOMPARE(name->textFormat(), Qt::PlainText);
        QCOMPARE(name->text(), p.name);
        // Every value label listed by the dialog must exist, show plain text and refuse editing,
        // whatever it displays.
        for (const char* valueName : PicturePropertiesDialog::kValueNames) {
            auto* value = dialog.findChild<QLabel*>(QLatin1String(valueName));
            QVERIFY2(value, valueName);
            QCOMPARE(value->textFormat(), Qt::PlainText);
            QVERIFY(!(value->textInteractionFlags() & Qt::TextEditable));
        }
        const QList<QLabel*> labels = dialog.findChildren<QLabel*>();
        QStringList texts;
        for (QLabel* label : labels)
            texts << label->text();
        // Plain label texts come through the installed English translator.
        QVERIFY(texts.contains(QStringLiteral("Name:")));
        QVERIFY(texts.contains(QStringLiteral("DPI:")));
    }

    void propertiesWithoutDensity()
    {
        QByteArray jpeg = encodedPicture(QSize(16, 16), "jpg", 300);
        PictureDensity::Stored stored = PictureDensity::read(jpeg);
        // Unit 0 with 1 by 1 is a ratio only, so the properties fall back to "Not stored".
        stored.unit = 0;
        stored.x = stored.y = 1;
        QVERIFY(PictureDensity::write(&jpeg, stored));
        const QString path = QDir::currentPath() + QStringLiteral("/aspect.jpg");
        QVERIFY(writeFile(path, jpeg));
        QCOMPARE(PictureProperties::of(path).dpi, QStringLiteral("Not stored"));

        const QString broken = QDir::currentPath() + QStringLiteral("/broken.png");
        QVERIFY(writeFile(broken, "not a picture"));
        const PictureProperties p = PictureProperties::of(broken);
        QVERIFY(p.dimensions.isEmpty());
        QCOMPARE(p.dpi, QStringLiteral("Not stored"));
        // Size is read from the file even when decoding fails: "not a picture" is 13 bytes, while
        // dimensions stay empty.
        QCOMPARE(p.size, QStringLiteral("13 bytes"));
    }

    void loaderReportsAtMostFifty()
    {
        const QString folder = QDir::currentPath() + QStringLiteral("/load");
        QVERIFY(QDir().mkpath(folder));
        const QByteArray jpeg = encodedPicture(QSize(8, 8), "jpg");
        // Five more pictures than the bound, so a missing limit shows as extra signals.
        for (int i = 0; i < 55; ++i)
            QVERIFY(writeFile(folder + QStringLiteral("/p%1.jpg").arg(i), jpeg));
        QVERIFY(writeFile(folder + QStringLiteral("/notes.txt"), "x"));
        // A folder named like a picture and a text file must both be skipped; the path check below
        // rejects anything that is not a regular .jpg file.
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/dir.jpg")));

        LoadPicMainOperation loader(folder);
        QSignalSpy spy(&loader, &LoadPicMainOperation::onLoadPicSignal);
        loader.start();
        // Waits for the loader's thread to finish, then polls the spy, since signals may still be
        // arriving when the wait returns.
        QVERIFY(loader.wait(60000));
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), LoadPicMainOperation::kMaxPictures, 30000);
        for (const QList<QVariant>& signal : spy) {
            // Each signal carries the picture's full path as its first argument.
            const QString path = signal.at(0).toString();
            QVERIFY2(path.startsWith(folder + QLatin1Char('/')), qPrintable(path));
            QVERIFY2(path.endsWith(QLatin1String(".jpg")) && QFileInfo(path).isFile(),
                     qPrintable(path));
        }

        // Fewer pictures than the bound: each once, whatever its pattern.
        const QString few = QDir::currentPath() + QStringLiteral("/few");
        QVERIFY(QDir().mkpath(few));
        QVERIFY(writeFile(few + QStringLiteral("/a.png"), encodedPicture(QSize(4, 4), "png")));
        QVERIFY(writeFile(few + QStringLiteral("/b.bmp"), encodedPicture(QSize(4, 4), "bmp")));
        // The GIF file holds only a header, and three files yield exactly two signals here.
        QVERIFY(writeFile(few + QStringLiteral("/c.gif"), "GIF89a"));
        LoadPicMainOperation small(few);
        QSignalSpy smallSpy(&small, &LoadPicMainOperation::onLoadPicSignal);
        small.start();
        QVERIFY(small.wait(60000));
        QTRY_COMPARE_WITH_TIMEOUT(smallSpy.count(), 2, 30000);
    }
};

QV_TEST_MAIN(TestPictureRules)
#include "tst_picturerules.moc"
