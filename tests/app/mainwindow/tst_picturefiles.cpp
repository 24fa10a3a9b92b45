// Picture files of the list: thumbnails read at thumbnail size (their sizes and their look against
// a full decode scaled down), the reader pool, and quarter turns in place (lossless JPEG against
// jpegtran, JPEG sizes that need a decode, PNG and BMP, densities kept, unreadable files and files
// that cannot be replaced or written whole).

#include "PictureDensity.h"
#include "PictureListRules.h"
#include "PictureRotate.h"
#include "PictureThumbnail.h"

#include "FileSizeLimit.h"
#include "LockedFolder.h"
#include "QvTest.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QProcess>
#include <QRadialGradient>
#include <QStandardPaths>

#include <cmath>

using PictureRotate::Turn;

namespace {

// A page-like picture with smooth and sharp detail, the same for every run.
QImage testPicture(const QSize& size)
{
    // The diagonal gradient covers every pixel, so nothing of the fresh QImage's uninitialised
    // memory reaches the encoder, and every run draws the same picture.
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient background(0, 0, size.width(), size.height());
    background.setColorAt(0, QColor(230, 225, 210));
    background.setColorAt(1, QColor(90, 110, 160));
    painter.fillRect(image.rect(), background);
    painter.setRenderHint(QPainter::Antialiasing);
    const int w = size.width();
    const int h = size.height();
    for (int i = 0; i < 12; ++i) {
        // Pen width grows with the picture (w / 200, at least 1), so the lines still show after
        // scaling down to a thumbnail; for example, 2592 wide gives 12-pixel pens and 100 wide
        // gives 1.
        painter.setPen(QPen(QColor(20 * i, 255 - 20 * i, 60), std::max(1, w / 200)));
        // Each line runs from an evenly spaced point on the top edge to a point on the bottom
        // edge, giving sharp diagonal edges that show how a decoder's scaling differs from a
        // smooth rescale.
        painter.drawLine(w * i / 12, 0, w - w * i / 24, h);
    }
    // The radius is w / 5, clamped to at least 1 so tiny sizes still get a valid gradient; the
    // edge colour has alpha 0, so the spot fades into the background.
    QRadialGradient spot(w * 0.3, h * 0.6, std::max(1, w / 5));
    spot.setColorAt(0, QColor(200, 30, 30));
    spot.setColorAt(1, QColor(200, 30, 30, 0));
    painter.fillRect(image.rect(), spot);
    // A solid near-black block gives one hard-edged area that compression and scaling must keep.
    painter.fillRect(QRect(w / 2, h / 8, w / 4, h / 5), QColor(10, 10, 10));
    return image;
}

// Dots per inch become Qt's dots per metre, rounded to the nearest: 300 dpi is 300 / 0.0254 =
// 11811.02, giving 11811. A dpi of 0 or less keeps whatever density the image already has. Quality
// only matters for lossy formats.
QByteArray encode(const QImage& image, const char* format, int dpi, int quality = 90)
{
    // The density is set on a copy, so the caller's image keeps its own.
    QImage copy = image;
    if (dpi > 0) {
        copy.setDotsPerMeterX(int(dpi / 0.0254 + 0.5));
        copy.setDotsPerMeterY(int(dpi / 0.0254 + 0.5));
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    writer.write(copy);
    return bytes;
}

// True only when the file opened and every byte went out; an existing file at the path is
// truncated first.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A missing or unreadable file yields an empty array, which the tests compare against directly.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QImage decodeFile(const QString& path)
{
    // Converting to one format lets difference() and QCOMPARE see equal pixels as equal whatever
    // the decoder returned; an unreadable file gives a null image.
    return QImageReader(path).read().convertToFormat(QImage::Format_RGB32);
}

// Mean and largest difference of two pictures of one size, over every channel.
struct Difference
{
    // Mean of the absolute red, green and blue differences over all pixels.
    double mean = 0.0;
    // Largest single-channel difference, 0 to 255; 0 means the pictures match pixel for pixel.
    int largest = 0;
};
Difference difference(const QImage& a, const QImage& b)
{
    Difference d;
    // Sizes that differ give 1000 for both fields, above any real channel difference of at most
    // 255, so every threshold check fails.
    if (a.size() != b.size()) {
        d.mean = d.largest = 1000;
        return d;
    }
    // Both are forced to RGB32 so each scan line can be read as an array of QRgb; alpha is never
    // compared.
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0.0;
    for (int row = 0; row < x.height(); ++row) {
        const QRgb* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const QRgb* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            const int diffs[3] = {std::abs(qRed(p[col]) - qRed(q[col])),
                                  std::abs(qGreen(p[col]) - qGreen(q[col])),
                                  std::abs(qBlue(p[col]) - qBlue(q[col]))};
            for (int v : diffs) {
                sum += v;
                d.largest = std::max(d.largest, v);
            }
        }
    }
    // The sum covers three channels per pixel: a 4 x 2 picture divides by 24.
    d.mean = sum / (3.0 * x.width() * x.height());
    return d;
}

QImage turned(const QImage& image, Turn turn)
{
    // A positive angle turns clockwise in Qt's downward y axis, so Right is +90 and Left is -90;
    // transformed() moves the result back to the origin.
    return image.transformed(QTransform().rotate(turn == Turn::Right ? 90 : -90));
}

// Reads the density block from the file's bytes and returns only the horizontal dots per inch, or
// 0 when dotsPerInch() finds none to report.
int storedDpi(const QString& path)
{
    int x = -1;
    if (!PictureDensity::dotsPerInch(PictureDensity::read(readFile(path)), &x, nullptr))
        return 0;
    return x;
}

} // namespace

