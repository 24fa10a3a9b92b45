// A camera frame kept compressed: the picture the preview gets (a reduced decode when the view is
// small enough), and the full frame a request decodes on the worker's thread, which must be the
// very picture the full decode gives (mirrored, scaled to the delivery size, any colour space).
// The document outline found on the preview picture off the GUI thread is the one the widget's
// own search on the pixmap of that picture gives; mirroring never writes into a picture that
// somebody else still holds.

#include "JpegBytes.h"
#include "QvTest.h"

#include "api/FramePath.h"
#include "capture/JpegDecoder.h"
#include "preview/PageOutline.h"
#include "processing/HandlerImage.h"

#include <QPainter>
#include <QPixmap>

#include <opencv2/core.hpp>

namespace {

using qvtest::jpegOf;

// Quadrants of four colours with some texture, so that mirroring and scaling show.
QImage testPicture(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(0, 0, w / 2, h / 2, QColor(220, 30, 30));
    p.fillRect(w / 2, 0, w - w / 2, h / 2, QColor(30, 200, 40));
    p.fillRect(0, h / 2, w / 2, h - h / 2, QColor(30, 40, 210));
    p.fillRect(w / 2, h / 2, w - w / 2, h - h / 2, QColor(240, 240, 240));
    p.setPen(QColor(90, 90, 0));
    for (int x = 0; x < w; x += 13)
        p.drawLine(x, 0, x, h / 3);
    return image;
}

VideoFormat mjpg(bool flipH = false, bool flipV = false)
{
    VideoFormat format;
    format.subtype = vcap::MEDIASUBTYPE_MJPG;
    format.flipHorizontal = flipH;
    format.flipVertical = flipV;
    return format;
}

CameraFrame frameOf(const QByteArray& bytes, const VideoFormat& format, QSize delivery = QSize())
{
    return CameraFrame(reinterpret_cast<const unsigned char*>(bytes.constData()), int(bytes.size()), format,
                       delivery);
}

// The full frame as the worker gets it from the full decode: blue, green, red.
cv::Mat bgrOf(const QImage& image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    cv::Mat out(rgb.height(), rgb.width(), CV_8UC3);
    for (int y = 0; y < rgb.height(); ++y) {
        const uchar* in = rgb.constScanLine(y);
        uchar* o = out.ptr<uchar>(y);
        for (int x = 0; x < rgb.width(); ++x) {
            o[3 * x] = in[3 * x + 2];
            o[3 * x + 1] = in[3 * x + 1];
            o[3 * x + 2] = in[3 * x];
        }
    }
    return out;
}

bool samePixels(const cv::Mat& a, const cv::Mat& b)
{
    return a.size == b.size && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

// A light page, turned a little, on a dark desk, off centre so that mirroring moves it.
QImage pageOnDesk(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(35, 30, 28));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(w * 0.42, h * 0.55);
    p.rotate(7);
    p.fillRect(QRectF(-w * 0.22, -h * 0.3, w * 0.44, h * 0.6), QColor(235, 232, 225));
    p.fillRect(QRectF(-w * 0.15, -h * 0.2, w * 0.3, h * 0.05), QColor(40, 60, 150));
    return image;
}

} // namespace

class FramePathTest : public QObject
{
    Q_OBJECT
private slots:
    void reducedScales_data()
    {
        QTest::addColumn<QSize>("full");
        QTest::addColumn<QSize>("atLeast");
        QTest::addColumn<QSize>("expected");
        // The preview of a 1280 x 800 window fits 3264 x 2448 into 1066 x 800: a half covers it
        // (3/8 would too, but costs the decoder as much as the full picture).
        QTest::newRow("fit") << QSize(3264, 2448) << QSize(1066, 800) << QSize(1632, 1224);
        QTest::newRow("a quarter") << QSize(3264, 2448) << QSize(800, 600) << QSize(816, 612);
        QTest::newRow("one eighth") << QSize(3264, 2448) << QSize(100, 80) << QSize(408, 306);
        QTest::newRow("just above a half") << QSize(4000, 3000) << QSize(2001, 1000) << QSize(4000, 3000);
        QTest::newRow("1:1 needs every pixel") << QSize(3264, 2448) << QSize(3264, 2448) << QSize(3264, 2448);
        QTest::newRow("zoomed past the frame") << QSize(3264, 2448) << QSize(5000, 4000) << QSize(3264, 2448);
        QTest::newRow("nothing shown yet") << QSize(3264, 2448) << QSize() << QSize(3264, 2448);
        // Sides are rounded up, so a reduced picture never falls a pixel short.
        QTest::newRow("odd sides") << QSize(1001, 751) << QSize(120, 90) << QSize(126, 94);
    }
    void reducedScales()
    {
        QFETCH(QSize, full);
        QFETCH(QSize, atLeast);
        QFETCH(QSize, expected);
        QCOMPARE(qv::jpegScaledSize(full, atLeast), expected);
    }

