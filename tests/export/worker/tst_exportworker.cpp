/*
 * Exercises the image, PDF and OFD exports and the worker thread that runs them. Each test draws
 * synthetic pictures of coloured blocks under pics/, exports them into out/, and then checks the
 * result from outside. For PDF it uses pdfinfo, pdfimages, pdftoppm and qpdf; for OFD it reads the
 * zip package and its XML; for image files it reads the bytes directly. Helpers in the anonymous
 * namespace only create inputs or inspect outputs and share no state. Tests stay independent
 * because cleanup removes out, pics, locked and data after every test function.
 */
#include "ExportJobs.h"
#include "ExportLayout.h"
#include "ExportMainOperation.h"

#include "DocumentCheck.h"
#include "FileSizeLimit.h"
#include "LockedFolder.h"
#include "QvTest.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QImageReader>
#include <QImageWriter>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QXmlStreamReader>


namespace {

// A picture of 4 x 4 coloured blocks; `seed` changes the colours, so pictures can be told apart
// on a rendered page.
QImage blocks(int width, int height, int seed)
{
    // Format_RGB32 keeps every pixel opaque, so sampled colours compare without alpha.
    QImage image(width, height, QImage::Format_RGB32);
    for (int by = 0; by < 4; ++by) {
        for (int bx = 0; bx < 4; ++bx) {
            // Each channel is a value mod 200 plus 30, so it lands in 30..229: never black and
            // never page white. This lets expectPictureAt tell a picture from blank paper. seed
            // enters every channel, so neighbouring seeds give different palettes.
            const QColor colour((37 * (bx + 4 * by) + 61 * seed) % 200 + 30, (83 * bx + 29 * seed) % 200 + 30,
                                (53 * by + 17 * seed) % 200 + 30);
            // Blocks are a quarter plus one pixel wide so integer division leaves no unpainted
            // column. For width 1001, the lefts are 0, 250, 500 and 750, and the last block is 251
            // wide and reaches column 1000.
            const QRect block(bx * width / 4, by * height / 4, width / 4 + 1, height / 4 + 1);
            // The loop bounds clip the widened last block at the picture's edge.
            for (int y = block.top(); y <= block.bottom() && y < height; ++y) {
                for (int x = block.left(); x <= block.right() && x < width; ++x)
                    image.setPixel(x, y, colour.rgb());
            }
        }
    }
    return image;
}

QColor blockColour(const QImage& image, int bx, int by)
{
    // Samples the centre of block (bx, by), well away from block edges where JPEG and scaling blur
    // colours. For a 600-wide picture, bx = 1 reads x = 150 + 75 = 225.
    return image.pixelColor(bx * image.width() / 4 + image.width() / 8, by * image.height() / 4 + image.height() / 8);
}

QString makePicture(const QString& path, int width, int height, int seed, int dpi = 0)
{
    QImage image = blocks(width, height, seed);
    // Density is stored as dots per metre: 300 dpi gives qRound(300 / 0.0254) = 11811, which
    // imageQuality reads back as 300. With dpi 0 the writer's default density stays.
    if (dpi > 0) {
        image.setDotsPerMeterX(qRound(dpi / 0.0254));
        image.setDotsPerMeterY(qRound(dpi / 0.0254));
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImageWriter writer(path);
    // The format follows the path's suffix, so .jpg paths give JPEG at quality 92 and .png paths
    // give PNG, where the quality setting does not matter.
    writer.setQuality(92);
    // Returns the absolute path, or an empty string if the picture could not be written.
    return writer.write(image) ? QFileInfo(path).absoluteFilePath() : QString();
}

// A picture no encoder can make small.
QString makeNoisePicture(const QString& path, int side)
{
    // Raw per-pixel noise leaves no large runs or smooth areas for compression to exploit.
    QImage image(side, side, QImage::Format_RGB32);
    quint32 seed = 12345;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            // A fixed-seed linear congruential sequence makes the same picture on every run. The
            // top bits go into each pixel, so a 300 x 300 picture stays larger than 64 KiB as a
            // PNG; imageSkipped checks this.
            seed = seed * 1664525u + 1013904223u;
            image.setPixel(x, y, seed >> 8);
        }
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    return image.save(path) ? QFileInfo(path).absoluteFilePath() : QString();
}

QString makeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A short write counts as failure too and gives an empty path rather than the name of a
    // truncated file.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return QFileInfo(path).absoluteFilePath();
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    // A missing or unreadable file reads as empty bytes, so comparing it with non-empty expected
    // contents fails.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// File names (relative, sorted) below a folder, hidden ones included.
QStringList listing(const QString& folder)
{
    QStringList names;
    // Walks subfolders and includes hidden and system entries, so any staging, cache or dot file
    // left in a target folder breaks a listing comparison.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        names.append(QDir(folder).relativeFilePath(it.next()));
    // Sorted so comparisons do not depend on the order the file system returns.
    names.sort();
    return names;
}

QString outFolder(const QString& name)
{
    // mkpath also succeeds when the folder already exists. The trailing slash lets tests append
    // file names directly and check that result paths start with the folder.
    QDir().mkpath(name);
    return QDir(name).absolutePath() + QLatin1Char('/');
}

ExportParams params(int type, const QString& folder)
{
    // The baseline for every export is no scaling (scaledType 0), best quality 100 and the given
    // save folder. Tests then change single fields.
    ExportParams p;
    p.exportType = type;
    p.scaledType = 0;
    p.scaledWidth = 0;
    p.scaledHeight = 0;
    p.imgQuality = 100;
    p.savePath = folder;
    return p;
}

// The first quantisation value of the first table: 2 or less for quality 95 and above, 8 for
// the encoder's default (75), 6 or 7 for 80.
int firstQuantisation(const QByteArray& jpeg)
{
    // 0xFF 0xDB starts a JPEG quantisation table segment: two length bytes follow, then one byte
    // of precision and table number. Offset 5 is therefore the first value of the first table. The
    // result is -1 when there is no segment or the data ends before that byte.
    const int dqt = jpeg.indexOf(QByteArray("\xFF\xDB", 2));
    return dqt < 0 || dqt + 5 >= jpeg.size() ? -1 : quint8(jpeg.at(dqt + 5));
}

struct PdfImage
{
    // Page number as pdfimages reports it, counted from 1.
    int page = 0;
    QSize size;
};

QVector<PdfImage> pdfImages(const QString& pdf)
{
    QVector<PdfImage> images;
    // pdfimages -list prints a table of every image in the document rather than extracting the
    // images.
    const qvtest::ToolRun run = qvtest::runTool(QStringLiteral("pdfimages"), { QStringLiteral("-list"), pdf });
    const QStringList lines = QString::fromUtf8(run.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The first two lines are the table's header. The columns read here are page (0), type (2),
    // width (3) and height (4).
    for (int i = 2; i < lines.size(); ++i) {
        const QStringList columns = lines[i].simplified().split(QLatin1Char(' '));
        // Only rows of type image are kept, so masks and other types are not counted as pictures.
        if (columns.size() > 4 && columns[2] == QLatin1String("image"))
            images.append({ columns[0].toInt(), QSize(columns[3].toInt(), columns[4].toInt()) });
    }
    return images;
}

// Page sizes in points as pdfinfo reports them, one per page.
QStringList pageSizesOf(const QString& pdf)
{
    // -l 1000 makes pdfinfo print a size line for each page, not only the first; the list
    // therefore also counts pages.
    const qvtest::ToolRun run = qvtest::runTool(QStringLiteral("pdfinfo"),
                                                { QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                                  QStringLiteral("1000"), pdf });
    QStringList sizes;
    const QRegularExpression size(QStringLiteral("Page +\\d+ size: +([\\d.]+) x ([\\d.]+) pts"));
    auto it = size.globalMatch(QString::fromUtf8(run.out));
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // Sizes are rounded to whole points, so A4's fractional size is listed as 595 x 842.
        sizes.append(QStringLiteral("%1 x %2").arg(qRound(m.captured(1).toDouble())).arg(qRound(m.captured(2).toDouble())));
    }
    return sizes;
}

bool qpdfChecks(const QString& pdf, QString* messages)
{
    // Both output streams are joined so a failing check shows all of qpdf's findings. The verdict
    // itself comes only from run.ok.
    const qvtest::ToolRun run = qvtest::runTool(QStringLiteral("qpdf"), { QStringLiteral("--check"), pdf });
    *messages = QString::fromUtf8(run.out + run.err);
    return run.ok;
}

// One page rendered at 72 dpi, so that one pixel is one point.
QImage renderPage(const QString& pdf, int page)
{
    // With no output root, pdftoppm writes the single requested page to standard output as PPM. At
    // 72 dpi one image pixel is one PDF point.
    const qvtest::ToolRun run = qvtest::runTool(
        QStringLiteral("pdftoppm"),
        { QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
          QString::number(page), pdf });
    // A failed run yields a null image, which expectPictureAt rejects first.
    return QImage::fromData(run.out, "PPM");
}

bool close(const QColor& a, const QColor& b, int tolerance = 24)
{
    // The per-channel tolerance, 24 of 255 by default, absorbs JPEG and resampling drift. A colour
    // counts as close only if all three channels are within it.
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
        && qAbs(a.blue() - b.blue()) <= tolerance;
}

// Compares the blocks of the source picture with the rendered page where the layout put the
// picture: `rect` in device pixels of 300 dpi inside the printable area, whose corner is 6 points
// in from the page's corner.
void expectPictureAt(const QImage& page, const QImage& source, const QRect& rect)
{
    QVERIFY(!page.isNull());
    // Layout rectangles are in 300 dpi device pixels and the page was rendered at 72 dpi, so each
    // device pixel is 0.24 rendered pixels.
    const double scale = 72.0 / 300.0;
    for (int by = 0; by < 4; ++by) {
        for (int bx = 0; bx < 4; ++bx) {
            // Worked example: rect x 708, width 1000, bx 0 gives 708 + 125 = 833. Times 0.24 that
            // is 199.92; adding the 6-point margin gives 205.92, read at pixel 205.
            const double x = 6 + (rect.x() + (bx + 0.5) * rect.width() / 4.0) * scale;
            const double y = 6 + (rect.y() + (by + 0.5) * rect.height() / 4.0) * scale;
            const QColor rendered = page.pixelColor(int(x), int(y));
            const QColor expected = blockColour(source, bx, by);
            QVERIFY2(close(rendered, expected),
                     qPrintable(QStringLiteral("block %1,%2 at %3,%4: %5 instead of %6")
                                    .arg(bx).arg(by).arg(x).arg(y).arg(rendered.name(), expected.name())));
        }
    }
    // Just outside the picture's right edge the page is blank.
    const QColor outside = page.pixelColor(int(6 + (rect.right() + 20) * scale), int(6 + rect.center().y() * scale));
    QVERIFY2(close(outside, Qt::white, 8), qPrintable(outside.name()));
}

QVector<qvtest::ZipEntry> xmlEntries(const QVector<qvtest::ZipEntry>& entries)
{
    QVector<qvtest::ZipEntry> xml;
    for (const qvtest::ZipEntry& entry : entries) {
        // Folders and non-XML parts such as pictures are left out, so only XML parts reach the
        // validator.
        if (!entry.isDir && entry.name.endsWith(QLatin1String(".xml")))
            xml.append(entry);
    }
    return xml;
}

QByteArray entry(const QVector<qvtest::ZipEntry>& entries, const QString& name)
{
    // Exact name match. A missing entry returns empty bytes, which then fail the content and size
    // checks that use them.
    for (const qvtest::ZipEntry& e : entries) {
        if (e.name == name)
            return e.data;
    }
    return QByteArray();
}

// The page's physical box and the boundaries of its images, in millimetres, from Content.xml.
struct OfdPageBoxes
{
    QRectF physical;
    QVector<QRectF> images;
};

QRectF boxOf(const QString& text)
{
    // Expects four space-separated numbers: x, y, width and height. Any other count gives a null
    // QRectF.
    const QStringList n = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return n.size() == 4 ? QRectF(n[0].toDouble(), n[1].toDouble(), n[2].toDouble(), n[3].toDouble()) : QRectF();
}

OfdPageBoxes pageBoxes(const QByteArray& content)
{
    OfdPageBoxes boxes;
    QXmlStreamReader xml(content);
    // Walks every start element by local name. The last PhysicalBox wins, and each ImageObject
    // adds one rectangle taken from its Boundary attribute.
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("PhysicalBox"))
            boxes.physical = boxOf(xml.readElementText());
        else if (xml.name() == QLatin1String("ImageObject"))
            boxes.images.append(boxOf(xml.attributes().value(QLatin1String("Boundary")).toString()));
    }
    return boxes;
}