class TestPictureFiles : public QObject
{
    Q_OBJECT

    QString path(const QString& name) const { return QDir::currentPath() + QLatin1Char('/') + name; }

private slots:
    void thumbnailSizes_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<QSize>("thumbnail");
        // 2592x1944 expects 239 wide while 3264x2448, of the same 4:3 shape, expects 240, so these
        // widths come from what the reader yields and cannot be computed from the aspect ratio
        // alone. Larger pictures fit within 240 x 180.
        QTest::newRow("jpg 2592x1944") << QSize(2592, 1944) << QByteArray("jpg") << QSize(239, 180);
        QTest::newRow("jpg 4000x3000") << QSize(4000, 3000) << QByteArray("jpg") << QSize(240, 180);
        QTest::newRow("jpg 1920x1080") << QSize(1920, 1080) << QByteArray("jpg") << QSize(240, 135);
        QTest::newRow("jpg 3264x2448") << QSize(3264, 2448) << QByteArray("jpg") << QSize(240, 180);
        // Pictures already inside 240 x 180 are kept at their own size.
        QTest::newRow("jpg small") << QSize(100, 50) << QByteArray("jpg") << QSize(100, 50);
        QTest::newRow("png 2592x1944") << QSize(2592, 1944) << QByteArray("png") << QSize(239, 180);
        QTest::newRow("png small") << QSize(200, 150) << QByteArray("png") << QSize(200, 150);
        QTest::newRow("bmp 640x480") << QSize(640, 480) << QByteArray("bmp") << QSize(240, 180);
    }
    void thumbnailSizes()
    {
        QFETCH(QSize, size);
        QFETCH(QByteArray, format);
        QFETCH(QSize, thumbnail);
        const QString file = path(QStringLiteral("picture.") + QString::fromLatin1(format));
        const QImage source = testPicture(size);
        // Written at 300 dpi, as a scanner page would be; the density must not change the
        // thumbnail.
        QVERIFY(writeFile(file, encode(source, format.constData(), 300)));

        const QImage read = PictureThumbnail::read(file);
        QCOMPARE(read.size(), thumbnail);

        // The look of a full decode scaled down smoothly, within what the decoder's own scaling
        // changes.
        const QImage full = decodeFile(file);
        // The reference is the full decode scaled smoothly to the expected size, or the decode
        // itself when no scaling is due.
        const QImage reference = thumbnail == full.size()
                                     ? full
                                     : full.scaled(thumbnail, Qt::IgnoreAspectRatio,
                                                   Qt::SmoothTransformation);
        const Difference d = difference(read, reference);
        // A mean under 3 per channel allows for the reader scaling during decode instead of
        // afterwards.
        QVERIFY2(d.mean < 3.0, qPrintable(QStringLiteral("mean difference %1").arg(d.mean)));
        // When the thumbnail is the picture's own size, no scaling happened, so it must equal the
        // full decode exactly.
        if (thumbnail == size)
            QCOMPARE(d.largest, 0);
    }

    void thumbnailOfUnreadableFiles()
    {
        QVERIFY(writeFile(path(QStringLiteral("garbage.jpg")), "not a picture at all"));
        // Garbage bytes and a missing file both give a null image, not an error or a crash.
        QVERIFY(PictureThumbnail::read(path(QStringLiteral("garbage.jpg"))).isNull());
        QVERIFY(PictureThumbnail::read(path(QStringLiteral("missing.jpg"))).isNull());
    }

    void loaderAnswersOnItsThread()
    {
        const QString good = path(QStringLiteral("good.jpg"));
        QVERIFY(writeFile(good, encode(testPicture(QSize(800, 600)), "jpg", 0)));
        // The loader exists only inside this test; its requests must all be answered before it
        // goes.
        ThumbnailLoader loader;
        QVERIFY(ThumbnailLoader::readerThreads() >= 1);

        // The callbacks are tied to this context object; they capture locals by reference, which
        // stay alive until the test function returns.
        QObject context;
        QList<QSize> answers;
        QThread* answeredOn = nullptr;
        for (int i = 0; i < 6; ++i)
            loader.request(good, &context, [&](const QImage& thumbnail) {
                answers << thumbnail.size();
                answeredOn = QThread::currentThread();
            });
        // A missing file is still answered, with a null image whose size is 0 x 0.
        loader.request(path(QStringLiteral("missing.jpg")), &context,
                       [&](const QImage& thumbnail) { answers << thumbnail.size(); });
        // pending() counts unanswered requests; the wait polls the event loop, which delivers the
        // answers, for up to 60 seconds.
        QTRY_COMPARE_WITH_TIMEOUT(loader.pending(), 0, 60000);
        QCOMPARE(answers.size(), 7);
        // 800 x 600 fits the 240 x 180 bound exactly, so all six good answers have that size.
        QCOMPARE(answers.count(QSize(240, 180)), 6);
        QCOMPARE(answers.count(QSize(0, 0)), 1); // the null picture of the missing file
        // Answers arrive on the thread that asked, not on a reader thread, so callbacks can touch
        // widgets.
        QCOMPARE(answeredOn, QThread::currentThread());

        // A context gone before its answer: the answer is dropped.
        bool called = false;
        auto* doomed = new QObject;
        loader.request(good, doomed, [&](const QImage&) { called = true; });
        // The context is deleted before its answer can arrive; pending() must still drop to 0 and
        // the callback must never run.
        delete doomed;
        QTRY_COMPARE_WITH_TIMEOUT(loader.pending(), 0, 60000);
        QVERIFY(!called);
    }

    void losslessTurnIsJpegtrans_data()
    {
        QTest::addColumn<int>("turn");
        QTest::addColumn<QString>("jpegtranAngle");
        // jpegtran names a clockwise quarter turn 90 and an anticlockwise one 270.
        QTest::newRow("right") << int(Turn::Right) << "90";
        QTest::newRow("left") << int(Turn::Left) << "270";
    }
    void losslessTurnIsJpegtrans()
    {
        QFETCH(int, turn);
        QFETCH(QString, jpegtranAngle);
        const QString jpegtran = QStandardPaths::findExecutable(QStringLiteral("jpegtran"));
        // Without jpegtran there is nothing to compare against, so the test is skipped, not
        // failed.
        if (jpegtran.isEmpty())
            QSKIP("jpegtran (Debian package libjpeg-turbo-progs) is not installed");

        // Whole 16 x 16 blocks, as the camera's sizes are.
        const QString file = path(QStringLiteral("page.jpg"));
        const QString expected = path(QStringLiteral("expected.jpg"));
        // 640 x 480 is 40 x 30 whole 16-pixel blocks, so a perfect lossless turn exists.
        const QImage source = testPicture(QSize(640, 480));
        QVERIFY(writeFile(file, encode(source, "jpg", 300)));
        // QProcess::execute returns the exit code; with -perfect jpegtran fails rather than
        // trimming partial edge blocks, so 0 proves the turn was exact.
        QCOMPARE(QProcess::execute(jpegtran, {QStringLiteral("-rotate"), jpegtranAngle,
                                              QStringLiteral("-perfect"),
                                              QStringLiteral("-outfile"), expected, file}),
                 0);

        // Starting from None proves turnFile() set the method itself.
        PictureRotate::Method method = PictureRotate::Method::None;
        QCOMPARE(PictureRotate::turnFile(file, Turn(turn), &method), PictureRotate::Result::Turned);
        QCOMPARE(method, PictureRotate::Method::Lossless);
        // Byte-for-byte equality with jpegtran's output, density block included.
        QCOMPARE(readFile(file), readFile(expected));
        QCOMPARE(QImageReader(file).size(), QSize(480, 640));
        // The 300 dpi written before the turn must survive it.
        QCOMPARE(storedDpi(file), 300);

        // A turn through decoding would differ slightly: the lossless one is exactly jpegtran's.
        const Difference toJpegtran = difference(decodeFile(file), decodeFile(expected));
        QCOMPARE(toJpegtran.largest, 0);
    }

    void fourLosslessTurnsGiveTheSamePicture()
    {
        // 320 x 256 is 20 x 16 whole blocks, so every turn here can be lossless.
        const QString file = path(QStringLiteral("page.jpg"));
        QVERIFY(writeFile(file, encode(testPicture(QSize(320, 256)), "jpg", 200)));
        const QImage before = decodeFile(file);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(PictureRotate::turnFile(file, Turn::Right), PictureRotate::Result::Turned);
        // Four right turns return the picture to its start; a largest difference of 0 means no
        // generation loss at all.
        QCOMPARE(difference(decodeFile(file), before).largest, 0);
        // Left and right turns cancel in pairs, again with no loss, and the density written at 200
        // dpi stays.
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(PictureRotate::turnFile(file, Turn::Left), PictureRotate::Result::Turned);
            QCOMPARE(PictureRotate::turnFile(file, Turn::Right), PictureRotate::Result::Turned);
        }
        QCOMPARE(difference(decodeFile(file), before).largest, 0);
        QCOMPARE(storedDpi(file), 200);
    }

    void turnsThatDecode_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("turn");
        QTest::addColumn<int>("dpi");
        QTest::addColumn<double>("allowedMean");
        // 100 x 50 has partial blocks: no perfect lossless turn exists.
        QTest::newRow("jpg 100x50 left") << "odd.jpg" << QByteArray("jpg") << QSize(100, 50)
                                         << int(Turn::Left) << 300 << 3.0;
        // 1001 x 701 has partial blocks on both edges; its .jpeg suffix also checks that the
        // longer spelling is handled.
        QTest::newRow("jpeg 1001x701 right") << "odd.jpeg" << QByteArray("jpg") << QSize(1001, 701)
                                             << int(Turn::Right) << 600 << 3.0;
        // PNG and BMP are lossless, so the turned decode must match a Qt turn exactly: allowed
        // mean 0.
        QTest::newRow("png 100x50 left") << "p.png" << QByteArray("png") << QSize(100, 50)
                                         << int(Turn::Left) << 200 << 0.0;
        // A dpi of 0 marks the row whose file must carry no density at all.
        QTest::newRow("png without density") << "n.png" << QByteArray("png") << QSize(64, 32)
                                             << int(Turn::Right) << 0 << 0.0;
        QTest::newRow("bmp 100x50 right") << "b.bmp" << QByteArray("bmp") << QSize(100, 50)
                                          << int(Turn::Right) << 150 << 0.0;
    }
    void turnsThatDecode()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, format);
        QFETCH(QSize, size);
        QFETCH(int, turn);
        QFETCH(int, dpi);
        QFETCH(double, allowedMean);

        const QString file = path(name);
        // Quality 92; the JPEG rows allow a mean of 3 for one re-encode.
        QByteArray bytes = encode(testPicture(size), format.constData(), dpi, 92);
        if (dpi == 0) {
            // The encoder always writes a density; this file has none.
            PictureDensity::Stored none;
            none.format = PictureDensity::formatOf(bytes);
            // A Stored with only its format set is written back, so the file ends up with no
            // density and storedDpi() must then read 0.
            QVERIFY(PictureDensity::write(&bytes, none));
        }
        QVERIFY(writeFile(file, bytes));
        const QImage before = decodeFile(file);

        PictureRotate::Method method = PictureRotate::Method::None;
        QCOMPARE(PictureRotate::turnFile(file, Turn(turn), &method), PictureRotate::Result::Turned);
        // Each row here is either partial-block JPEG or a lossless format, so the turn must go
        // through a decode.
        QCOMPARE(method, PictureRotate::Method::Decoded);
        const QImage after = decodeFile(file);
        QCOMPARE(after.size(), size.transposed());
        // The expected picture is the pre-turn decode turned by Qt, so only the re-encode can
        // differ.
        const Difference d = difference(after, turned(before, Turn(turn)));
        QVERIFY2(d.mean <= allowedMean, qPrintable(QStringLiteral("mean %1").arg(d.mean)));
        QCOMPARE(storedDpi(file), dpi);
        // Whether a density block is present and which kind it is stay as they were before the
        // turn.
        QCOMPARE(PictureDensity::read(readFile(file)).present,
                 PictureDensity::read(bytes).present);
        QCOMPARE(PictureDensity::formatOf(readFile(file)), PictureDensity::formatOf(bytes));
        // The thumbnail of the turned file follows the list's size rule for the swapped
        // dimensions.
        QCOMPARE(PictureThumbnail::read(file).size(),
                 PictureListRules::thumbnailSize(size.transposed()));
    }

    void reencodedJpegKeepsQuality()
    {
        // Four turns that must decode stay much closer to the original than the same turns
        // saved at the writer's default quality. Grey, so that what is measured is the
        // quantisation and not the colour subsampling both share.
        const QString file = path(QStringLiteral("worn.jpg"));
        // 1001 x 701 forces every turn through a decode; quality 95 gives a high starting quality
        // to keep.
        const QByteArray original = encode(
            testPicture(QSize(1001, 701)).convertToFormat(QImage::Format_Grayscale8), "jpg", 300, 95);
        QVERIFY(writeFile(file, original));
        const QImage before = decodeFile(file);
        // atDefault repeats the same four turns but re-encodes each at the writer's default
        // quality, as a baseline.
        QImage atDefault = before;
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(PictureRotate::turnFile(file, Turn::Right), PictureRotate::Result::Turned);
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            QImageWriter(&buffer, "jpg").write(turned(atDefault, Turn::Right));
            atDefault = QImage::fromData(bytes).convertToFormat(QImage::Format_RGB32);
        }
        const double ours = difference(decodeFile(file), before).mean;
        const double theirs = difference(atDefault, before).mean;
        // Ours must be below two thirds of theirs: a mean of 1.0 passes only if the
        // default-quality chain exceeds 1.5.
        QVERIFY2(ours * 1.5 < theirs, qPrintable(QStringLiteral("mean %1, at the default quality %2")
                                                   .arg(ours)
                                                   .arg(theirs)));
        QCOMPARE(storedDpi(file), 300);
    }

    void unreadableFilesStayAsTheyAre_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("garbage jpg") << "garbage.jpg" << QByteArray("definitely not a jpeg");
        // The eight-byte PNG signature followed by two stray bytes; the explicit length keeps all
        // ten.
        QTest::newRow("garbage png") << "garbage.png" << QByteArray("\x89PNG\r\n\x1a\nxx", 10);
        QTest::newRow("empty") << "empty.jpg" << QByteArray();
    }
    void unreadableFilesStayAsTheyAre()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        const QString file = path(name);
        QVERIFY(writeFile(file, bytes));
        // An unreadable file is reported as such and its bytes stay exactly as written, including
        // an empty file.
        QCOMPARE(PictureRotate::turnFile(file, Turn::Right), PictureRotate::Result::Unreadable);
        QCOMPARE(readFile(file), bytes);
        // A path with no file behind it is reported as unreadable too.
        QCOMPARE(PictureRotate::turnFile(path(QStringLiteral("missing.jpg")), Turn::Left),
                 PictureRotate::Result::Unreadable);
    }

    // The old file stays whole when the new one cannot be put in place (an immutable file) or
    // cannot be written whole (a disk that fills up half-way, for a file that goes out in one
    // piece and for one small enough to be held back until the end).
    void fileThatCannotBeReplacedStaysWhole_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("fault");
        QTest::newRow("lossless jpg") << "locked.jpg" << QSize(320, 240) << "locked";
        QTest::newRow("decoded jpg") << "locked-odd.jpg" << QSize(101, 77) << "locked";
        QTest::newRow("png") << "locked.png" << QSize(64, 48) << "locked";
        QTest::newRow("lossless jpg, disk full") << "full.jpg" << QSize(1280, 960) << "full";
        QTest::newRow("small png, disk full") << "full.png" << QSize(16, 12) << "full";
    }
    void fileThatCannotBeReplacedStaysWhole()
    {
        QFETCH(QString, name);
        QFETCH(QSize, size);
        QFETCH(QString, fault);
        // Each row gets its own folder, such as locked-lockedjpg, so the final listing sees only
        // this row's file.
        const QString folder = path(fault + QLatin1Char('-') + QFileInfo(name).completeBaseName()
                                    + QFileInfo(name).suffix());
        QVERIFY(QDir().mkpath(folder));
        const QString file = folder + QLatin1Char('/') + name;
        const QByteArray bytes =
            encode(testPicture(size), QFileInfo(name).suffix().toLatin1().constData(), 300);
        QVERIFY(writeFile(file, bytes));
        PictureRotate::Result result = PictureRotate::Result::Turned;
        if (fault == QLatin1String("locked")) {
            // The lock lasts only for this block, so the file is writable again once the turn has
            // run.
            qvtest::LockedFile lock(file);
            if (!lock.locked())
                QSKIP("chattr +i is not supported here (needs root and a file system with the "
                      "immutable attribute), so no file can be made unreplaceable for root");
            result = PictureRotate::turnFile(file, Turn::Right);
        } else {
            // The file must be well over the 256 bytes given to FileSizeLimit, so the new file
            // cannot be written whole while the limit lives.
            QVERIFY(bytes.size() > 512);
            qvtest::FileSizeLimit limit(256);
            QVERIFY(limit.ok());
            result = PictureRotate::turnFile(file, Turn::Right);
        }
        // Either fault must be reported as NotSaved, with the original bytes kept.
        QCOMPARE(result, PictureRotate::Result::NotSaved);
        QCOMPARE(readFile(file), bytes);
        // Nothing half-written is left beside it.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System),
                 QStringList({name}));
    }
};

QV_TEST_MAIN(TestPictureFiles)
#include "tst_picturefiles.moc"
