// Capture to thumbnail: the program's capture button on the virtual camera at 3264x2448 (automatic
// cut, background, black-edge and noise removal, JPEG) until the picture's thumbnail is in the
// list and painted; against the library's capture alone in the same process, SetCapture until its
// "takecapture" record. The two alternate, so both see the same machine.
//
// It links the shipped library and the program's window, as the program does.

#include "BenchSupport.h"

#include "QorVistolenDev.h"
#include "QorVistolenVirtualCamera.h"
#include "ShellSeams.h"
#include "frmHighScanner.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTextCodec>

#include <string>

namespace {

int g_records = 0;
int g_failed = 0;

void countRecord(ScannerCb* record)
{
    if (record->type == "takecapture") {
        ++g_records;
        g_failed += record->code != 0 || record->result.empty();
    }
}

template <class Condition>
bool waitFor(Condition done, double timeoutSeconds = 120)
{
    const double end = bench::now() + timeoutSeconds;
    while (!done()) {
        if (bench::now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    const int runs = argc > 1 ? std::max(3, atoi(argv[1])) : 10;
    QTemporaryDir work;
    QDir::setCurrent(work.path());
    ShellSeams::setTerminateHook([](int) { return false; });

    QorVistolenVirtualCamera::listOnlyVirtualCameras();
    QorVistolenVirtualCamera::Device camera;
    camera.name = "Bench Camera";
    camera.sizes = {{3264, 2448}};
    camera.framesPerSecond = 15.0;
    const int handle = QorVistolenVirtualCamera::plug(camera);

    auto* window = new frmHighScanner;
    window->resize(1260, 850);
    window->show();
    auto* capture = window->findChild<QPushButton*>(QStringLiteral("scanner_capture"));
    auto* sizes = window->findChild<QComboBox*>(QStringLiteral("scanner_imagesize"));
    auto* list = window->findChild<QListWidget*>(QStringLiteral("listwidget_picture"));
    if (!waitFor([&] { return window->device() && window->device()->isCameraOpen() && capture->isEnabled(); })) {
        std::printf("the camera did not open\n");
        return 1;
    }
    // The list starts with the enlarged size; the capture is compared at the camera's own size.
    const int native = sizes->findText(QStringLiteral("3264x2448"));
    if (native < 0) {
        std::printf("no 3264x2448 entry\n");
        return 1;
    }
    sizes->setCurrentIndex(native);
    if (!waitFor([&] { return window->device()->isCameraOpen() && capture->isEnabled()
                              && QorVistolenVirtualCamera::currentSize(handle).width == 3264; })) {
        std::printf("the camera did not reopen\n");
        return 1;
    }
    // The size is set before the reopened stream delivers: a request made before its first frame
    // would stay pending. Wait for frames at the new size and for the open to be answered.
    const int deliveredAtSize = QorVistolenVirtualCamera::delivered(handle);
    if (!waitFor([&] { return QorVistolenVirtualCamera::delivered(handle) >= deliveredAtSize + 3
                              && window->device()->isCameraOpen() && capture->isEnabled(); })) {
        std::printf("no frames at 3264x2448\n");
        return 1;
    }
    window->findChild<QRadioButton*>(QStringLiteral("scanner_cuttype_auto"))->click();
    for (const char* name : {"scanner_delbgcolor", "scanner_delblackedge", "scanner_delnoise"}) {
        auto* box = window->findChild<QCheckBox*>(QLatin1String(name));
        if (!box->isChecked())
            box->click();
    }
    QorVistolenDev* dev = window->device();
    if (dev->GetCutType() != 1 || dev->GetDelBgColor() != 1 || dev->GetDelNoise() != 1) {
        std::printf("the options did not reach the library\n");
        return 1;
    }
    bench::spin(1.0);

    std::vector<double> program, library;
    for (int i = 0; i < runs + 1; ++i) {
        // The program: the capture button to the thumbnail painted in the list.
        const int before = list->count();
        double t0 = bench::now();
        capture->click();
        if (!waitFor([&] { return list->count() == before + 1; })) {
            std::printf("no thumbnail\n");
            return 1;
        }
        QWidget* item = list->itemWidget(list->item(list->count() - 1));
        auto* thumb = item ? item->findChild<QLabel*>(QStringLiteral("itemimg")) : nullptr;
        // The list reads thumbnails off the GUI thread: wait until it shows.
        if (!thumb || !waitFor([&] { return !thumb->pixmap(Qt::ReturnByValue).isNull(); })) {
            std::printf("an empty thumbnail\n");
            return 1;
        }
        list->viewport()->repaint();
        const double spentProgram = bench::now() - t0;

        // The library alone, on the same device object and camera.
        const int records = g_records;
        dev->setResultCallBack(&countRecord);
        t0 = bench::now();
        dev->SetCapture();
        if (!waitFor([&] { return g_records == records + 1; }) || g_failed) {
            std::printf("library capture failed\n");
            return 1;
        }
        const double spentLibrary = bench::now() - t0;
        dev->setResultCallBack(&scannerResultCallback);
        if (i == 0) {
            // Not counted, but shown: the first capture of a process must not wait for a load.
            std::printf("first capture (not counted): program %.0f ms, library %.0f ms\n", spentProgram * 1000,
                        spentLibrary * 1000);
            continue; // warm-up
        }
        program.push_back(spentProgram);
        library.push_back(spentLibrary);
        bench::spin(0.3);
    }
    std::printf("capture to thumbnail 3264x2448, auto cut + background + black edge + noise, JPEG; median of %d\n",
                runs);
    bench::report("capture button to thumbnail (ms)", bench::median(program) * 1000,
                  bench::median(library) * 1000, "ms", "<= 1.2");
    delete window;
    QorVistolenVirtualCamera::unplugAll();
    return 0;
}
