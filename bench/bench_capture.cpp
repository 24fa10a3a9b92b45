// Capture: SetCapture to the "takecapture" record at 3264x2448 with automatic cut, background,
// black-edge and noise removal on, saved as JPEG; against a bare decode of the same frame plus
// cv::imwrite at quality 100. Also, steadier than wall time on a busy machine, the processor time
// of the whole process (every thread, the camera's included) and its minor page faults per
// capture: a job that touches fresh whole-frame memory pays for it in faults, which on a virtual
// or busy machine cost more than the work done in that memory.
//
// QV_BENCH_TRIM=1 hands the process's free memory back to the system before each capture
// (qv::trimWorkingSet, not timed), as the program does after each picture it adds and each camera
// poll: what the library frees between captures then has to be faulted in again by the next one.

#include "BenchHost.h"

#include <QApplication>
#include <QFile>

#include <opencv2/imgcodecs.hpp>
#include <turbojpeg.h>

namespace {

double baselineOnce(const QByteArray& jpeg, const QString& path)
{
    const double t0 = bench::now();
    tjhandle handle = tjInitDecompress();
    int w = 0, h = 0, subsampling = 0, colourspace = 0;
    const auto* data = reinterpret_cast<const unsigned char*>(jpeg.constData());
    tjDecompressHeader3(handle, data, jpeg.size(), &w, &h, &subsampling, &colourspace);
    cv::Mat frame(h, w, CV_8UC3);
    tjDecompress2(handle, data, jpeg.size(), frame.data, w, int(frame.step), h, TJPF_BGR, 0);
    tjDestroy(handle);
    cv::imwrite(path.toStdString(), frame, {cv::IMWRITE_JPEG_QUALITY, 100});
    return bench::now() - t0;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(3, atoi(argv[1])) : 10;
    bench::Host host(QSize(3264, 2448), 15.0);
    if (!host.opened)
        return 1;
    host.enableFullProcessing();
    host.dev.SetFormatType(0);
    bench::spin(1.0);
    const QByteArray jpeg = vcap::VirtualCameraHub::mjpgFrame(host.setup, 3264, 2448);
    const QString basePath = QDir(host.pictures.path()).filePath("baseline.jpg");

    const bool trim = qEnvironmentVariableIsSet("QV_BENCH_TRIM");
    std::vector<double> ours, theirs, cpu, faults;
    for (int i = 0; i < runs + 1; ++i) {
        if (trim)
            qv::trimWorkingSet();
        const long faults0 = bench::minorFaults(RUSAGE_SELF);
        const double cpu0 = bench::processCpu();
        const double t0 = bench::now();
        host.dev.SetCapture();
        bench::RecordCopy record;
        if (!host.waitRecord("takecapture", &record) || record.code != 0) {
            std::printf("capture failed\n");
            return 1;
        }
        const double spent = bench::now() - t0;
        const double used = bench::processCpu() - cpu0;
        const long faulted = bench::minorFaults(RUSAGE_SELF) - faults0;
        // QV_BENCH_KEEP names a file that receives the first saved capture, to compare the saved
        // picture between builds.
        if (i == 0 && qEnvironmentVariableIsSet("QV_BENCH_KEEP"))
            QFile::copy(QString::fromStdString(record.result), qEnvironmentVariable("QV_BENCH_KEEP"));
        const double base = baselineOnce(jpeg, basePath);
        if (i == 0) {
            // Not counted, but shown: the first capture of a process must not wait for a load.
            std::printf("first capture (not counted): %.0f ms, baseline %.0f ms\n", spent * 1000, base * 1000);
            continue; // warm-up
        }
        ours.push_back(spent);
        theirs.push_back(base);
        cpu.push_back(used);
        faults.push_back(double(faulted));
    }
    std::printf("capture 3264x2448, auto cut + background + black edge + noise, JPEG; median of %d%s\n", runs,
                trim ? "; free memory handed back before each" : "");
    bench::report("SetCapture to record (ms)", bench::median(ours) * 1000, bench::median(theirs) * 1000, "ms",
                  "<= 3");
    std::printf("%-46s project %9.2f ms\n", "  processor time per capture (median)", bench::median(cpu) * 1000);
    std::printf("%-46s project %9.0f  (most %.0f)\n", "  minor page faults per capture (median)", bench::median(faults),
                *std::max_element(faults.begin(), faults.end()));
    host.dev.closeCamera();
    return 0;
}
