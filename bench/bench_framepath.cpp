// Frame path: what one MJPG frame costs the streaming thread (decode, mirror check, keeping it as
// the last frame, hand-over to the GUI thread), against a bare libjpeg-turbo decode of the same
// bytes into a reused buffer. Also the minor page faults per frame after warm-up: a fresh large
// buffer per frame shows up there. With the automatic cut the streaming thread also searches the
// preview picture for the page outline (so that the GUI thread does not); that frame path is
// reported too, without a target.

#include "BenchSupport.h"

#include "QorVistolenDev.h"
#include "capture/platform/Backend.h"
#include "capture/platform/virtual/VirtualCamera.h"

#include <QApplication>
#include <QVBoxLayout>
#include <QWidget>

#include <turbojpeg.h>

using namespace vcap;

namespace {

struct Figures
{
    double msPerFrame = 0;
    double faultsPerFrame = 0;
};

// The bare decode: libjpeg-turbo into one reused buffer.
class Baseline
{
public:
    explicit Baseline(const QByteArray& jpeg)
        : m_jpeg(jpeg)
        , m_handle(tjInitDecompress())
    {
        int subsampling = 0, colourspace = 0;
        tjDecompressHeader3(m_handle, data(), m_jpeg.size(), &m_width, &m_height, &subsampling, &colourspace);
        m_buffer.resize(size_t(m_width) * size_t(m_height) * 4);
    }
    ~Baseline() { tjDestroy(m_handle); }

    // Seconds and minor faults of one decode. Like the camera's sample, the bytes are copied into
    // a reused buffer just before (not timed), so both decoders start from the same cache state.
    std::pair<double, long> once()
    {
        m_sample.assign(m_jpeg.constBegin(), m_jpeg.constEnd());
        const long f0 = bench::minorFaults();
        const double t0 = bench::now();
        tjDecompress2(m_handle, m_sample.data(), m_jpeg.size(), m_buffer.data(), m_width, m_width * 4, m_height, TJPF_BGRX, 0);
        const double t1 = bench::now();
        return {t1 - t0, bench::minorFaults() - f0};
    }

private:
    const unsigned char* data() const { return reinterpret_cast<const unsigned char*>(m_jpeg.constData()); }
    QByteArray m_jpeg;
    tjhandle m_handle;
    int m_width = 0, m_height = 0;
    std::vector<unsigned char> m_buffer;
    std::vector<unsigned char> m_sample;
};

// Alternates one project frame and one baseline decode, so that both see the same machine state.
std::pair<Figures, Figures> measure(QorVistolenDev& dev, int handle, const QByteArray& jpeg, QSize size, int frames)
{
    VirtualCameraHub& hub = VirtualCameraHub::instance();
    Baseline baseline(jpeg);
    dev.setCamera("Bench Camera", 0);
    dev.openCamera(0, size.width(), size.height());
    std::vector<double> ours, theirs;
    long ourFaults = 0, theirFaults = 0;
    const int warmUp = 8;
    for (int i = 0; i < warmUp + frames; ++i) {
        const auto before = hub.deliveryCost(handle);
        hub.step(handle, 1);
        hub.waitDelivered(handle, before.frames + 1, 20000);
        const auto after = hub.deliveryCost(handle);
        // The GUI thread takes the picture, as it does between frames in the program.
        QCoreApplication::processEvents();
        const auto base = baseline.once();
        if (i < warmUp)
            continue; // pools and caches fill
        ours.push_back(after.seconds - before.seconds);
        ourFaults += after.minorFaults - before.minorFaults;
        theirs.push_back(base.first);
        theirFaults += base.second;
    }
    dev.closeCamera();
    return {Figures{bench::median(ours) * 1000, double(ourFaults) / frames},
            Figures{bench::median(theirs) * 1000, double(theirFaults) / frames}};
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int frames = argc > 1 ? std::max(5, atoi(argv[1])) : 40;
    setEnabledBackends(BackendVirtual);
    VirtualCameraHub& hub = VirtualCameraHub::instance();
    hub.unplugAll();
    VirtualCameraSetup setup;
    setup.description = L"Bench Camera";
    setup.capabilities = {{MEDIASUBTYPE_MJPG, 3264, 2448}, {MEDIASUBTYPE_MJPG, 4000, 3000}};
    setup.stepMode = true;
    const int handle = hub.plug(setup);

    QorVistolenDev dev;
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    dev.setVideoView(layout);
    window.resize(1280, 800);
    window.show();
    dev.setVisible(true);
    dev.getCameraList();

    std::printf("frame path, %d frames after warm-up, median per frame\n", frames);
    for (const QSize size : {QSize(3264, 2448), QSize(4000, 3000)}) {
        const QByteArray jpeg = VirtualCameraHub::mjpgFrame(setup, size.width(), size.height());
        const auto [ours, base] = measure(dev, handle, jpeg, size, frames);
        const QString what = QString("frame path %1x%2 (ms/frame)").arg(size.width()).arg(size.height());
        bench::report(qPrintable(what), ours.msPerFrame, base.msPerFrame, "ms", "<= 1.25");
        std::printf("%-46s project %9.1f      baseline %9.1f      (target: no full-size allocation per frame)\n",
                    qPrintable(QString("  minor page faults per frame %1x%2").arg(size.width()).arg(size.height())),
                    ours.faultsPerFrame, base.faultsPerFrame);
    }
    dev.SetCutType(1);
    const QSize size(3264, 2448);
    const auto [outlined, base] = measure(dev, handle, VirtualCameraHub::mjpgFrame(setup, size.width(), size.height()),
                                          size, frames);
    std::printf("%-46s project %9.2f ms  baseline %9.2f ms  ratio %5.2f  (no target)\n",
                "  with the outline search 3264x2448 (ms/frame)", outlined.msPerFrame, base.msPerFrame,
                outlined.msPerFrame / base.msPerFrame);
    return 0;
}
