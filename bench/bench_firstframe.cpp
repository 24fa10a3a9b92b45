// First frame: from the camera's open command to the first frame painted in the preview, the
// program against the library alone, each in a process of its own started for the run, on the
// same virtual camera (the document camera's default sizes), alternating.
//
// - program: the real main window (as the program builds it, with its catalogue and style sheet).
//   It finds the camera with its first poll and opens it at the first size of the list; the clock
//   starts when its camera thread starts that open command (the poll's wait before is not
//   counted) and stops when the preview has painted a camera frame.
// - library: a host window of the preview's size with the device object's preview in its layout;
//   the clock starts on a thread of its own right before openCamera at the same size, and stops
//   the same way.
//
// A paint of the preview counts as the first frame when it drew a camera frame: the preview logs a
// fixed debug text when it paints without a picture, which this benchmark's message handler
// watches, and a picture that is no frame (the preview's blank one) shows one even colour.

#include "BenchSupport.h"

#include "CameraMainOperation.h"
#include "QorVistolenDev.h"
#include "QorVistolenVirtualCamera.h"
#include "ShellSeams.h"
#include "StartupHelpers.h"
#include "frmHighScanner.h"

#include <QApplication>
#include <QBackingStore>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QThread>
#include <QVBoxLayout>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace {

std::atomic<long long> g_openNs{0};
long long g_paintedNs = 0;
bool g_inPaint = false;
bool g_emptyPaint = false;
std::string g_resolutions;

void messages(QtMsgType, const QMessageLogContext&, const QString& text)
{
    if (g_inPaint && text.startsWith(QLatin1String("VideoLabelView::paintEvent")))
        g_emptyPaint = true;
}

void collect(ScannerCb* record)
{
    if (record->type == "operate" && record->command == "setresolutions")
        g_resolutions = record->message;
}

// Whether the preview, just painted, shows a camera frame: the page on the desk has dark and
// bright parts, while the preview without a frame shows one even colour. Read from the window's
// backing store, where the paint has just gone.
bool showsFrame(QWidget* preview)
{
    QBackingStore* store = preview->window()->backingStore();
    QPaintDevice* device = store ? store->paintDevice() : nullptr;
    if (!device || device->devType() != QInternal::Image)
        return true; // nothing to read: the paint counts
    const QImage& image = *static_cast<QImage*>(device);
    const qreal ratio = image.devicePixelRatio();
    const QPoint origin = preview->mapTo(preview->window(), QPoint());
    int low = 255, high = 0;
    for (int y = 1; y < 16; ++y) {
        for (int x = 1; x < 16; ++x) {
            const QPoint p = (origin + QPoint(preview->width() * x / 16, preview->height() * y / 16)) * ratio;
            if (!image.rect().contains(p))
                continue;
            const int grey = qGray(image.pixel(p));
            low = std::min(low, grey);
            high = std::max(high, grey);
        }
    }
    return high - low > 64;
}

// Delivers the preview's paint events itself, to see whether each drew a frame.
class PaintWatch : public QObject
{
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint || g_openNs == 0 || g_paintedNs != 0)
            return false;
        g_inPaint = true;
        g_emptyPaint = false;
        watched->event(event);
        g_inPaint = false;
        const bool frame = !g_emptyPaint && showsFrame(static_cast<QWidget*>(watched));
        if (frame)
            g_paintedNs = bench::steadyNs();
        return true;
    }
};

QWidget* findPreview(QWidget* root)
{
    for (QWidget* w : root->findChildren<QWidget*>())
        if (qstrcmp(w->metaObject()->className(), "VideoLabelView") == 0)
            return w;
    return nullptr;
}

int plugCamera()
{
    QorVistolenVirtualCamera::listOnlyVirtualCameras();
    return QorVistolenVirtualCamera::plug(QorVistolenVirtualCamera::Device());
}

constexpr int kReopens = 3;

void printFrame(const char* kind, QWidget* preview, QSize opened)
{
    std::printf("first-frame %s %.3f preview %d %d camera %d %d\n", kind, (g_paintedNs - g_openNs) / 1e6,
                preview->width(), preview->height(), opened.width(), opened.height());
    std::fflush(stdout);
}

