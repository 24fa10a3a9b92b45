/*
 * Tests the export rules: output file names, picture scaling, PDF and OFD picture fitting, PDF
 * page planning, JPEG checks and decoding, files that must not be replaced, and stored export
 * settings. Most slots come in pairs: a _data slot fills rows, and the matching slot fetches each
 * row and compares one call against the expected value. The layout rows use the A4 area below with
 * 12 taken off each length, which leaves 2417x3446 for a picture. The pages tests feed pdfFit and
 * pdfLookAheadHeight into one PdfPagePlanner per row, in picture order. The file and settings
 * tests create their files in the working directory and reopen them to check the bytes or keys.
 */
#include "ExportFiles.h"
#include "ExportLayout.h"
#include "ExportNaming.h"
#include "ExportSettings.h"

#include "QvTest.h"

#include <QBuffer>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>

using namespace ExportLayout;

namespace {

// Printable area of an A4 portrait page at 300 dpi with margins of 6 points.
constexpr int kA4Width = 2429;
// The fit and page tests take 12 off each length, which leaves 2417 wide and 3446 high.
constexpr int kA4Height = 3458;

// A solid one-colour RGB32 image, so any test size can be built without files.
QImage picture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(40, 90, 160));
    return image;
}

// Encodes the image as JPEG into memory at the writer's default quality.
QByteArray jpegBytes(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpg");
    writer.write(image);
    return bytes;
}

// Creates or truncates the file and checks that every byte was written. The checks return only
// from this helper, but the failure is still recorded for the running test.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
}

} // namespace

class TestExportRules : public QObject
{
    Q_OBJECT
private slots:
    // Each name must be 32 lowercase hex digits, and the set proves that 100 calls give 100
    // different names, because duplicates would collapse.
    void uniqueName()
    {
        QSet<QString> names;
        const QRegularExpression hex(QStringLiteral("^[0-9a-f]{32}$"));
        for (int i = 0; i < 100; ++i) {
            const QString name = makeUniqueName();
            QVERIFY2(hex.match(name).hasMatch(), qPrintable(name));
            names.insert(name);
        }
        QCOMPARE(names.size(), 100);
    }

