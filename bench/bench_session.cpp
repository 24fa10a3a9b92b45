// A long session through the real main window on the virtual document camera: captures with the
// automatic cut, one a second, into the picture list, then every picture exported as one PDF.
//
// - Memory: resident memory (and the heap in use) after each picture is in the list; after the
//   warm-up its growth per capture is fitted by least squares and set against what one list item
//   costs by itself (its item, item widget and thumbnail, measured at the end by adding items for
//   pictures already captured). What a capture leaves beyond its item is the difference.
// - Responsiveness: the longest block of the GUI thread (the largest gap between ticks of a 1 ms
//   timer) while the list of every capture is scrolled from top to bottom with wheel-sized steps
//   and back with page steps; also reported for the capture session and the export.
//
// bench_session [captures]   (300 by default; bench/run.sh --quick runs 30)

#include "BenchSupport.h"

#include "QorVistolenDev.h"
#include "QorVistolenVirtualCamera.h"
#include "ShellSeams.h"
#include "StartupHelpers.h"
#include "UiSeams.h"
#include "frmHighScanner.h"
#include "ExportSetDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QTimer>

#include <malloc.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

void quiet(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "%s\n", qPrintable(text));
}

// Heap in use (arena and mapped blocks), kB.
double heapKb()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd) / 1024.0;
}

double residentKb()
{
    return bench::residentMb() * 1024.0;
}

// The lowest resident size over `seconds` while the event loop turns: camera frames come and go
// in full-size buffers, and the floor is what stays.
double residentFloorKb(double seconds)
{
    double low = residentKb();
    const double end = bench::now() + seconds;
    while (bench::now() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        low = std::min(low, residentKb());
    }
    return low;
}

// The largest gap between ticks of a 1 ms timer since the last reset, in ms.
class BlockWatch : public QObject
{
public:
    BlockWatch()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const double t = bench::now();
            m_longest = std::max(m_longest, t - m_last);
            m_last = t;
        });
        m_timer.start();
        reset();
    }
    void reset()
    {
        m_last = bench::now();
        m_longest = 0;
    }
    double longestMs()
    {
        // A block still under way counts too.
        return std::max(m_longest, bench::now() - m_last) * 1000;
    }

private:
    QTimer m_timer;
    double m_last = 0;
    double m_longest = 0;
};

// Least-squares slope of y over x.
double slope(const std::vector<double>& x, const std::vector<double>& y)
{
    const size_t n = x.size();
    if (n < 2)
        return 0;
    double mx = 0, my = 0;
    for (size_t i = 0; i < n; ++i) {
        mx += x[i];
        my += y[i];
    }
    mx /= n;
    my /= n;
    double sxy = 0, sxx = 0;
    for (size_t i = 0; i < n; ++i) {
        sxy += (x[i] - mx) * (y[i] - my);
        sxx += (x[i] - mx) * (x[i] - mx);
    }
    return sxx > 0 ? sxy / sxx : 0;
}

struct Scroll
{
    double longestBlockMs = 0;
    double seconds = 0;
    int steps = 0;
};

// Wheel-sized steps (three lines) down to the end, then page steps back up, one every 16 ms.
Scroll scrollThrough(QListWidget* list, BlockWatch& blocks)
{
    QScrollBar* bar = list->verticalScrollBar();
    bar->setValue(0);
    bench::spin(0.5);
    blocks.reset();
    Scroll scroll;
    const double start = bench::now();
    while (bar->value() < bar->maximum()) {
        bar->setValue(bar->value() + 3 * bar->singleStep());
        ++scroll.steps;
        bench::spin(0.016);
    }
    while (bar->value() > 0) {
        bar->setValue(bar->value() - bar->pageStep());
        ++scroll.steps;
        bench::spin(0.016);
    }
    scroll.seconds = bench::now() - start;
    scroll.longestBlockMs = blocks.longestMs();
    return scroll;
}

bool thumbnailShown(QListWidget* list, int row)
{
    QWidget* widget = list->itemWidget(list->item(row));
    auto* label = widget ? widget->findChild<QLabel*>(QStringLiteral("itemimg")) : nullptr;
    return label && !label->pixmap(Qt::ReturnByValue).isNull();
}

} // namespace

