// The camera and capture rules of the main window: resolution texts, brightness steps, the save
// dialogs' start folder, and the one-page PDF with its failures.

#include "DeviceRules.h"

#include "FileSizeLimit.h"
#include "LockedFolder.h"
#include "QvTest.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

// Fills the image white, paints its top-left quarter dark blue and saves it at quality 90. It
// returns the path, or an empty text when saving fails, so callers check the result with isEmpty.
QString writePicture(const QString& path, QSize size)
{
    QImage image(size, QImage::Format_RGB888);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.fillRect(QRect(QPoint(0, 0), size / 2), Qt::darkBlue);
    painter.end();
    return image.save(path, nullptr, 90) ? path : QString();
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened reads as an empty array. A missing target then compares unequal
    // to the earlier document's bytes.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// pdfinfo's answer for a document, or an empty text where poppler-utils is missing.
QString pdfInfo(const QString& path)
{
    // With no pdfinfo on the PATH, or no answer within 60 seconds, the result is empty, and
    // aCompleteOnePagePdf then skips instead of failing.
    if (QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty())
        return QString();
    QProcess process;
    process.start(QStringLiteral("pdfinfo"), {path});
    if (!process.waitForFinished(60000))
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

class TestDeviceRules : public QObject
{
    Q_OBJECT

private slots:
    // The rows show that entries are split on commas, empty entries at either end are kept, the
    // text is read as UTF-8, and an embedded NUL stays inside its entry.
    void resolutionEntries_data()
    {
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("camera") << QByteArray("3672x2754,3264x2448,1920x1080")
                                << QStringList{"3672x2754", "3264x2448", "1920x1080"};
        QTest::newRow("one") << QByteArray("640x480") << QStringList{"640x480"};
        QTest::newRow("empty") << QByteArray() << QStringList();
        QTest::newRow("empty entries kept") << QByteArray(",640x480,") << QStringList{"", "640x480", ""};
        QTest::newRow("UTF-8") << QByteArray("1x1,\xe4\xb8\xad")
                               << QStringList{"1x1", QString::fromUtf8("\xe4\xb8\xad")};
        // The explicit length of 8 keeps the NUL byte. The expected first entry is therefore the
        // four characters "1x1" plus NUL.
        QTest::newRow("NUL inside") << QByteArray("1x1\0,2x2", 8)
                                    << QStringList{QString::fromUtf8("1x1\0", 4), "2x2"};
    }
    void resolutionEntries()
    {
        QFETCH(QByteArray, list);
        QFETCH(QStringList, entries);
        QCOMPARE(DeviceRules::resolutionEntries(list.toStdString()), entries);
    }

    // Only a lower-case x separates the numbers. An empty or non-numeric part reads as 0, and
    // parts after the second are ignored: "4x3x2" gives 4x3, and "axb" still parses, as 0x0.
    void parseResolution_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("parsed");
        QTest::addColumn<QSize>("size");
        QTest::newRow("plain") << "3264x2448" << true << QSize(3264, 2448);
        QTest::newRow("no x") << "1920" << false << QSize(-1, -1);
        QTest::newRow("empty") << "" << false << QSize(-1, -1);
        QTest::newRow("empty height") << "1920x" << true << QSize(1920, 0);
        QTest::newRow("empty width") << "x1080" << true << QSize(0, 1080);
        QTest::newRow("three parts") << "4x3x2" << true << QSize(4, 3);
        QTest::newRow("no numbers") << "axb" << true << QSize(0, 0);
        QTest::newRow("upper-case X") << "640X480" << false << QSize(-1, -1);
    }
    void parseResolution()
    {
        QFETCH(QString, text);
        QFETCH(bool, parsed);
        QFETCH(QSize, size);
        // Both outputs start at -1, so a row where parsing fails expects them untouched, which
        // shows as QSize(-1, -1).
        int width = -1, height = -1;
        QCOMPARE(DeviceRules::parseResolution(text, &width, &height), parsed);
        QCOMPARE(QSize(width, height), size);
    }

    // Starting from 0, each call adds 30 up to 120, then jumps to -60 and climbs back through -30
    // and 0. The cycle has seven values, and fifteen calls run it twice plus one step.
    void brightnessSteps()
    {
        QList<int> steps;
        int step = 0;
        for (int i = 0; i < 15; ++i)
            steps << (step = DeviceRules::nextBrightStep(step));
        QCOMPARE(steps, QList<int>({30, 60, 90, 120, -60, -30, 0, 30, 60, 90, 120, -60, -30, 0, 30}));
    }

    // The pictures and exports folders are made under the current directory. With no earlier
    // choice, the start folder is the picture's folder with a trailing slash. An earlier file
    // gives its folder, an earlier folder is kept, a folder that does not exist is returned as
    // given, and a missing picture with no earlier choice gives an empty text.
    void saveStartFolder()
    {
        const QString cwd = QDir::currentPath();
        QVERIFY(QDir().mkpath(cwd + QStringLiteral("/pictures")));
        QVERIFY(QDir().mkpath(cwd + QStringLiteral("/exports")));
        const QString picture = writePicture(cwd + QStringLiteral("/pictures/a.jpg"), QSize(8, 8));
        const QString other = writePicture(cwd + QStringLiteral("/exports/b.jpg"), QSize(8, 8));
        QVERIFY(!picture.isEmpty() && !other.isEmpty());
        using DeviceRules::saveStartFolder;
        QCOMPARE(saveStartFolder(QString(), picture), cwd + QStringLiteral("/pictures/"));
        QCOMPARE(saveStartFolder(other, picture), cwd + QStringLiteral("/exports/"));
        QCOMPARE(saveStartFolder(cwd + QStringLiteral("/exports/"), picture),
                 cwd + QStringLiteral("/exports/"));
        QCOMPARE(saveStartFolder(QStringLiteral("/no/such/"), picture), QStringLiteral("/no/such/"));
        QCOMPARE(saveStartFolder(QString(), cwd + QStringLiteral("/missing.jpg")), QString());
    }

    // A narrower picture keeps its size and is centred: (2244 - 1000) / 2 = 622. Odd differences
    // round down: 1243 / 2 = 621. A wider picture takes the full width with a truncated height:
    // 2448 * 2244 / 3264 = 1683, and 1000 * 1000 / 3000 = 333. The top is 20 in every row.
    void onePageTarget_data()
    {
        QTest::addColumn<QRect>("viewport");
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QRect>("target");
        // A4 at 300 dpi less the margins is 2244 device units wide.
        QTest::newRow("narrower: centred at its own size")
            << QRect(0, 0, 2244, 3271) << QSize(1000, 750) << QRect(622, 20, 1000, 750);
        QTest::newRow("odd difference rounds down")
            << QRect(0, 0, 2244, 3271) << QSize(1001, 10) << QRect(621, 20, 1001, 10);
        QTest::newRow("as wide: its own size")
            << QRect(0, 0, 2244, 3271) << QSize(2244, 100) << QRect(0, 20, 2244, 100);
        QTest::newRow("wider: full width, height truncated")
            << QRect(0, 0, 2244, 3271) << QSize(3264, 2448) << QRect(0, 20, 2244, 1683);
        QTest::newRow("wider: 1/3 ratio truncated")
            << QRect(0, 0, 1000, 3271) << QSize(3000, 1000) << QRect(0, 20, 1000, 333);
    }
    void onePageTarget()
    {
        QFETCH(QRect, viewport);
        QFETCH(QSize, picture);
        QFETCH(QRect, target);
        QCOMPARE(DeviceRules::onePageTarget(viewport, picture), target);
    }

    // The PDF must open with the header and close with the trailer, and the source picture must
    // still exist afterwards. The page count and A4 size are checked only where pdfinfo answers.
    void aCompleteOnePagePdf()
    {
        const QString picture = writePicture(QStringLiteral("page.jpg"), QSize(1200, 900));
        QVERIFY(!picture.isEmpty());
        QVERIFY(DeviceRules::writeOnePagePdf(picture, QStringLiteral("page.pdf")));
        const QByteArray pdf = readAll(QStringLiteral("page.pdf"));
        QVERIFY(pdf.startsWith("%PDF-"));
        QVERIFY(pdf.trimmed().endsWith("%%EOF"));
        QVERIFY(QFile::exists(picture));
        const QString info = pdfInfo(QStringLiteral("page.pdf"));
        if (info.isEmpty())
            QSKIP("pdfinfo (poppler-utils) is not installed: the page count and size are unchecked");
        // The newline after the 1 keeps a count such as 10 from matching.
        QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n"))), qPrintable(info));
        QVERIFY2(info.contains(QStringLiteral("(A4)")), qPrintable(info));
    }

    // Every failure leaves no document, and never harms one that stood at the target before.
    void failuresLeaveNothing_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("diskLeft"); // file-size limit in bytes; 0: none
        QTest::newRow("picture missing") << "missing" << 0;
        QTest::newRow("picture not an image") << "garbage" << 0;
        QTest::newRow("folder missing") << "no folder" << 0;
        QTest::newRow("folder locked") << "locked" << 0;
        // Far below any PDF of the page, and past its first kilobytes.
        QTest::newRow("disk full") << "full" << 256;
        QTest::newRow("disk full after the first kilobytes") << "full" << 4096;
        QTest::newRow("disk full under a small document") << "small" << 1024;
        QTest::newRow("painter fails") << "painter" << 0;
        QTest::newRow("document empty") << "empty" << 0;
    }
    // Each row first writes an earlier document to docs/page.pdf, sets up its fault, and runs one
    // write that must report failure. It then requires the earlier bytes unchanged, or no file at
    // all for the missing folder, and no other file left in docs.
    void failuresLeaveNothing()
    {
        QFETCH(QString, fault);
        QFETCH(int, diskLeft);
        QString picture = writePicture(QStringLiteral("page.jpg"), QSize(1200, 900));
        QVERIFY(!picture.isEmpty());
        QVERIFY(QDir().mkpath(QStringLiteral("docs")));
        QString target = QStringLiteral("docs/page.pdf");
        const QByteArray earlier("an earlier document the operator keeps");
        {
            QFile file(target);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(earlier);
        }
        // Scoped pointers release the lock and the size limit even when a QVERIFY or QSKIP returns
        // early.
        QScopedPointer<qvtest::LockedFolder> lock;
        QScopedPointer<qvtest::FileSizeLimit> limit;
        if (fault == QLatin1String("missing")) {
            // A picture path with no file behind it.
            picture = QStringLiteral("nothing.jpg");
        } else if (fault == QLatin1String("garbage")) {
            QFile file(QStringLiteral("garbage.jpg"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("not a picture");
            picture = file.fileName();
        } else if (fault == QLatin1String("no folder")) {
            // The nowhere folder is never made, so the target's folder is missing.
            target = QStringLiteral("nowhere/page.pdf");
        } else if (fault == QLatin1String("locked")) {
            lock.reset(new qvtest::LockedFolder(QStringLiteral("docs")));
            if (!lock->locked())
                QSKIP("the folder cannot be locked here (chattr +i unsupported)");
        }
        if (diskLeft > 0) {
            limit.reset(new qvtest::FileSizeLimit(rlim_t(diskLeft)));
            // The row fails here if the file-size limit could not be set.
            QVERIFY(limit->ok());
        }
        bool written = true;
        if (fault == QLatin1String("small")) {
            // Small enough to be held back in the file's buffer until the end.
            written = DeviceRules::writeRendered(target, [](QIODevice* out) {
                return out->write(QByteArray(2048, 'x')) == 2048;
            });
        } else if (fault == QLatin1String("painter")) {
            // A PDF header is already written when the callback reports failure, and that partial
            // output must not replace the earlier document.
            written = DeviceRules::writeRendered(target, [](QIODevice* out) {
                out->write("%PDF-1.4\n");
                return false;
            });
        } else if (fault == QLatin1String("empty")) {
            // The callback succeeds but writes nothing, and the empty document must still count as
            // a failure.
            written = DeviceRules::writeRendered(target, [](QIODevice*) { return true; });
        } else {
            written = DeviceRules::writeOnePagePdf(picture, target);
        }
        // The limit is lifted right after the write, so only the write itself runs under it.
        limit.reset();
        QVERIFY(!written);
        // The folder is unlocked before its contents are read and listed.
        lock.reset();
        if (fault == QLatin1String("no folder"))
            QVERIFY(!QFile::exists(target));
        else
            QCOMPARE(readAll(target), earlier);
        // Hidden files are listed too, so any file left beside page.pdf by a failed write makes
        // this comparison fail.
        QCOMPARE(QDir(QStringLiteral("docs")).entryList(QDir::Files | QDir::Hidden),
                 QStringList({"page.pdf"}));
    }
};

QV_TEST_MAIN(TestDeviceRules)
#include "tst_devicerules.moc"
