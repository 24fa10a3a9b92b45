#include "QorVistolenDev.h"

#include "capture/platform/Backend.h"
#include "capture/platform/virtual/VirtualCamera.h"
#include "preview/VideoLabelView.h"
#include "upload/ALPostFile.h"

#include "LoopbackHttpServer.h"
#include "DeviceTestHost.h"
#include "QvTest.h"

#include <QImageReader>
#include <QPainter>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTextCodec>
#include <QVBoxLayout>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

using namespace vcap;

namespace {

struct Record
{
    QString type;
    int code = 0;
    QString result;
    QString command;
    QString message;
};

QList<Record> g_records;
std::function<void(const Record&)> g_onRecord;

void collect(ScannerCb* cb)
{
    Record r;
    r.type = QString::fromStdString(cb->type);
    r.code = cb->code;
    r.result = QString::fromUtf8(cb->result.c_str());
    r.command = QString::fromStdString(cb->command);
    r.message = QString::fromUtf8(cb->message.c_str());
    g_records.append(r);
    if (g_onRecord)
        g_onRecord(r);
}

// Runs the event loop until a record of `type` arrives; returns it (type empty on time-out).
Record waitForRecord(const QString& type, int timeoutMs = 60000)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        for (int i = 0; i < g_records.size(); ++i) {
            if (g_records.at(i).type == type)
                return g_records.takeAt(i);
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return Record{};
}

// Runs a camera command on another thread, as the program's camera thread does, while the GUI
// thread keeps its event loop going. A command that does not finish in time fails the test run.
template <class F>
auto onCameraThread(F command)
{
    auto future = std::async(std::launch::async, command);
    QElapsedTimer timer;
    timer.start();
    while (future.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (timer.elapsed() > 30000) {
            qCritical("a camera command did not finish: deadlock");
            std::_Exit(1);
        }
    }
    return future.get();
}

void waitFrames(int handle, int more)
{
    const int target = VirtualCameraHub::instance().delivered(handle) + more;
    QElapsedTimer timer;
    timer.start();
    while (VirtualCameraHub::instance().delivered(handle) < target && timer.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::processEvents();
}

VirtualCameraSetup smallCamera(const QString& name, const std::vector<VirtualCapability>& caps)
{
    VirtualCameraSetup setup;
    setup.description = name.toStdWString();
    setup.capabilities = caps;
    setup.framesPerSecond = 30;
    return setup;
}

} // namespace

class TestQorVistolenDev : public QObject
{
    Q_OBJECT

    QorVistolenDev* dev = nullptr;
    QWidget window;
    VideoLabelView* preview = nullptr;
    VirtualCameraHub& hub = VirtualCameraHub::instance();
    int camera = 0;
    QString folder;

    bool openAt(int index, int width, int height)
    {
        return onCameraThread([=] { return dev->openCamera(index, width, height); });
    }

private slots:
    void initTestCase()
    {
        qvtest::DeviceHost host;
        QVERIFY(qvtest::startDeviceHost(host, window, &collect, "out"));
        dev = host.dev;
        preview = host.preview;
        camera = host.camera;
        folder = host.folder;
    }

    // Runs first: no frame has arrived in this process yet.
    void requestsBeforeTheFirstFrameWait()
    {
        dev->SetBarcode();
        QCoreApplication::processEvents();
        QVERIFY(g_records.isEmpty());

        const QStringList cameras = dev->getCameraList();
        QCOMPARE(cameras, QStringList{"Virtual Document Camera"});
        QCOMPARE(dev->getCameraIndex("Virtual Document Camera"), 0);
        QCOMPARE(dev->getCameraIndex("No Such Camera"), 0);

        dev->setCamera("Virtual Document Camera", 0);
        // Sent before setCamera returned.
        QCOMPARE(g_records.size(), 1);
        const Record list = g_records.takeFirst();
        QCOMPARE(list.type, QStringLiteral("operate"));
        QCOMPARE(list.command, QStringLiteral("setresolutions"));
        QCOMPARE(list.message, QStringLiteral("3672x2754,3264x2448,2592x1944,1920x1080,1280x720,640x480"));

        QVERIFY(openAt(0, 1280, 720));
        QVERIFY(dev->isCameraOpen());
        waitFrames(camera, 3);
        QVERIFY(!preview->shownPixmap().isNull());

        // The capture comes first; the barcode request still waits ...
        dev->SetCapture();
        Record capture = waitForRecord("takecapture");
        QCOMPARE(capture.command, QStringLiteral("capture"));
        QCOMPARE(capture.code, 0);
        QCOMPARE(QImage(capture.result).size(), QSize(1280, 720));
        QVERIFY(capture.result.startsWith(folder));
        // ... and the next request serves it before its own.
        dev->SetQrcode();
        Record code = waitForRecord("barorqrcode");
        QCOMPARE(code.command, QStringLiteral("barcode"));
        QVERIFY(g_records.isEmpty());
        // The QR request is served by the next one.
        dev->SetQrcode();
        code = waitForRecord("barorqrcode");
        QCOMPARE(code.command, QStringLiteral("qrcode"));
    }