QStringList entryNames(const QVector<qvtest::ZipEntry>& entries)
{
    QStringList names;
    for (const qvtest::ZipEntry& e : entries)
        names.append(e.name);
    return names;
}

} // namespace

// QtTest runs the private slots in declaration order and calls cleanup after each test function.
class TestExportWorker : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // A QSKIP in initTestCase skips the whole test case, because the PDF checks cannot run
        // without these four tools.
        for (const char* tool : { "pdfinfo", "pdfimages", "pdftoppm", "qpdf" }) {
            if (!qvtest::haveTool(QString::fromLatin1(tool)))
                QSKIP(qPrintable(QStringLiteral("%1 is missing (scripts/setup-deps.sh installs it)").arg(tool)));
        }
    }

    // ---- PDF ----

    void pdfPageSizes_data()
    {
        // In these rows pageType 0, 1 and 2 stand for A4, A3 and A5, and pageLayout 0 and 1 for
        // portrait and landscape. The size is in whole points and the suffix is how the file name
        // must end.
        QTest::addColumn<int>("pageType");
        QTest::addColumn<int>("pageLayout");
        QTest::addColumn<QString>("size");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("A4 portrait") << 0 << 0 << "595 x 842" << "_A4_Portrait.pdf";
        QTest::newRow("A4 landscape") << 0 << 1 << "842 x 595" << "_A4_Landscape.pdf";
        QTest::newRow("A3 portrait") << 1 << 0 << "842 x 1191" << "_A3_Portrait.pdf";
        QTest::newRow("A3 landscape") << 1 << 1 << "1191 x 842" << "_A3_Landscape.pdf";
        QTest::newRow("A5 portrait") << 2 << 0 << "420 x 595" << "_A5_Portrait.pdf";
        QTest::newRow("A5 landscape") << 2 << 1 << "595 x 420" << "_A5_Landscape.pdf";
    }
    void pdfPageSizes()
    {
        QFETCH(int, pageType);
        QFETCH(int, pageLayout);
        QFETCH(QString, size);
        QFETCH(QString, suffix);
        // At 600 x 400 the picture fits the printable width, so it is embedded at its own size, as
        // the last image check expects.
        const QString source = makePicture(QStringLiteral("pics/page.jpg"), 600, 400, 1);
        const QString folder = outFolder(QStringLiteral("out"));
        ExportParams p = params(1, folder);
        p.pdfPageType = pageType;
        p.pdfPageLayout = pageLayout;
        const ExportResult result = exportPdf({ source }, p);
        QVERIFY(result.path.startsWith(folder));
        // The name must be 32 lowercase hex digits followed by the row's suffix. escape keeps the
        // suffix's dot literal.
        QVERIFY2(QRegularExpression(QStringLiteral("/[0-9a-f]{32}") + QRegularExpression::escape(suffix) + QLatin1Char('$'))
                     .match(result.path).hasMatch(), qPrintable(result.path));
        // The folder holds exactly the document; no cache or temporary file may remain.
        QCOMPARE(listing(folder), QStringList { QFileInfo(result.path).fileName() });
        QCOMPARE(pageSizesOf(result.path), QStringList { size });
        QString messages;
        QVERIFY2(qpdfChecks(result.path, &messages), qPrintable(messages));
        const QVector<PdfImage> images = pdfImages(result.path);
        QCOMPARE(images.size(), 1);
        QCOMPARE(images[0].size, QSize(600, 400));
        QVERIFY(result.skipped.isEmpty());
    }

    // Three pictures of height 1700 on A4 portrait: two on the first page (tops 6 and 1718),
    // the third on the second page, and no page after it.
    void pdfThreePictures()
    {
        QStringList files;
        QVector<QImage> sources;
        for (int i = 0; i < 3; ++i) {
            // Seeds 3, 4 and 5 give each picture its own colours, so a swapped order would show on
            // the rendered page.
            files.append(makePicture(QStringLiteral("pics/p%1.jpg").arg(i), 1000, 1700, i + 3));
            sources.append(QImage(files.last()));
        }
        const ExportResult result = exportPdf(files, params(1, outFolder(QStringLiteral("out"))));
        QVERIFY(!result.path.isEmpty());
        // Exactly two A4 pages: the break after the third picture must not add a third page.
        QCOMPARE(pageSizesOf(result.path), (QStringList { "595 x 842", "595 x 842" }));
        const QVector<PdfImage> images = pdfImages(result.path);
        QCOMPARE(images.size(), 3);
        QCOMPARE(images[0].page, 1);
        QCOMPARE(images[1].page, 1);
        QCOMPARE(images[2].page, 2);
        for (const PdfImage& image : images)
            QCOMPARE(image.size, QSize(1000, 1700));
        // Horizontal centring in device pixels: (2429 - 12 - 1000) / 2 = 1417 / 2 = 708 in integer
        // division.
        const int x = (2429 - 12 - 1000) / 2;
        const QImage first = renderPage(result.path, 1);
        expectPictureAt(first, sources[0], QRect(x, 6, 1000, 1700));
        // The second picture starts at 6 + 1700 + 12 = 1718, that is 12 pixels below the first
        // one's bottom.
        expectPictureAt(first, sources[1], QRect(x, 1718, 1000, 1700));
        expectPictureAt(renderPage(result.path, 2), sources[2], QRect(x, 6, 1000, 1700));
        QString messages;
        QVERIFY2(qpdfChecks(result.path, &messages), qPrintable(messages));
    }

    // A captured page is scaled to the printable width and centred.
    void pdfScalesLargePicture()
    {
        const QString source = makePicture(QStringLiteral("pics/big.jpg"), 3264, 2448, 7);
        const ExportResult result = exportPdf({ source }, params(1, outFolder(QStringLiteral("out"))));
        QVERIFY(!result.path.isEmpty());
        const QVector<PdfImage> images = pdfImages(result.path);
        QCOMPARE(images.size(), 1);
        // 3264 x 2448 is scaled to the width of 2417 and keeps its ratio: 2448 * 2417 / 3264 =
        // 1812.75, stored as 1812.
        QCOMPARE(images[0].size, QSize(2417, 1812));
        // Filling the whole width, the picture is placed at x 0.
        expectPictureAt(renderPage(result.path, 1), QImage(source), QRect(0, 6, 2417, 1812));
    }

    // An unreadable picture between two: the one after it does not fit below the first and goes
    // to a new page instead of past the bottom edge; the unreadable one is reported.
    void pdfUnreadableBetween()
    {
        const QStringList files { makePicture(QStringLiteral("pics/a.jpg"), 1000, 1700, 1),
                                  makeFile(QStringLiteral("pics/broken.jpg"), QByteArray(5000, 'x')),
                                  makePicture(QStringLiteral("pics/b.jpg"), 1000, 2000, 2) };
        const ExportResult result = exportPdf(files, params(1, outFolder(QStringLiteral("out"))));
        QVERIFY(!result.path.isEmpty());
        // Only the unreadable path is reported, in the form it was passed in.
        QCOMPARE(result.skipped, QStringList { files[1] });
        const QVector<PdfImage> images = pdfImages(result.path);
        QCOMPARE(images.size(), 2);
        QCOMPARE(images[0].page, 1);
        QCOMPARE(images[1].page, 2);
        // b must start at 6 on page 2. Placed after a on page 1, it would run from 1718 to 3718.
        expectPictureAt(renderPage(result.path, 2), QImage(files[2]), QRect((2429 - 12 - 1000) / 2, 6, 1000, 2000));
    }

    // The page break after a tall picture is taken only when another picture is drawn.
    void pdfNoBlankLastPage()
    {
        // The 3440 rows fill the first page. A page break taken right after them would leave an
        // empty second page once the broken file that follows is skipped.
        const QStringList files { makePicture(QStringLiteral("pics/tall.jpg"), 1000, 3440, 1),
                                  makeFile(QStringLiteral("pics/broken.jpg"), "not a picture") };
        const ExportResult result = exportPdf(files, params(1, outFolder(QStringLiteral("out"))));
        QVERIFY(!result.path.isEmpty());
        // One page only, counted from pdfinfo's size lines.
        QCOMPARE(pageSizesOf(result.path).size(), 1);
        QCOMPARE(result.skipped, QStringList { files[1] });
    }

    // A lower quality is applied in memory: the target folder gets the document and nothing
    // else, and a file of the operator's that has the old cache name stays as it was.
    void pdfQualityInMemory()
    {
        const QString source = makePicture(QStringLiteral("pics/page.jpg"), 800, 600, 5);
        const QString folder = outFolder(QStringLiteral("out"));
        // This file sits in the target folder under a cache-like name; it must be neither removed
        // nor overwritten.
        const QString own = makeFile(folder + QStringLiteral("page.jpg_cache"), "the operator's file");
        ExportParams p = params(1, folder);
        p.imgQuality = 30;
        const ExportResult result = exportPdf({ source }, p);
        QVERIFY(!result.path.isEmpty());
        // Exactly two files remain: the document and the operator's file.
        QCOMPARE(listing(folder), (QStringList { QFileInfo(result.path).fileName(), "page.jpg_cache" }));
        QCOMPARE(contents(own), QByteArray("the operator's file"));
        QCOMPARE(pdfImages(result.path).size(), 1);
        // Centred at (2429 - 12 - 800) / 2 = 808, with the colours intact after re-encoding at
        // quality 30.
        expectPictureAt(renderPage(result.path, 1), QImage(source), QRect((2429 - 12 - 800) / 2, 6, 800, 600));
    }

    // Failures report an empty path and leave no file in the target folder.
    void pdfFailures_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("no pictures") << "empty";
        QTest::newRow("every picture unreadable") << "unreadable";
        QTest::newRow("missing folder") << "folder";
        QTest::newRow("disk full half-way") << "full";
        QTest::newRow("folder not writable") << "immutable";
    }
    void pdfFailures()
    {
        QFETCH(QString, kind);
        const QString folder = outFolder(QStringLiteral("out"));
        QStringList files { makePicture(QStringLiteral("pics/a.jpg"), 1600, 1200, 1),
                            makePicture(QStringLiteral("pics/b.jpg"), 1600, 1200, 2) };
        ExportParams p = params(1, folder);
        ExportResult result;
        if (kind == QLatin1String("empty")) {
            // An empty list must fail before anything is written.
            result = exportPdf({}, p);
        } else if (kind == QLatin1String("unreadable")) {
            // A one-byte file and a path that does not exist both count as unreadable and both are
            // reported. With nothing left to draw, no document is kept.
            result = exportPdf({ makeFile(QStringLiteral("pics/x.jpg"), "x"), QStringLiteral("pics/missing.jpg") }, p);
            QCOMPARE(result.skipped.size(), 2);
        } else if (kind == QLatin1String("folder")) {
            // The target folder is not created by the export, so a missing folder fails.
            p.savePath = folder + QStringLiteral("no/such/");
            result = exportPdf(files, p);
        } else if (kind == QLatin1String("full")) {
            // The two 1600 x 1200 pictures make a document larger than the 16 KiB limit, so
            // writing breaks off part-way. The listing below requires the partial file to be gone.
            qvtest::FileSizeLimit limit(16 * 1024);
            QVERIFY(limit.ok());
            result = exportPdf(files, p);
        } else {
            // The folder is made unwritable for the scope of this branch. Where the file system
            // cannot do that, the row is skipped.
            qvtest::LockedFolder immutable(folder);
            if (!immutable.locked())
                QSKIP("chattr +i is not supported here");
            result = exportPdf(files, p);
        }
        // Every row expects the same outcome: an empty path and an empty target folder.
        QCOMPARE(result.path, QString());
        QCOMPARE(listing(folder), QStringList());
    }

    // ---- OFD ----

    // Three pictures of which the second cannot be read: two pages with the resources 0 and 1,
    // every part valid, every image readable, the sizes of the layout rules, nothing staged left.
    void ofdPackage()
    {
        // The middle entry is 3000 'x' bytes, which no decoder reads. The other two differ in
        // format so each resource's suffix can be checked.
        const QStringList files { makePicture(QStringLiteral("pics/wide.jpg"), 2100, 1500, 1),
                                  makeFile(QStringLiteral("pics/broken.jpg"), QByteArray(3000, 'x')),
                                  makePicture(QStringLiteral("pics/small.png"), 800, 600, 2) };
        const QString folder = outFolder(QStringLiteral("out"));
        const ExportResult result = exportOfd(files, params(2, folder));
        QVERIFY(QRegularExpression(QStringLiteral("/[0-9a-f]{32}\\.ofd$")).match(result.path).hasMatch());
        QCOMPARE(result.skipped, QStringList { files[1] });
        QCOMPARE(listing(folder), QStringList { QFileInfo(result.path).fileName() });
        // No staging folder may be left in the working directory after a successful export.
        QVERIFY(!QFileInfo::exists(QStringLiteral("data/.cacheofd")));

        const QVector<qvtest::ZipEntry> entries = qvtest::readZip(result.path);
        QVERIFY(!entries.isEmpty());
        const QStringList names = entryNames(entries);
        // The skipped picture takes no number: resources are image_0 and image_1, and pages are
        // Page_0 and Page_1. Each resource keeps its source's suffix.
        QVERIFY(names.contains(QStringLiteral("Doc_0/Res/image_0.jpg")));
        QVERIFY(names.contains(QStringLiteral("Doc_0/Res/image_1.png")));
        QVERIFY(names.contains(QStringLiteral("Doc_0/Pages/Page_1/Content.xml")));
        QVERIFY(!names.contains(QStringLiteral("Doc_0/Pages/Page_2/Content.xml")));
        // Pictures are stored at full pixel size; only the page placement scales them.
        QCOMPARE(QImage::fromData(entry(entries, QStringLiteral("Doc_0/Res/image_0.jpg"))).size(), QSize(2100, 1500));
        QCOMPARE(QImage::fromData(entry(entries, QStringLiteral("Doc_0/Res/image_1.png"))).size(), QSize(800, 600));
        // Document.xml lists exactly two pages.
        QCOMPARE(entry(entries, QStringLiteral("Doc_0/Document.xml")).count("<ofd:Page "), 2);
        // 1026 x 732 and 800 x 600 layout units of 0.2 mm.
        QVERIFY(entry(entries, QStringLiteral("Doc_0/Pages/Page_0/Content.xml")).contains("CTM=\"205.2 0 0 146.4 0 0\""));
        // 800 x 600 fits unscaled: 800 * 0.2 = 160 mm and 600 * 0.2 = 120 mm.
        QVERIFY(entry(entries, QStringLiteral("Doc_0/Pages/Page_1/Content.xml")).contains("CTM=\"160 0 0 120 0 0\""));

        QV_REQUIRE_OFD_VALIDATOR();
        // Each XML part is validated on its own, under its entry name.
        for (const qvtest::ZipEntry& part : xmlEntries(entries)) {
            QString messages;
            QVERIFY2(qvtest::validateOfdPart(part.name, part.data, &messages), qPrintable(messages));
        }
    }

    // Best quality and no scaling put the source file itself into the package; otherwise the
    // picture is encoded again.
    void ofdPictureBytes_data()
    {
        QTest::addColumn<int>("quality");
        QTest::addColumn<int>("scaleType");
        QTest::addColumn<bool>("sameBytes");
        QTest::addColumn<QSize>("size");
        // Scale type 1 with width 600 halves 1200 x 900 to 600 x 450. Only quality 100 without
        // scaling keeps the source bytes.
        QTest::newRow("best, as captured") << 100 << 0 << true << QSize(1200, 900);
        QTest::newRow("high") << 80 << 0 << false << QSize(1200, 900);
        QTest::newRow("best, to a width") << 100 << 1 << false << QSize(600, 450);
    }
    void ofdPictureBytes()
    {
        QFETCH(int, quality);
        QFETCH(int, scaleType);
        QFETCH(bool, sameBytes);
        QFETCH(QSize, size);
        // The source is a 300 dpi JPEG, so the pass-through row can compare bytes exactly.
        const QString source = makePicture(QStringLiteral("pics/page.jpg"), 1200, 900, 4, 300);
        ExportParams p = params(2, outFolder(QStringLiteral("out")));
        p.imgQuality = quality;
        p.scaledType = scaleType;
        // scaledWidth is set in every row, but the as-captured rows still expect 1200 x 900.
        p.scaledWidth = 600;
        const ExportResult result = exportOfd({ source }, p);
        QVERIFY(!result.path.isEmpty());
        // The picture is the first resource, so it is image_0 and keeps the .jpg suffix.
        const QByteArray packed = entry(qvtest::readZip(result.path), QStringLiteral("Doc_0/Res/image_0.jpg"));
        QCOMPARE(packed == contents(source), sameBytes);
        QCOMPARE(QImage::fromData(packed).size(), size);
        // The picture is compressed already and stored as it is; the XML parts are deflated.
        const QMap<QString, int> methods = qvtest::zipMethods(result.path);
        // Zip method 0 means stored and 8 means deflate. The default of -1 makes a missing entry
        // fail both comparisons.
        QCOMPARE(methods.value(QStringLiteral("Doc_0/Res/image_0.jpg"), -1), 0);
        QCOMPARE(methods.value(QStringLiteral("Doc_0/Pages/Page_0/Content.xml"), -1), 8);
        // A re-encode at best quality must use fine quantisation, not the encoder's default table.
        if (quality == 100 && !sameBytes)
            QVERIFY(firstQuantisation(packed) <= 2);
    }

    // Pictures of every shape lie on the page with their own proportions: each image's boundary
    // inside the physical box and above the bottom margin, its width : height the picture's within
    // one layout unit. 800 x 3000 is sized by the height limit, so its bottom is the lowest.
    void ofdPicturesKeepTheirShape()
    {
        // Millimetres from the page's top to its bottom margin, from the page the export describes.
        const double bottomLimit = ExportLayout::kOfdPageHeight * OfdUnits::kLayout
                                   - ExportLayout::kOfdMargin * OfdUnits::kMargin;
        QCOMPARE(bottomLimit, 294.5304);
        // A landscape picture, a small one, a full A4 page at 300 dpi and a tall strip; each goes
        // on its own page.
        const QVector<QSize> sizes { { 2100, 1500 }, { 800, 600 }, { 2480, 3508 }, { 800, 3000 } };
        QStringList files;
        for (int i = 0; i < sizes.size(); ++i)
            files << makePicture(QStringLiteral("pics/p%1.jpg").arg(i), sizes[i].width(), sizes[i].height(), i);
        const ExportResult result = exportOfd(files, params(2, outFolder(QStringLiteral("out"))));
        QVERIFY(!result.path.isEmpty());
        QCOMPARE(result.skipped, QStringList());
        const QVector<qvtest::ZipEntry> entries = qvtest::readZip(result.path);
        for (int i = 0; i < sizes.size(); ++i) {
            const OfdPageBoxes boxes =
                pageBoxes(entry(entries, QStringLiteral("Doc_0/Pages/Page_%1/Content.xml").arg(i)));
            // Every page's physical box is A4 in millimetres.
            QCOMPARE(boxes.physical, QRectF(0, 0, 210, 297));
            QCOMPARE(boxes.images.size(), 1);
            const QRectF image = boxes.images[0];
            const QString shown = QStringLiteral("%1x%2: %3 %4 %5 %6")
                                      .arg(sizes[i].width()).arg(sizes[i].height())
                                      .arg(image.x()).arg(image.y()).arg(image.width()).arg(image.height());
            // The image must lie inside the page horizontally and start at or below its top.
            QVERIFY2(image.left() >= 0 && image.top() >= 0 && image.right() <= 210, qPrintable(shown));
            QVERIFY2(image.bottom() <= bottomLimit,
                     qPrintable(QStringLiteral("%1: bottom at %2 mm, below the margin at %3 mm")
                                    .arg(shown).arg(image.bottom(), 0, 'g', 8).arg(bottomLimit, 0, 'g', 8)));
            // In layout units; the shorter side against the longer one times the picture's ratio.
            const double w = image.width() / OfdUnits::kLayout;
            const double h = image.height() / OfdUnits::kLayout;
            const double pw = sizes[i].width();
            const double ph = sizes[i].height();
            // Example for 2100 x 1500: w is 1026 units, so h should be 1026 * 1500 / 2100 =
            // 732.86. The stored 732 is off by 0.86, within the one unit allowed for rounding.
            const double off = pw >= ph ? qAbs(h - w * ph / pw) : qAbs(w - h * pw / ph);
            QVERIFY2(off <= 1.0, qPrintable(shown));
        }
        QV_REQUIRE_OFD_VALIDATOR();
        for (const qvtest::ZipEntry& part : xmlEntries(entries)) {
            QString messages;
            QVERIFY2(qvtest::validateOfdPart(part.name, part.data, &messages), qPrintable(messages));
        }
    }

    // A picture so flat that its height would come to nothing still gets one unit, and the
    // package stays valid.
    void ofdFlatPicture()
    {
        // 4000 x 3 placed 1026 units wide would be 1026 * 3 / 4000 = 0.77 units high.
        const QString source = makePicture(QStringLiteral("pics/flat.png"), 4000, 3, 1);
        const ExportResult result = exportOfd({ source }, params(2, outFolder(QStringLiteral("out"))));
        QVERIFY(!result.path.isEmpty());
        const QVector<qvtest::ZipEntry> entries = qvtest::readZip(result.path);
        // 0.2 mm is one layout unit, the smallest height kept, while 205.2 shows the full width of
        // 1026 units.
        QVERIFY(entry(entries, QStringLiteral("Doc_0/Pages/Page_0/Content.xml")).contains("CTM=\"205.2 0 0 0.2 0 0\""));
        QV_REQUIRE_OFD_VALIDATOR();
        for (const qvtest::ZipEntry& part : xmlEntries(entries)) {
            QString messages;
            QVERIFY2(qvtest::validateOfdPart(part.name, part.data, &messages), qPrintable(messages));
        }
    }

    void ofdFailures_data()
    {
        QTest::addColumn<QString>("kind");
        // Unlike the PDF rows there is no full-disk row here.
        QTest::newRow("no pictures") << "empty";
        QTest::newRow("every picture unreadable") << "unreadable";
        QTest::newRow("missing folder") << "folder";
        QTest::newRow("folder not writable") << "immutable";
    }
    void ofdFailures()
    {
        QFETCH(QString, kind);
        const QString folder = outFolder(QStringLiteral("out"));
        const QStringList files { makePicture(QStringLiteral("pics/a.jpg"), 400, 300, 1) };
        ExportParams p = params(2, folder);
        ExportResult result;
        if (kind == QLatin1String("empty")) {
            result = exportOfd({}, p);
        } else if (kind == QLatin1String("unreadable")) {
            // A one-byte JPEG and a relative PNG path that does not exist must both be reported.
            result = exportOfd({ makeFile(QStringLiteral("pics/x.jpg"), "x"), QStringLiteral("pics/missing.png") }, p);
            QCOMPARE(result.skipped.size(), 2);
        } else if (kind == QLatin1String("folder")) {
            p.savePath = folder + QStringLiteral("no/such/");
            result = exportOfd(files, p);
        } else {
            qvtest::LockedFolder immutable(folder);
            if (!immutable.locked())
                QSKIP("chattr +i is not supported here");
            result = exportOfd(files, p);
        }
        QCOMPARE(result.path, QString());
        QCOMPARE(listing(folder), QStringList());
        // The staging folder under data must hold nothing either. A folder that does not exist
        // lists as empty.
        QCOMPARE(listing(QStringLiteral("data")), QStringList());
    }

    // ---- image files ----

    // Own names first; a second export of the same pictures gets "_copy_" names and leaves the
    // first copies as they were.
    void imageNames()
    {
        // page.two.jpg checks how a name with two dots is cut for copies: the test expects the
        // prefix page_copy_.
        const QStringList files { makePicture(QStringLiteral("pics/a.jpg"), 300, 200, 1),
                                  makePicture(QStringLiteral("pics/b.png"), 300, 200, 2),
                                  makePicture(QStringLiteral("pics/page.two.jpg"), 300, 200, 3) };
        const QString folder = outFolder(QStringLiteral("out"));
        ExportResult result = exportImages(files, params(0, folder));
        QCOMPARE(result.path, folder);
        QVERIFY(result.skipped.isEmpty());
        // The first export keeps each source's own name and suffix.
        QCOMPARE(listing(folder), (QStringList { "a.jpg", "b.png", "page.two.jpg" }));
        QMap<QString, QByteArray> first;
        // Snapshot of the first copies, to prove that the second export leaves them byte for byte.
        for (const QString& name : listing(folder))
            first.insert(name, contents(folder + name));

        result = exportImages(files, params(0, folder));
        QCOMPARE(result.path, folder);
        const QStringList names = listing(folder);
        QCOMPARE(names.size(), 6);
        for (const QString& prefix : { QStringLiteral("a_copy_"), QStringLiteral("b_copy_"), QStringLiteral("page_copy_") }) {
            // Copy numbers have one or two digits without a leading zero, and the suffix stays.
            // Each picture must get exactly one copy.
            const QStringList copies = names.filter(QRegularExpression(QLatin1Char('^') + prefix + QStringLiteral("([0-9]|[1-9][0-9])\\.(jpg|png)$")));
            QCOMPARE(copies.size(), 1);
        }
        for (auto it = first.cbegin(); it != first.cend(); ++it)
            QCOMPARE(contents(folder + it.key()), it.value());
    }

    // When the own name and every copy name are taken, the picture is skipped and reported and
    // no file is touched.
    void imageAllNamesTaken()
    {
        const QString source = makePicture(QStringLiteral("pics/a.jpg"), 100, 100, 1);
        const QString folder = outFolder(QStringLiteral("out"));
        // The own name plus a_copy_0 to a_copy_98 give 100 files, each with distinct contents, so
        // any overwrite would be seen.
        makeFile(folder + QStringLiteral("a.jpg"), "own");
        for (int i = 0; i < 99; ++i)
            makeFile(folder + QStringLiteral("a_copy_%1.jpg").arg(i), QByteArray::number(i));
        const ExportResult result = exportImages({ source }, params(0, folder));
        // Nothing was written, so the path is empty even though the folder exists.
        QCOMPARE(result.path, QString());
        QCOMPARE(result.skipped, QStringList { source });
        QCOMPARE(listing(folder).size(), 100);
        QCOMPARE(contents(folder + QStringLiteral("a.jpg")), QByteArray("own"));
        for (int i = 0; i < 99; ++i)
            QCOMPARE(contents(folder + QStringLiteral("a_copy_%1.jpg").arg(i)), QByteArray::number(i));
    }

    void imageScaleTypes_data()
    {
        QTest::addColumn<int>("scaleType");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QSize>("size");
        // Type 1 fits the width and keeps the ratio (1200 x 900 to 400 x 300). Type 2 fits the
        // height (to 600 x 450). Type 3 sets both and ignores the ratio (300 x 500).
        QTest::newRow("as captured") << 0 << 0 << 0 << QSize(1200, 900);
        QTest::newRow("fit width") << 1 << 400 << 0 << QSize(400, 300);
        QTest::newRow("fit height") << 2 << 0 << 450 << QSize(600, 450);
        QTest::newRow("width and height") << 3 << 300 << 500 << QSize(300, 500);
    }
    void imageScaleTypes()
    {
        QFETCH(int, scaleType);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QSize, size);
        const QStringList files { makePicture(QStringLiteral("pics/a.jpg"), 1200, 900, 1),
                                  makePicture(QStringLiteral("pics/b.png"), 1200, 900, 2) };
        const QString folder = outFolder(QStringLiteral("out"));
        ExportParams p = params(0, folder);
        p.scaledType = scaleType;
        p.scaledWidth = width;
        p.scaledHeight = height;
        // Quality 80 forces re-encoding even in the as-captured row, so every row tests the
        // writer.
        p.imgQuality = 80;
        QCOMPARE(exportImages(files, p).path, folder);
        for (const QString& name : { QStringLiteral("a.jpg"), QStringLiteral("b.png") }) {
            QImageReader reader(folder + name);
            // The format is judged from the bytes, not the name: each output must keep its
            // source's format.
            reader.setDecideFormatFromContent(true);
            QCOMPARE(reader.format(), name.endsWith(QLatin1String("jpg")) ? QByteArray("jpeg") : QByteArray("png"));
            QCOMPARE(reader.read().size(), size);
        }
    }

    // Best quality never loses against the source: kept as it is, the file is copied byte for
    // byte (its density with it); scaled, JPEG is encoded at 95 or better. Lower qualities are
    // taken as given.
    void imageQuality_data()
    {
        QTest::addColumn<int>("quality");
        QTest::addColumn<int>("scaleType");
        QTest::addColumn<bool>("sameBytes");
        QTest::addColumn<int>("minQuantisation");
        QTest::addColumn<int>("maxQuantisation");
        // Quantisation bounds per row: 0..255 accepts anything because the bytes are compared
        // instead; 1..2 means quality 95 or better; 6..7 matches 80; 26..27 matches 30.
        QTest::newRow("best, as captured") << 100 << 0 << true << 0 << 255;
        QTest::newRow("best, scaled") << 100 << 1 << false << 1 << 2;
        QTest::newRow("high") << 80 << 0 << false << 6 << 7;
        QTest::newRow("low") << 30 << 1 << false << 26 << 27;
    }
    void imageQuality()
    {
        QFETCH(int, quality);
        QFETCH(int, scaleType);
        QFETCH(bool, sameBytes);
        QFETCH(int, minQuantisation);
        QFETCH(int, maxQuantisation);
        const QString source = makePicture(QStringLiteral("pics/a.jpg"), 1200, 900, 1, 300);
        const QString folder = outFolder(QStringLiteral("out"));
        ExportParams p = params(0, folder);
        p.imgQuality = quality;
        p.scaledType = scaleType;
        // 1000 applies only to the type 1 rows, where 1200 x 900 becomes 1000 x 750.
        p.scaledWidth = 1000;
        QCOMPARE(exportImages({ source }, p).path, folder);
        const QByteArray written = contents(folder + QStringLiteral("a.jpg"));
        QCOMPARE(written == contents(source), sameBytes);
        const int q = firstQuantisation(written);
        QVERIFY2(q >= minQuantisation && q <= maxQuantisation, qPrintable(QString::number(q)));
        const QImage image = QImage::fromData(written);
        // Density survives both the byte copy and re-encoding: 11811 dots per metre * 0.0254 =
        // 299.99, rounded to 300.
        QCOMPARE(qRound(image.dotsPerMeterX() * 0.0254), 300);
    }

    // A PNG that carries a .jpg name is not taken for a JPEG: it is encoded as the name says.
    void imageMisnamedPicture()
    {
        QVERIFY(QDir().mkpath(QStringLiteral("pics")));
        // A PNG stream saved under a .jpg name.
        QVERIFY(blocks(200, 100, 1).save(QStringLiteral("pics/fake.jpg"), "PNG"));
        const QString folder = outFolder(QStringLiteral("out"));
        QCOMPARE(exportImages({ QFileInfo(QStringLiteral("pics/fake.jpg")).absoluteFilePath() }, params(0, folder)).path, folder);
        // FF D8 opens every JPEG stream, so the output was encoded as the name says and not copied
        // from the PNG source.
        QVERIFY(contents(folder + QStringLiteral("fake.jpg")).startsWith("\xFF\xD8"));
    }

    // Unreadable and unwritable pictures are skipped and named; the others are written.
    void imageSkipped()
    {
        // Six entries: two good pictures, a file of 'y' bytes, a path that does not exist, an
        // empty path and a noise PNG.
        const QStringList files { makePicture(QStringLiteral("pics/good.jpg"), 200, 100, 1),
                                  makeFile(QStringLiteral("pics/broken.jpg"), QByteArray(4000, 'y')),
                                  QDir::current().filePath(QStringLiteral("pics/missing.jpg")),
                                  QString(),
                                  makeNoisePicture(QStringLiteral("pics/big.png"), 300),
                                  makePicture(QStringLiteral("pics/also.jpg"), 200, 100, 3) };
        const QString folder = outFolder(QStringLiteral("out"));
        ExportResult result;
        {
            // Too big to be written whole: it must not be left half-written.
            qvtest::FileSizeLimit limit(64 * 1024);
            QVERIFY(limit.ok());
            // Guards the premise: the noise picture must exceed the limit, or the last skip would
            // prove nothing.
            QVERIFY(QFileInfo(files[4]).size() > 64 * 1024);
            ExportParams p = params(0, folder);
            p.imgQuality = 80;
            // The limit lives only inside this block, so the checks below run without it.
            result = exportImages(files, p);
        }
        QCOMPARE(result.path, folder);
        // Skipped paths keep their input order, the empty one included.
        QCOMPARE(result.skipped, (QStringList { files[1], files[2], files[3], files[4] }));
        // Only the two good pictures are written; no partial big.png remains.
        QCOMPARE(listing(folder), (QStringList { "also.jpg", "good.jpg" }));
    }

    void imageFailures()
    {
        const QString source = makePicture(QStringLiteral("pics/a.jpg"), 200, 100, 1);
        // An empty list gives an empty path.
        QCOMPARE(exportImages({}, params(0, outFolder(QStringLiteral("out")))).path, QString());
        // A missing target folder gives an empty path and reports the picture as skipped.
        const ExportResult missing = exportImages({ source }, params(0, QDir::current().filePath(QStringLiteral("no/such/"))));
        QCOMPARE(missing.path, QString());
        QCOMPARE(missing.skipped, QStringList { source });
        const QString folder = outFolder(QStringLiteral("locked"));
        qvtest::LockedFolder immutable(folder);
        if (!immutable.locked())
            QSKIP("chattr +i is not supported here");
        // An unwritable folder gives an empty path and leaves no file in it.
        QCOMPARE(exportImages({ source }, params(0, folder)).path, QString());
        QCOMPARE(listing(folder), QStringList());
    }

    // ---- the worker thread ----

    void workerCommands()
    {
        const QStringList files { makePicture(QStringLiteral("pics/a.jpg"), 300, 200, 1),
                                  makeFile(QStringLiteral("pics/broken.jpg"), "x") };
        const QString folder = outFolder(QStringLiteral("out"));
        // One worker object runs every command in turn; start() runs its thread again for each
        // one.
        ExportMainOperation worker;
        QSignalSpy results(&worker, &ExportMainOperation::onExportResultSignal);
        QSignalSpy finished(&worker, &QThread::finished);
        worker.setFileList(files);
        worker.setParams(params(0, folder));

        // Each command name is paired with the type code the result signal must carry first. The
        // params keep export type 0, so the command alone picks the export.
        const QVector<QPair<QString, int>> commands { { "ExportImg", 0 }, { "ExportPdf", 1 }, { "ExportOfd", 2 } };
        for (const auto& command : commands) {
            worker.setCommand(command.first);
            worker.start();
            // Waits for the result, then for the thread to end, before reusing the worker.
            // takeFirst empties the spy, so the count of 0 below sees only new signals.
            QVERIFY(results.wait(120000));
            QVERIFY(worker.wait(120000));
            const QList<QVariant> answer = results.takeFirst();
            // The signal's arguments are the type code, a path inside the folder, and the skipped
            // list holding only the broken file.
            QCOMPARE(answer.at(0).toInt(), command.second);
            QVERIFY(answer.at(1).toString().startsWith(folder));
            QCOMPARE(answer.at(2).toStringList(), QStringList { files[1] });
        }

        // The command is used up by its export; a start without a new one, or with an unknown
        // one, does nothing.
        for (const QString& command : { QString(), QStringLiteral("exportpdf") }) {
            // The empty entry sets no command and relies on the previous run having used its own
            // up. "exportpdf" differs from ExportPdf only in case.
            if (!command.isEmpty())
                worker.setCommand(command);
            finished.clear();
            worker.start();
            // The thread may finish before wait() starts listening. The spy records the signal
            // anyway, hence the count check.
            QVERIFY(finished.wait(120000) || finished.count() == 1);
            QVERIFY(worker.wait(120000));
            QCOMPARE(results.count(), 0);
        }
    }

    void workerEmptyList()
    {
        // No file list is set, so the export gets an empty list.
        ExportMainOperation worker;
        QSignalSpy results(&worker, &ExportMainOperation::onExportResultSignal);
        worker.setParams(params(1, outFolder(QStringLiteral("out"))));
        worker.setCommand(QStringLiteral("ExportPdf"));
        worker.start();
        QVERIFY(results.wait(120000));
        QVERIFY(worker.wait(120000));
        // The result signal still arrives, with an empty path, and no file is written.
        QCOMPARE(results.first().at(1).toString(), QString());
        QCOMPARE(listing(QStringLiteral("out")), QStringList());
    }

    // Also runs after a failed test function. All four folders are relative to the working
    // directory, where the tests create them.
    void cleanup()
    {
        // Each test starts with empty folders.
        QDir(QStringLiteral("out")).removeRecursively();
        QDir(QStringLiteral("pics")).removeRecursively();
        QDir(QStringLiteral("locked")).removeRecursively();
        QDir(QStringLiteral("data")).removeRecursively();
    }
};

QV_TEST_MAIN(TestExportWorker)
#include "tst_exportworker.moc"
