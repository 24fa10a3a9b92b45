// Faults injected into the running window, with the real device library on a virtual camera: the
// picture folder removed, made immutable or full while captures go on; the camera unplugged while
// a capture or a code request waits, and plugged in again; the program closed while a capture
// waits for the camera's first frame or while the capture worker's job runs; the export target
// removed, made immutable or full half-way through an export; and the text-recognition service
// refusing, timing out, answering an error page or something that is not JSON.

#include "CameraMainOperation.h"
#include "ExportJobs.h"
#include "ExportSetDialog.h"
#include "PendingWrites.h"
#include "QorVistolenDev.h"
#include "QorVistolenVirtualCamera.h"
#include "ShellSeams.h"
#include "StartupHelpers.h"
#include "frmHighScanner.h"

#include "../mainwindow/BoxRecorder.h"
#include "FileSizeLimit.h"
#include "LockedFolder.h"
#include "LogCapture.h"
#include "LoopbackHttpServer.h"
#include "QvTest.h"

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QImageReader>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSettings>
#include <QTextCodec>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <memory>

using Camera = QorVistolenVirtualCamera;

namespace {

constexpr int kBound = 60000; // ms; generous, the machine may be loaded (four of them fit in a test function)

const QStringList kPicturePatterns = {QStringLiteral("*.jpg"), QStringLiteral("*.png"),
                                      QStringLiteral("*.bmp")};

Camera::Device smallCamera(bool stepMode)
{
    Camera::Device device;
    device.name = "Fault Camera";
    device.sizes = {{640, 480}};
    device.framesPerSecond = 10.0;
    device.stepMode = stepMode;
    return device;
}

// Every entry of a folder, hidden ones included.
QStringList everythingIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// A picture file that decodes whole.
bool wholePicture(const QString& path)
{
    // A JPEG cut short still decodes (the missing rows come out grey): its end marker tells.
    QFile file(path);
    if (path.endsWith(QLatin1String(".jpg"))
        && (!file.open(QIODevice::ReadOnly) || !file.readAll().endsWith("\xFF\xD9")))
        return false;
    QImageReader reader(path);
    const QImage image = reader.read();
    return !image.isNull() && reader.error() == QImageReader::UnknownError;
}

QString writePicture(const QString& path, QColor colour)
{
    QImage image(800, 600, QImage::Format_RGB32);
    image.fill(colour);
    return image.save(path, nullptr, 90) ? path : QString();
}


// Holds the capture worker where it reports a write that failed ("CaptureFile: cannot write")
// until let go: the job then still runs, its file given up, with nothing left to do but its
// answer. Every message goes on to the handler installed before. The state is static, so that a
// thread inside the handler never outlives it.
class WorkerWriteHold
{
public:
    WorkerWriteHold()
    {
        s_holding = true;
        s_reached.tryAcquire(s_reached.available());
        s_go.tryAcquire(s_go.available());
        s_previous = qInstallMessageHandler(&WorkerWriteHold::handler);
    }
    ~WorkerWriteHold()
    {
        letGo();
        qInstallMessageHandler(s_previous);
    }
    WorkerWriteHold(const WorkerWriteHold&) = delete;
    WorkerWriteHold& operator=(const WorkerWriteHold&) = delete;

    bool waitHeld(int timeoutMs) { return s_reached.tryAcquire(1, timeoutMs); }
    void letGo()
    {
        if (s_holding.exchange(false))
            s_go.release();
    }

private:
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        if (s_holding && text.startsWith(QLatin1String("CaptureFile: cannot write"))
            && QThread::currentThread() != QCoreApplication::instance()->thread()) {
            s_reached.release();
            s_go.tryAcquire(1, 2 * kBound);
        }
        if (s_previous)
            s_previous(type, context, text);
    }
    static inline std::atomic<bool> s_holding{false};
    static inline QSemaphore s_reached{0};
    static inline QSemaphore s_go{0};
    static inline QtMessageHandler s_previous = nullptr;
};

} // namespace

class TestWindowFaults : public QObject
{
    Q_OBJECT

    QString m_suiteFolder;
    QScopedPointer<QTemporaryDir> m_folder;
    QPointer<frmHighScanner> m_window;
    int m_camera = 0;