int runProgram()
{
    QTemporaryDir work;
    QDir::setCurrent(work.path());
    ShellSeams::setTerminateHook([](int) { return false; });
    installDefaultTranslator();
    loadStyleSheet(QStringLiteral("black"));
    plugCamera();
    PaintWatch watch;
    auto* window = new frmHighScanner;
    window->show();
    if (!bench::waitFor([&] { return window->cameraOperation() != nullptr; }, 60)) {
        std::printf("the device did not start\n");
        return 1;
    }
    CameraMainOperation* camera = window->cameraOperation();
    QObject::connect(camera, &QThread::started, camera, [camera] {
        if (camera->command() == QLatin1String("open"))
            g_openNs = bench::steadyNs();
    }, Qt::DirectConnection);
    QWidget* preview = findPreview(window);
    if (!preview) {
        std::printf("no preview\n");
        return 1;
    }
    preview->installEventFilter(&watch);
    // The first open: the camera poll's, on the first size of the list.
    if (!bench::waitFor([] { return g_paintedNs != 0; }, 120)) {
        std::printf("no frame painted\n");
        return 1;
    }
    printFrame("cold", preview, window->chosenCameraSize());
    // Reopens through the window's close and open buttons, at the same size.
    auto* open = window->findChild<QPushButton*>(QStringLiteral("scanner_opendevice"));
    auto* close = window->findChild<QPushButton*>(QStringLiteral("scanner_closedevice"));
    for (int i = 0; i < kReopens; ++i) {
        if (!bench::waitFor([&] { return close->isEnabled() && !camera->isRunning(); }, 60)) {
            std::printf("the camera did not settle\n");
            return 1;
        }
        bench::spin(0.5);
        close->click();
        if (!bench::waitFor([&] { return open->isEnabled() && !camera->isRunning(); }, 60)) {
            std::printf("the camera did not close\n");
            return 1;
        }
        bench::spin(0.5);
        g_openNs = 0;
        g_paintedNs = 0;
        open->click();
        if (!bench::waitFor([] { return g_paintedNs != 0; }, 120)) {
            std::printf("no frame painted after a reopen\n");
            return 1;
        }
        printFrame("warm", preview, window->chosenCameraSize());
    }
    work.remove();
    std::_Exit(0); // the camera and its threads need no orderly end here
}

int runLibrary(int width, int height, int previewWidth, int previewHeight)
{
    QTemporaryDir work;
    QDir::setCurrent(work.path());
    plugCamera();
    PaintWatch watch;
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    layout->setContentsMargins(0, 0, 0, 0);
    QorVistolenDev dev;
    dev.setResultCallBack(&collect);
    dev.setVideoView(layout);
    host.resize(previewWidth, previewHeight);
    host.show();
    dev.setVisible(true);
    dev.setPicPath((QDir(work.path()).absolutePath() + QStringLiteral("/")).toStdString());
    QWidget* preview = findPreview(&host);
    if (!preview) {
        std::printf("no preview\n");
        return 1;
    }
    preview->installEventFilter(&watch);
    const QStringList cameras = dev.getCameraList();
    if (cameras.isEmpty()) {
        std::printf("no camera\n");
        return 1;
    }
    dev.setCamera(cameras.first().toStdString(), 0);
    // The program waits for its first camera poll before it opens; let the host settle alike.
    bench::spin(0.8);
    auto run = [](const std::function<void()>& work) {
        QThread* thread = QThread::create(work);
        thread->start();
        return thread;
    };
    for (int i = 0; i <= kReopens; ++i) {
        g_openNs = 0;
        g_paintedNs = 0;
        QThread* opener = run([&] {
            g_openNs = bench::steadyNs();
            dev.openCamera(0, width, height);
        });
        if (!bench::waitFor([] { return g_paintedNs != 0; }, 120)) {
            std::printf("no frame painted\n");
            return 1;
        }
        bench::waitFor([&] { return opener->isFinished(); }, 60);
        delete opener;
        printFrame(i == 0 ? "cold" : "warm", preview, QSize(width, height));
        if (i == kReopens)
            break;
        bench::spin(0.5);
        QThread* closer = run([&] { dev.closeCamera(); });
        bench::waitFor([&] { return closer->isFinished(); }, 60);
        delete closer;
        // As the program's window does on a close: the preview goes blank.
        dev.setVisible(true);
        bench::spin(0.5);
    }
    work.remove();
    std::_Exit(0);
}

