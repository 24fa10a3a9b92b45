// Live preview: the camera streams 3264x2448 at 15 frames a second with the automatic document
// outline on, into a 1280x800 preview, for 10 seconds. Figure: frames painted / frames delivered
// (the baseline is the delivered count itself). Also what the preview costs the GUI thread: its
// processor time per frame painted, and its longest block (the largest gap between ticks of a
// 1 ms timer).

#include "BenchHost.h"

#include <QApplication>
#include <QTimer>

namespace {

class PaintCounter : public QObject
{
public:
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const double seconds = argc > 1 ? std::max(2.0, atof(argv[1])) : 10.0;
    bench::Host host(QSize(3264, 2448), 15.0);
    if (!host.opened)
        return 1;
    QWidget* preview = host.window.findChild<QWidget*>();
    PaintCounter counter;
    preview->installEventFilter(&counter);
    host.dev.SetCutType(1);
    bench::spin(1.0); // warm-up
    auto& hub = vcap::VirtualCameraHub::instance();
    const int delivered0 = hub.delivered(host.handle);
    const int paints0 = counter.paints;
    double last = bench::now(), longest = 0;
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    ticks.setInterval(1);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        const double t = bench::now();
        longest = std::max(longest, t - last);
        last = t;
    });
    ticks.start();
    const double cpu0 = bench::threadCpu();
    bench::spin(seconds);
    const double guiCpu = bench::threadCpu() - cpu0;
    ticks.stop();
    const int delivered = hub.delivered(host.handle) - delivered0;
    const int painted = counter.paints - paints0;
    std::printf("live preview 3264x2448 at 15 fps, outline on, 1280x800 widget, %.0f s\n", seconds);
    std::printf("%-46s project %9d      baseline %9d      ratio %5.2f  (target >= 0.95)\n",
                "frames painted / frames delivered", painted, delivered,
                delivered > 0 ? double(painted) / delivered : 0.0);
    std::printf("%-46s %.1f frames/s\n", "  delivered rate", delivered / seconds);
    std::printf("%-46s %.2f ms (the 1 ms timer's own ticks included)\n", "  GUI-thread processor time per frame painted",
                painted > 0 ? guiCpu * 1000 / painted : 0.0);
    std::printf("%-46s %.0f ms\n", "  longest GUI-thread block", longest * 1000);
    host.dev.closeCamera();
    return 0;
}