    template <class T = QWidget>
    T* child(const char* name) const
    {
        return m_window->findChild<T*>(QLatin1String(name));
    }
    bool overlayShown() const { return child("loadingPanel")->isVisible(); }
    QListWidget* list() const { return child<QListWidget>("listwidget_picture"); }
    bool looksOpen() const
    {
        return m_window->device() && m_window->device()->isCameraOpen()
               && child("scanner_capture")->isEnabled() && child("scanner_barcode")->isEnabled()
               && child("scanner_qrcode")->isEnabled() && child("scanner_closedevice")->isEnabled()
               && !child("scanner_opendevice")->isEnabled() && !overlayShown()
               && !m_window->cameraOperation()->isRunning();
    }
    bool looksClosed() const
    {
        return !child("scanner_capture")->isEnabled() && !child("scanner_closedevice")->isEnabled()
               && child("scanner_opendevice")->isEnabled() && !overlayShown()
               && !m_window->cameraOperation()->isRunning();
    }
    QByteArray state() const
    {
        return QStringLiteral("open %1 capture %2 close %3 opener %4 overlay %5 list %6")
            .arg(m_window->device() && m_window->device()->isCameraOpen())
            .arg(child("scanner_capture")->isEnabled())
            .arg(child("scanner_closedevice")->isEnabled())
            .arg(child("scanner_opendevice")->isEnabled())
            .arg(overlayShown())
            .arg(list()->count())
            .toUtf8();
    }

    // A window on one plugged camera, opened by its own poll.
    void openWindow(bool stepMode)
    {
        m_camera = Camera::plug(smallCamera(stepMode));
        m_window = new frmHighScanner;
        m_window->show();
        QTRY_VERIFY_WITH_TIMEOUT(m_window->device() != nullptr, kBound);
        m_window->timerSlot();
        QTRY_VERIFY2_WITH_TIMEOUT(looksOpen(), state().constData(), kBound);
        // A request finds the newest frame; one made before the first frame waits for the next
        // request, so the tests ask only once frames are coming.
        if (!stepMode)
            QVERIFY(Camera::waitDelivered(m_camera, 3, kBound));
    }

    // One capture that must land in the list.
    void captureOne(qvtest::BoxRecorder& boxes)
    {
        const int before = list()->count();
        child<QPushButton>("scanner_capture")->click();
        QTRY_VERIFY2_WITH_TIMEOUT(list()->count() == before + 1 && !overlayShown(), state().constData(),
                                  kBound);
        QCOMPARE(boxes.shown, QStringList());
        QVERIFY(child("scanner_capture")->isEnabled());
    }

    QStringList listedFiles() const
    {
        QStringList files;
        for (int i = 0; i < list()->count(); ++i)
            files << list()->item(i)->data(Qt::UserRole).toString();
        return files;
    }

    void writeConfig(const QVariantMap& values)
    {
        QSettings settings(QDir::currentPath() + QStringLiteral("/config.ini"), QSettings::IniFormat);
        for (auto it = values.begin(); it != values.end(); ++it)
            settings.setValue(it.key(), it.value());
    }

private slots:
    void initTestCase()
    {
        m_suiteFolder = QDir::currentPath();
        QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
        installDefaultTranslator();
        ShellSeams::setSystemLocaleHook([] { return QLocale(QStringLiteral("en_US")); });
        ShellSeams::setTrayAvailableHook([] { return true; });
        ShellSeams::setTerminateHook([](int) { return false; });
    }

    void init()
    {
        m_folder.reset(new QTemporaryDir(m_suiteFolder + QStringLiteral("/case-XXXXXX")));
        QVERIFY(m_folder->isValid());
        QVERIFY(QDir::setCurrent(m_folder->path()));
        Camera::listOnlyVirtualCameras();
        g_isClosing = false;
    }

    void cleanup()
    {
        setExportStepHook({});
        qunsetenv("QORVISTOLEN_OCR_URL");
        qunsetenv("QORVISTOLEN_OCR_TIMEOUT_MS");
        Camera::unplugAll();
        if (m_window && m_window->device())
            m_window->device()->getCameraList();
        delete m_window.data();
        QCoreApplication::processEvents();
        UiSeams::setModalHook({});
        UiSeams::setFileDialogHook({});
        UiSeams::setOpenUrlHook({});
        g_isClosing = false;
        QDir::setCurrent(m_suiteFolder);
        m_folder.reset();
    }

