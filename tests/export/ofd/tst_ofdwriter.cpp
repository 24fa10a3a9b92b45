/*
 * Exercises OfdWriter at two levels. The first is its layout helpers, which turn OfdPage blocks of
 * text, cells and images into positioned OfdLine items carrying millimetre strings. The second is
 * generate, which packs staged pictures and XML parts into a zip package at the target path. Page
 * builders such as exportPage and textPage set up the input, stageImage saves a real picture under
 * the writer's staging folder, and qvtest::readZip together with the XML scanners below reads the
 * package back. Failure tests check that a false result leaves no package, no staged files and no
 * Doc_0 folder, while the data folder above the staging folder stays.
 */
#include "OfdWriter.h"

#include "DocumentCheck.h"
#include "QvTest.h"

#include <QDirIterator>
#include <QImage>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>

#include <algorithm>
#include <csignal>
#include <sys/resource.h>

namespace {

using Entry = qvtest::ZipEntry;

// Returns the data of the first entry with exactly that name, or an empty array when none matches,
// so a missing part shows up as an empty document rather than a crash.
QByteArray entryData(const QVector<Entry>& entries, const QString& name)
{
    for (const Entry& entry : entries) {
        if (entry.name == name)
            return entry.data;
    }
    return QByteArray();
}

// All "ID" attributes of a part, and the attributes of the elements with one local name.
struct PartScan
{
    // ID values from every start element, in document order.
    QVector<quint32> ids;
    // Full attribute sets of the matching elements, in document order.
    QVector<QXmlStreamAttributes> elements;
};

// Visits each start element once. IDs are collected whatever the element's name, so passing a name
// that never occurs, such as "none" below, gathers only the IDs. The match is on the local name,
// so a prefix such as ofd: does not matter. Data that is not XML stops the reader at its first
// error and yields nothing.
PartScan scanPart(const QByteArray& data, const QString& elementName)
{
    PartScan scan;
    QXmlStreamReader reader(data);
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement())
            continue;
        const QXmlStreamAttributes attributes = reader.attributes();
        if (attributes.hasAttribute(QStringLiteral("ID")))
            scan.ids.append(attributes.value(QStringLiteral("ID")).toUInt());
        if (reader.name() == elementName)
            scan.elements.append(attributes);
    }
    return scan;
}

// Lists each direct child of every element named parentName as "qualified name=text".
// readElementText consumes the child's whole subtree, so grandchildren never become entries of
// their own. The prefix stays in the name, as in ofd:DocID.
QStringList childTexts(const QByteArray& data, const QString& parentName)
{
    QStringList texts;
    QXmlStreamReader reader(data);
    bool inside = false;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == parentName) {
            inside = true;
        } else if (reader.isEndElement() && reader.name() == parentName) {
            inside = false;
        } else if (inside && reader.isStartElement()) {
            texts.append(reader.qualifiedName().toString() + QLatin1Char('=')
                         + reader.readElementText(QXmlStreamReader::IncludeChildElements));
        }
    }
    return texts;
}

// The page the export makes for one picture: an empty line, then the picture.
OfdPage exportPage(const QString& imagePath, int index, double width, double height)
{
    // Sizes are in the writer's input units, which show up as a fifth in millimetres: width 1026
    // gives 205.2 and height 700 gives 140 in exportPageLayout.
    OfdObject image;
    image.isImage = true;
    image.imagePath = imagePath;
    image.resourceIndex = index;
    image.width = width;
    image.height = height;
    // Both blocks carry the image, because picture is copied from blank; only the blankLine flag
    // differs. exportPageLayout shows that such a page lays out as a single line.
    OfdBlock blank;
    blank.reservedNumbers = { 12, 12, 12, 12, 0 };
    blank.blankLine = true;
    blank.objects = { image };
    OfdBlock picture = blank;
    picture.blankLine = false;
    // 1050 by 1485 units becomes the 210 by 297 page box. The margins of 12 show up as the 2.4696
    // offsets in the boundaries.
    OfdPage page;
    page.height = 1485;
    page.width = 1050;
    page.lineSpacing = 10;
    page.charScale = 0;
    page.marginLeft = page.marginRight = page.marginBottom = page.marginTop = 12;
    page.blocks = { blank, picture };
    return page;
}

// Gets the staged path for the given index from the writer and saves a real picture there, so
// generate has something to pack. The fill depends on the index so pages differ. The suffix "png"
// is saved as PNG and any other suffix as JPEG, so "jpg" and "jpeg" both give JPEG data. An empty
// result means the save failed, which callers check with QVERIFY.
QString stageImage(OfdWriter& writer, int index, const QString& suffix, int side = 40)
{
    const QString path = writer.addImage(index, suffix);
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(QColor(20 * index, 120, 200));
    const QByteArray format = suffix == QLatin1String("png") ? "PNG" : "JPEG";
    return image.save(path, format.constData()) ? path : QString();
}

// A page of text runs on a 100 mm line starting at 0 (no margins, no spacing).
OfdPage textPage(const QVector<OfdObject>& objects, double charScale = 1)
{
    OfdBlock block;
    block.objects = objects;
    OfdPage page;
    // Width 500 gives the 100 mm line. The height matches exportPage, so only the width and the
    // missing margins differ.
    page.width = 500;
    page.height = 1485;
    page.charScale = charScale;
    page.blocks = { block };
    return page;
}