    void codesOnTheVirtualPage()
    {
        QVERIFY(openAt(0, 3264, 2448));
        waitFrames(camera, 2);
        dev->SetBarcode();
        Record bar = waitForRecord("barorqrcode");
        QCOMPARE(bar.command, QStringLiteral("barcode"));
        QCOMPARE(bar.code, 0);
        QCOMPARE(bar.result, QStringLiteral("5901234123457"));
        dev->SetQrcode();
        Record qr = waitForRecord("barorqrcode");
        QCOMPARE(qr.command, QStringLiteral("qrcode"));
        QCOMPARE(qr.code, 0);
        QCOMPARE(qr.result, QStringLiteral("QorVistolen virtual document camera"));
    }

    void automaticCutGivesThePage()
    {
        QVERIFY(openAt(0, 3264, 2448));
        waitFrames(camera, 2);
        dev->SetCutType(1);
        dev->SetCapture();
        Record capture = waitForRecord("takecapture");
        dev->SetCutType(0);
        QCOMPARE(capture.code, 0);
        const QImage page(capture.result);
        // The page fills 82 % of the height (2007 pixels) at the A4 ratio (1419 wide).
        QVERIFY2(qAbs(page.height() - 2007) < 80 && qAbs(page.width() - 1419) < 80,
                 qPrintable(QString("%1x%2").arg(page.width()).arg(page.height())));
        // Upright: the blue heading is at the top.
        const QColor top = page.pixelColor(page.width() / 2, page.height() / 30);
        QVERIFY2(top.blue() > top.red() + 40, qPrintable(top.name()));
    }

    void sizeAboveTheNativeMaximumIsScaled()
    {
        dev->setCamera("Virtual Document Camera", 0);
        g_records.clear();
        QVERIFY(openAt(0, 4000, 3000));
        QCOMPARE(hub.currentSize(camera), QSize(3264, 2448));
        waitFrames(camera, 2);
        dev->SetCapture();
        Record capture = waitForRecord("takecapture");
        QCOMPARE(QImageReader(capture.result).size(), QSize(4000, 3000));
    }

