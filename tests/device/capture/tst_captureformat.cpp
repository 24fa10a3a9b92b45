#include "capture/CaptureFormat.h"
#include "capture/platform/Faults.h"

#include "JpegBytes.h"
#include "QvTest.h"

#include <QScopeGuard>

#include <chrono>
#include <future>

namespace {

using qvtest::jpegOf;

QImage testPicture(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB888);
    image.fill(QColor(200, 40, 30));
    // Some texture, so that the scan data is longer than the headers.
    for (int y = 0; y < h; y += 7)
        for (int x = 0; x < w; x += 3)
            image.setPixelColor(x, y, QColor((x * 37) % 256, (y * 11) % 256, 90));
    for (int y = 0; y < h / 2; ++y)
        for (int x = 0; x < w / 2; ++x)
            image.setPixelColor(x, y, QColor(20, 60, 220));
    return image;
}

QImage decode(const QByteArray& bytes, uint width = 0, uint height = 0)
{
    return decodeMjpeg(reinterpret_cast<const uchar*>(bytes.constData()), uint(bytes.size()), width, height);
}

// Writes a JPEG header of a frame claiming the given size.
void patchDeclaredSize(QByteArray& jpeg, int width, int height)
{
    for (int i = 2; i + 9 < jpeg.size(); ++i) {
        const uchar m = uchar(jpeg[i + 1]);
        if (uchar(jpeg[i]) == 0xFF && m >= 0xC0 && m <= 0xC2) {
            jpeg[i + 5] = char(height >> 8);
            jpeg[i + 6] = char(height & 0xFF);
            jpeg[i + 7] = char(width >> 8);
            jpeg[i + 8] = char(width & 0xFF);
            return;
        }
    }
    QFAIL("no frame header");
}

} // namespace

class TestCaptureFormat : public QObject
{
    Q_OBJECT
private slots:
    void tableHoldsOnlyMjpg()
    {
        QCOMPARE(captureFormatCount(), 1);
        QCOMPARE(captureFormats()[0].name, std::string("MJPG"));
        QCOMPARE(QString::fromStdString(captureFormats()[0].subtype.toString()),
                 QStringLiteral("{47504A4D-0000-0010-8000-00AA00389B71}"));
        QVERIFY(findCaptureFormat(vcap::MEDIASUBTYPE_MJPG) == &captureFormats()[0]);
        QVERIFY(!findCaptureFormat(vcap::MEDIASUBTYPE_YUY2));
        QVERIFY(!findCaptureFormat(vcap::MEDIASUBTYPE_RGB24));
        QVERIFY(!findCaptureFormat(vcap::GUID{}));
    }

    void mjpgTakesTheSizeOfItsData()
    {
        const QByteArray jpeg = jpegOf(testPicture(64, 48));
        const QImage image = decode(jpeg, 640, 480); // the format's size does not matter
        QCOMPARE(image.size(), QSize(64, 48));
        const QColor topLeft = image.pixelColor(5, 5);
        QVERIFY(topLeft.blue() > 180 && topLeft.red() < 60);
    }

