// Importing captured pages into the main window's picture list.
//
// Project: the window's import of N pages of 3264 x 2448 (the file dialog answered at once), from
// the click until every item shows its thumbnail. Baseline: the same N files read at thumbnail
// size (QImageReader with a scaled size) one after the other in one loop, nothing else.
// Also measured: the longest time the GUI thread did not turn its event loop from the click until
// the last thumbnail, by a 1 ms timer that notes the largest gap between its ticks.
//
//   bench_picturelist [pages]     (100 by default)

#include "BenchSupport.h"

#include "PictureListRules.h"
#include "PictureThumbnail.h"
#include "ShellSeams.h"
#include "UiSeams.h"
#include "frmHighScanner.h"

#include <QApplication>
#include <QDir>
#include <QImageReader>
#include <QImageWriter>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

namespace {

// A captured page: paper with lines of "text", a photo block and a frame, on a dark desk.
QImage capturedPage(int variant)
{
    QImage image(3264, 2448, QImage::Format_RGB32);
    image.fill(QColor(40, 38, 36));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect paper(180 + variant % 7, 120, 2900, 2200);
    painter.fillRect(paper, QColor(236, 232, 224));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(38);
    painter.setFont(font);
    painter.setPen(QColor(30, 30, 30));
    for (int line = 0; line < 40; ++line)
        painter.drawText(paper.left() + 120, paper.top() + 140 + line * 50,
                         QStringLiteral("%1 The quick brown fox jumps over the lazy dog %2 — page %3")
                             .arg(line)
                             .arg(line * 37 % 101)
                             .arg(variant));
    QLinearGradient photo(0, 0, 600, 400);
    photo.setColorAt(0, QColor(200, 60, 40));
    photo.setColorAt(1, QColor(40, 90, 200));
    painter.fillRect(QRect(paper.right() - 800, paper.top() + 200, 600, 400), photo);
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen"
                                                                    : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const int pages = argc > 1 ? std::max(1, atoi(argv[1])) : 100;

    QTemporaryDir work;
    QDir::setCurrent(work.path());
    QDir().mkpath(QStringLiteral("pages"));
    QStringList files;
    for (int i = 0; i < pages; ++i) {
        const QString file = QStringLiteral("%1/pages/%2.jpg").arg(work.path()).arg(i, 3, 10, QLatin1Char('0'));
        if (i < 4) {
            QImageWriter writer(file);
            writer.setQuality(90);
            writer.write(capturedPage(i));
        } else {
            QFile::copy(files[i % 4], file);
        }
        files << file;
    }

    // Baseline: read each file at its thumbnail size, one after the other.
    for (const QString& file : files) // warm the page cache for both sides
        QFile(file).open(QIODevice::ReadOnly);
    double start = bench::now();
    const double baselineStartCpu = bench::threadCpu();
    qint64 pixels = 0;
    for (const QString& file : files) {
        QImageReader reader(file);
        reader.setScaledSize(PictureListRules::thumbnailSize(reader.size()));
        pixels += reader.read().sizeInBytes();
    }
    const double baseline = bench::now() - start;
    const double baselineCpu = bench::threadCpu() - baselineStartCpu;

    ShellSeams::setTrayAvailableHook([] { return false; });
    ShellSeams::setTerminateHook([](int) { return false; });
    UiSeams::setFileDialogHook([&](const UiSeams::FileDialogRequest&) { return files; });
    auto* window = new frmHighScanner;
    window->show();
    bench::spin(0.3);
    auto* list = window->findChild<QListWidget*>(QStringLiteral("listwidget_picture"));
    auto* import = window->findChild<QPushButton*>(QStringLiteral("scanner_importimg"));

    // Thumbnails arrive in about the order the items were added: the check resumes at the first
    // item that had none, so that waiting costs the GUI thread next to nothing.
    int firstWithout = 0;
    auto allShown = [&] {
        while (firstWithout < list->count()) {
            auto* label = list->itemWidget(list->item(firstWithout))
                              ->findChild<QLabel*>(QStringLiteral("itemimg"));
            if (label->pixmap(Qt::ReturnByValue).isNull())
                return false;
            ++firstWithout;
        }
        return firstWithout >= pages;
    };

    // The longest gap between two ticks of a 1 ms timer is the longest block of the GUI thread.
    double lastTick = bench::now();
    double longestBlock = 0;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const double t = bench::now();
        longestBlock = std::max(longestBlock, t - lastTick);
        lastTick = t;
    });
    ticker.start();
    bench::spin(0.1);
    longestBlock = 0;

    bool done = false;
    double project = 0;
    double projectCpu = 0, projectProcessCpu = 0;
    double startCpu = 0, startProcessCpu = 0;
    QTimer::singleShot(0, [&] {
        start = bench::now();
        startCpu = bench::threadCpu();
        startProcessCpu = bench::processCpu();
        import->click();
    });
    while (!done) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        if (list->count() >= pages && allShown()) {
            // Shown means painted as well.
            list->viewport()->repaint();
            project = bench::now() - start;
            projectCpu = bench::threadCpu() - startCpu;
            projectProcessCpu = bench::processCpu() - startProcessCpu;
            done = true;
        }
    }
    ticker.stop();

    std::printf("picture list import: %d pages of 3264x2448, %d reader threads\n", pages,
                ThumbnailLoader::readerThreads());
    bench::report("import until every thumbnail shows", project * 1000, baseline * 1000, "ms",
                  "<= 1.3");
    std::printf("%-46s %9.1f ms  (target <= 100)\n", "longest GUI-thread block during the import",
                longestBlock * 1000);
    // Processor time: on a machine shared with other work the times above also hold the time the
    // threads waited for a core. The baseline runs on one thread.
    std::printf("%-46s project %9.2f ms  baseline %9.2f ms\n", "  processor time, GUI thread",
                projectCpu * 1000, baselineCpu * 1000);
    std::printf("%-46s project %9.2f ms  baseline %9.2f ms\n", "  processor time, all threads",
                projectProcessCpu * 1000, baselineCpu * 1000);
    Q_UNUSED(pixels);
    delete window;
    return 0;
}