    void framesAreMirroredAndScaled_data()
    {
        QTest::addColumn<long>("flipMode"); // 1 horizontal, 2 vertical
        QTest::addColumn<QSize>("chosen");
        // Quadrant colours, top-left, top-right, bottom-left, bottom-right, after the mirroring.
        QTest::addColumn<QList<QColor>>("expected");
        const QColor r(Qt::red), g(Qt::green), b(Qt::blue), y(Qt::yellow);
        for (const QSize chosen : {QSize(640, 480), QSize(800, 600)}) {
            const QByteArray size = QByteArray::number(chosen.width()) + "x" + QByteArray::number(chosen.height());
            QTest::newRow("as sent, " + size) << 0L << chosen << QList<QColor>{r, g, b, y};
            QTest::newRow("horizontal, " + size) << 1L << chosen << QList<QColor>{g, r, y, b};
            QTest::newRow("vertical, " + size) << 2L << chosen << QList<QColor>{b, y, r, g};
            QTest::newRow("both, " + size) << 3L << chosen << QList<QColor>{y, b, g, r};
        }
    }
    // The camera's flip flags mirror every frame, and a size above the camera's own is reached by
    // scaling: the saved picture and the preview both show the mirrored frame, the picture at
    // the chosen size.
    void framesAreMirroredAndScaled()
    {
        QFETCH(long, flipMode);
        QFETCH(QSize, chosen);
        QFETCH(QList<QColor>, expected);
        QImage scene(640, 480, QImage::Format_RGB32);
        {
            QPainter painter(&scene);
            painter.fillRect(0, 0, 320, 240, Qt::red);
            painter.fillRect(320, 0, 320, 240, Qt::green);
            painter.fillRect(0, 240, 320, 240, Qt::blue);
            painter.fillRect(320, 240, 320, 240, Qt::yellow);
        }
        VirtualCameraSetup setup = smallCamera("Flip Camera", {{MEDIASUBTYPE_MJPG, 640, 480}});
        setup.picture = scene;
        setup.flipMode = flipMode;
        const int other = hub.plug(setup);
        const auto unplug = qScopeGuard([&] {
            onCameraThread([this] { return dev->closeCamera(); });
            hub.unplug(other);
            dev->getCameraList();
            dev->SetFormatType(0);
        });
        QCOMPARE(dev->getCameraList().size(), 2);
        dev->setCamera("Flip Camera", 1);
        dev->SetFormatType(2);
        QVERIFY(openAt(1, chosen.width(), chosen.height()));
        QCOMPARE(hub.currentSize(other), QSize(640, 480));
        waitFrames(other, 2);

        const auto quadrants = [](const QImage& image) {
            const int w = image.width(), h = image.height();
            return QList<QColor>{image.pixelColor(w / 4, h / 4), image.pixelColor(3 * w / 4, h / 4),
                                 image.pixelColor(w / 4, 3 * h / 4), image.pixelColor(3 * w / 4, 3 * h / 4)};
        };
        const auto matches = [&](const QList<QColor>& seen) {
            for (int i = 0; i < 4; ++i) {
                const QColor& a = seen.at(i);
                const QColor& e = expected.at(i);
                if (qAbs(a.red() - e.red()) > 60 || qAbs(a.green() - e.green()) > 60 || qAbs(a.blue() - e.blue()) > 60)
                    return false;
            }
            return true;
        };
        QTRY_VERIFY_WITH_TIMEOUT(matches(quadrants(preview->shownPixmap().toImage())), 20000);

        g_records.clear();
        dev->SetCapture();
        const Record capture = waitForRecord("takecapture");
        QCOMPARE(capture.code, 0);
        const QImage saved(capture.result);
        QCOMPARE(saved.size(), chosen);
        QVERIFY(matches(quadrants(saved)));
    }

    // The enlarged size in front of the list has the proportions of the native size the camera
    // runs at, so a square on the page stays a square in the capture.
    void enlargedSizeKeepsTheShape()
    {
        QImage page(3264, 2448, QImage::Format_RGB32);
        page.fill(Qt::white);
        const QRect square(1224, 816, 816, 816);
        {
            QPainter painter(&page);
            painter.fillRect(square, Qt::black);
        }
        VirtualCameraSetup setup = smallCamera("Page Camera", {{MEDIASUBTYPE_MJPG, 3264, 2448}});
        setup.picture = page;
        const int other = hub.plug(setup);
        QCOMPARE(dev->getCameraList().size(), 2);
        g_records.clear();
        dev->setCamera("Page Camera", 0);
        const QString list = g_records.takeLast().message;
        QCOMPARE(list, QStringLiteral("3672x2754,3264x2448"));
        const QStringList enlarged = list.section(',', 0, 0).split('x');
        const QSize chosen(enlarged.value(0).toInt(), enlarged.value(1).toInt());

        QVERIFY(openAt(1, chosen.width(), chosen.height()));
        QCOMPARE(hub.currentSize(other), QSize(3264, 2448));
        waitFrames(other, 2);
        dev->SetCapture();
        const Record capture = waitForRecord("takecapture");
        QVERIFY(onCameraThread([this] { return dev->closeCamera(); }));
        hub.unplug(other);
        QCOMPARE(dev->getCameraList().size(), 1);

        const QImage saved = QImage(capture.result).convertToFormat(QImage::Format_RGB32);
        QCOMPARE(saved.size(), chosen);
        QRect dark;
        for (int y = 0; y < saved.height(); ++y) {
            const QRgb* row = reinterpret_cast<const QRgb*>(saved.constScanLine(y));
            for (int x = 0; x < saved.width(); ++x) {
                if (qGray(row[x]) < 128)
                    dark |= QRect(x, y, 1, 1);
            }
        }
        const double scale = double(chosen.width()) / 3264;
        QVERIFY2(qAbs(dark.width() - square.width() * scale) <= 3, qPrintable(QString::number(dark.width())));
        // A page stretched to 3672 x 2856 made the square 34 rows taller than wide.
        QVERIFY2(qAbs(dark.width() - dark.height()) <= 2,
                 qPrintable(QStringLiteral("%1 x %2").arg(dark.width()).arg(dark.height())));
    }

