// A camera frame kept compressed: the picture the preview gets (a reduced decode when the view is
// small enough), and the full frame a request decodes on the worker's thread, which must be the
// very picture the full decode gives (mirrored, scaled to the delivery size, any colour space).

#include "JpegBytes.h"
#include "QvTest.h"

#include "api/FramePath.h"
#include "capture/JpegDecoder.h"

#include <QPainter>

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
