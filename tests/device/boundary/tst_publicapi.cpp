// The device library as a program sees it: linked as the shared library, through the headers of
// include/ alone. The virtual camera is scripted through its public control, as the program's own
// tests do.

#include "QorVistolenDev.h"
#include "QorVistolenVirtualCamera.h"

#include "QvTest.h"

#include <QFileInfo>
#include <QImageReader>
#include <QVBoxLayout>

#include <thread>

namespace {

struct Record
{
    QString type;
    QString command;
    QString result;
    QString message;
    int code = 0;
};

QList<Record> g_records;

void collect(ScannerCb* cb)
{
    g_records.append({QString::fromStdString(cb->type), QString::fromStdString(cb->command),
                      QString::fromUtf8(cb->result.c_str()), QString::fromUtf8(cb->message.c_str()), cb->code});
}

// Turns the event loop until a record of `type` arrives; its type is empty on time-out.
Record waitForRecord(const QString& type, int timeoutMs = 30000)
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

using Camera = QorVistolenVirtualCamera;

Camera::Device camera(const char* name, std::vector<Camera::Size> sizes, bool stepMode)
{
    Camera::Device device;
    device.name = name;
    device.sizes = std::move(sizes);
    device.stepMode = stepMode;
    return device;
}

} // namespace

class TestPublicApi : public QObject
{
    Q_OBJECT

    QorVistolenDev* m_dev = nullptr; // one per process, kept until it ends, as a program does
    QWidget m_window;

private slots:
    void initTestCase()
    {
        Camera::listOnlyVirtualCameras();
        m_dev = new QorVistolenDev;
        m_dev->setResultCallBack(&collect);
        auto* layout = new QVBoxLayout(&m_window);
        m_dev->setVideoView(layout);
        m_window.resize(640, 480);
        m_window.show();
        m_dev->setVisible(true);
        QVERIFY(QDir().mkpath("pictures"));
        m_dev->setPicPath((QDir::current().absoluteFilePath("pictures") + "/").toStdString());
    }

    void cleanup()
    {
        if (m_dev->isCameraOpen())
            m_dev->closeCamera();
        Camera::listOnlyVirtualCameras();
        // Let the device class see no camera, so that nothing of this test stays listed when
        // the next test starts.
        QVERIFY(m_dev->getCameraList().isEmpty());
        g_records.clear();
    }

    void camerasListedAsPlugged()
    {
        QVERIFY(m_dev->getCameraList().isEmpty());
        const int first = Camera::plug(camera("Desk Camera", {}, false));
        QVERIFY(first > 0);
        QCOMPARE(m_dev->getCameraList(), QStringList{"Desk Camera"});
        const int second = Camera::plug(camera("Kamera über dem Tisch", {{1280, 720}}, false));
        QCOMPARE(m_dev->getCameraList(), (QStringList{"Desk Camera", "Kamera über dem Tisch"}));
        QCOMPARE(m_dev->getCameraIndex("Kamera über dem Tisch"), 1);

        QVERIFY(Camera::unplug(first));
        QVERIFY(!Camera::unplug(first));
        QCOMPARE(m_dev->getCameraList(), QStringList{"Kamera über dem Tisch"});
        QCOMPARE(m_dev->getCameraIndex("Kamera über dem Tisch"), 0);
        Camera::unplugAll();
        QVERIFY(m_dev->getCameraList().isEmpty());
        QVERIFY(!Camera::unplug(second));
    }

    void sizesGiveTheResolutionList_data()
    {
        QTest::addColumn<QVector<QSize>>("sizes");
        QTest::addColumn<QString>("nativeList");
        // The document camera's list also carries an enlarged size in front (tested with the
        // resolution list itself); its native sizes follow it.
        QTest::newRow("document camera") << QVector<QSize>{} << ",3264x2448,2592x1944,1920x1080,1280x720,640x480";
        QTest::newRow("chosen sizes") << QVector<QSize>{{640, 480}, {1280, 720}} << "1280x720,640x480";
    }

    void sizesGiveTheResolutionList()
    {
        QFETCH(QVector<QSize>, sizes);
        QFETCH(QString, nativeList);
        std::vector<Camera::Size> wanted;
        for (const QSize& size : sizes)
            wanted.push_back({size.width(), size.height()});
        Camera::plug(camera("Desk Camera", wanted, false));
        QCOMPARE(m_dev->getCameraList(), QStringList{"Desk Camera"});
        m_dev->setCamera("Desk Camera", 0);
        const Record record = waitForRecord("operate");
        QCOMPARE(record.command, QString("setresolutions"));
        if (nativeList.startsWith(','))
            QVERIFY2(record.message.endsWith(nativeList), qPrintable(record.message));
        else
            QCOMPARE(record.message, nativeList);
    }

    // Frames come only as the test grants them, and a capture saves the last one.
    void steppedFramesServeACapture()
    {
        const int handle = Camera::plug(camera("Desk Camera", {{640, 480}, {352, 288}}, true));
        QCOMPARE(m_dev->getCameraList(), QStringList{"Desk Camera"});
        m_dev->setCamera("Desk Camera", 0);
        QCOMPARE(waitForRecord("operate").message, QString("640x480,352x288"));
        QVERIFY(m_dev->openCamera(0, 640, 480));
        QVERIFY(m_dev->isCameraOpen());
        QCOMPARE(Camera::currentSize(handle).width, 640);
        QCOMPARE(Camera::currentSize(handle).height, 480);
        QCOMPARE(Camera::delivered(handle), 0);

        Camera::step(handle, 2);
        QVERIFY(Camera::waitDelivered(handle, 2, 30000));
        QCOMPARE(Camera::delivered(handle), 2);
        m_dev->SetCapture();
        const Record record = waitForRecord("takecapture");
        QCOMPARE(record.command, QString("capture"));
        QCOMPARE(record.code, 0);
        QVERIFY2(QFileInfo(record.result).size() > 0, qPrintable(record.result));
        QCOMPARE(QImageReader(record.result).size(), QSize(640, 480));
        QCOMPARE(Camera::delivered(handle), 2);

        // Unplugged while open: the stream ends and the camera is no longer listed.
        QVERIFY(Camera::unplug(handle));
        QCOMPARE(Camera::currentSize(handle).width, 0);
        QVERIFY(m_dev->getCameraList().isEmpty());
    }

    void brightnessReachesTheCamera()
    {
        const int handle = Camera::plug(camera("Desk Camera", {{640, 480}}, true));
        m_dev->getCameraList();
        m_dev->setCamera("Desk Camera", 0);
        QVERIFY(m_dev->openCamera(0, 640, 480));
        m_dev->SetBright(0);
        const long first = Camera::brightness(handle);
        m_dev->SetBright(0);
        QVERIFY2(Camera::brightness(handle) > first, qPrintable(QString::number(first)));
    }

    void environmentCameraByDefault()
    {
        qputenv("QORVISTOLEN_VIRTUAL_CAMERA", "1");
        Camera::listDefaultCameras();
        QVERIFY(m_dev->getCameraList().contains("Virtual Document Camera"));
        qunsetenv("QORVISTOLEN_VIRTUAL_CAMERA");
        Camera::listDefaultCameras();
        QVERIFY(!m_dev->getCameraList().contains("Virtual Document Camera"));
    }

    void trimWorkingSetFromAnyThread()
    {
        qv::trimWorkingSet();
        std::thread other([] { qv::trimWorkingSet(); });
        other.join();
    }
};

QV_TEST_MAIN(TestPublicApi)
#include "tst_publicapi.moc"