    // A narrower but taller later size must not win: the camera opens at the size asked for.
    void listedSizeOpensAsItIs()
    {
        const int other = hub.plug(smallCamera("Square Camera", {{MEDIASUBTYPE_MJPG, 1920, 1080},
                                                                 {MEDIASUBTYPE_MJPG, 1440, 1440}}));
        QCOMPARE(dev->getCameraList().size(), 2);
        dev->setCamera("Square Camera", 0);
        QCOMPARE(g_records.takeLast().message, QStringLiteral("1920x1080,1440x1440"));
        QVERIFY(openAt(1, 1920, 1080));
        QCOMPARE(hub.currentSize(other), QSize(1920, 1080));
        waitFrames(other, 2);
        dev->SetCapture();
        Record capture = waitForRecord("takecapture");
        QCOMPARE(QImageReader(capture.result).size(), QSize(1920, 1080));
        hub.unplug(other);
        QCOMPARE(dev->getCameraList().size(), 1);
    }

    void failedSaveIsReported()
    {
        dev->setCamera("Virtual Document Camera", 0);
        g_records.clear();
        QVERIFY(openAt(0, 640, 480));
        waitFrames(camera, 2);
        dev->setPicPath("/nonexistent-qorvistolen-folder/");
        dev->SetCapture();
        Record capture = waitForRecord("takecapture");
        QCOMPARE(capture.code, 1);
        QVERIFY(capture.result.isEmpty());
        dev->SetExportOcr();
        Record ocr = waitForRecord("exportocr");
        QCOMPARE(ocr.code, 1);
        QVERIFY(!ocr.message.isEmpty());
        QCOMPARE(ALPostFile::liveCount(), 0);
        dev->setPicPath(folder.toStdString());
    }

    void textRecognitionUpload()
    {
        qvtest::LoopbackHttpServer server;
        server.answer(R"({"error_code":0,"url":"Delivery note 2026-118"})");
        qputenv("QORVISTOLEN_OCR_URL", server.url().toUtf8());
        QVERIFY(openAt(0, 640, 480));
        waitFrames(camera, 2);
        dev->SetExportOcr();
        Record ocr = waitForRecord("exportocr");
        qunsetenv("QORVISTOLEN_OCR_URL");
        QCOMPARE(ocr.code, 0);
        QCOMPARE(ocr.message, QStringLiteral("Delivery note 2026-118"));
        QVERIFY(ocr.command.isEmpty() && ocr.result.isEmpty());
        QCOMPARE(server.requests.size(), 1);
        QVERIFY(server.requests.first().body.startsWith("file=/9j/")); // a JPEG, Base64
        // The upload object goes once its answer has been handled.
        QTRY_COMPARE_WITH_TIMEOUT(ALPostFile::liveCount(), 0, 20000);
    }

