// Memory: resident memory while the camera streams 3264x2448 for 60 seconds with a capture every
// 2 seconds. Figure: the peak after warm-up against the resident memory at the end of warm-up
// (flat means a ratio near 1), and the peak itself (target under 400 MB).

#include "BenchHost.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const double seconds = argc > 1 ? std::max(10.0, atof(argv[1])) : 60.0;
    bench::Host host(QSize(3264, 2448), 15.0);
    if (!host.opened)
        return 1;
    host.enableFullProcessing();

    const double warmUp = 10.0;
    const double start = bench::now();
    double nextCapture = start + 2.0;
    double nextSample = start + 5.0;
    double atWarmUp = 0, peakAfter = 0;
    int captures = 0, failures = 0;
    std::printf("memory while streaming 3264x2448 at 15 fps, a capture every 2 s, %.0f s\n", seconds);
    while (bench::now() - start < seconds) {
        bench::spin(0.005);
        const double t = bench::now();
        if (t >= nextCapture) {
            host.dev.SetCapture();
            nextCapture += 2.0;
        }
        auto& list = bench::records();
        for (const auto& record : list) {
            if (record.type == "takecapture")
                (record.code == 0 ? captures : failures)++;
        }
        list.clear();
        const double rss = bench::residentMb();
        if (t - start >= warmUp) {
            if (atWarmUp == 0)
                atWarmUp = rss;
            peakAfter = std::max(peakAfter, rss);
        }
        if (t >= nextSample) {
            std::printf("  %5.0f s  resident %7.1f MB\n", t - start, rss);
            std::fflush(stdout);
            nextSample += 5.0;
        }
    }
    host.dev.closeCamera();
    std::printf("  captures saved %d, failed %d\n", captures, failures);
    bench::report("peak resident after warm-up (MB)", peakAfter, atWarmUp, "MB", "flat, near 1");
    std::printf("%-46s %.1f MB (target < 400 MB)\n", "peak resident of the whole run", bench::peakResidentMb());
    return 0;
}
