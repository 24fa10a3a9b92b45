// A small program on the shipped library for tst_modulefolders. It has no run path, so it finds
// libQorVistolenDev.so.0 only where the test's LD_LIBRARY_PATH points; it then moves to another
// working folder (its second argument), so that the library is no longer used from the folder it
// was loaded in, and captures one picture of a stepped virtual camera into its first argument.
// It prints "capture <code> <path>" for the answer and "log <text>" for each line the encoder
// module's loader logs; it exits with 0 once it has the answer.

#include "QorVistolenDev.h"
#include "QorVistolenVirtualCamera.h"

#include <QApplication>
#include <QEventLoop>
#include <QTextCodec>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <unistd.h>

namespace {

constexpr int kBound = 120000; // ms; generous: the host starts and captures on a loaded machine

bool g_answered = false;
QEventLoop* g_loop = nullptr;

void say(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

void onRecord(ScannerCb* cb)
{
    if (cb->type != "takecapture")
        return;
    say(QStringLiteral("capture %1 %2").arg(cb->code).arg(QString::fromUtf8(cb->result.c_str())));
    g_answered = true;
    if (g_loop)
        g_loop->quit();
}

void onMessage(QtMsgType, const QMessageLogContext&, const QString& text)
{
    if (text.contains(QLatin1String("encoder module")))
        say(QStringLiteral("log ") + text);
}

} // namespace

int main(int argc, char* argv[])
{
    qInstallMessageHandler(onMessage);
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    QApplication app(argc, argv);
    if (argc != 3 || ::chdir(argv[2]) != 0) {
        say(QStringLiteral("usage: ModuleHost <picture folder/> <working folder>"));
        return 2;
    }

    QorVistolenVirtualCamera::listOnlyVirtualCameras();
    QorVistolenVirtualCamera::Device camera;
    camera.name = "Desk Camera";
    camera.sizes = {{640, 480}};
    camera.stepMode = true;
    const int handle = QorVistolenVirtualCamera::plug(camera);

    // Kept until the process ends, as a program keeps it.
    static QorVistolenDev* dev = new QorVistolenDev;
    dev->setResultCallBack(&onRecord);
    QWidget window;
    dev->setVideoView(new QVBoxLayout(&window));
    window.show();
    dev->setVisible(true);
    dev->setPicPath(argv[1]);
    dev->getCameraList();
    dev->setCamera("Desk Camera", 0);
    if (!dev->openCamera(0, 640, 480)) {
        say(QStringLiteral("camera not opened"));
        return 3;
    }
    QorVistolenVirtualCamera::step(handle, 2);
    if (!QorVistolenVirtualCamera::waitDelivered(handle, 2, kBound)) {
        say(QStringLiteral("no frame"));
        return 3;
    }
    // The answer comes through the event loop; the timer only bounds the wait.
    QEventLoop loop;
    g_loop = &loop;
    QTimer::singleShot(kBound, &loop, &QEventLoop::quit);
    dev->SetCapture();
    if (!g_answered)
        loop.exec();
    g_loop = nullptr;
    dev->closeCamera();
    return g_answered ? 0 : 4;
}