    void everyUploadReleased_data()
    {
        QTest::addColumn<QByteArray>("reply"); // empty: nothing listens at the endpoint
        QTest::addColumn<bool>("stall");
        QTest::addColumn<bool>("answered");
        QTest::addColumn<int>("code");
        const QByteArray none;
        QTest::newRow("success") << QByteArray(R"({"error_code":0,"url":"text"})") << false << true << 0;
        QTest::newRow("failure") << QByteArray(R"({"error_code":4,"message":"busy"})") << false << true << 1;
        QTest::newRow("not JSON") << QByteArray("<html>502</html>") << false << true << 1;
        QTest::newRow("no error_code") << QByteArray(R"({"url":"text"})") << false << false << 0;
        QTest::newRow("neither url nor message") << QByteArray(R"({"error_code":0})") << false << false << 0;
        QTest::newRow("failure without message") << QByteArray(R"({"error_code":2})") << false << false << 0;
        QTest::newRow("connection refused") << none << false << true << 1;
        QTest::newRow("time-out") << none << true << true << 1;
    }

    // An upload object goes after its reply whatever the reply was; replies without a usable
    // member still send no record.
    void everyUploadReleased()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, stall);
        QFETCH(bool, answered);
        QFETCH(int, code);
        qvtest::LoopbackHttpServer server;
        QString url = server.url();
        if (stall) {
            server.stall();
        } else if (reply.isEmpty()) {
            const quint16 port = server.serverPort();
            server.close();
            url = QStringLiteral("http://127.0.0.1:%1/uploadocrapi").arg(port);
        } else {
            server.answer(reply);
        }
        qputenv("QORVISTOLEN_OCR_URL", url.toUtf8());
        // Short only where the time-out is the case; elsewhere long enough that a busy machine
        // cannot turn a reply into a time-out (which would answer where no answer is due).
        qputenv("QORVISTOLEN_OCR_TIMEOUT_MS", stall ? "500" : "60000");
        QVERIFY(openAt(0, 640, 480));
        waitFrames(camera, 2);
        g_records.clear();
        dev->SetExportOcr();
        // The page is saved and posted, then the upload ends one way or the other.
        Record ocr;
        if (answered)
            ocr = waitForRecord("exportocr");
        else
            QTRY_COMPARE_WITH_TIMEOUT(server.requests.size(), 1, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(ALPostFile::liveCount(), 0, 20000);
        qunsetenv("QORVISTOLEN_OCR_URL");
        qunsetenv("QORVISTOLEN_OCR_TIMEOUT_MS");
        if (answered) {
            QCOMPARE(ocr.type, QStringLiteral("exportocr"));
            QCOMPARE(ocr.code, code);
        }
        QCoreApplication::processEvents();
        QVERIFY(g_records.isEmpty());
    }

    // A reply of an older upload releases that upload only; the newer one stays pending and is
    // answered and released in its turn.
    void olderUploadEndsWhileANewerWaits()
    {
        qvtest::LoopbackHttpServer first;
        qvtest::LoopbackHttpServer second;
        first.hold();
        second.hold();
        QVERIFY(openAt(0, 640, 480));
        waitFrames(camera, 2);
        g_records.clear();
        qputenv("QORVISTOLEN_OCR_URL", first.url().toUtf8());
        dev->SetExportOcr();
        QTRY_COMPARE_WITH_TIMEOUT(first.requests.size(), 1, 20000);
        qputenv("QORVISTOLEN_OCR_URL", second.url().toUtf8());
        dev->SetExportOcr();
        QTRY_COMPARE_WITH_TIMEOUT(second.requests.size(), 1, 20000);
        qunsetenv("QORVISTOLEN_OCR_URL");
        QCOMPARE(ALPostFile::liveCount(), 2);

        first.release(R"({"message":"no error code"})"); // unanswered
        QTRY_COMPARE_WITH_TIMEOUT(ALPostFile::liveCount(), 1, 20000);
        QVERIFY(g_records.isEmpty());

        second.release(R"({"error_code":0,"url":"second page"})");
        const Record ocr = waitForRecord("exportocr");
        QCOMPARE(ocr.code, 0);
        QCOMPARE(ocr.message, QStringLiteral("second page"));
        QTRY_COMPARE_WITH_TIMEOUT(ALPostFile::liveCount(), 0, 20000);
    }