int main(int argc, char** argv)
{
    qInstallMessageHandler(quiet);
    QApplication app(argc, argv);
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    const int captures = argc > 1 ? std::max(10, std::atoi(argv[1])) : 300;
    const int warmUp = std::max(5, captures / 10);
    QTemporaryDir work;
    QDir::setCurrent(work.path());
    ShellSeams::setTerminateHook([](int) { return false; });
    int answers = 0;
    UiSeams::setModalHook([&answers](QDialog*) {
        ++answers;
        return 0; // the export's question: do not open the document
    });
    installDefaultTranslator();
    loadStyleSheet(QStringLiteral("black"));

    QorVistolenVirtualCamera::listOnlyVirtualCameras();
    const int camera = QorVistolenVirtualCamera::plug(QorVistolenVirtualCamera::Device());

    auto* window = new frmHighScanner;
    window->show();
    auto* capture = window->findChild<QPushButton*>(QStringLiteral("scanner_capture"));
    auto* list = window->findChild<QListWidget*>(QStringLiteral("listwidget_picture"));
    if (!bench::waitFor([&] { return window->device() && window->device()->isCameraOpen() && capture->isEnabled(); })) {
        std::printf("the camera did not open\n");
        return 1;
    }
    window->findChild<QRadioButton*>(QStringLiteral("scanner_cuttype_auto"))->click();
    if (window->device()->GetCutType() != 1) {
        std::printf("the automatic cut is not on\n");
        return 1;
    }
    // A capture asked for before the camera's first frame waits for the next request.
    if (!QorVistolenVirtualCamera::waitDelivered(camera, 3, 60000)) {
        std::printf("no camera frames\n");
        return 1;
    }
    const QSize cameraSize = window->chosenCameraSize();
    BlockWatch blocks;
    bench::spin(1.0);

    // The capture session: one capture a second (the next one right away when a capture took
    // longer), each waited for until its thumbnail shows.
    std::vector<double> index, resident, heap;
    double longestCapture = 0;
    const double start = bench::now();
    blocks.reset();
    for (int i = 0; i < captures; ++i) {
        bench::waitFor([&] { return bench::now() >= start + i; }, captures + 60.0);
        const int before = list->count();
        const double t0 = bench::now();
        capture->click();
        if (!bench::waitFor([&] { return list->count() == before + 1 && thumbnailShown(list, before); })) {
            std::printf("capture %d did not reach the list\n", i + 1);
            return 1;
        }
        longestCapture = std::max(longestCapture, bench::now() - t0);
        if (!bench::waitFor([&] { return capture->isEnabled(); })) {
            std::printf("the capture button stayed off\n");
            return 1;
        }
        const double low = residentFloorKb(std::max(start + i + 1 - bench::now(), 0.2));
        if (i + 1 >= warmUp) {
            index.push_back(i + 1);
            resident.push_back(low);
            heap.push_back(heapKb());
        }
    }
    const double sessionSeconds = bench::now() - start;
    const double sessionBlock = blocks.longestMs();

    // Scrolling the whole list, as the session left it (the camera streaming with the outline
    // on), then again with the camera closed, which leaves the list alone on the GUI thread.
    const Scroll streaming = scrollThrough(list, blocks);
    window->findChild<QPushButton*>(QStringLiteral("scanner_closedevice"))->click();
    auto* open = window->findChild<QPushButton*>(QStringLiteral("scanner_opendevice"));
    if (!bench::waitFor([&] { return open->isEnabled() && !window->device()->isCameraOpen(); })) {
        std::printf("the camera did not close\n");
        return 1;
    }
    const Scroll closed = scrollThrough(list, blocks);

    // Every picture ticked and exported as one PDF through the export dialog.
    blocks.reset();
    const double exportStart = bench::now();
    auto* all = window->findChild<QCheckBox*>(QStringLiteral("scanner_chkall"));
    all->click();
    if (window->tickedPictureFiles().size() != captures) {
        std::printf("%d of %d pictures ticked\n", int(window->tickedPictureFiles().size()), captures);
        return 1;
    }
    const double tickBlock = blocks.longestMs();
    window->findChild<QPushButton*>(QStringLiteral("scanner_exportpdf"))->click();
    if (!g_exportSetDialog || !g_exportSetDialog->isVisible()) {
        std::printf("no export dialog\n");
        return 1;
    }
    double exportPeak = residentKb();
    g_exportSetDialog->findChild<QPushButton*>(QStringLiteral("btnExport"))->click();
    if (!bench::waitFor([&] {
            exportPeak = std::max(exportPeak, residentKb());
            return answers > 0;
        }, 1800)) {
        std::printf("the export did not answer\n");
        return 1;
    }
    const double exportSeconds = bench::now() - exportStart;
    const double exportBlock = blocks.longestMs();
    qint64 pdfBytes = 0;
    for (QDirIterator it(work.path(), QStringList{QStringLiteral("*.pdf")}, QDir::Files,
                         QDirIterator::Subdirectories);
         it.hasNext();)
        pdfBytes += QFileInfo(it.next()).size();
    bench::spin(1.0);
    const double afterExport = residentKb();

    // One list item by itself: items for pictures already captured, each until its thumbnail
    // shows, as a capture adds them.
    const int extra = std::min(captures, 50);
    QStringList paths;
    for (int i = 0; i < extra; ++i)
        paths << list->item(i)->data(Qt::UserRole).toString();
    qv::trimWorkingSet();
    const double itemHeap0 = heapKb();
    const double itemResident0 = residentFloorKb(2.0);
    for (const QString& path : paths) {
        const int row = list->count();
        window->addPictureItem(path);
        if (!bench::waitFor([&] { return list->count() == row + 1 && thumbnailShown(list, row); })) {
            std::printf("an added item shows no thumbnail\n");
            return 1;
        }
    }
    qv::trimWorkingSet();
    const double itemHeap = (heapKb() - itemHeap0) / extra;
    const double itemResident = (residentFloorKb(2.0) - itemResident0) / extra;

    const double residentSlope = slope(index, resident);
    const double heapSlope = slope(index, heap);
    std::printf("long session: %d captures (auto cut, camera %dx%d) in %.0f s, then one PDF of all; "
                "memory fitted over captures %d-%d\n",
                captures, cameraSize.width(), cameraSize.height(), sessionSeconds, warmUp, captures);
    std::printf("  resident after warm-up %.1f MB, after the last capture %.1f MB, peak in the export %.1f MB, "
                "after it %.1f MB\n",
                resident.front() / 1024, resident.back() / 1024, exportPeak / 1024, afterExport / 1024);
    std::printf("  growth per capture (kB)       resident %7.1f  heap %7.1f\n", residentSlope, heapSlope);
    QWidget* lastItem = list->itemWidget(list->item(list->count() - 1));
    const QPixmap thumbnail = lastItem->findChild<QLabel*>(QStringLiteral("itemimg"))->pixmap(Qt::ReturnByValue);
    std::printf("  one list item by itself (kB)  resident %7.1f  heap %7.1f  (of which its %dx%d thumbnail %.1f)\n",
                itemResident, itemHeap, thumbnail.width(), thumbnail.height(),
                thumbnail.width() * thumbnail.height() * thumbnail.depth() / 8 / 1024.0);
    std::printf("  beyond the item (kB/capture)  resident %7.1f  heap %7.1f  (target: about 0)\n",
                residentSlope - itemResident, heapSlope - itemHeap);
    std::printf("  longest capture (button to thumbnail) %.0f ms\n", longestCapture * 1000);
    std::printf("  PDF export of %d pages: %.1f s, %.1f MB\n", captures, exportSeconds, pdfBytes / 1048576.0);
    std::printf("  longest GUI-thread block (ms), target <= 100 while scrolling:\n");
    std::printf("    scrolling %d items (%d steps, %.1f s) with the camera streaming  %5.0f\n", captures,
                streaming.steps, streaming.seconds, streaming.longestBlockMs);
    std::printf("    scrolling %d items (%d steps, %.1f s) with the camera closed     %5.0f\n", captures,
                closed.steps, closed.seconds, closed.longestBlockMs);
    std::printf("    capture session %.0f; ticking all %.0f; export %.0f\n", sessionBlock, tickBlock, exportBlock);
    std::fflush(stdout);
    work.remove();
    std::_Exit(0);
}
