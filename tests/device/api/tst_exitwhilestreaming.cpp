// The process ends while the camera streams: the capture stops before the library's statics go,
// and no frame reaches a preview that is gone.

#include "QorVistolenDev.h"

#include "capture/platform/Backend.h"
#include "capture/platform/virtual/VirtualCamera.h"

#include "QvTest.h"

#include <QTimer>
#include <QVBoxLayout>

using namespace vcap;

class TestExitWhileStreaming : public QObject
{
    Q_OBJECT

    QorVistolenDev* dev = nullptr;
    int camera = 0;

private slots:
    void initTestCase()
    {
        setEnabledBackends(BackendVirtual);
        VirtualCameraSetup setup;
        setup.description = L"Exit Camera";
        setup.capabilities = {{MEDIASUBTYPE_MJPG, 640, 480}};
        setup.framesPerSecond = 120;
        camera = VirtualCameraHub::instance().plug(setup);
        dev = new QorVistolenDev; // kept until the process ends, as a program keeps it
    }

    void quittingStopsTheCamera()
    {
        auto* window = new QWidget;
        auto* layout = new QVBoxLayout(window);
        dev->setVideoView(layout);
        window->show();
        dev->getCameraList();
        dev->setCamera("Exit Camera", 0);
        QVERIFY(dev->openCamera(0, 640, 480));
        QVERIFY(VirtualCameraHub::instance().waitDelivered(camera, 5, 60000));
        // The window and the preview in it go while frames still arrive.
        QTimer::singleShot(100, window, [window] { delete window; });
        QTimer::singleShot(300, qApp, &QCoreApplication::quit);
        qApp->exec();
        QVERIFY(!dev->isCameraOpen());
        // No frame follows. The camera counts a frame just after handing it over, so the count
        // may still move once; a camera that kept streaming (120 a second) would never rest.
        int delivered = VirtualCameraHub::instance().delivered(camera);
        bool resting = false;
        QElapsedTimer waited;
        waited.start();
        while (!resting && waited.elapsed() < 30000) {
            QTest::qWait(100);
            const int now = VirtualCameraHub::instance().delivered(camera);
            resting = now == delivered;
            delivered = now;
        }
        QVERIFY(resting);
    }

    // Streams again and leaves it running: the end of the process must stop it cleanly.
    void endingTheProcessWhileStreaming()
    {
        QVERIFY(dev->openCamera(0, 640, 480));
        const int before = VirtualCameraHub::instance().delivered(camera);
        QVERIFY(VirtualCameraHub::instance().waitDelivered(camera, before + 5, 60000));
    }
};

QV_TEST_MAIN(TestExitWhileStreaming)
#include "tst_exitwhilestreaming.moc"