    void options()
    {
        dev->SetDpi(0);
        QCOMPARE(dev->GetDpi(), 100);
        dev->SetDpi(2);
        QCOMPARE(dev->GetDpi(), 300);
        dev->SetDpi(6);
        QCOMPARE(dev->GetDpi(), 100);
        dev->SetDpi(-1);
        QCOMPARE(dev->GetDpi(), 100);
        dev->SetColorType(2);
        QCOMPARE(dev->GetColorType(), 2);
        dev->SetColorType(0);
        QCOMPARE(dev->StartVideoRecord("x.avi"), 1);
        QVERIFY(!QFile::exists("x.avi"));
        QCOMPARE(dev->StopVideoRecord(), 0);

        // Brightness steps by 10 % whatever the argument: 10 % of 0..255 is 25.
        QVERIFY(openAt(0, 640, 480));
        dev->SetBright(999);
        QCOMPARE(int(hub.brightness(camera)), 25);
        dev->SetBright(-3);
        QCOMPARE(int(hub.brightness(camera)), 51);
    }

    // The program opens the camera from its "setresolutions" handler on its camera thread and
    // waits for it there; the library holds no lock while it calls back.
    void openFromTheCallback()
    {
        bool opened = false;
        g_onRecord = [&](const Record& r) {
            if (r.command == "setresolutions")
                opened = onCameraThread([this] { return dev->openCamera(0, 640, 480); });
        };
        dev->setCamera("Virtual Document Camera", 0);
        g_onRecord = nullptr;
        g_records.clear();
        QVERIFY(opened);
        QVERIFY(dev->isCameraOpen());
    }

    void openCloseCyclesWhileStreaming()
    {
        for (int i = 0; i < 50; ++i) {
            QVERIFY(openAt(0, i % 2 ? 640 : 1280, i % 2 ? 480 : 720));
            QCoreApplication::processEvents();
            if (i % 7 == 0)
                onCameraThread([this] {
                    dev->OnManualFocus();
                    return true;
                });
            QVERIFY(onCameraThread([this] { return dev->closeCamera(); }));
            QVERIFY(!dev->isCameraOpen());
        }
    }