    void damagedFramesGiveNullAndTheNextStillDecodes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("decodes");
        const QByteArray good = jpegOf(testPicture(64, 48));
        const QByteArray large = jpegOf(testPicture(640, 480));
        QTest::newRow("garbage") << QByteArray(4096, 'x') << false;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("header only") << good.left(20) << false;
        // A decoder that sees the whole header fills what is missing and keeps the frame size.
        QTest::newRow("truncated") << large.left(large.size() * 2 / 3) << true;
        QByteArray huge = good;
        patchDeclaredSize(huge, 16385, 48);
        QTest::newRow("wider than 16384") << huge << false;
        QByteArray tall = good;
        patchDeclaredSize(tall, 64, 40000);
        QTest::newRow("taller than 16384") << tall << false;
    }
    void damagedFramesGiveNullAndTheNextStillDecodes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, decodes);
        const QImage damaged = decode(bytes);
        QCOMPARE(!damaged.isNull(), decodes);
        if (decodes)
            QCOMPARE(damaged.size(), QSize(640, 480));
        QCOMPARE(decode(jpegOf(testPicture(32, 16))).size(), QSize(32, 16));
    }

    // Camera frames are decoded by a faster path than Qt's own; the pictures must be the same.
    void samePictureAsQtsDecoder_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray textured = jpegOf(testPicture(640, 480));
        QTest::newRow("textured") << textured;
        QTest::newRow("high quality") << jpegOf(testPicture(333, 211), 100);
        QTest::newRow("truncated") << textured.left(textured.size() * 2 / 3);
        QImage grey(64, 32, QImage::Format_Grayscale8);
        grey.fill(90);
        QTest::newRow("greyscale") << jpegOf(grey);
    }
    void samePictureAsQtsDecoder()
    {
        QFETCH(QByteArray, bytes);
        QImage reference;
        QVERIFY(reference.loadFromData(bytes, "JPEG"));
        const QImage decoded = decode(bytes);
        QCOMPARE(decoded.size(), reference.size());
        QCOMPARE(decoded.format(), reference.format());
        QCOMPARE(decoded, reference);
    }

    // Decoding reuses a few pictures, but never one somebody still holds.
    void heldPicturesAreNeverOverwritten()
    {
        const QByteArray blue = jpegOf(testPicture(320, 240));
        QImage other = testPicture(320, 240);
        other.fill(Qt::green);
        const QByteArray green = jpegOf(other);

        const QImage held = decode(blue);
        const QImage heldCopy = held.copy();
        const uchar* heldBits = held.constBits();
        QSet<const uchar*> seen;
        for (int i = 0; i < 6; ++i) {
            const QImage next = decode(green);
            QVERIFY(next.constBits() != heldBits);
            seen.insert(next.constBits());
        }
        QCOMPARE(held, heldCopy);
        QCOMPARE(seen.size(), 1); // released pictures are used again
    }

    // The preview asks for another size (a zoom, another resolution) while the GUI still holds the
    // picture it painted at the old size, and lets go of it just as the next frame is decoded.
    void pictureOfTheOldSizeFreedMidDecodeIsNotReused_data()
    {
        QTest::addColumn<QSize>("before");
        QTest::addColumn<QSize>("after");
        QTest::newRow("larger") << QSize(64, 48) << QSize(320, 240);
        QTest::newRow("smaller") << QSize(320, 240) << QSize(64, 48);
    }
    void pictureOfTheOldSizeFreedMidDecodeIsNotReused()
    {
        QFETCH(QSize, before);
        QFETCH(QSize, after);
        const QByteArray first = jpegOf(testPicture(before.width(), before.height()));
        const QByteArray second = jpegOf(testPicture(after.width(), after.height()));
        QImage reference;
        QVERIFY(reference.loadFromData(second, "JPEG"));

        vcap::Faults::clear();
        QImage painted; // the GUI's picture of the old size
        std::future<QImage> decoding;
        // Declared after the future, so it goes first: a failed check lets the decode go before
        // the future waits for it.
        const auto releaseHold = qScopeGuard([] { vcap::Faults::clear(); });
        // Both decodes on one thread, so that they share its pool; the second is held between
        // the pool's sweep of pictures of another size and its hand-out.
        vcap::Faults::hold(vcap::FaultStep::PoolHandOut, 1);
        decoding = std::async(std::launch::async, [&] {
            painted = decode(first);
            return decode(second);
        });
        QVERIFY2(vcap::Faults::waitHeld(vcap::FaultStep::PoolHandOut, 30000),
                 "the second decode never reached the pool's hand-out");
        QCOMPARE(painted.size(), before);
        painted = QImage(); // the pool is now the picture's only holder
        vcap::Faults::release(vcap::FaultStep::PoolHandOut);
        QVERIFY2(decoding.wait_for(std::chrono::seconds(30)) == std::future_status::ready,
                 "the decode did not finish after its release");
        const QImage decoded = decoding.get();
        QCOMPARE(decoded.size(), after);
        QCOMPARE(decoded, reference);
    }

    void nullBufferIsRefused()
    {
        QVERIFY(decodeMjpeg(nullptr, 100, 0, 0).isNull());
    }

    void declaredSize()
    {
        int w = 0, h = 0;
        const QByteArray jpeg = jpegOf(testPicture(123, 45));
        QVERIFY(jpegDeclaredSize(reinterpret_cast<const uchar*>(jpeg.constData()), uint(jpeg.size()), w, h));
        QCOMPARE(w, 123);
        QCOMPARE(h, 45);
        const QByteArray noise(100, char(0xFF));
        QVERIFY(!jpegDeclaredSize(reinterpret_cast<const uchar*>(noise.constData()), uint(noise.size()), w, h));
    }

    void rawDecoders_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<int>("bytesPerPixel");
        QTest::newRow("rgb24") << 0 << 3;
        QTest::newRow("rgb32") << 1 << 4;
        QTest::newRow("argb32") << 2 << 4;
        QTest::newRow("rgb555") << 3 << 2;
        QTest::newRow("rgb565") << 4 << 2;
    }
    void rawDecoders()
    {
        QFETCH(int, which);
        QFETCH(int, bytesPerPixel);
        const FrameDecoder decoders[] = {decodeRgb24, decodeRgb32, decodeArgb32, decodeRgb555, decodeRgb565};
        const FrameDecoder& decoder = decoders[which];
        const uint w = 6, h = 3;
        const uint stride = (w * bytesPerPixel + 3) / 4 * 4;
        QByteArray buffer(int(stride * h), char(0));
        // First pixel pure "red" in the wrapper's channel order: after the swap it is blue.
        if (bytesPerPixel == 3) {
            buffer[0] = char(0xFF);
        } else if (bytesPerPixel == 4) {
            buffer[2] = char(0xFF); // little-endian 0xAARRGGBB: byte 2 is red
            buffer[3] = char(0xFF);
        } else if (which == 3) {
            buffer[1] = char(0x7C); // RGB555 red: 0x7C00
        } else {
            buffer[1] = char(0xF8); // RGB565 red: 0xF800
        }
        const auto* data = reinterpret_cast<const uchar*>(buffer.constData());
        const QImage image = decoder(data, uint(buffer.size()), w, h);
        QCOMPARE(image.size(), QSize(int(w), int(h)));
        const QColor first = image.pixelColor(0, 0);
        QVERIFY2(first.blue() > 200 && first.red() < 50, qPrintable(first.name()));
        // The image owns its pixels.
        QVERIFY(image.constBits() != data);
        // One byte short of a picture: refused instead of read past the end.
        QVERIFY(decoder(data, uint(buffer.size() - 1), w, h).isNull());
        QVERIFY(decoder(data, 0, w, h).isNull());
        QVERIFY(decoder(nullptr, uint(buffer.size()), w, h).isNull());
        QVERIFY(decodeNull(data, uint(buffer.size()), w, h).isNull());
    }
};

QV_TEST_MAIN(TestCaptureFormat)
#include "tst_captureformat.moc"
