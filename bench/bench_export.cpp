// Export of 20 captured pages (3264x2448 JPEG, from the virtual camera through SetCapture):
// the PDF export (A4 portrait, best quality, as captured) and the OFD export against img2pdf on
// the same files, and the image export (best quality, as captured) against cp of the same files.
// Each export runs through the worker thread as the program starts it, while the GUI thread turns
// its event loop as the window's does during an export (the busy overlay animates): the longest
// gap between two ticks of a 1 ms timer there is the longest block of the GUI thread.

#include "BenchHost.h"

#include "ExportMainOperation.h"
#include "OrderedPrefetch.h"

#include <QApplication>
#include <QEventLoop>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <cstdlib>

namespace {

struct Timed
{
    double seconds = 0;
    bool ok = false;
    double longestBlock = 0; // seconds the GUI thread went without turning its event loop
};

Timed runExport(const QString& command, const QStringList& files, const QString& folder)
{
    ExportParams params;
    params.exportType = command == "ExportPdf" ? 1 : command == "ExportOfd" ? 2 : 0;
    params.scaledType = 0;
    params.imgQuality = 100;
    params.pdfPageType = 0;
    params.pdfPageLayout = 0;
    params.savePath = folder;
    ExportMainOperation worker;
    QString path;
    QObject::connect(&worker, &ExportMainOperation::onExportResultSignal, &worker,
                     [&](int, const QString& result, const QStringList&) { path = result; }, Qt::DirectConnection);
    worker.setCommand(command);
    worker.setFileList(files);
    worker.setParams(params);
    QEventLoop loop;
    // Queued to this thread: a worker that ends before exec() still ends the loop.
    QObject::connect(&worker, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    double lastTick = 0;
    double longestBlock = 0;
    QTimer ticker;
    ticker.setInterval(1);
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const double t = bench::now();
        longestBlock = std::max(longestBlock, t - lastTick);
        lastTick = t;
    });
    const double t0 = bench::now();
    lastTick = t0;
    ticker.start();
    worker.start();
    loop.exec();
    worker.wait();
    const double t1 = bench::now();
    ticker.stop();
    longestBlock = std::max(longestBlock, t1 - lastTick);
    return { t1 - t0, !path.isEmpty(), longestBlock };
}

Timed runTool(const QString& tool, const QStringList& arguments)
{
    QProcess process;
    const double t0 = bench::now();
    process.start(QStandardPaths::findExecutable(tool), arguments);
    const bool finished = process.waitForFinished(600000);
    return { bench::now() - t0, finished && process.exitCode() == 0 };
}

// The folder the benchmark was started in; every file of the run goes below it.
QString& workFolder()
{
    static QString folder;
    return folder;
}

QString freshFolder(const QString& name)
{
    const QString path = workFolder() + "/" + name;
    QDir(path).removeRecursively();
    QDir().mkpath(path);
    return path + "/";
}

void spread(const char* what, std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    std::printf("  %-44s min %8.1f ms  median %8.1f ms  max %8.1f ms\n", what, values.front() * 1000,
                bench::median(values) * 1000, values.back() * 1000);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    workFolder() = QDir::currentPath();
    const int runs = argc > 1 ? std::max(3, atoi(argv[1])) : 7;
    if (QStandardPaths::findExecutable("img2pdf").isEmpty()) {
        std::printf("img2pdf is missing (scripts/setup-deps.sh installs it)\n");
        return 1;
    }

    QStringList files;
    qint64 bytes = 0;
    {
        bench::Host host(QSize(3264, 2448), 15.0);
        if (!host.opened)
            return 1;
        host.dev.SetFormatType(0);
        bench::spin(1.0);
        // Kept outside the host's folder, which goes with the host.
        const QString pages = freshFolder("pages");
        int failures = 0;
        while (files.size() < 20) {
            host.dev.SetCapture();
            bench::RecordCopy record;
            if (!host.waitRecord("takecapture", &record) || record.code != 0) {
                // A request made before the first frame stays pending; ask again.
                if (++failures > 5) {
                    std::printf("capture failed\n");
                    return 1;
                }
                bench::spin(0.5);
                continue;
            }
            const QString kept = pages + QString("%1.jpg").arg(files.size(), 2, 10, QChar('0'));
            if (!QFile::copy(QString::fromStdString(record.result), kept))
                return 1;
            files.append(kept);
            bytes += QFileInfo(kept).size();
        }
        host.dev.closeCamera();
    }
    const QSize size = QImage(files.first()).size();
    std::printf("export of %d captured pages %dx%d JPEG (%.1f MB), %d cores; median of %d\n", int(files.size()),
                size.width(), size.height(), bytes / 1048576.0, OrderedPrefetch<int>::usableCores(), runs);

    std::vector<double> pdf, ofd, img, img2pdf, cp;
    double pdfBlock = 0, ofdBlock = 0, imgBlock = 0; // longest over the measured runs
    for (int i = 0; i < runs + 1; ++i) {
        const Timed base = runTool("img2pdf", QStringList(files) << "-o" << freshFolder("img2pdf") + "out.pdf");
        const Timed ourPdf = runExport("ExportPdf", files, freshFolder("pdf"));
        const Timed ourOfd = runExport("ExportOfd", files, freshFolder("ofd"));
        const QString copies = freshFolder("cp");
        const Timed copied = runTool("cp", QStringList(files) << copies);
        const Timed ourImg = runExport("ExportImg", files, freshFolder("img"));
        if (!base.ok || !ourPdf.ok || !ourOfd.ok || !copied.ok || !ourImg.ok) {
            std::printf("an export or a baseline failed\n");
            return 1;
        }
        if (i == 0)
            continue; // warm-up: page cache, image plug-ins
        img2pdf.push_back(base.seconds);
        pdf.push_back(ourPdf.seconds);
        ofd.push_back(ourOfd.seconds);
        cp.push_back(copied.seconds);
        img.push_back(ourImg.seconds);
        pdfBlock = std::max(pdfBlock, ourPdf.longestBlock);
        ofdBlock = std::max(ofdBlock, ourOfd.longestBlock);
        imgBlock = std::max(imgBlock, ourImg.longestBlock);
    }
    bench::report("PDF export, 20 pages (ms)", bench::median(pdf) * 1000, bench::median(img2pdf) * 1000, "ms", "<= 3");
    bench::report("OFD export, 20 pages (ms)", bench::median(ofd) * 1000, bench::median(img2pdf) * 1000, "ms", "<= 3");
    bench::report("image export, 20 pages (ms)", bench::median(img) * 1000, bench::median(cp) * 1000, "ms", "<= 2");
    spread("PDF export", pdf);
    spread("OFD export", ofd);
    spread("image export", img);
    spread("img2pdf", img2pdf);
    spread("cp", cp);
    std::printf("longest GUI-thread block during an export (target <= 100 ms): PDF %.1f ms, OFD %.1f ms, "
                "image %.1f ms\n",
                pdfBlock * 1000, ofdBlock * 1000, imgBlock * 1000);
    return 0;
}