    // With the automatic cut every frame is shown with the outline found on its own picture, never
    // with another frame's; a change of the cut type shows on the next frame shown, also on one
    // that was already waiting for the GUI thread.
    void everyFrameIsShownWithItsOwnOutline()
    {
        QTemporaryDir pictures;
        const QRect pages[] = {QRect(60, 80, 200, 320), QRect(380, 80, 200, 320)}; // left, right
        for (int i = 0; i < 2; ++i) {
            QImage image(640, 480, QImage::Format_RGB32);
            image.fill(QColor(30, 30, 30));
            QPainter(&image).fillRect(pages[i], QColor(240, 240, 240));
            QVERIFY(image.save(pictures.filePath(QString("frame%1.png").arg(i))));
        }
        VirtualCameraSetup setup = smallCamera("Pages", {{MEDIASUBTYPE_MJPG, 640, 480}});
        setup.imageFolder = pictures.path();
        setup.stepMode = true;
        const int stepper = hub.plug(setup);
        const auto unplug = qScopeGuard([&] {
            dev->SetCutType(0);
            onCameraThread([this] { return dev->closeCamera(); });
            hub.unplug(stepper);
            dev->getCameraList();
            g_records.clear();
        });
        QCOMPARE(dev->getCameraList().size(), 2);
        dev->setCamera("Pages", 1);
        QVERIFY(openAt(1, 640, 480));
        QCoreApplication::processEvents(); // a last frame of the camera before, if one still waits
        dev->SetCutType(1);

        // The camera shows each picture as a page on its desk: the light page of the shown frame
        // and the green outline, each as the box around its pixels.
        struct Seen
        {
            QRect page;
            QRect outline;
        };
        const auto look = [](const QImage& shown) {
            const QImage rgb = shown.convertToFormat(QImage::Format_RGB32);
            Seen seen;
            for (int y = 0; y < rgb.height(); ++y) {
                const QRgb* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
                for (int x = 0; x < rgb.width(); ++x) {
                    const int r = qRed(line[x]), g = qGreen(line[x]), b = qBlue(line[x]);
                    if (g > 180 && r < 90 && b < 90)
                        seen.outline |= QRect(x, y, 1, 1);
                    else if (r > 200 && g > 200 && b > 200)
                        seen.page |= QRect(x, y, 1, 1);
                }
            }
            return seen;
        };
        // The outline lies on the page's edges (its width and the page's soft edge allowed).
        const auto onThePage = [](const Seen& seen) {
            const QRect& p = seen.page;
            const QRect& o = seen.outline;
            return !p.isEmpty() && !o.isEmpty() && qAbs(o.left() - p.left()) <= 4 && qAbs(o.right() - p.right()) <= 4
                   && qAbs(o.top() - p.top()) <= 4 && qAbs(o.bottom() - p.bottom()) <= 4;
        };
        const auto describe = [](const Seen& seen, int frame) {
            const auto box = [](const QRect& r) {
                return QString("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
            };
            return QString("frame %1: page %2, outline %3").arg(frame).arg(box(seen.page), box(seen.outline));
        };
        int delivered = 0;
        // Lets the camera send one frame; with `meanwhile`, runs it after the frame has reached the
        // mailbox and before the GUI thread shows it. Answers the page index of the frame shown.
        const auto nextFrame = [&](const std::function<void()>& meanwhile) {
            const qint64 before = preview->shownPixmap().cacheKey();
            hub.step(stepper, 1);
            ++delivered;
            if (!hub.waitDelivered(stepper, delivered, 60000))
                return -1;
            if (meanwhile)
                meanwhile();
            QElapsedTimer timer;
            timer.start();
            while (preview->shownPixmap().cacheKey() == before && timer.elapsed() < 60000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            return preview->shownPixmap().cacheKey() == before ? -1 : (delivered - 1) % 2;
        };
        // The pages alternate between the left and the right half of the picture, so an outline
        // of the frame before would lie far from the page shown.
        const auto pageSide = [&](const Seen& seen) {
            return seen.page.center().x() < preview->shownPixmap().width() / 2 ? 0 : 1;
        };
        for (int i = 0; i < 6; ++i) {
            const int page = nextFrame(nullptr);
            QVERIFY(page >= 0);
            const Seen seen = look(preview->shownPixmap().toImage());
            QVERIFY2(onThePage(seen), qPrintable(describe(seen, delivered)));
            QVERIFY2(pageSide(seen) == page, qPrintable(describe(seen, delivered)));
        }

        // Turned off while a searched frame waits: it is shown without its outline.
        QVERIFY(nextFrame([this] { dev->SetCutType(0); }) >= 0);
        Seen seen = look(preview->shownPixmap().toImage());
        QVERIFY2(!seen.page.isEmpty() && seen.outline.isEmpty(), qPrintable(describe(seen, delivered)));
        QVERIFY(nextFrame(nullptr) >= 0);
        seen = look(preview->shownPixmap().toImage());
        QVERIFY2(!seen.page.isEmpty() && seen.outline.isEmpty(), qPrintable(describe(seen, delivered)));

        // Turned on while a frame decoded without the search waits: it is shown with its own.
        QVERIFY(nextFrame([this] { dev->SetCutType(1); }) >= 0);
        seen = look(preview->shownPixmap().toImage());
        QVERIFY2(onThePage(seen), qPrintable(describe(seen, delivered)));
        QVERIFY(nextFrame(nullptr) >= 0);
        seen = look(preview->shownPixmap().toImage());
        QVERIFY2(onThePage(seen), qPrintable(describe(seen, delivered)));
    }

    // Frames arriving while the GUI thread is busy wait in one slot: the newest replaces the
    // older, so the preview gets one picture, the last.
    void framesReplaceEachOtherWhileTheGuiIsBusy()
    {
        QTemporaryDir pictures;
        const QColor colours[] = {Qt::red, Qt::green, Qt::blue};
        for (int i = 0; i < 3; ++i) {
            QImage image(320, 240, QImage::Format_RGB32);
            image.fill(colours[i]);
            QVERIFY(image.save(pictures.filePath(QString("frame%1.png").arg(i))));
        }
        VirtualCameraSetup setup = smallCamera("Stepper", {{MEDIASUBTYPE_MJPG, 640, 480}});
        setup.imageFolder = pictures.path();
        setup.stepMode = true;
        const int stepper = hub.plug(setup);
        QCOMPARE(dev->getCameraList().size(), 2);
        QVERIFY(openAt(1, 640, 480));
        QCoreApplication::processEvents();

        const qint64 before = preview->shownPixmap().cacheKey();
        int pushes = 0;
        qint64 last = before;
        hub.step(stepper, 1000);
        QVERIFY(hub.waitDelivered(stepper, 1000, 60000)); // the GUI thread does nothing meanwhile
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            if (preview->shownPixmap().cacheKey() != last) {
                ++pushes;
                last = preview->shownPixmap().cacheKey();
            }
        }
        QCOMPARE(pushes, 1);
        // Frame 999 is picture 999 % 3 = 0, the red one.
        const QImage shown = preview->shownPixmap().toImage();
        const QColor centre = shown.pixelColor(shown.width() / 2, shown.height() / 2);
        QVERIFY2(centre.red() > 200 && centre.green() < 60 && centre.blue() < 60, qPrintable(centre.name()));

        // Damaged frames change nothing.
        hub.damageNext(stepper, 1, FrameDamage::Garbage);
        hub.damageNext(stepper, 1, FrameDamage::Empty);
        hub.step(stepper, 2);
        QVERIFY(hub.waitDelivered(stepper, 1002, 60000));
        QTest::qWait(50);
        QCOMPARE(preview->shownPixmap().cacheKey(), last);

        // Unplugged while streaming: the library keeps working and finds the camera again.
        hub.unplug(stepper);
        QCOMPARE(dev->getCameraList(), QStringList{"Virtual Document Camera"});
        QVERIFY(!dev->isCameraOpen());
        dev->setCamera("Virtual Document Camera", 0);
        QVERIFY(openAt(0, 640, 480));
        waitFrames(camera, 2);
        QVERIFY(preview->shownPixmap().cacheKey() != last);
        QVERIFY(onCameraThread([this] { return dev->closeCamera(); }));
    }

    // A poll that finds the open camera back as a new device rebuilds the list, which stops the
    // capture: its last frame goes with it, so a request waits for the reopened camera's first
    // frame. A capture the program closed keeps its last frame for the next request.
    void aCaptureTheLibraryStoppedLeavesNoFrame_data()
    {
        QTest::addColumn<bool>("replugged");
        QTest::newRow("closed by the program") << false;
        QTest::newRow("plugged out and in again") << true;
    }
    void aCaptureTheLibraryStoppedLeavesNoFrame()
    {
        QFETCH(bool, replugged);
        const auto kind = qv::preview::RequestKind::Capture;
        g_records.clear();
        QCOMPARE(dev->getCameraList(), QStringList{"Virtual Document Camera"});
        QVERIFY(openAt(0, 640, 480));
        waitFrames(camera, 2);
        if (replugged) {
            QVERIFY(hub.unplug(camera));
            camera = hub.plug(VirtualCameraSetup::documentCamera());
        } else {
            QVERIFY(onCameraThread([this] { return dev->closeCamera(); }));
        }
        QCOMPARE(dev->getCameraList(), QStringList{"Virtual Document Camera"});
        QVERIFY(!dev->isCameraOpen());

        dev->SetCapture();
        QCOMPARE(preview->isRequestPending(kind), replugged);
        if (replugged) {
            // The next request after the reopened camera's first frame serves the waiting one.
            QVERIFY(openAt(0, 640, 480));
            waitFrames(camera, 2);
            dev->SetCapture();
            QVERIFY(!preview->isRequestPending(kind));
        }
        const Record capture = waitForRecord("takecapture");
        QCOMPARE(capture.command, QStringLiteral("capture"));
        QCOMPARE(QImage(capture.result).size(), QSize(640, 480));
        QCoreApplication::processEvents();
        QVERIFY(g_records.isEmpty());
        if (dev->isCameraOpen())
            QVERIFY(onCameraThread([this] { return dev->closeCamera(); }));
    }
};

QV_TEST_MAIN(TestQorVistolenDev)
#include "tst_qorvistolendev.moc"