    // Page types 0, 1 and 2 name A4, A3 and A5, and layouts 0 and 1 name Portrait and Landscape.
    // Other values fall back to A4 and Portrait. A folder without a trailing slash gets one.
    void pdfNames_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<int>("pageType");
        QTest::addColumn<int>("pageLayout");
        QTest::addColumn<QString>("name");
        QTest::newRow("A4 portrait") << "/out/" << 0 << 0 << "/out/u_A4_Portrait.pdf";
        QTest::newRow("A3 portrait") << "/out/" << 1 << 0 << "/out/u_A3_Portrait.pdf";
        QTest::newRow("A5 landscape") << "/out/" << 2 << 1 << "/out/u_A5_Landscape.pdf";
        QTest::newRow("unknown values fall back") << "/out/" << 7 << 3 << "/out/u_A4_Portrait.pdf";
        QTest::newRow("folder without slash") << "/out" << 1 << 1 << "/out/u_A3_Landscape.pdf";
    }
    void pdfNames()
    {
        QFETCH(QString, folder);
        QFETCH(int, pageType);
        QFETCH(int, pageLayout);
        QFETCH(QString, name);
        QCOMPARE(pdfFileName(folder, QStringLiteral("u"), pageType, pageLayout), name);
    }

    // A partial file is hidden behind a leading dot and keeps the target suffix before .part. An
    // image target keeps the source file name.
    void otherNames()
    {
        QCOMPARE(ofdFileName(QStringLiteral("/out/"), QStringLiteral("u")), QStringLiteral("/out/u.ofd"));
        QCOMPARE(ofdFileName(QStringLiteral("/out"), QStringLiteral("u")), QStringLiteral("/out/u.ofd"));
        QCOMPARE(partialFileName(QStringLiteral("/out/"), QStringLiteral("u"), QStringLiteral("pdf")),
                 QStringLiteral("/out/.u.pdf.part"));
        QCOMPARE(imageTargetName(QStringLiteral("/out/"), QStringLiteral("/pics/10_11_12_013.jpg")),
                 QStringLiteral("/out/10_11_12_013.jpg"));
        // The base name stops at the first dot, the suffix starts after the last one.
        QCOMPARE(imageCopyName(QStringLiteral("/out/"), QStringLiteral("/pics/page.two.jpg"), 42),
                 QStringLiteral("/out/page_copy_42.jpg"));
        // Without a suffix, the copy name ends at the counter, with no trailing dot.
        QCOMPARE(imageCopyName(QStringLiteral("/out/"), QStringLiteral("/pics/plain"), 0),
                 QStringLiteral("/out/plain_copy_0"));
    }

    // Each row scales a 3264x2448 picture. Type 1 fixes the width and keeps the proportions, type
    // 2 fixes the height, and type 3 takes both values as given. Type 0 and unknown types keep the
    // captured size. A zero or negative value that the chosen type needs gives a null image.
    void scaling_data()
    {
        QTest::addColumn<int>("scaleType");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QSize>("result");
        QTest::newRow("as captured") << 0 << 0 << 0 << QSize(3264, 2448);
        QTest::newRow("unknown type keeps it") << 9 << 10 << 10 << QSize(3264, 2448);
        QTest::newRow("to a width") << 1 << 800 << 0 << QSize(800, 600);
        QTest::newRow("to a height") << 2 << 0 << 600 << QSize(800, 600);
        QTest::newRow("width x height") << 3 << 100 << 900 << QSize(100, 900);
        QTest::newRow("width 0") << 1 << 0 << 600 << QSize();
        QTest::newRow("negative height") << 2 << 800 << -5 << QSize();
        QTest::newRow("height 0 of both") << 3 << 800 << 0 << QSize();
    }
    void scaling()
    {
        QFETCH(int, scaleType);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QSize, result);
        const QImage out = scaled(picture(3264, 2448), scaleType, width, height);
        // A null image is mapped to an invalid QSize so that it can match the rows that expect
        // one.
        QCOMPARE(out.isNull() ? QSize() : out.size(), result);
    }

    // Fitting only shrinks and truncates. For 3264x2448, 2448*2417/3264 = 1812.8, which gives
    // 1812. For 2000x5000, 2000*3446/5000 = 1378.4, which gives 1378. A 1x50000 picture keeps a
    // width of 1 instead of dropping to 0.
    void fit_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("drawn");
        QTest::newRow("smaller both ways") << QSize(1000, 1700) << QSize(1000, 1700);
        QTest::newRow("captured page") << QSize(3264, 2448) << QSize(2417, 1812);
        QTest::newRow("taller than the page") << QSize(2000, 5000) << QSize(1378, 3446);
        // Exactly the available width already takes the scaling branch (factor 1).
        QTest::newRow("available width") << QSize(2417, 100) << QSize(2417, 100);
        QTest::newRow("one pixel wide and very tall") << QSize(1, 50000) << QSize(1, 3446);
    }
    void fit()
    {
        QFETCH(QSize, picture);
        QFETCH(QSize, drawn);
        QCOMPARE(pdfFit(picture, kA4Width, kA4Height), drawn);
        // The centred x is half the free width of the available area; for 1000 wide that is (2417
        // - 1000) / 2 = 708.
        QCOMPARE(pdfCentredX(drawn.width(), kA4Width), (kA4Width - 12 - drawn.width()) / 2);
    }

    // The rows expect 0 for an invalid size and the picture's own height when it fits unscaled. A
    // picture scaled to the width gives its fitted height plus a 12 gap. A picture limited by the
    // height gives the full 3446.
    void lookAhead_data()
    {
        QTest::addColumn<QSize>("next");
        QTest::addColumn<int>("height");
        QTest::newRow("none or unreadable") << QSize() << 0;
        QTest::newRow("small") << QSize(1000, 1700) << 1700;
        QTest::newRow("wide: fitted height and a gap") << QSize(3264, 2448) << 1812 + 12;
        QTest::newRow("tall: the available height") << QSize(1000, 5000) << 3446;
    }
    void lookAhead()
    {
        QFETCH(QSize, next);
        QFETCH(int, height);
        QCOMPARE(pdfLookAheadHeight(next, kA4Width, kA4Height), height);
    }

    // Each row: the picture heights (width 1000; 0 for one that cannot be read) and the expected
    // page and top of each readable picture.
    void pages_data()
    {
        // Each top moves down by the drawn height plus a 12 gap: 6, then 6 + 1700 + 12 = 1718. A
        // third 1700 would start at 3430 and run past the page, so it opens page 1 at 6. Four
        // pictures 1000 high stack at 6, 1018 and 2030, and the fourth moves on to page 1.
        QTest::addColumn<QVector<int>>("heights");
        QTest::addColumn<QVector<int>>("pages");
        QTest::addColumn<QVector<int>>("tops");
        QTest::newRow("three of 1700 on a page pair")
            << QVector<int> { 1700, 1700, 1700 } << QVector<int> { 0, 0, 1 } << QVector<int> { 6, 1718, 6 };
        // A last picture of 3440 fills page 0. With nothing after it, or only an unreadable entry,
        // no page 1 may be opened.
        QTest::newRow("no page after the last picture")
            << QVector<int> { 3440 } << QVector<int> { 0 } << QVector<int> { 6 };
        QTest::newRow("no blank page for an unreadable last picture")
            << QVector<int> { 3440, 0 } << QVector<int> { 0 } << QVector<int> { 6 };
        QTest::newRow("unreadable picture between two")
            << QVector<int> { 1700, 0, 2000 } << QVector<int> { 0, 1 } << QVector<int> { 6, 6 };
        QTest::newRow("unreadable first picture")
            << QVector<int> { 0, 1700, 1700 } << QVector<int> { 0, 0 } << QVector<int> { 6, 1718 };
        QTest::newRow("small pictures stack")
            << QVector<int> { 1000, 1000, 1000, 1000 } << QVector<int> { 0, 0, 0, 1 }
            << QVector<int> { 6, 1018, 2030, 6 };
    }
    void pages()
    {
        QFETCH(QVector<int>, heights);
        QFETCH(QVector<int>, pages);
        QFETCH(QVector<int>, tops);
        PdfPagePlanner planner(kA4Width, kA4Height);
        QVector<int> placedPages;
        QVector<int> placedTops;
        for (int i = 0; i < heights.size(); ++i) {
            // Unreadable entries never reach the planner, so they leave no gap and no blank page.
            if (heights[i] == 0)
                continue;
            const QSize drawn = pdfFit(QSize(1000, heights[i]), kA4Width, kA4Height);
            // Only the entry right after this one is looked at, and an unreadable entry counts as
            // no next picture.
            const QSize next = i + 1 < heights.size() && heights[i + 1] > 0 ? QSize(1000, heights[i + 1]) : QSize();
            const PdfPlacement placement = planner.place(drawn, pdfLookAheadHeight(next, kA4Width, kA4Height));
            placedPages.append(placement.page);
            placedTops.append(placement.rect.top());
            // Every row uses width 1000, which is drawn unscaled, so x is always 708.
            QCOMPARE(placement.rect.left(), (kA4Width - 12 - 1000) / 2);
        }
        QCOMPARE(placedPages, pages);
        QCOMPARE(placedTops, tops);
        // The count is one past the last page used, which proves that no page was opened after the
        // last picture.
        QCOMPARE(planner.pageCount(), pages.last() + 1);
    }

    // Whatever the sizes and unreadable entries, every picture lies inside the printable area
    // and pages are used in order without gaps, for each page size.
    void insidePrintableArea()
    {
        // Both orientations of the A4 area and two more areas are checked.
        const QVector<QSize> areas { QSize(kA4Width, kA4Height), QSize(kA4Height, kA4Width), QSize(3458, 4912),
                                     QSize(1703, 2430) };
        // A fixed seed draws the same sizes on every run, so a failure repeats.
        QRandomGenerator random(20261216);
        for (const QSize& area : areas) {
            for (int round = 0; round < 200; ++round) {
                QVector<QSize> sizes;
                const int count = 1 + int(random.bounded(8));
                for (int i = 0; i < count; ++i) {
                    // Each round has 1 to 8 entries. About one in five is invalid, the case of an
                    // unreadable picture. The others take each side from 1 to 6000.
                    if (random.bounded(5) == 0)
                        sizes.append(QSize());
                    else
                        sizes.append(QSize(1 + int(random.bounded(6000)), 1 + int(random.bounded(6000))));
                }
                PdfPagePlanner planner(area.width(), area.height());
                int lastPage = 0;
                for (int i = 0; i < count; ++i) {
                    if (!sizes[i].isValid())
                        continue;
                    const QSize drawn = pdfFit(sizes[i], area.width(), area.height());
                    // Unlike the pages test, this passes an invalid next size straight into
                    // pdfLookAheadHeight.
                    const QSize next = i + 1 < count ? sizes[i + 1] : QSize();
                    const PdfPlacement placement
                        = planner.place(drawn, pdfLookAheadHeight(next, area.width(), area.height()));
                    // The picture must lie inside the whole area from 0,0, and the page may only
                    // stay the same or move on by one.
                    QVERIFY(QRect(QPoint(0, 0), area).contains(placement.rect));
                    QVERIFY(placement.page == lastPage || placement.page == lastPage + 1);
                    lastPage = placement.page;
                }
            }
        }
    }

    // Pictures are shrunk, never enlarged, to fit 1026x1454, keeping their proportions and
    // truncating fractions. For 2100x1500, 1500*1026/2100 = 732.9, which gives 732. For 1026x1455
    // the height limits, so 1026*1454/1455 = 1025.3, which gives 1025. A side that would fall
    // below 1, as in 10000x3 or 2x20000, stays at 1.
    void ofdSizes_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("layout");
        QTest::newRow("wider than the page") << QSize(2100, 1500) << QSize(1026, 732);
        QTest::newRow("inside the page") << QSize(800, 600) << QSize(800, 600);
        QTest::newRow("A4 proportions") << QSize(2480, 3508) << QSize(1026, 1451);
        QTest::newRow("receipt, taller than the page") << QSize(800, 3000) << QSize(387, 1454);
        QTest::newRow("page width") << QSize(1050, 100) << QSize(1026, 97);
        QTest::newRow("the largest size") << QSize(1026, 1454) << QSize(1026, 1454);
        QTest::newRow("one pixel too tall") << QSize(1026, 1455) << QSize(1025, 1454);
        QTest::newRow("captured page") << QSize(3264, 2448) << QSize(1026, 769);
        QTest::newRow("narrower than the margins") << QSize(20, 30) << QSize(20, 30);
        QTest::newRow("very wide and flat") << QSize(10000, 3) << QSize(1026, 1);
        QTest::newRow("very tall and thin") << QSize(2, 20000) << QSize(1, 1454);
    }
    void ofdSizes()
    {
        QFETCH(QSize, picture);
        QFETCH(QSize, layout);
        QCOMPARE(ofdPictureSize(picture), layout);
    }

    // JPEG at 100 becomes 95, and JPEG at 80 and PNG at 30 pass through unchanged. PNG and BMP at
    // 100 become -1, which QImageWriter takes as its default quality.
    void quality_data()
    {
        QTest::addColumn<int>("quality");
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<int>("encoder");
        QTest::newRow("best jpeg") << 100 << QByteArray("jpg") << 95;
        QTest::newRow("high jpeg") << 80 << QByteArray("jpg") << 80;
        QTest::newRow("low png") << 30 << QByteArray("png") << 30;
        QTest::newRow("best png") << 100 << QByteArray("png") << -1;
        QTest::newRow("best bmp") << 100 << QByteArray("bmp") << -1;
    }
    void quality()
    {
        QFETCH(int, quality);
        QFETCH(QByteArray, format);
        QFETCH(int, encoder);
        QCOMPARE(ExportFiles::encoderQuality(quality, format), encoder);
        // An upper-case JPEG suffix maps to the jpg format name.
        QCOMPARE(ExportFiles::formatOfSuffix(QStringLiteral("JPEG")), QByteArray("jpg"));
    }

    // Only bytes that really are JPEG may be copied as they are. A PNG under a .jpg name, random
    // bytes, an empty file and a missing file are all refused. On success the pixel size comes
    // back through the pointer.
    void copyableAsIs()
    {
        const QImage image = picture(64, 48);
        writeBytes(QStringLiteral("real.jpg"), jpegBytes(image));
        writeBytes(QStringLiteral("real.jpeg"), jpegBytes(image));
        QVERIFY(image.save(QStringLiteral("png-inside.jpg"), "PNG"));
        writeBytes(QStringLiteral("garbage.jpg"), QByteArray(2000, 'x'));
        writeBytes(QStringLiteral("empty.jpg"), QByteArray());
        QSize size;
        QVERIFY(ExportFiles::copyableAsIs(QStringLiteral("real.jpg"), &size));
        QCOMPARE(size, QSize(64, 48));
        QVERIFY(ExportFiles::copyableAsIs(QStringLiteral("real.jpeg"), &size));
        QVERIFY(!ExportFiles::copyableAsIs(QStringLiteral("png-inside.jpg"), &size));
        QVERIFY(!ExportFiles::copyableAsIs(QStringLiteral("garbage.jpg"), &size));
        QVERIFY(!ExportFiles::copyableAsIs(QStringLiteral("empty.jpg"), &size));
        QVERIFY(!ExportFiles::copyableAsIs(QStringLiteral("missing.jpg"), &size));
    }

    // The rows expect the smallest scale in eighths that still covers the requested size both
    // ways, rounded up. For 3264x2448, 5/8 gives only 2040 wide, below 2417, so 6/8 gives
    // 2448x1836. For 1001x999, 1/2 gives 500.5x499.5, which rounds up to 501x500.
    void jpegDecodeSizes_data()
    {
        QTest::addColumn<QSize>("full");
        QTest::addColumn<QSize>("atLeast");
        QTest::addColumn<QSize>("decoded");
        QTest::newRow("captured page on A4") << QSize(3264, 2448) << QSize(2417, 1812) << QSize(2448, 1836);
        QTest::newRow("drawn at its own size") << QSize(1000, 1700) << QSize(1000, 1700) << QSize(1000, 1700);
        QTest::newRow("an eighth") << QSize(3264, 2448) << QSize(300, 200) << QSize(408, 306);
        QTest::newRow("rounded up") << QSize(1001, 999) << QSize(500, 499) << QSize(501, 500);
    }
    void jpegDecodeSizes()
    {
        QFETCH(QSize, full);
        QFETCH(QSize, atLeast);
        QFETCH(QSize, decoded);
        QCOMPARE(ExportFiles::jpegScaledSize(full, atLeast), decoded);
    }

    // Decoded at a smaller scale and brought to the drawn size, a picture keeps its content.
    void jpegDecodeAndScale()
    {
        // The image is red with a blue lower right quarter, so samples on both sides of the
        // borders show whether positions survive scaling.
        QImage source(1600, 1200, QImage::Format_RGB32);
        source.fill(QColor(200, 40, 40));
        for (int y = 600; y < 1200; ++y) {
            for (int x = 800; x < 1600; ++x)
                source.setPixel(x, y, qRgb(30, 60, 220));
        }
        const QByteArray bytes = jpegBytes(source);
        QSize size;
        QVERIFY(ExportFiles::jpegSize(bytes, &size));
        QCOMPARE(size, QSize(1600, 1200));
        // For 700x525, 3/8 gives only 600 wide, so 4/8 is used and the target is allocated at
        // 800x600 before decoding into it.
        QImage decoded(ExportFiles::jpegScaledSize(size, QSize(700, 525)), QImage::Format_RGB32);
        QCOMPARE(decoded.size(), QSize(800, 600));
        QVERIFY(ExportFiles::decodeJpeg(bytes, decoded));
        QImage drawn(700, 525, QImage::Format_RGB32);
        ExportFiles::scaleNearest(decoded, drawn);
        // Samples map back to the source through 1600/700 and 1200/525. Point (600, 400) lands at
        // (1371, 914), in the blue quarter, and the other points land in red. The tolerance of 12
        // allows for JPEG loss.
        for (const QPoint& p : { QPoint(100, 100), QPoint(600, 100), QPoint(100, 400), QPoint(600, 400) }) {
            const QColor expected = source.pixelColor(p.x() * 1600 / 700, p.y() * 1200 / 525);
            const QColor got = drawn.pixelColor(p);
            QVERIFY2(qAbs(got.red() - expected.red()) < 12 && qAbs(got.blue() - expected.blue()) < 12,
                     qPrintable(got.name() + " " + expected.name()));
        }
        // Bytes that are not a JPEG make the size read fail.
        QVERIFY(!ExportFiles::jpegSize("not a picture", &size));
    }

    // An existing file is reported as Taken and left unchanged, whether it is written to or copied
    // onto itself. A folder that does not exist gives Failed. A copy to a free name gives Written,
    // with identical bytes.
    void newFilesNeverReplace()
    {
        writeBytes(QStringLiteral("mine.jpg"), "operator's own");
        QCOMPARE(ExportFiles::writeNewFile(QStringLiteral("mine.jpg"), "export"), ExportFiles::WriteResult::Taken);
        QCOMPARE(ExportFiles::copyFile(QStringLiteral("mine.jpg"), QStringLiteral("mine.jpg")),
                 ExportFiles::WriteResult::Taken);
        QFile mine(QStringLiteral("mine.jpg"));
        QVERIFY(mine.open(QIODevice::ReadOnly));
        QCOMPARE(mine.readAll(), QByteArray("operator's own"));
        QCOMPARE(ExportFiles::writeNewFile(QStringLiteral("no/such/folder.jpg"), "export"),
                 ExportFiles::WriteResult::Failed);
        QCOMPARE(ExportFiles::copyFile(QStringLiteral("mine.jpg"), QStringLiteral("copy.jpg")),
                 ExportFiles::WriteResult::Written);
        QFile copy(QStringLiteral("copy.jpg"));
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), QByteArray("operator's own"));
    }

    void settings()
    {
        QSettings settings(QStringLiteral("config.ini"), QSettings::IniFormat);
        // Nothing stored: numbers read 0, the folder is the picture folder.
        ExportParams params = readExportSettings(settings, 1, QStringLiteral("/pics/"));
        QCOMPARE(params.exportType, 1);
        QCOMPARE(params.scaledType, 0);
        QCOMPARE(params.scaledWidth, 0);
        QCOMPARE(params.imgQuality, 0);
        QCOMPARE(params.savePath, QStringLiteral("/pics/"));

        // Fresh parameters, so that only the fields set below are stored.
        params = ExportParams();
        params.exportType = 1;
        params.scaledType = 3;
        params.scaledWidth = 1200;
        params.scaledHeight = 900;
        params.imgQuality = 50;
        params.pdfPageType = 1;
        params.pdfPageLayout = 1;
        params.savePath = QStringLiteral("/docs/");
        writeExportSettings(settings, params);
        settings.sync();
        // PDF settings go under keys with the Pdf prefix; the export type itself is not stored.
        QStringList keys = settings.allKeys();
        keys.sort();
        QCOMPARE(keys, (QStringList { "PdfImgQuality", "PdfPageLayout", "PdfPageType", "PdfPath", "PdfScaledHeight",
                                      "PdfScaledType", "PdfScaledWidth" }));
        const ExportParams back = readExportSettings(settings, 1, QStringLiteral("/pics/"));
        QCOMPARE(back.scaledType, 3);
        QCOMPARE(back.scaledWidth, 1200);
        QCOMPARE(back.scaledHeight, 900);
        QCOMPARE(back.imgQuality, 50);
        QCOMPARE(back.pdfPageType, 1);
        QCOMPARE(back.pdfPageLayout, 1);
        QCOMPARE(back.savePath, QStringLiteral("/docs/"));

        // The image export keeps no page settings: written, but read as 0.
        params.exportType = 0;
        // With type 0, the same values go under Img keys, including a page type of 1. Reading for
        // the image type still returns 0 for the page type and layout, but it keeps the quality.
        writeExportSettings(settings, params);
        const ExportParams image = readExportSettings(settings, 0, QStringLiteral("/pics/"));
        QCOMPARE(settings.value(QStringLiteral("ImgPageType")).toInt(), 1);
        QCOMPARE(image.pdfPageType, 0);
        QCOMPARE(image.pdfPageLayout, 0);
        QCOMPARE(image.imgQuality, 50);
    }

    // Type 0 uses ImgPath, 1 uses PdfPath, 2 uses OfdPath, and any other type falls back to
    // ImgPath.
    void folderKeys_data()
    {
        QTest::addColumn<int>("exportType");
        QTest::addColumn<QString>("key");
        QTest::newRow("image") << 0 << "ImgPath";
        QTest::newRow("pdf") << 1 << "PdfPath";
        QTest::newRow("ofd") << 2 << "OfdPath";
        QTest::newRow("other types are image") << 5 << "ImgPath";
    }
    void folderKeys()
    {
        QFETCH(int, exportType);
        QFETCH(QString, key);
        QSettings settings(QStringLiteral("folders.ini"), QSettings::IniFormat);
        // Clearing the file keeps keys from earlier rows or earlier runs out of the key
        // comparison.
        settings.clear();
        writeExportFolder(settings, exportType, QStringLiteral("/chosen/"));
        QCOMPARE(settings.allKeys(), QStringList { key });
        QCOMPARE(readExportSettings(settings, exportType, QStringLiteral("/pics/")).savePath, QStringLiteral("/chosen/"));
        // A folder written by hand without its slash gets one.
        settings.setValue(key, QStringLiteral("/by/hand"));
        QCOMPARE(readExportSettings(settings, exportType, QStringLiteral("/pics/")).savePath, QStringLiteral("/by/hand/"));
        // An empty stored folder falls back to the picture folder, which also gets a trailing
        // slash.
        settings.setValue(key, QString());
        QCOMPARE(readExportSettings(settings, exportType, QStringLiteral("/pics")).savePath, QStringLiteral("/pics/"));
    }
};

// The test class is declared in this source file, so its generated meta-object code is included
// after it.
QV_TEST_MAIN(TestExportRules)
#include "tst_exportrules.moc"