    void cleanupTestCase() { Camera::listDefaultCameras(); }

    // ---- the picture folder ------------------------------------------------------------------

    // Two pictures are taken, then the folder goes away, becomes immutable or fills up: the next
    // capture ends with the failure box, the list keeps both pictures, and nothing half-written
    // is left where the list looks. Once the fault is gone the next capture works again.
    void thePictureFolderFails_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("removed") << "removed";
        QTest::newRow("immutable") << "immutable";
        QTest::newRow("full") << "full";
    }
    void thePictureFolderFails()
    {
        QFETCH(QString, fault);
        openWindow(false);
        if (QTest::currentTestFailed())
            return;
        qvtest::BoxRecorder boxes;
        captureOne(boxes);
        captureOne(boxes);
        if (QTest::currentTestFailed())
            return;
        const QString folder = m_window->picturePath();
        const QStringList earlier = listedFiles();
        const QStringList earlierNames = everythingIn(folder);
        QCOMPARE(earlierNames.size(), 2);

        std::unique_ptr<qvtest::LockedFolder> lock;
        std::unique_ptr<qvtest::FileSizeLimit> limit;
        if (fault == QLatin1String("removed")) {
            QVERIFY(QDir(folder).removeRecursively());
        } else if (fault == QLatin1String("immutable")) {
            lock.reset(new qvtest::LockedFolder(folder));
            if (!lock->locked())
                QSKIP("the folder cannot be locked here (chattr +i unsupported)");
        } else {
            // Far less than one picture: the write stops half-way as on a full disk.
            limit.reset(new qvtest::FileSizeLimit(512));
            QVERIFY(limit->ok());
        }

        child<QPushButton>("scanner_capture")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!boxes.shown.isEmpty(), kBound);
        limit.reset();
        QCOMPARE(boxes.shown, QStringList({"warn:Export failed!"}));
        QTRY_VERIFY2_WITH_TIMEOUT(!overlayShown(), state().constData(), kBound);
        QVERIFY(child("scanner_capture")->isEnabled());
        QCOMPARE(listedFiles(), earlier);
        if (fault == QLatin1String("removed"))
            QCOMPARE(everythingIn(folder), QStringList());
        else
            QCOMPARE(everythingIn(folder), earlierNames);
        for (const QString& name : everythingIn(folder))
            QVERIFY2(wholePicture(QDir(folder).filePath(name)), qPrintable(name));

        // The fault lifted, the program goes on without a restart.
        lock.reset();
        QVERIFY(QDir().mkpath(folder));
        boxes.shown.clear();
        captureOne(boxes);
        QCOMPARE(list()->count(), 3);
        QVERIFY(wholePicture(listedFiles().last()));
    }

    // ---- the camera --------------------------------------------------------------------------

    // A request is made on a camera that delivers no frame, and the camera goes: the overlay goes
    // away with the camera's closed look. Plugged in again, the camera reopens at its size and
    // every control is back, and the request asked again is answered. (The library keeps the last
    // frame of any camera for the next request, so the first request may also have been answered
    // from an earlier camera's frame: one or two answers in all, never more.)
    void theCameraIsUnpluggedWhileARequestWaits_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("capture") << "scanner_capture";
        QTest::newRow("barcode") << "scanner_barcode";
        QTest::newRow("QR code") << "scanner_qrcode";
    }
    void theCameraIsUnpluggedWhileARequestWaits()
    {
        QFETCH(QString, button);
        const QByteArray name = button.toLatin1();
        const bool capture = button == QLatin1String("scanner_capture");
        openWindow(true);
        if (QTest::currentTestFailed())
            return;
        qvtest::BoxRecorder boxes;
        const auto answers = [&] { return capture ? list()->count() : boxes.shown.size(); };
        child<QPushButton>(name.constData())->click();
        QVERIFY(overlayShown());

        QVERIFY(Camera::unplug(m_camera));
        m_window->timerSlot();
        QTRY_VERIFY2_WITH_TIMEOUT(!overlayShown() && !m_window->device()->isCameraOpen()
                                      && child("scanner_opendevice")->isEnabled()
                                      && !m_window->cameraOperation()->isRunning(),
                                  state().constData(), kBound);
        QCOMPARE(child<QComboBox>("scanner_device")->count(), 0);

        m_camera = Camera::plug(smallCamera(true));
        m_window->timerSlot();
        QTRY_VERIFY2_WITH_TIMEOUT(looksOpen(), state().constData(), kBound);
        QCOMPARE(child<QComboBox>("scanner_device")->currentText(), QStringLiteral("Fault Camera"));

        Camera::step(m_camera, 3);
        QVERIFY(Camera::waitDelivered(m_camera, 3, kBound));
        const int before = answers();
        QVERIFY(before <= 1);
        child<QPushButton>(name.constData())->click();
        QTRY_VERIFY2_WITH_TIMEOUT(answers() == before + 1 && looksOpen(), state().constData(), kBound);
        QCOMPARE(capture ? boxes.shown.size() : list()->count(), 0);
    }

    // ---- the exit -----------------------------------------------------------------------------

    // Closing the program waits only for a write that runs. A capture pressed before the camera's
    // first frame stays pending in the preview and writes nothing: the exit ends without waiting
    // and logs nothing. A running job of the capture worker (held where it gives up its file) is
    // waited for; one still held once the bound has passed is cut short, and the log names it.
    void theExitWaitsOnlyForAWriteThatRuns_data()
    {
        QTest::addColumn<QString>("capture"); // "pending", "running" or "stuck"
        QTest::newRow("pending for the first frame") << "pending";
        QTest::newRow("running") << "running";
        QTest::newRow("still running at the bound") << "stuck";
    }
    void theExitWaitsOnlyForAWriteThatRuns()
    {
        QFETCH(QString, capture);
        openWindow(true);
        if (QTest::currentTestFailed())
            return;
        QorVistolenDev* device = m_window->device();
        qvtest::LogCapture log;
        std::unique_ptr<WorkerWriteHold> hold;
        if (capture == QLatin1String("pending")) {
            child<QPushButton>("scanner_capture")->click();
            QVERIFY(overlayShown());
            QVERIFY(!device->isCaptureWorkerBusy());
        } else {
            Camera::step(m_camera, 1);
            QVERIFY(Camera::waitDelivered(m_camera, 1, kBound));
            hold.reset(new WorkerWriteHold);
            {
                // Far less than one picture: the worker's write fails, and is held there.
                qvtest::FileSizeLimit limit(512);
                QVERIFY(limit.ok());
                child<QPushButton>("scanner_capture")->click();
                QVERIFY2(hold->waitHeld(kBound), "the capture worker did not reach its write");
            }
            QVERIFY(device->isCaptureWorkerBusy());
        }
        // The worker is let go from inside the exit's wait: a zero shot runs only once the exit
        // delivers the queued events while it waits.
        QObject context;
        bool letGoInTheWait = false;
        if (capture == QLatin1String("running")) {
            QTimer::singleShot(0, &context, [&] {
                letGoInTheWait = true;
                hold->letGo();
            });
        }
        bool busyAtEnd = true, workerAtEnd = true, letGoBeforeEnd = false;
        ShellSeams::setTerminateHook([&](int) {
            busyAtEnd = PendingWrites::isBusy();
            workerAtEnd = device->isCaptureWorkerBusy();
            letGoBeforeEnd = letGoInTheWait;
            return true;
        });
        const auto restore = qScopeGuard([] { ShellSeams::setTerminateHook([](int) { return false; }); });
        QVERIFY(m_window->close());
        if (hold)
            hold->letGo();
        // The accepted close deletes the window (the device object with it) once events run; its
        // preview lets the worker's job end first.
        device = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(m_window.isNull(), kBound);
        const QStringList cutShort = log.messages().filter(QStringLiteral("the program ended before"));
        if (capture == QLatin1String("stuck")) {
            QVERIFY(busyAtEnd && workerAtEnd);
            QCOMPARE(cutShort, QStringList({"frmHighScanner: the program ended before the capture "
                                            "worker's job had finished"}));
        } else {
            QVERIFY2(!busyAtEnd && !workerAtEnd,
                     qPrintable(QStringLiteral("when the program ended: a write counted %1, the "
                                               "capture worker running %2; logged: %3")
                                    .arg(busyAtEnd)
                                    .arg(workerAtEnd)
                                    .arg(cutShort.join(QLatin1String("; ")))));
            QCOMPARE(cutShort, QStringList());
            if (capture == QLatin1String("running"))
                QVERIFY2(letGoBeforeEnd, "the exit did not wait for the running capture job");
        }
    }

    // ---- the export target -------------------------------------------------------------------

    // The export is held just before its `step`th picture is written; the target is then removed,
    // made immutable or filled, and the export goes on: the failure box, the buttons back, nothing
    // left in the target, and the OFD staging folder empty.
    void theExportTargetFailsHalfWay_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("fault");
        for (const char* fault : {"removed", "immutable", "full"}) {
            QTest::addRow("image, %s", fault) << 0 << 0 << fault;
            QTest::addRow("PDF, %s", fault) << 1 << 1 << fault;
            QTest::addRow("OFD, %s", fault) << 2 << 1 << fault;
        }
    }
    void theExportTargetFailsHalfWay()
    {
        QFETCH(int, type);
        QFETCH(int, step);
        QFETCH(QString, fault);
        const QString target = QDir::currentPath() + QStringLiteral("/target/");
        QVERIFY(QDir().mkpath(target));
        QVERIFY(QDir().mkpath(QStringLiteral("pics")));
        writeConfig({{"ImgPath", target}, {"PdfPath", target}, {"OfdPath", target}});
        m_window = new frmHighScanner;
        QCoreApplication::processEvents();
        m_window->show();
        for (const QColor& colour : {QColor(Qt::red), QColor(Qt::green), QColor(Qt::blue)}) {
            const QString path = writePicture(
                QDir::current().filePath(QStringLiteral("pics/%1.jpg").arg(colour.name().mid(1))), colour);
            QVERIFY(!path.isEmpty());
            m_window->addPictureItem(path);
        }
        child<QCheckBox>("scanner_chkall")->setChecked(true);
        QCOMPARE(m_window->tickedPictureFiles().size(), 3);

        qvtest::BoxRecorder boxes;
        QSemaphore reached;
        QSemaphore resume;
        std::atomic<bool> held{false};
        setExportStepHook([&](int index) {
            if (index == step && !held.exchange(true)) {
                reached.release();
                resume.acquire();
            }
        });
        // Whatever happens, the export thread is let go before the window goes.
        auto letGo = qScopeGuard([&] {
            if (held && resume.available() == 0)
                resume.release();
        });

        child<QPushButton>(type == 1 ? "scanner_exportpdf" : type == 2 ? "scanner_exportofd" : "scanner_exportimg")
            ->click();
        QVERIFY(g_exportSetDialog && g_exportSetDialog->isVisible());
        g_exportSetDialog->findChild<QPushButton*>(QStringLiteral("btnExport"))->click();
        QVERIFY(reached.tryAcquire(1, kBound));
        QVERIFY(overlayShown());

        std::unique_ptr<qvtest::LockedFolder> lock;
        std::unique_ptr<qvtest::FileSizeLimit> limit;
        if (fault == QLatin1String("removed")) {
            QVERIFY(QDir(target).removeRecursively());
        } else if (fault == QLatin1String("immutable")) {
            lock.reset(new qvtest::LockedFolder(target));
            if (!lock->locked())
                QSKIP("the folder cannot be locked here (chattr +i unsupported)");
        } else {
            limit.reset(new qvtest::FileSizeLimit(1024));
            QVERIFY(limit->ok());
        }
        resume.release();

        QTRY_VERIFY_WITH_TIMEOUT(!boxes.shown.isEmpty(), kBound);
        limit.reset();
        QCOMPARE(boxes.shown, QStringList({"error:Export failed"}));
        QVERIFY(!overlayShown());
        for (const char* name : {"scanner_exportpdf", "scanner_exportofd", "scanner_exportimg"})
            QVERIFY2(child(name)->isEnabled(), name);
        QCOMPARE(everythingIn(target), QStringList());
        QCOMPARE(everythingIn(QStringLiteral("data/.cacheofd")), QStringList());
        // The pictures themselves are untouched.
        QCOMPARE(m_window->tickedPictureFiles().size(), 3);
        for (const QString& path : m_window->tickedPictureFiles())
            QVERIFY(wholePicture(path));
    }

    // ---- the text-recognition service --------------------------------------------------------

    // Started from inside the program (no control of the running window starts it): each failure
    // of the service gives one message and takes the overlay away.
    void theTextServiceFails_data()
    {
        QTest::addColumn<QString>("service");
        QTest::addColumn<QString>("box");
        QTest::newRow("refused") << "refused" << "info:illegal value";
        QTest::newRow("timing out") << "stall" << "info:illegal value";
        QTest::newRow("error page") << "error page" << "info:illegal value";
        QTest::newRow("not JSON") << "not json" << "info:illegal value";
        QTest::newRow("JSON failure") << "json failure" << "info:busy";
    }
    void theTextServiceFails()
    {
        QFETCH(QString, service);
        QFETCH(QString, box);
        qvtest::LoopbackHttpServer server;
        QVERIFY(server.isListening());
        QString url = server.url();
        if (service == QLatin1String("refused")) {
            const quint16 port = server.serverPort();
            server.close();
            url = QStringLiteral("http://127.0.0.1:%1/uploadocrapi").arg(port);
        } else if (service == QLatin1String("stall")) {
            server.stall();
            qputenv("QORVISTOLEN_OCR_TIMEOUT_MS", "2000");
        } else if (service == QLatin1String("error page")) {
            server.answer("<html><body><h1>500 Internal Server Error</h1></body></html>", 500);
        } else if (service == QLatin1String("not json")) {
            server.answer("error_code=0&url=text");
        } else {
            server.answer(R"({"error_code":5,"message":"busy"})");
        }
        qputenv("QORVISTOLEN_OCR_URL", url.toUtf8());
        openWindow(false);
        if (QTest::currentTestFailed())
            return;
        qvtest::BoxRecorder boxes;
        m_window->ocrSeedSlot();
        QVERIFY(overlayShown());
        QTRY_VERIFY_WITH_TIMEOUT(!boxes.shown.isEmpty(), kBound);
        QCOMPARE(boxes.shown, QStringList({box}));
        QVERIFY(!overlayShown());
        QTRY_VERIFY2_WITH_TIMEOUT(looksOpen(), state().constData(), kBound);
        if (service != QLatin1String("refused"))
            QCOMPARE(server.requests.size(), 1);
        // No second message comes later.
        QCoreApplication::processEvents();
        QCOMPARE(boxes.shown.size(), 1);
    }

    // A JSON reply without "error_code" gets no answer at all: no message, and the overlay stays
    // until another answer comes (here the next request's).
    void aReplyWithoutAnErrorCodeIsNotAnswered()
    {
        qvtest::LoopbackHttpServer server;
        QVERIFY(server.isListening());
        server.answer(R"({"url":"text","message":"done"})");
        qputenv("QORVISTOLEN_OCR_URL", server.url().toUtf8());
        openWindow(false);
        if (QTest::currentTestFailed())
            return;
        qvtest::BoxRecorder boxes;
        m_window->ocrSeedSlot();
        QTRY_COMPARE_WITH_TIMEOUT(server.requests.size(), 1, kBound);
        // The reply is taken in; the next request, answered, shows that nothing came of it.
        server.answer(R"({"error_code":5,"message":"second"})");
        QVERIFY(overlayShown());
        QCOMPARE(boxes.shown, QStringList());
        m_window->ocrSeedSlot();
        QTRY_VERIFY_WITH_TIMEOUT(!boxes.shown.isEmpty(), kBound);
        QCOMPARE(boxes.shown, QStringList({"info:second"}));
        QCOMPARE(server.requests.size(), 2);
        QVERIFY(!overlayShown());
    }
};

QV_TEST_MAIN(TestWindowFaults)
#include "tst_windowfaults.moc"