struct Child
{
    std::vector<double> cold, warm;
    int previewWidth = 0, previewHeight = 0, width = 0, height = 0;
    bool ok() const { return cold.size() == 1 && warm.size() == size_t(kReopens); }
};

Child runChild(const QStringList& args)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QCoreApplication::applicationFilePath(), args);
    Child child;
    if (!process.waitForFinished(300000)) {
        process.kill();
        process.waitForFinished();
    }
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    for (const QString& line : out.split(QLatin1Char('\n'))) {
        const QStringList f = line.split(QLatin1Char(' '));
        if (f.size() >= 8 && f[0] == QLatin1String("first-frame")) {
            (f[1] == QLatin1String("cold") ? child.cold : child.warm).push_back(f[2].toDouble());
            child.previewWidth = f[4].toInt();
            child.previewHeight = f[5].toInt();
            child.width = f[7].toInt();
            child.height = f.size() > 8 ? f[8].toInt() : 0;
        }
    }
    if (!child.ok())
        std::fprintf(stderr, "%s: failed: %s\n", qPrintable(args.join(QLatin1Char(' '))), qPrintable(out));
    return child;
}

} // namespace

int main(int argc, char** argv)
{
    const QString mode = argc > 1 ? QString::fromLatin1(argv[1]) : QString();
    if (mode == QLatin1String("program") || mode == QLatin1String("library")) {
        qInstallMessageHandler(messages);
        QApplication app(argc, argv);
        QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
        if (mode == QLatin1String("program"))
            return runProgram();
        if (argc < 6)
            return 2;
        return runLibrary(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]));
    }

    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(2, std::atoi(argv[1])) : 6;
    std::vector<double> programCold, libraryCold, programWarm, libraryWarm;
    Child last;
    // The first pair is not counted: it brings the files into the page cache and gives the
    // preview's size and the opened size, which the library's host then takes.
    for (int i = 0; i < runs + 1; ++i) {
        Child p, l;
        auto runLib = [&] {
            return runChild({QStringLiteral("library"), QString::number(last.width), QString::number(last.height),
                             QString::number(last.previewWidth), QString::number(last.previewHeight)});
        };
        if (i == 0 || i % 2 == 1) {
            p = runChild({QStringLiteral("program")});
            if (!p.ok())
                return 1;
            last = p;
            l = runLib();
        } else {
            l = runLib();
            p = runChild({QStringLiteral("program")});
            if (p.ok())
                last = p;
        }
        if (!p.ok() || !l.ok())
            return 1;
        if (i == 0)
            continue;
        programCold.insert(programCold.end(), p.cold.begin(), p.cold.end());
        libraryCold.insert(libraryCold.end(), l.cold.begin(), l.cold.end());
        programWarm.insert(programWarm.end(), p.warm.begin(), p.warm.end());
        libraryWarm.insert(libraryWarm.end(), l.warm.begin(), l.warm.end());
    }
    for (auto* v : {&programCold, &libraryCold, &programWarm, &libraryWarm})
        std::sort(v->begin(), v->end());
    std::printf("open command to first frame painted, virtual camera %dx%d, preview %dx%d, %s; %d processes each, "
                "alternating; cold: the process's first open; warm: %d reopens in each process\n",
                last.width, last.height, last.previewWidth, last.previewHeight,
                qPrintable(qEnvironmentVariable("QT_QPA_PLATFORM")), runs, kReopens);
    std::printf("  spread: cold program %.0f-%.0f ms, library %.0f-%.0f ms; warm program %.0f-%.0f ms, library %.0f-%.0f ms\n",
                programCold.front(), programCold.back(), libraryCold.front(), libraryCold.back(),
                programWarm.front(), programWarm.back(), libraryWarm.front(), libraryWarm.back());
    bench::report("first open to first frame painted (ms)", bench::median(programCold), bench::median(libraryCold),
                  "ms", "<= 1.5");
    bench::report("reopen to first frame painted (ms)", bench::median(programWarm), bench::median(libraryWarm),
                  "ms", "<= 1.5");
    return 0;
}