    // The preview gets the smallest reduced decode that covers what it shows, mirrored like the
    // full frame, and the size of the full frame it stands for.
    void previewIsAReducedFullFrame_data()
    {
        QTest::addColumn<bool>("flipH");
        QTest::addColumn<bool>("flipV");
        QTest::addColumn<QSize>("delivery");
        QTest::addColumn<QSize>("atLeast");
        QTest::addColumn<QSize>("expected");
        QTest::addColumn<QSize>("expectedFull");
        QTest::newRow("plain") << false << false << QSize() << QSize(300, 200) << QSize(320, 240)
                               << QSize(640, 480);
        QTest::newRow("mirrored") << true << false << QSize() << QSize(300, 200) << QSize(320, 240)
                                  << QSize(640, 480);
        QTest::newRow("upside down") << true << true << QSize() << QSize(150, 100) << QSize(160, 120)
                                     << QSize(640, 480);
        // The camera runs at its native size for a larger asked one: the picture stays a reduced
        // native decode and stands for a full frame of the asked size.
        QTest::newRow("enlarged delivery") << false << false << QSize(800, 600) << QSize(400, 300)
                                           << QSize(320, 240) << QSize(800, 600);
        QTest::newRow("1:1") << false << false << QSize() << QSize(640, 480) << QSize(640, 480)
                             << QSize(640, 480);
        QTest::newRow("1:1, enlarged delivery") << false << false << QSize(800, 600) << QSize(800, 600)
                                                << QSize(800, 600) << QSize(800, 600);
    }
    void previewIsAReducedFullFrame()
    {
        QFETCH(bool, flipH);
        QFETCH(bool, flipV);
        QFETCH(QSize, delivery);
        QFETCH(QSize, atLeast);
        QFETCH(QSize, expected);
        QFETCH(QSize, expectedFull);
        const QByteArray bytes = jpegOf(testPicture(640, 480));
        const CameraFrame frame = frameOf(bytes, mjpg(flipH, flipV), delivery);
        const QImage full = frame.image();
        QCOMPARE(full.size(), expectedFull);

        QSize fullSize;
        const QImage preview = frame.preview(atLeast, &fullSize);
        QCOMPARE(fullSize, expectedFull);
        QCOMPARE(preview.size(), expected);
        if (preview.size() == full.size()) {
            QCOMPARE(preview, full);
            return;
        }
        // Every corner keeps its colour: the reduced picture is mirrored as the full one is.
        const QImage shrunk = full.scaled(preview.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        for (const QPointF& at : {QPointF(0.2, 0.4), QPointF(0.8, 0.4), QPointF(0.2, 0.8), QPointF(0.8, 0.8)}) {
            const QPoint p(int(at.x() * preview.width()), int(at.y() * preview.height()));
            const QColor a = preview.pixelColor(p), b = shrunk.pixelColor(p);
            QVERIFY2(qAbs(a.red() - b.red()) < 24 && qAbs(a.green() - b.green()) < 24 && qAbs(a.blue() - b.blue()) < 24,
                     qPrintable(QString("at %1,%2").arg(p.x()).arg(p.y())));
        }
    }

    // What a request decodes on the worker's thread is exactly the full frame.
    void requestDecodeIsTheFullFrame_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("flipH");
        QTest::addColumn<bool>("flipV");
        QTest::addColumn<QSize>("delivery");
        const QByteArray colour = jpegOf(testPicture(333, 211), 100);
        QTest::newRow("colour") << colour << false << false << QSize();
        QTest::newRow("mirrored") << colour << true << false << QSize();
        QTest::newRow("upside down") << colour << false << true << QSize();
        QTest::newRow("turned over") << colour << true << true << QSize();
        QTest::newRow("enlarged delivery") << colour << false << false << QSize(444, 300);
        QTest::newRow("enlarged and mirrored") << colour << true << false << QSize(444, 300);
        QTest::newRow("truncated") << colour.left(colour.size() * 2 / 3) << false << false << QSize();
        QImage grey(64, 32, QImage::Format_Grayscale8);
        grey.fill(90);
        QTest::newRow("greyscale") << jpegOf(grey) << false << false << QSize();
        QTest::newRow("greyscale mirrored") << jpegOf(grey) << true << false << QSize();
    }
    void requestDecodeIsTheFullFrame()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, flipH);
        QFETCH(bool, flipV);
        QFETCH(QSize, delivery);
        const CameraFrame frame = frameOf(bytes, mjpg(flipH, flipV), delivery);
        const QImage full = frame.image();
        QVERIFY(!full.isNull());
        cv::Mat reuse;
        const cv::Mat bgr = frame.bgr(reuse);
        QCOMPARE(bgr.type(), CV_8UC3);
        QVERIFY(samePixels(bgr, bgrOf(full)));
    }

    void undecodableFrameGivesNothing()
    {
        const QByteArray garbage(5000, 'x');
        const CameraFrame frame = frameOf(garbage, mjpg());
        cv::Mat reuse;
        QVERIFY(frame.bgr(reuse).empty());
        QSize fullSize(1, 1);
        QVERIFY(frame.preview(QSize(10, 10), &fullSize).isNull());
        // A format without a decoder: nothing either.
        VideoFormat yuy2 = mjpg();
        yuy2.subtype = vcap::MEDIASUBTYPE_YUY2;
        const QByteArray bytes = jpegOf(testPicture(64, 48));
        QVERIFY(frameOf(bytes, yuy2).bgr(reuse).empty());
        QVERIFY(frameOf(bytes, yuy2).preview(QSize(10, 10), &fullSize).isNull());
    }

    // The worker keeps one full-size buffer from job to job, but never writes into one that
    // somebody still reads.
    void requestBufferIsReusedOnlyWhenFree()
    {
        const QByteArray first = jpegOf(testPicture(320, 240));
        QImage otherPicture = testPicture(320, 240);
        otherPicture.fill(QColor(10, 120, 10));
        const QByteArray second = jpegOf(otherPicture);

        cv::Mat buffer;
        cv::Mat job = frameOf(first, mjpg()).bgr(buffer);
        QVERIFY(job.data == buffer.data);
        const uchar* pixels = buffer.data;
        job.release();
        job = frameOf(second, mjpg()).bgr(buffer);
        QCOMPARE(static_cast<const uchar*>(job.data), pixels); // free again: written in place

        const cv::Mat held = job; // a job still holds it
        const cv::Mat heldCopy = held.clone();
        job.release();
        job = frameOf(first, mjpg()).bgr(buffer);
        QVERIFY(job.data != held.data);
        QVERIFY(samePixels(held, heldCopy));

        // Another size gets a buffer of its own size.
        job.release();
        job = frameOf(jpegOf(testPicture(64, 48)), mjpg()).bgr(buffer);
        QCOMPARE(job.cols, 64);
        QCOMPARE(job.rows, 48);
    }

    // The outline the streaming thread finds on the preview picture is, corner for corner, what
    // the widget's search gives on the pixmap made from that same picture.
    void outlineOfThePreviewPicture_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("flipH");
        QTest::addColumn<bool>("flipV");
        QTest::addColumn<QSize>("delivery");
        QTest::addColumn<QSize>("atLeast");
        QTest::addColumn<bool>("found");
        const QByteArray page = jpegOf(pageOnDesk(1280, 960));
        QTest::newRow("a quarter") << page << false << false << QSize() << QSize(300, 220) << true;
        QTest::newRow("a half, mirrored") << page << true << false << QSize() << QSize(600, 450) << true;
        QTest::newRow("an eighth, upside down") << page << true << true << QSize() << QSize(150, 110) << true;
        QTest::newRow("enlarged delivery") << page << false << true << QSize(1440, 1080) << QSize(500, 380) << true;
        QTest::newRow("1:1") << page << true << false << QSize() << QSize(1280, 960) << true;
        QTest::newRow("nothing shown yet") << page << false << false << QSize() << QSize() << true;
        QImage desk(640, 480, QImage::Format_RGB32);
        desk.fill(QColor(35, 30, 28));
        QTest::newRow("no page") << jpegOf(desk) << false << false << QSize() << QSize(320, 240) << false;
    }
    void outlineOfThePreviewPicture()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, flipH);
        QFETCH(bool, flipV);
        QFETCH(QSize, delivery);
        QFETCH(QSize, atLeast);
        QFETCH(bool, found);
        qv::preview::rememberPixmapFormats();
        const CameraFrame frame = frameOf(bytes, mjpg(flipH, flipV), delivery);
        QSize fullSize;
        const QImage picture = frame.preview(atLeast, &fullSize);
        QVERIFY(!picture.isNull());
        // The picture a camera's JPEG frames give is searched off the GUI thread.
        QVERIFY(qv::preview::pixmapKeepsColours(picture));
        const std::optional<qv::preview::PageCorners> corners = qv::preview::findPageCorners(picture);

        const HandlerImage handler;
        const cv::RotatedRect page = handler.largestContourRect(handler.qPixmapToCvMat(QPixmap::fromImage(picture)));
        QCOMPARE(corners.has_value(), found);
        QCOMPARE(page.size.area() > 0, found);
        if (!found)
            return;
        cv::Point2f expected[4];
        page.points(expected);
        for (int i = 0; i < 4; ++i) {
            const QPointF c = (*corners)[size_t(i)];
            QVERIFY2(c.x() == double(expected[i].x) && c.y() == double(expected[i].y),
                     qPrintable(QString("corner %1: %2,%3 against %4,%5")
                                    .arg(i).arg(c.x()).arg(c.y()).arg(expected[i].x).arg(expected[i].y)));
        }
        // And it is the page: about 44 % of the picture wide.
        const double side = std::max(page.size.width, page.size.height);
        QVERIFY2(side > 0.5 * picture.height() && side < 0.7 * picture.height(), qPrintable(QString::number(side)));
    }

    // Mirroring writes only into a picture that nobody else holds: a shared one is copied first.
    void mirroringLeavesOtherHoldersAlone()
    {
        const QImage original = testPicture(64, 48);
        QImage alone = original.copy();
        const uchar* pixels = alone.constBits();
        qv::mirrorInPlace(alone, true, false);
        QCOMPARE(alone, original.mirrored(true, false));
        QCOMPARE(alone.constBits(), pixels); // nobody else held it: no copy

        const QImage held = original.copy();
        QImage shared = held;
        qv::mirrorInPlace(shared, true, true);
        QCOMPARE(shared, original.mirrored(true, true));
        QCOMPARE(held, original);

        // Pictures of the decoder's pool: a mirrored frame's picture that is still held keeps its
        // pixels while later frames are decoded and mirrored.
        const QByteArray a = jpegOf(testPicture(160, 120));
        QImage other = testPicture(160, 120);
        other.fill(QColor(10, 120, 10));
        const QByteArray b = jpegOf(other);
        QSize fullSize;
        const QImage first = frameOf(a, mjpg(true, false)).preview(QSize(), &fullSize);
        const QImage firstCopy = first.copy();
        for (int i = 0; i < 8; ++i) {
            const QImage next = frameOf(b, mjpg(true, false)).preview(QSize(), &fullSize);
            QVERIFY(next.constBits() != first.constBits());
        }
        QCOMPARE(first, firstCopy);
    }

    // Frames made on one thread are reused once nobody holds them: a held frame keeps its bytes.
    void heldFramesKeepTheirBytes()
    {
        const QByteArray a = jpegOf(testPicture(160, 120));
        QImage other = testPicture(160, 120);
        other.fill(Qt::black);
        const QByteArray b = jpegOf(other);
        const auto make = [](const QByteArray& bytes) {
            return CameraFrame::make(reinterpret_cast<const unsigned char*>(bytes.constData()), int(bytes.size()),
                                     mjpg(), QSize());
        };
        const auto held = make(a);
        const QImage heldPicture = held->image();
        for (int i = 0; i < 10; ++i) {
            const auto next = make(b);
            QVERIFY(next != held);
            QCOMPARE(next->image(), frameOf(b, mjpg()).image());
        }
        QCOMPARE(held->image(), heldPicture);
    }
};

QV_TEST_MAIN(FramePathTest)
#include "tst_framepath.moc"