// Font size 10 gives the 3.43 mm text size and 100 gives 34.3 mm. Weight 50 becomes "400" in
// textAttributes, and this family maps to font id 12.
OfdObject textObject(const QString& text, double fontSize = 100)
{
    OfdObject object;
    object.text = text;
    object.fontSize = fontSize;
    object.weight = 50;
    object.color = QStringLiteral("0 0 0");
    object.fontFamily = QStringLiteral("宋体");
    return object;
}

// Lists files recursively, hidden and system ones included, so dot-files left in staging count
// too. Folders are not listed, which is why tests check a leftover Doc_0 separately.
QStringList filesBelow(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next());
    return files;
}

// Creates the parent folders first. QVERIFY inside this void helper only returns from the helper,
// but the failure is still recorded against the running test.
void makeFile(const QString& path, const QByteArray& data = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(data), qint64(data.size()));
}

// Returns an empty array when the file cannot be opened, so callers can compare contents without a
// separate check.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestOfdWriter : public QObject
{
    Q_OBJECT
private slots:
    void fontId_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<QString>("id");
        // Ids count from 1 in the writer's font table. A family not in the table, the empty string
        // and the text "23" all fall back to "1".
        QTest::newRow("first") << QStringLiteral("黑体") << "1";
        QTest::newRow("with a blank") << QStringLiteral("等线 Light") << "3";
        QTest::newRow("yahei") << QStringLiteral("微软雅黑") << "10";
        QTest::newRow("songti") << QStringLiteral("宋体") << "12";
        QTest::newRow("last") << QStringLiteral("仿宋") << "23";
        QTest::newRow("unknown") << QStringLiteral("Arial") << "1";
        QTest::newRow("empty") << QString() << "1";
        QTest::newRow("the count entry") << QStringLiteral("23") << "1";
    }
    void fontId()
    {
        QFETCH(QString, family);
        QFETCH(QString, id);
        OfdWriter writer(QStringLiteral("out.ofd"));
        QCOMPARE(writer.fontId(family), id);
    }

    void stagingPaths()
    {
        OfdWriter writer(QStringLiteral("out.ofd"));
        // The staging folder sits under data/.cacheofd in the current directory, not next to the
        // target file.
        QCOMPARE(writer.stagingDir(), QDir::currentPath() + QStringLiteral("/data/.cacheofd/"));
        // addImage returns image_<index>.<suffix> under Doc_0/Res and creates that folder, which
        // lets stageImage save straight to the returned path.
        QCOMPARE(writer.addImage(3, QStringLiteral("jpeg")), writer.stagingDir() + QStringLiteral("Doc_0/Res/image_3.jpeg"));
        QVERIFY(QDir(writer.stagingDir() + QStringLiteral("Doc_0/Res")).exists());
        QCOMPARE(writer.namespaceUri, QStringLiteral("http://www.ofdspec.org/2016"));
        QCOMPARE(writer.author, QStringLiteral("Brelund technology"));
        QCOMPARE(writer.creator, QStringLiteral("Brelund OFD Widget"));
        QCOMPARE(writer.creatorVersion, QStringLiteral("1.0"));
        QVERIFY(!writer.title.isEmpty());
        // The test removes the data folder itself, because this writer never runs generate, which
        // would clean up.
        QVERIFY(removeDirRecursively(QStringLiteral("data")));
    }

    void exportPageLayout()
    {
        OfdWriter writer(QStringLiteral("out.ofd"));
        const OfdPage page = exportPage(QStringLiteral("missing.jpg"), 0, 1026, 700);
        // 1050 by 1485 units shows as 210 by 297 mm, a fifth of each.
        QCOMPARE(writer.pageBox(page), QStringLiteral("0 0 210 297"));
        const QVector<OfdLine> lines = writer.layoutPage(page);
        // The blank block yields no line here, so the picture makes the only line.
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines[0].items.size(), 1);
        const OfdItem& image = lines[0].items[0];
        QVERIFY(image.isImage);
        // The line takes the image's 140 mm height, and the boundary starts at the 2.4696 left
        // margin.
        QCOMPARE(lines[0].height, QStringLiteral("140"));
        QCOMPARE(image.boundary, QStringLiteral("2.4696 3.6696 205.2 140"));
    }

    // A block without objects still gives a (empty) line and steps down by the spacing alone,
    // since the running line has no height yet.
    void emptyBlock()
    {
        OfdWriter writer(QStringLiteral("out.ofd"));
        // An image of 100 by 50 units is 20 by 10 mm, which keeps the second line's boundary easy
        // to trace.
        OfdPage page = exportPage(QString(), 0, 100, 50);
        page.blocks[0].blankLine = false;
        page.blocks[0].objects.clear();
        const QVector<OfdLine> lines = writer.layoutPage(page);
        // The cleared block yields an empty first line, and the picture block yields the second.
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines[0].items.isEmpty());
        // y: 2.4696 + 2.2 before the image; bottom-aligned image of 10 mm: 10 + 4.6696 - 10 - 1.
        QCOMPARE(lines[1].items[0].boundary, QStringLiteral("2.4696 3.6696 20 10"));
    }

    void advances_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("charScale");
        QTest::addColumn<double>("width");
        QTest::addColumn<QString>("deltaX");
        // Size 3.43 mm throughout; ASCII advances 0.531 of it, everything else the full size.
        QTest::newRow("ascii") << "ab" << 1.0 << 3.64266 << "1.82133";
        QTest::newRow("chinese") << QStringLiteral("中文") << 1.0 << 6.86 << "3.43";
        // charScale multiplies every advance: (1.82133 + 3.43 + 1.82133) x 2 = 14.1453. deltaX
        // lists the first two advances doubled; the last character needs no gap.
        QTest::newRow("mixed") << QStringLiteral("a中b") << 2.0 << 14.1453 << "3.64266 6.86";
        // A surrogate pair counts as one full-size character, not two code units.
        QTest::newRow("surrogate pair") << QStringLiteral("😀") << 1.0 << 6.86 << "3.43";
        // A tab takes the full 3.43 mm. A single character has no gaps, so deltaX is empty.
        QTest::newRow("control below 32") << "\t" << 1.0 << 3.43 << "";
        // 127 still advances as ASCII (1.82133) while 128 takes the full 3.43, which totals
        // 5.25133; the single gap is the first advance.
        QTest::newRow("127 and 128") << QStringLiteral("\u007f\u0080") << 1.0 << 5.25133 << "1.82133";
        // Scale 0 zeroes every advance, so three characters give two gaps of 0.
        QTest::newRow("charScale 0") << QStringLiteral("中文字") << 0.0 << 0.0 << "0 0";
        QTest::newRow("empty") << "" << 1.0 << 0.0 << "";
    }
    void advances()
    {
        QFETCH(QString, text);
        QFETCH(double, charScale);
        QFETCH(double, width);
        QFETCH(QString, deltaX);
        OfdWriter writer(QStringLiteral("out.ofd"));
        OfdItem item;
        item.size = QStringLiteral("3.43");
        item.charScale = charScale;
        item.text = text;
        // Widths are compared within 1e-4 because the expected values are rounded to six figures.
        // The message prints the actual width.
        QVERIFY2(qAbs(writer.textWidth(item) - width) < 1e-4, qPrintable(QString::number(writer.textWidth(item))));
        QCOMPARE(writer.deltaXString(item), deltaX);
    }

    // Lines of a 100 mm wide line from 0; text size 34.3 mm (font size 100), so a Chinese
    // character advances 34.3 mm and an ASCII one 18.2133 mm. Each expected entry is one line,
    // its items' texts joined by "|".
    // Lines of a 100 mm wide line from 0. Font size 100 gives the text size 34.3 mm, so a
    // Chinese character advances 34.3 mm and an ASCII one 18.2133 mm. Each expected entry is
    // one line, its items' texts joined by "|".
    void wrapping_data()
    {
        QTest::addColumn<QStringList>("runs");
        QTest::addColumn<QVector<double>>("fontSizes");
        QTest::addColumn<double>("charScale");
        QTest::addColumn<QStringList>("lines");
        const QVector<double> one { 100 };
        QTest::newRow("fits") << QStringList { "abcde" } << one << 1.0 << QStringList { "abcde" };
        // Five ASCII characters take 91.07 mm, under 100, while a sixth would need 109.28, so
        // twelve characters break after every fifth.
        QTest::newRow("ascii") << QStringList { "abcdefghijkl" } << one << 1.0
                               << QStringList { "abcde", "fghij", "kl" };
        // Two Chinese characters take 68.6 mm and a third would reach 102.9, so each line holds
        // two.
        QTest::newRow("chinese") << QStringList { QStringLiteral("一二三四五") } << one << 1.0
                                 << QStringList { QStringLiteral("一二"), QStringLiteral("三四"), QStringLiteral("五") };
        // The break falls between whole characters, never inside the pair.
        QTest::newRow("surrogate pair at the split")
            << QStringList { QStringLiteral("一😀二") } << one << 1.0
            << QStringList { QStringLiteral("一"), QStringLiteral("😀"), QStringLiteral("二") };
        // With charScale 0 nothing advances, so all ten characters stay on one line.
        QTest::newRow("charScale 0") << QStringList { QStringLiteral("一二三四五六七八九十") } << one << 0.0
                                     << QStringList { QStringLiteral("一二三四五六七八九十") };
        // The first run fills 68.6 mm and "三" does not fit after it. The second run still leaves
        // an empty item on the first line before continuing on the next.
        QTest::newRow("empty head") << QStringList { QStringLiteral("一二"), QStringLiteral("三") }
                                    << QVector<double> { 100, 100 } << 1.0
                                    << QStringList { QStringLiteral("一二|"), QStringLiteral("三") };
        // Font size 1000 makes one character 343 mm wide, wider than the whole line. Each
        // character still gets a line of its own instead of being dropped.
        QTest::newRow("oversized character")
            << QStringList { QStringLiteral("一二") } << QVector<double> { 1000 } << 1.0
            << QStringList { QStringLiteral("一"), QStringLiteral("二") };
        // At size 10, "ab" takes 3.64 mm. The oversized run then leaves an empty item behind it
        // and puts one character on each line.
        QTest::newRow("oversized after text")
            << QStringList { "ab", QStringLiteral("一二") } << QVector<double> { 10, 1000 } << 1.0
            << QStringList { QStringLiteral("ab|"), QStringLiteral("一"), QStringLiteral("二") };
        QTest::newRow("oversized surrogate pair")
            << QStringList { QStringLiteral("😀😀") } << QVector<double> { 1000 } << 1.0
            << QStringList { QStringLiteral("😀"), QStringLiteral("😀") };
    }
    void wrapping()
    {
        QFETCH(QStringList, runs);
        QFETCH(QVector<double>, fontSizes);
        QFETCH(double, charScale);
        QFETCH(QStringList, lines);
        QVector<OfdObject> objects;
        // fontSizes.value returns 0 past its end; every row here supplies one size per run.
        for (int i = 0; i < runs.size(); ++i)
            objects.append(textObject(runs[i], fontSizes.value(i)));
        OfdWriter writer(QStringLiteral("out.ofd"));
        const QVector<OfdLine> result = writer.layoutPage(textPage(objects, charScale));
        QStringList texts;
        for (const OfdLine& line : result) {
            QStringList items;
            for (const OfdItem& item : line.items)
                items.append(item.text);
            texts.append(items.join(QLatin1Char('|')));
        }
        QCOMPARE(texts, lines);
        // Every continued line starts at the left edge, one line height lower.
        for (int i = 1; i < result.size(); ++i) {
            const OfdItem& first = result[i].items.first();
            QCOMPARE(first.x, 0.0);
            // y is compared within 1e-9 because it is a running sum of doubles.
            QVERIFY(qAbs(first.y - (result[i - 1].items.first().y + result[i - 1].height.toDouble())) < 1e-9);
            // Continued items recompute deltaX for their own text instead of keeping the list of
            // the run that was split.
            QCOMPARE(first.deltaX, writer.deltaXString(first));
        }
    }

    void textAttributes_data()
    {
        QTest::addColumn<int>("weight");
        QTest::addColumn<bool>("flags");
        QTest::addColumn<QString>("weightText");
        QTest::addColumn<QString>("flagText");
        // Weight 50 writes "400", and the other values here, 75 and 0, write "500". Italic and
        // underline are written as the words true and false.
        QTest::newRow("normal") << 50 << false << "400" << "false";
        QTest::newRow("bold") << 75 << true << "500" << "true";
        QTest::newRow("zero") << 0 << false << "500" << "false";
    }
    void textAttributes()
    {
        QFETCH(int, weight);
        QFETCH(bool, flags);
        QFETCH(QString, weightText);
        QFETCH(QString, flagText);
        OfdObject object = textObject(QStringLiteral("ab"), 10);
        object.weight = weight;
        object.italic = flags;
        object.underline = flags;
        object.color = QStringLiteral("255 0 0");
        object.fontFamily = QStringLiteral("仿宋");
        OfdWriter writer(QStringLiteral("out.ofd"));
        const OfdItem item = writer.layoutPage(textPage({ object })).first().items.first();
        QCOMPARE(item.weight, weightText);
        QCOMPARE(item.italic, flagText);
        QCOMPARE(item.underline, flagText);
        QCOMPARE(item.fillColor, QStringLiteral("255 0 0"));
        QCOMPARE(item.fontId, QStringLiteral("23"));
        // Font size 10 gives 3.43 mm, and textY comes out 1 lower at 2.43.
        QCOMPARE(item.size, QStringLiteral("3.43"));
        QCOMPARE(item.textY, QStringLiteral("2.43"));
    }

    void cells()
    {
        QVector<OfdObject> objects;
        // Two cells in row 0 and one in row 1, each with cellWidth 100.
        for (int row : { 0, 0, 1 }) {
            OfdObject cell = textObject(QStringLiteral("c"), 10);
            cell.isCell = true;
            cell.row = row;
            cell.cellWidth = 100; // 21.5 mm
            objects.append(cell);
        }
        OfdWriter writer(QStringLiteral("out.ofd"));
        OfdPage page = textPage(objects);
        page.lineSpacing = 10;
        QVector<OfdLine> lines = writer.layoutPage(page);
        QCOMPARE(lines.size(), 1);
        const QVector<OfdItem>& items = lines[0].items;
        QCOMPARE(items.size(), 3);
        // Every cell is marked boxed, which gives it a frame; textPackageValid counts that frame
        // as a path.
        for (const OfdItem& item : items)
            QVERIFY(item.boxed);
        // Cells of a row sit side by side, each starting one cell width after the previous one,
        // and a new row returns to x 0.
        QCOMPARE(items[0].x, 0.0);
        QCOMPARE(items[1].x, 21.5);
        QCOMPARE(items[1].y, items[0].y);
        QCOMPARE(items[2].x, 0.0);
        // Row 1 lies one line height (3.43) plus the spacing of 10 units (2.2 mm) lower.
        QVERIFY(qAbs(items[2].y - (3.43 + 2.2)) < 1e-9);

        // The row count starts at 0 in every block, so a first cell of row 1 steps down too.
        page.blocks[0].objects = { objects[2] };
        lines = writer.layoutPage(page);
        QVERIFY(qAbs(lines[0].items[0].y - 2.2) < 1e-9); // the running line has no height yet
    }

    void imageWiderThanSpace()
    {
        OfdObject image;
        image.isImage = true;
        // 2000 units is 400 mm, four times the line width.
        image.width = 2000;
        image.height = 100;
        OfdWriter writer(QStringLiteral("out.ofd"));
        const QVector<OfdLine> lines = writer.layoutPage(textPage({ textObject(QStringLiteral("一"), 100), image }));
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines[0].items.size(), 2);
        // The image follows the 34.3 mm character on the same line and keeps its full 400 mm: it
        // is neither moved to a new line nor shrunk.
        QCOMPARE(lines[0].items[1].x, 34.3);
        QCOMPARE(lines[0].items[1].width, 400.0);
    }

    // Packages of the export's pages: entries in order, identifiers, fonts, and every part
    // valid against the format's schema.
    void packages_data()
    {
        QTest::addColumn<QStringList>("suffixes");
        QTest::newRow("one jpg") << QStringList { "jpg" };
        QTest::newRow("jpg and png") << QStringList { "jpg", "png" };
        QTest::newRow("jpeg kept whole") << QStringList { "jpeg" };
        QTest::newRow("three pages") << QStringList { "png", "jpg", "png" };
    }
    void packages()
    {
        QFETCH(QStringList, suffixes);
        // The writer lives in its own scope so that it is destroyed before the package is read
        // back.
        const QString target = QDir::current().filePath(QStringLiteral("out.ofd"));
        QVector<OfdPage> pageList;
        {
            OfdWriter writer(target);
            for (int i = 0; i < suffixes.size(); ++i) {
                const QString staged = stageImage(writer, i, suffixes[i]);
                QVERIFY(!staged.isEmpty());
                // Each page uses its own index as resource index, matching the file name
                // image_<i>.
                pageList.append(exportPage(staged, i, 776, 600));
            }
            QVERIFY(writer.generate(pageList));
            // A successful generate removes the staging folder but leaves data in place.
            QVERIFY(!QFileInfo::exists(writer.stagingDir()));
            QVERIFY(QDir(QStringLiteral("data")).exists());
        }

        const QVector<Entry> entries = qvtest::readZip(target);
        QStringList names;
        for (const Entry& entry : entries)
            names.append(entry.name);
        // Folder entries come first, then the top-level parts, then the images in page order, then
        // one Content.xml per page.
        QStringList expected { "Doc_0/Pages", "Doc_0/Res", "Doc_0/Signs", "OFD.xml", "Doc_0/Document.xml",
                               "Doc_0/PublicRes.xml", "Doc_0/DocumentRes.xml" };
        for (int i = 0; i < suffixes.size(); ++i)
            expected.append(QStringLiteral("Doc_0/Res/image_%1.%2").arg(i).arg(suffixes[i]));
        for (int i = 0; i < suffixes.size(); ++i)
            expected.append(QStringLiteral("Doc_0/Pages/Page_%1/Content.xml").arg(i));
        QCOMPARE(names, expected);
        QVERIFY(entries[0].isDir && entries[1].isDir && entries[2].isDir);

        // Document information, identifier first.
        const QByteArray ofd = entryData(entries, QStringLiteral("OFD.xml"));
        QVERIFY(ofd.contains("xmlns:ofd=\"http://www.ofdspec.org/2016\""));
        const QStringList info = childTexts(ofd, QStringLiteral("DocInfo"));
        QCOMPARE(info.size(), 5);
        // DocID is 32 lowercase hex digits; the other four fields are fixed strings in a fixed
        // order.
        QVERIFY(QRegularExpression(QStringLiteral("^ofd:DocID=[0-9a-f]{32}$")).match(info[0]).hasMatch());
        QCOMPARE(info.mid(1), (QStringList { QStringLiteral("ofd:Title=QorVistolen document"),
                                             QStringLiteral("ofd:Author=Brelund technology"),
                                             QStringLiteral("ofd:Creator=Brelund OFD Widget"),
                                             QStringLiteral("ofd:CreatorVersion=1.0") }));

        // Identifiers: fonts 1 to 23, pages from 100, all unique, the largest as MaxUnitID.
        QVector<quint32> ids;
        // The font table has 23 entries with IDs 1 to 23 in order. Index 9 is the family whose
        // fontId is "10" in fontId_data.
        const PartScan fonts = scanPart(entryData(entries, QStringLiteral("Doc_0/PublicRes.xml")), QStringLiteral("Font"));
        QCOMPARE(fonts.elements.size(), 23);
        QCOMPARE(fonts.elements[9].value(QStringLiteral("FontName")).toString(), QStringLiteral("微软雅黑"));
        for (int i = 0; i < 23; ++i)
            QCOMPARE(fonts.ids[i], quint32(i + 1));
        ids += fonts.ids;

        const QByteArray document = entryData(entries, QStringLiteral("Doc_0/Document.xml"));
        const PartScan pagesScan = scanPart(document, QStringLiteral("Page"));
        QCOMPARE(pagesScan.elements.size(), suffixes.size());
        for (int i = 0; i < suffixes.size(); ++i) {
            // Pages take IDs 100, 101 and so on, and each points at its own Content.xml relative
            // to Doc_0.
            QCOMPARE(pagesScan.elements[i].value(QStringLiteral("ID")).toUInt(), quint32(100 + i));
            QCOMPARE(pagesScan.elements[i].value(QStringLiteral("BaseLoc")).toString(),
                     QStringLiteral("Pages/Page_%1/Content.xml").arg(i));
        }
        ids += pagesScan.ids;
        // A plain export writes neither actions nor bookmarks into Document.xml.
        QVERIFY(!document.contains("Action") && !document.contains("Bookmark"));

        const PartScan media = scanPart(entryData(entries, QStringLiteral("Doc_0/DocumentRes.xml")), QStringLiteral("MultiMedia"));
        QCOMPARE(media.elements.size(), suffixes.size());
        QHash<quint32, QString> mediaFiles;
        const QStringList mediaNames = childTexts(entryData(entries, QStringLiteral("Doc_0/DocumentRes.xml")), QStringLiteral("MultiMedia"));
        for (int i = 0; i < suffixes.size(); ++i) {
            QCOMPARE(media.elements[i].value(QStringLiteral("Type")).toString(), QStringLiteral("Image"));
            // media.ids and mediaNames are both in document order, so index i pairs an ID with its
            // file name.
            mediaFiles.insert(media.ids[i], mediaNames[i]);
            QCOMPARE(mediaNames[i], QStringLiteral("ofd:MediaFile=image_%1.%2").arg(i).arg(suffixes[i]));
        }
        ids += media.ids;

        for (int i = 0; i < suffixes.size(); ++i) {
            const QByteArray content = entryData(entries, QStringLiteral("Doc_0/Pages/Page_%1/Content.xml").arg(i));
            const PartScan images = scanPart(content, QStringLiteral("ImageObject"));
            QCOMPARE(images.elements.size(), 1);
            // Each page's ImageObject must point through ResourceID at the media entry of its own
            // picture.
            const quint32 resource = images.elements[0].value(QStringLiteral("ResourceID")).toUInt();
            QCOMPARE(mediaFiles.value(resource), QStringLiteral("ofd:MediaFile=image_%1.%2").arg(i).arg(suffixes[i]));
            // Layer IDs join the pool; together with the font, page and media IDs they must not
            // repeat.
            ids += scanPart(content, QStringLiteral("Layer")).ids;
        }
        // The set drops duplicates, so equal sizes mean every ID is unique.
        QCOMPARE(QSet<quint32>(ids.begin(), ids.end()).size(), ids.size());
        const QStringList common = childTexts(document, QStringLiteral("CommonData"));
        // MaxUnitID, the first child of CommonData, must equal the largest ID used anywhere.
        QCOMPARE(common.first(), QStringLiteral("ofd:MaxUnitID=%1").arg(*std::max_element(ids.begin(), ids.end())));

        QV_REQUIRE_OFD_VALIDATOR();
        // Only the .xml parts are checked against the schema; folder entries and pictures are
        // skipped.
        for (const Entry& entry : entries) {
            if (entry.isDir || !entry.name.endsWith(QLatin1String(".xml")))
                continue;
            QString messages;
            QVERIFY2(qvtest::validateOfdPart(entry.name, entry.data, &messages), qPrintable(messages));
        }
    }

    void exportContentGolden()
    {
        const QString target = QDir::current().filePath(QStringLiteral("golden.ofd"));
        {
            OfdWriter writer(target);
            const QString staged = stageImage(writer, 0, QStringLiteral("jpg"));
            // Content.xml is compared byte for byte with the stored file. It carries no document
            // identifier, so the fresh DocID each writer draws does not disturb the comparison.
            QVERIFY(writer.generate({ exportPage(staged, 0, 1026, 700) }));
        }
        const QByteArray content = entryData(qvtest::readZip(target), QStringLiteral("Doc_0/Pages/Page_0/Content.xml"));
        QFile golden(qvtest::dataDir() + QStringLiteral("/export-page-content.xml"));
        QVERIFY(golden.open(QIODevice::ReadOnly));
        QCOMPARE(content, golden.readAll());
    }

    void textPackageValid()
    {
        QV_REQUIRE_OFD_VALIDATOR();
        // The first run contains & and <, which must be escaped for the part to stay valid. The
        // second object is a cell holding a surrogate pair at size 100.
        QVector<OfdObject> objects { textObject(QStringLiteral("一二三四五 & <ab>"), 10), textObject(QStringLiteral("😀")) };
        objects[0].underline = true;
        objects[1].isCell = true;
        objects[1].cellWidth = 100;
        objects[1].row = 1;
        const QString target = QDir::current().filePath(QStringLiteral("text.ofd"));
        {
            OfdWriter writer(target);
            QVERIFY(writer.generate({ textPage(objects) }));
        }
        const QVector<Entry> entries = qvtest::readZip(target);
        QVector<quint32> ids;
        for (const Entry& entry : entries) {
            if (entry.isDir)
                continue;
            QString messages;
            QVERIFY2(qvtest::validateOfdPart(entry.name, entry.data, &messages), qPrintable(messages));
            // "none" matches no element, so only IDs are gathered. Picture entries are not XML and
            // add nothing.
            ids += scanPart(entry.data, QStringLiteral("none")).ids;
        }
        QCOMPARE(QSet<quint32>(ids.begin(), ids.end()).size(), ids.size());
        const QByteArray document = entryData(entries, QStringLiteral("Doc_0/Document.xml"));
        QCOMPARE(childTexts(document, QStringLiteral("CommonData")).first(),
                 QStringLiteral("ofd:MaxUnitID=%1").arg(*std::max_element(ids.begin(), ids.end())));
        const QByteArray content = entryData(entries, QStringLiteral("Doc_0/Pages/Page_0/Content.xml"));
        QCOMPARE(content.count("<ofd:PathObject"), 2); // the underline bar and the cell frame
    }

    // Two pages showing one picture: one media entry, one packed file, identifiers still unique.
    void sharedResource()
    {
        const QString target = QDir::current().filePath(QStringLiteral("shared.ofd"));
        {
            OfdWriter writer(target);
            const QString staged = stageImage(writer, 0, QStringLiteral("png"));
            // Both pages pass resource index 0 and the same staged file.
            QVERIFY(writer.generate({ exportPage(staged, 0, 776, 600), exportPage(staged, 0, 776, 600) }));
        }
        const QVector<Entry> entries = qvtest::readZip(target);
        int images = 0;
        QVector<quint32> ids;
        for (const Entry& entry : entries) {
            // Counts packed pictures by their path prefix.
            images += entry.name.startsWith(QLatin1String("Doc_0/Res/image_")) ? 1 : 0;
            ids += scanPart(entry.data, QStringLiteral("none")).ids;
        }
        QCOMPARE(images, 1);
        QCOMPARE(scanPart(entryData(entries, QStringLiteral("Doc_0/DocumentRes.xml")), QStringLiteral("MultiMedia")).elements.size(), 1);
        QCOMPARE(QSet<quint32>(ids.begin(), ids.end()).size(), ids.size());
    }

    void newWriterNewDocId()
    {
        OfdWriter first(QStringLiteral("a.ofd"));
        OfdWriter second(QStringLiteral("b.ofd"));
        // Each writer gets its own DocID at construction, and setDocInfo draws a new one.
        QVERIFY(first.docId != second.docId);
        const QUuid before = first.docId;
        first.setDocInfo();
        QVERIFY(first.docId != before);
    }

    // A package without pages is no valid document: nothing is written, whatever was staged goes,
    // and a file already at the target is left alone.
    void noPagesWritesNothing_data()
    {
        QTest::addColumn<bool>("targetExists");
        QTest::newRow("no file at the target") << false;
        QTest::newRow("a file at the target") << true;
    }
    void noPagesWritesNothing()
    {
        QFETCH(bool, targetExists);
        const QString target = QDir::current().filePath(QStringLiteral("empty.ofd"));
        // The earlier file's bytes are read first so the test can show that generate leaves them
        // untouched.
        if (targetExists)
            makeFile(QStringLiteral("empty.ofd"), "an earlier file");
        const QByteArray before = targetExists ? readAll(target) : QByteArray();
        OfdWriter writer(target);
        // A picture is staged first so the test can see that a refused generate removes it too.
        QVERIFY(!stageImage(writer, 0, QStringLiteral("jpg")).isEmpty());
        QVERIFY(!writer.generate({}));
        QCOMPARE(QFileInfo::exists(target), targetExists);
        if (targetExists)
            QCOMPARE(readAll(target), before);
        // No file remains under the staging folder, and Doc_0 itself is gone as well, which
        // filesBelow alone could not show.
        QCOMPARE(filesBelow(writer.stagingDir()), QStringList());
        QVERIFY(!QFileInfo::exists(writer.stagingDir() + QStringLiteral("Doc_0")));
        QVERIFY(removeDirRecursively(QStringLiteral("data")));
    }

    // A staged picture that cannot be read while packing: the package cannot be completed, so
    // the answer is false and the partial package goes.
    void unreadableStagedFile_data()
    {
        QTest::addColumn<bool>("folderInItsPlace");
        QTest::newRow("never saved") << false;
        QTest::newRow("a folder in its place") << true;
    }
    void unreadableStagedFile()
    {
        QFETCH(bool, folderInItsPlace);
        const QString target = QDir::current().filePath(QStringLiteral("broken.ofd"));
        OfdWriter writer(target);
        const QString saved = stageImage(writer, 0, QStringLiteral("jpg"));
        // Index 1 gets a staged path but no picture is saved there. In the second row a folder
        // stands at that path, which exists but cannot be read as a file.
        const QString unreadable = writer.addImage(1, QStringLiteral("png"));
        if (folderInItsPlace)
            QVERIFY(QDir().mkpath(unreadable));
        QVERIFY(!writer.generate({ exportPage(saved, 0, 776, 600), exportPage(unreadable, 1, 776, 600) }));
        QVERIFY(!QFileInfo::exists(target));
        // After this failure the staging folder itself remains, emptied, whereas success removes
        // it.
        QVERIFY(QDir(writer.stagingDir()).exists());
        QCOMPARE(filesBelow(writer.stagingDir()), QStringList());
        QVERIFY(!QFileInfo::exists(writer.stagingDir() + QStringLiteral("Doc_0")));
        QVERIFY(removeDirRecursively(QStringLiteral("data")));
    }

    void unwritableTarget_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("isFolder");
        // A target under a missing folder and a target that is a folder both make generate fail.
        QTest::newRow("missing folder") << "no/such/folder/out.ofd" << false;
        QTest::newRow("a folder") << "taken" << true;
    }
    void unwritableTarget()
    {
        QFETCH(QString, target);
        QFETCH(bool, isFolder);
        if (isFolder)
            QVERIFY(QDir().mkpath(target));
        OfdWriter writer(QDir::current().filePath(target));
        const QString staged = stageImage(writer, 0, QStringLiteral("jpg"));
        QVERIFY(!writer.generate({ exportPage(staged, 0, 776, 600) }));
        // The folder target survives as a folder, and no file appears at the missing path.
        QCOMPARE(QFileInfo(target).isDir(), isFolder);
        QCOMPARE(QFileInfo::exists(target), isFolder);
        // Staged files are removed on this failure as well.
        QCOMPARE(filesBelow(writer.stagingDir()), QStringList());
        QVERIFY(removeDirRecursively(QStringLiteral("data")));
    }

    // A package that fails half-way (here: over the process's file size limit) is removed.
    void failedWriteRemovesPackage()
    {
        const QString target = QDir::current().filePath(QStringLiteral("big.ofd"));
        OfdWriter writer(target);
        const QString staged = writer.addImage(0, QStringLiteral("png"));
        QImage noise(400, 400, QImage::Format_RGB32);
        // A fixed seed makes the noise the same on every run.
        quint32 seed = 12345;
        for (int y = 0; y < noise.height(); ++y) {
            for (int x = 0; x < noise.width(); ++x) {
                // A linear congruential step. The pixels are noisy enough that the PNG stays above
                // 200 KiB, larger than the limit set below.
                seed = seed * 1664525u + 1013904223u;
                noise.setPixel(x, y, seed >> 8);
            }
        }
        QVERIFY(noise.save(staged, "PNG"));
        QVERIFY(QFileInfo(staged).size() > 200 * 1024);

        rlimit previous {};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &previous), 0);
        rlimit limited = previous;
        // Caps this process's file size at 128 KiB, which writing the package must cross.
        limited.rlim_cur = 128 * 1024;
        // SIGXFSZ ends the process by default when a write crosses the limit. Ignoring it turns
        // that into a failed write, which generate has to report.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
        const bool written = writer.generate({ exportPage(staged, 0, 776, 600) });
        // Limit and handler are restored before any check, because a failing QVERIFY returns at
        // once and would leave them in place for later tests.
        setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, oldHandler);

        QVERIFY(!written);
        QVERIFY(!QFileInfo::exists(target));
        QCOMPARE(filesBelow(writer.stagingDir()), QStringList());
        QVERIFY(removeDirRecursively(QStringLiteral("data")));
    }

    void removeTree()
    {
        // An empty path is refused, while a path that does not exist counts as already removed.
        QVERIFY(!removeDirRecursively(QString()));
        QVERIFY(removeDirRecursively(QStringLiteral("not-there")));

        makeFile(QStringLiteral("outside/keep.txt"));
        makeFile(QStringLiteral("outside-file.txt"));
        makeFile(QStringLiteral("a/b/tree/file.txt"));
        makeFile(QStringLiteral("a/b/tree/.hidden"));
        makeFile(QStringLiteral("a/b/tree/sub/deeper/file.txt"));
        const QString here = QDir::currentPath();
        // Three links are placed inside the tree: one to a folder outside, one to a file outside
        // and one to nothing.
        QVERIFY(QFile::link(here + QStringLiteral("/outside"), QStringLiteral("a/b/tree/sub/to-folder")));
        QVERIFY(QFile::link(here + QStringLiteral("/outside-file.txt"), QStringLiteral("a/b/tree/to-file")));
        QVERIFY(QFile::link(here + QStringLiteral("/gone"), QStringLiteral("a/b/tree/dangling")));

        // The trailing slash is accepted. Links inside are removed as links, so their targets
        // outside survive.
        QVERIFY(removeDirRecursively(QStringLiteral("a/b/tree/")));
        QVERIFY(!QFileInfo::exists(QStringLiteral("a/b/tree")));
        QVERIFY(QDir(QStringLiteral("a/b")).exists()); // the emptied parents stay
        QVERIFY(QFile::exists(QStringLiteral("outside/keep.txt")));
        QVERIFY(QFile::exists(QStringLiteral("outside-file.txt")));

        // A link given as the folder itself is removed as a link.
        QVERIFY(QFile::link(here + QStringLiteral("/outside"), QStringLiteral("a/link")));
        // Even with a trailing slash, which would resolve through the link, it is the link that
        // goes, not the folder's content.
        QVERIFY(removeDirRecursively(QStringLiteral("a/link/")));
        QVERIFY(!QFileInfo(QStringLiteral("a/link")).isSymLink());
        QVERIFY(QFile::exists(QStringLiteral("outside/keep.txt")));
    }

    void cleanupSparesLinkTargets_data()
    {
        QTest::addColumn<bool>("succeed");
        QTest::newRow("success") << true;
        QTest::newRow("failure") << false;
    }
    void cleanupSparesLinkTargets()
    {
        QFETCH(bool, succeed);
        makeFile(QStringLiteral("elsewhere/precious.txt"));
        // The failing row aims at a missing folder, so generate returns false after staging.
        const QString target = QDir::current().filePath(succeed ? QStringLiteral("ok.ofd") : QStringLiteral("no/such/ok.ofd"));
        OfdWriter writer(target);
        const QString staged = stageImage(writer, 0, QStringLiteral("jpg"));
        // Links in Res and at the staging root point at a folder outside data; cleanup must remove
        // the links without entering them.
        QVERIFY(QFile::link(QDir::current().filePath(QStringLiteral("elsewhere")),
                            writer.stagingDir() + QStringLiteral("Doc_0/Res/link")));
        QVERIFY(QFile::link(QDir::current().filePath(QStringLiteral("elsewhere")),
                            writer.stagingDir() + QStringLiteral("link")));
        QCOMPARE(writer.generate({ exportPage(staged, 0, 776, 600) }), succeed);
        QVERIFY(QFile::exists(QStringLiteral("elsewhere/precious.txt")));
        QVERIFY(QDir(QStringLiteral("data")).exists());
        // On success the whole staging folder goes; on failure only its content goes. In both
        // cases Doc_0 is removed.
        QCOMPARE(QFileInfo::exists(writer.stagingDir()), !succeed);
        QVERIFY(!QFileInfo::exists(writer.stagingDir() + QStringLiteral("Doc_0")));
        QVERIFY(removeDirRecursively(QStringLiteral("data")));
        QVERIFY(QFile::exists(QStringLiteral("elsewhere/precious.txt")));
    }
};

QV_TEST_MAIN(TestOfdWriter)
#include "tst_ofdwriter.moc"
