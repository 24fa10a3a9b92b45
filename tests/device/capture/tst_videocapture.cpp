/*
 * Drives the capture manager, VideoCapture, against virtual cameras from the VirtualCameraHub
 * singleton, with the virtual backend as the only one enabled. Each test plugs cameras, builds a
 * VideoCapture around a frame callback and calls init() before anything else; frames then arrive
 * on the camera's streaming thread, so callback state is atomic or behind a mutex. Faults lets a
 * test make one named step fail (inject) or pause a thread at a step until released (hold,
 * waitHeld, release). Every test starts and ends with no cameras plugged and no faults set, so a
 * failed test cannot leave a held thread or a stray camera for the next.
 */
#include "capture/CaptureFormat.h"
#include "capture/VideoCapture.h"
#include "capture/platform/Faults.h"
#include "capture/platform/virtual/VirtualCamera.h"

#include "LogCapture.h"
#include "QvTest.h"

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

using namespace vcap;

// Registers FaultStep as a metatype so that it can serve as a QTest data column and be read back
// with QFETCH.
Q_DECLARE_METATYPE(vcap::FaultStep)

namespace {

// Capabilities written as "MJPG 640x480"; small sizes keep the virtual camera's encoding quick.
std::vector<VirtualCapability> capabilities(const QStringList& entries)
{
    // Each entry must hold a space and an 'x', because at() is used without a bounds check; for
    // example "MJPG 640x480" becomes subtype MJPG, width 640 and height 480.
    std::vector<VirtualCapability> caps;
    for (const QString& entry : entries) {
        // The part before the space is the subtype name and the part after it is the size, split
        // again at 'x' into width and height.
        const QStringList parts = entry.split(' ');
        const QStringList size = parts.at(1).split('x');
        // Any name other than MJPG or YUY2 becomes RGB24, which is how the "RGB24 640x480" rows
        // get their subtype.
        GUID subtype = parts.at(0) == "MJPG" ? MEDIASUBTYPE_MJPG
                       : parts.at(0) == "YUY2" ? MEDIASUBTYPE_YUY2
                                               : MEDIASUBTYPE_RGB24;
        // toInt keeps signs and gives 0 on text it cannot read, so "640x-480" yields a height of
        // -480, which the zero-and-negative rows rely on.
        caps.push_back({subtype, size.at(0).toInt(), size.at(1).toInt()});
    }
    // The capabilities keep the order of the entries, and duplicates stay in.
    return caps;
}

// By default a camera offers three MJPG sizes, one of them 320 wide, and one YUY2 size, which lets
// tests see both the narrow-size filter and the subtype filter at work.
VirtualCameraSetup camera(const QString& name, const QStringList& caps = {"MJPG 640x480", "MJPG 400x300",
                                                                        "MJPG 320x240", "YUY2 640x480"})
{
    VirtualCameraSetup setup;
    setup.description = name.toStdWString();
    setup.capabilities = capabilities(caps);
    // 60 frames a second keeps the tests that wait for a few frames short, at about 17 ms a frame.
    setup.framesPerSecond = 60;
    return setup;
}

QStringList names(VideoCapture& capture)
{
    // Converts the manager's wide-string names to QStrings so they can be compared with
    // QStringList data rows.
    QStringList out;
    for (const auto& name : capture.deviceNames())
        out << QString::fromStdWString(name);
    return out;
}

bool hasFilter(VideoCapture& capture, const QString& name)
{
    // The found filter is only an out parameter; the helper needs nothing but whether the lookup
    // succeeded.
    std::shared_ptr<IBaseFilter> filter;
    auto graph = capture.filterGraph();
    // With no filter graph, for example after a failed build, every lookup reports false instead
    // of calling into a null graph.
    return graph && SUCCEEDED(graph->FindFilterByName(name.toStdWString(), filter));
}

// Counts frames and remembers the last one's size; can be slowed down to test stopping.
struct FrameSink
{
    // Counts callbacks that have fully returned, including any sleep.
    std::atomic<int> frames{0};
    // Counts callbacks running at this moment; stopIsSynchronous expects it to be exactly 0 or 1.
    std::atomic<int> inside{0};
    // When positive, every callback sleeps this long, so that a stop can be started while a
    // callback is still running.
    std::atomic<int> sleepMs{0};
    // Stays 0 until a decoding callback runs; a frame that does not decode also sets it to 0,
    // because a null QImage has width 0.
    std::atomic<int> lastWidth{0};
    // Off by default, so that most tests do not pay for decoding full frames.
    std::atomic<bool> decode{false};

    FrameCallback callback()
    {
        // The lambda keeps a pointer to this sink, so every test declares the sink before the
        // VideoCapture that holds the callback; destruction in reverse order then frees the
        // capture first.
        return [this](unsigned char* buffer, int length, VideoDevice*) {
            // inside goes up before the work and down after frames goes up, so a stopped capture
            // must show inside at 0 and frames no longer moving.
            ++inside;
            if (decode) {
                const QImage image = decodeMjpeg(buffer, uint(length), 0, 0);
                lastWidth = image.width();
            }
            if (sleepMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(sleepMs.load()));
            ++frames;
            --inside;
        };
    }

    // Generous: a busy machine may take a while to deliver; only a missing frame fails.
    bool waitFor(int count, int timeoutMs = 30000)
    {
        QElapsedTimer timer;
        timer.start();
        // Polls every 2 ms rather than waiting on a signal, because the sink has no condition
        // variable.
        while (frames < count && timer.elapsed() < timeoutMs)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // Reads the count again after the loop, so a frame that lands right at the timeout still
        // counts.
        return frames >= count;
    }
};

bool open(VideoCapture& capture, unsigned index, int width, int height)
{
    // The chooser ignores the offered formats and always asks for the fixed size; whether that
    // size is accepted is up to openDevice.
    return capture.openDevice(index, [=](const std::vector<VideoFormat>&) { return QSize(width, height); });
}

} // namespace

// Each slot is one test; the hub is a process-wide singleton, so init and cleanup reset it between
// tests.
class TestVideoCapture : public QObject
{
    Q_OBJECT

    VirtualCameraHub& hub = VirtualCameraHub::instance();

private slots:
    // Only the virtual backend is enabled, so enumeration finds just the cameras plugged into the
    // hub.
    void initTestCase() { setEnabledBackends(BackendVirtual); }

    // Clearing before each test covers a test that was stopped by a failed check before it reached
    // its own clean-up.
    void init()
    {
        hub.unplugAll();
        Faults::clear();
    }
    // Clearing again after each test releases any fault hold that a failed check left behind, so
    // that a streaming thread waiting at it can finish.
    void cleanup()
    {
        hub.unplugAll();
        Faults::clear();
    }

    void enumeration_data()
    {
        // A device is "D:<description>", "F:<friendly name>", "DF:<description>|<friendly name>"
        // or "-" for one with neither property.
        QTest::addColumn<QStringList>("devices");
        // The list names are the plain camera names in enumeration order.
        QTest::addColumn<QStringList>("expectedNames");
        // Each display name is a filter name: the camera name followed by "id" and a running
        // number that starts at 1.
        QTest::addColumn<QStringList>("expectedDisplayNames");
        QTest::newRow("description") << QStringList{"D:Cam A"} << QStringList{"Cam A"} << QStringList{"Cam Aid1"};
        QTest::newRow("friendly name only") << QStringList{"F:Cam B"} << QStringList{"Cam B"}
                                            << QStringList{"Cam Bid1"};
        QTest::newRow("description first") << QStringList{"DF:Desc|Friendly"} << QStringList{"Desc"}
                                           << QStringList{"Descid1"};
        // The camera with no name gets no id, so the named camera after it still gets id1.
        QTest::newRow("nameless uses no id") << QStringList{"-", "D:Cam C"} << QStringList{"Cam C"}
                                             << QStringList{"Cam Cid1"};
        // Two cameras with the same name tell their filters apart only by the number after "id":
        // id1 and id2.
        QTest::newRow("equal names") << QStringList{"D:USB Camera", "D:USB Camera"}
                                     << QStringList{"USB Camera", "USB Camera"}
                                     << QStringList{"USB Cameraid1", "USB Cameraid2"};
        // Non-ASCII names must survive the trip through wide strings into the filter names
        // unchanged.
        QTest::newRow("non-ascii") << QStringList{"D:文档摄像头 Ü"} << QStringList{"文档摄像头 Ü"}
                                   << QStringList{"文档摄像头 Üid1"};
    }
    void enumeration()
    {
        QFETCH(QStringList, devices);
        QFETCH(QStringList, expectedNames);
        QFETCH(QStringList, expectedDisplayNames);
        // Each entry builds a fresh camera so that only the properties named in the entry are set.
        for (const QString& d : devices) {
            VirtualCameraSetup setup = camera("x");
            // The helper always sets a description, so it is cleared first; "-" thus leaves the
            // camera with neither property.
            setup.description.reset();
            if (d.startsWith("DF:")) {
                // "DF:Desc|Friendly" splits into the description "Desc" before the bar and the
                // friendly name "Friendly" after it.
                setup.description = d.mid(3).section('|', 0, 0).toStdWString();
                setup.friendlyName = d.mid(3).section('|', 1).toStdWString();
            } else if (d.startsWith("D:")) {
                setup.description = d.mid(2).toStdWString();
            } else if (d.startsWith("F:")) {
                setup.friendlyName = d.mid(2).toStdWString();
            }
            hub.plug(setup);
        }
        // An empty callback is enough, because this test never starts a capture.
        VideoCapture capture({});
        capture.init();
        QCOMPARE(names(capture), expectedNames);
        // Every listed camera gets three filters in the graph: the source under its display name,
        // and two more with the prefixes "SG" and "NR".
        for (const QString& display : expectedDisplayNames) {
            QVERIFY2(hasFilter(capture, display), qPrintable(display));
            QVERIFY(hasFilter(capture, "SG" + display));
            QVERIFY(hasFilter(capture, "NR" + display));
        }
        // Nothing changed, so a poll keeps the graph.
        auto graph = capture.filterGraph();
        // A poll that finds the same cameras returns true and keeps the same graph object, which
        // the pointer comparison checks.
        QVERIFY(capture.refreshDevices());
        QCOMPARE(capture.filterGraph(), graph);
    }

    void failedBranchDropsTheDevice_data()
    {
        // Each row names one step in building a camera's branch of the graph.
        QTest::addColumn<FaultStep>("step");
        QTest::newRow("source filter") << FaultStep::AddSourceFilter;
        QTest::newRow("grabber") << FaultStep::CreateSampleGrabber;
        QTest::newRow("grabber interface") << FaultStep::QuerySampleGrabber;
        QTest::newRow("grabber media type") << FaultStep::SetMediaType;
        QTest::newRow("grabber callback") << FaultStep::SetCallback;
        QTest::newRow("null renderer") << FaultStep::CreateNullRenderer;
        QTest::newRow("render stream") << FaultStep::RenderStream;
    }
    void failedBranchDropsTheDevice()
    {
        QFETCH(FaultStep, step);
        hub.plug(camera("Cam A"));
        const int b = hub.plug(camera("Cam B"));
        // With a single failure injected, only the first camera's branch fails and the second is
        // built normally.
        Faults::inject(step, 1);
        FrameSink sink;
        VideoCapture capture(sink.callback());
        capture.init();
        // The first camera is gone, its id used up, and none of its filters stays in the graph.
        QCOMPARE(names(capture), QStringList{"Cam B"});
        // Cam B gets id2, because the failed branch of Cam A had already used id1.
        QVERIFY(hasFilter(capture, "Cam Bid2"));
        for (const char* name : {"Cam Aid1", "SGCam Aid1", "NRCam Aid1"})
            QVERIFY2(!hasFilter(capture, name), qPrintable(name));
        // A poll compares with the cameras the enumeration named, so it does not rebuild.
        auto graph = capture.filterGraph();
        // The poll compares with the cameras that were enumerated, including the dropped one, so
        // it finds no change and does not rebuild.
        QVERIFY(capture.refreshDevices());
        QCOMPARE(capture.filterGraph(), graph);
        // The remaining camera works.
        QVERIFY(open(capture, 0, 640, 480));
        // The sink's count and the hub's count are both checked, since the hub counts a frame only
        // after the callback has returned.
        QVERIFY(sink.waitFor(3));
        // The hub counts a frame once the callback returned, so the sink can see it first.
        QVERIFY(hub.waitDelivered(b, 3, 10000));
        // Stops the capture before the test ends, so the streaming thread is not still calling the
        // sink when it goes away.
        QVERIFY(capture.stopCapture());
    }

    void formats_data()
    {
        QTest::addColumn<QStringList>("caps");
        QTest::addColumn<QStringList>("expectedFormats");
        QTest::addColumn<QStringList>("expectedResolutions");
        // Only MJPG capabilities become formats, and they are listed in the camera's order with
        // duplicates kept.
        QTest::newRow("mjpg in device order, duplicates kept")
            << QStringList{"MJPG 640x480", "MJPG 1280x720", "MJPG 640x480"}
            << QStringList{"640x480", "1280x720", "640x480"} << QStringList{"640x480", "1280x720", "640x480"};
        QTest::newRow("uncompressed only") << QStringList{"YUY2 640x480", "RGB24 640x480"} << QStringList{}
                                           << QStringList{};
        QTest::newRow("mixed") << QStringList{"YUY2 640x480", "MJPG 800x600"} << QStringList{"800x600"}
                               << QStringList{"800x600"};
        // Any capability whose width or height is zero or negative is dropped from the formats and
        // from the resolutions.
        QTest::newRow("zero and negative heights") << QStringList{"MJPG 640x0", "MJPG 640x-480", "MJPG 0x480", "MJPG 400x300"}
                                                   << QStringList{"400x300"} << QStringList{"400x300"};
        // A width of 320 or below is still a listed format but is not offered as a resolution; 321
        // is the narrowest width offered.
        QTest::newRow("320 and narrower listed, not offered")
            << QStringList{"MJPG 320x240", "MJPG 321x240", "MJPG 160x120"}
            << QStringList{"320x240", "321x240", "160x120"} << QStringList{"321x240"};
        QTest::newRow("only narrow sizes") << QStringList{"MJPG 320x240", "MJPG 176x144"}
                                           << QStringList{"320x240", "176x144"} << QStringList{};
    }
    void formats()
    {
        QFETCH(QStringList, caps);
        QFETCH(QStringList, expectedFormats);
        QFETCH(QStringList, expectedResolutions);
        hub.plug(camera("Cam", caps));
        VideoCapture capture({});
        capture.init();
        QStringList formats, resolutions;
        // deviceFormats works from an index without selecting the camera; each listed format must
        // be MJPG.
        for (const VideoFormat& f : capture.deviceFormats(0)) {
            formats << QString("%1x%2").arg(f.width).arg(f.height);
            QVERIFY(f.subtype == MEDIASUBTYPE_MJPG);
        }
        // resolutions() reports on the current device, so the camera is selected first.
        QVERIFY(capture.setCurrentDevice(0));
        for (const QSize& s : capture.resolutions())
            resolutions << QString("%1x%2").arg(s.width()).arg(s.height());
        QCOMPARE(formats, expectedFormats);
        QCOMPARE(resolutions, expectedResolutions);
        // After selection the current format is the first format listed, not the first offered
        // resolution; in the narrow rows these differ.
        if (!expectedFormats.isEmpty())
            QCOMPARE(QString("%1x%2").arg(capture.currentFormat().width).arg(capture.currentFormat().height),
                     expectedFormats.first());
    }

    void formatsNeedEveryInterface_data()
    {
        // missing 0 drops the stream-configuration interface, 1 drops the video-control interface,
        // and -1 keeps both so that the fault column decides.
        QTest::addColumn<int>("missing"); // 0 stream config, 1 video control
        QTest::addColumn<FaultStep>("fault");
        QTest::addColumn<QString>("log");
        QTest::addColumn<int>("expectedCount");
        // FaultStep::Count stands for no fault, so the first two rows test only the missing
        // interfaces.
        QTest::newRow("no stream config") << 0 << FaultStep::Count << "VideoCapture:1018" << 0;
        QTest::newRow("no video control") << 1 << FaultStep::Count << "" << 0;
        QTest::newRow("stream config not found") << -1 << FaultStep::FindStreamConfig << "VideoCapture:1018" << 0;
        QTest::newRow("capability count fails") << -1 << FaultStep::GetNumberOfCapabilities << "VideoCapture:1019" << 0;
        // A failure in reading one capability costs just that format: one of the two is left.
        QTest::newRow("one capability unreadable") << -1 << FaultStep::GetStreamCaps << "" << 1;
        QTest::newRow("video control not found once") << -1 << FaultStep::FindVideoControl << "" << 1;
        QTest::newRow("GetCaps fails once") << -1 << FaultStep::GetCaps << "" << 1;
        QTest::newRow("GetMode fails once") << -1 << FaultStep::GetMode << "" << 1;
    }
    void formatsNeedEveryInterface()
    {
        QFETCH(int, missing);
        QFETCH(FaultStep, fault);
        QFETCH(QString, log);
        QFETCH(int, expectedCount);
        VirtualCameraSetup setup = camera("Cam", {"MJPG 640x480", "MJPG 400x300"});
        setup.hasStreamConfig = missing != 0;
        setup.hasVideoControl = missing != 1;
        hub.plug(setup);
        // One injected failure hits the first call of that step, which is why the per-capability
        // rows lose a single format.
        if (fault != FaultStep::Count)
            Faults::inject(fault, 1);
        // The log capture is set up before init, because the log lines are written during
        // enumeration.
        qvtest::LogCapture logs;
        FrameSink sink;
        VideoCapture capture(sink.callback());
        capture.init();
        QCOMPARE(names(capture), QStringList{"Cam"}); // the camera stays listed
        QCOMPARE(int(capture.deviceFormats(0).size()), expectedCount);
        // An empty log column means no particular line is expected, so nothing about the logs is
        // checked.
        if (!log.isEmpty())
            QCOMPARE(logs.count(log), 1);
        if (expectedCount == 0) {
            // A camera without formats cannot run, and that changes nothing.
            QVERIFY(capture.setCurrentDevice(0));
            QVERIFY(!capture.startCapture());
            QVERIFY(!capture.isCapturing());
        }
    }

    // A graph that cannot be built: the step's log line, no camera, and the next poll that sees
    // the cameras builds the graph again.
    void graphBuildFailures_data()
    {
        QTest::addColumn<FaultStep>("step");
        QTest::addColumn<QString>("log");
        // Each row fails one step of building the graph and expects exactly one log line with that
        // step's tag.
        QTest::newRow("filter graph") << FaultStep::CreateFilterGraph << "VideoCapture:1010";
        QTest::newRow("capture builder") << FaultStep::CreateCaptureBuilder << "VideoCapture:1011";
        QTest::newRow("media control") << FaultStep::QueryMediaControl << "VideoCapture:1013-m_control";
    }
    void graphBuildFailures()
    {
        QFETCH(FaultStep, step);
        QFETCH(QString, log);
        const int cam = hub.plug(camera("Cam A"));
        // The failure hits only the first call, so init fails and the later poll can build the
        // graph.
        Faults::inject(step, 1);
        qvtest::LogCapture logs;
        FrameSink sink;
        VideoCapture capture(sink.callback());
        capture.init();
        QCOMPARE(logs.count(log), 1);
        // After a failed build no camera is listed, and opening index 0 fails instead of starting
        // anything.
        QVERIFY(names(capture).isEmpty());
        QVERIFY(!open(capture, 0, 640, 480));
        QVERIFY(!capture.isCapturing());

        // A poll after the failed build sees the camera as new, returns true and builds the graph.
        QVERIFY(capture.refreshDevices());
        QCOMPARE(names(capture), QStringList{"Cam A"});
        QVERIFY(open(capture, 0, 640, 480));
        // Waiting on the sink and then on the hub proves frames flow through the rebuilt graph end
        // to end.
        QVERIFY(sink.waitFor(2));
        QVERIFY(hub.waitDelivered(cam, 2, 10000));
        QVERIFY(capture.stopCapture());
    }

    // A camera whose properties cannot be read is left out without using up an id; the next
    // poll counts it and builds the list again.
    void unreadablePropertiesSkipTheCamera()
    {
        hub.plug(camera("Cam A"));
        hub.plug(camera("Cam B"));
        // One failed property read skips the first camera, Cam A, during init.
        Faults::inject(FaultStep::BindToStorage, 1);
        VideoCapture capture({});
        capture.init();
        QCOMPARE(names(capture), QStringList{"Cam B"});
        // Cam B gets id1, because the skipped camera used no id.
        QVERIFY(hasFilter(capture, "Cam Bid1"));
        QVERIFY(capture.refreshDevices());
        // The poll sees that the count of cameras changed, rebuilds the list and now includes Cam
        // A.
        QCOMPARE(names(capture), (QStringList{"Cam A", "Cam B"}));
        // After the rebuild the ids follow the new order: Cam A id1, Cam B id2.
        QVERIFY(hasFilter(capture, "Cam Aid1") && hasFilter(capture, "Cam Bid2"));
    }

    void flipFlagsComeFromTheMode_data()
    {
        // Per the rows, bit 1 of the camera's mode means a horizontal flip and bit 2 a vertical
        // one, so 3 means both.
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("horizontal");
        QTest::addColumn<bool>("vertical");
        QTest::newRow("none") << 0 << false << false;
        QTest::newRow("horizontal") << 1 << true << false;
        QTest::newRow("vertical") << 2 << false << true;
        QTest::newRow("both") << 3 << true << true;
    }
    void flipFlagsComeFromTheMode()
    {
        QFETCH(int, mode);
        QFETCH(bool, horizontal);
        QFETCH(bool, vertical);
        VirtualCameraSetup setup = camera("Cam", {"MJPG 640x480", "MJPG 400x300"});
        // The flip mode is set on the camera, and every format of that camera must report the same
        // flags.
        setup.flipMode = mode;
        hub.plug(setup);
        VideoCapture capture({});
        capture.init();
        const auto formats = capture.deviceFormats(0);
        QCOMPARE(int(formats.size()), 2);
        for (const VideoFormat& f : formats) {
            QCOMPARE(f.flipHorizontal, horizontal);
            QCOMPARE(f.flipVertical, vertical);
        }
    }

    void refreshSequence()
    {
        qvtest::LogCapture logs;
        FrameSink sink;
        // With decoding on, lastWidth tells which size the camera actually delivered.
        sink.decode = true;
        VideoCapture capture(sink.callback());
        capture.init();
        // Initialising with no cameras writes one log line with this tag.
        QCOMPARE(logs.count("VideoCapture:1015"), 1);
        for (int poll = 1; poll <= 3; ++poll) {
            // A poll with no cameras returns false and writes one more log line each time, with
            // three polls giving three lines.
            QVERIFY(!capture.refreshDevices());
            QCOMPARE(logs.count("VideoCapture:1017"), poll);
            QVERIFY(names(capture).isEmpty());
        }

        int cam = hub.plug(camera("Cam"));
        QVERIFY(capture.refreshDevices());
        QCOMPARE(names(capture), QStringList{"Cam"});
        QVERIFY(open(capture, 0, 640, 480));
        QVERIFY(sink.waitFor(2));
        // The first frame after opening at 640x480 decodes to a width of 640.
        QCOMPARE(sink.lastWidth.load(), 640);

        // Unplugged while open: the poll reports the failure and the stale camera is dropped, so
        // that the camera can be found again later.
        hub.unplug(cam);
        logs.clear();
        // Unplugging an open camera makes the next poll fail, stop the capture and drop the stale
        // camera from the list.
        QVERIFY(!capture.refreshDevices());
        QCOMPARE(logs.count("VideoCapture:1017"), 1);
        QVERIFY(names(capture).isEmpty());
        QVERIFY(!capture.isCapturing());
        // A second poll with nothing plugged still fails, and stays that way until a camera
        // appears.
        QVERIFY(!capture.refreshDevices());

        cam = hub.plug(camera("Cam"));
        QVERIFY(capture.refreshDevices());
        QCOMPARE(names(capture), QStringList{"Cam"});
        const int before = sink.frames;
        // Opening the replugged camera at another size proves it is a fresh branch and not the old
        // stopped one.
        QVERIFY(open(capture, 0, 400, 300));
        QVERIFY(sink.waitFor(before + 2));
        QCOMPARE(sink.lastWidth.load(), 400);
        QVERIFY(capture.stopCapture());
    }

    // A change between two polls that leaves the number of cameras as it was: the list is rebuilt
    // and the camera opens and streams, or, with nothing changed, the running capture goes on.
    void pollSeesEveryChangeOfTheCameras_data()
    {
        // change is "replug", "swap" or "none"; openAtChange says whether the camera is still
        // capturing when the change happens.
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("openAtChange");
        QTest::addColumn<QString>("expectedName");
        // Replugging leaves the count of cameras at one, so the poll must see the change by
        // something other than the count.
        QTest::newRow("plugged out and in again while closed") << "replug" << false << "Cam A";
        QTest::newRow("plugged out and in again while open") << "replug" << true << "Cam A";
        QTest::newRow("swapped for another camera") << "swap" << true << "Cam B";
        QTest::newRow("nothing changed") << "none" << true << "Cam A";
    }
    void pollSeesEveryChangeOfTheCameras()
    {
        QFETCH(QString, change);
        QFETCH(bool, openAtChange);
        QFETCH(QString, expectedName);
        int cam = hub.plug(camera("Cam A"));
        FrameSink sink;
        VideoCapture capture(sink.callback());
        capture.init();
        QVERIFY(open(capture, 0, 640, 480));
        QVERIFY2(hub.waitDelivered(cam, 2, 30000), "the camera never streamed");
        if (!openAtChange)
            QVERIFY(capture.stopCapture());

        if (change != "none") {
            QVERIFY(hub.unplug(cam));
            // After the unplug, the replug brings back a camera with the same name, and the swap
            // plugs a differently named one.
            cam = hub.plug(camera(change == "replug" ? "Cam A" : "Cam B"));
        }
        const auto graph = capture.filterGraph();
        QVERIFY(capture.refreshDevices());
        QCOMPARE(names(capture), QStringList{expectedName});
        if (change == "none") {
            // With nothing changed the graph object is the same one and the capture keeps running.
            QVERIFY2(capture.filterGraph() == graph, "the poll rebuilt the list although nothing changed");
            QVERIFY(capture.isCapturing());
        } else {
            // Any change replaces the graph and stops every camera, so the camera is opened again
            // before frames are awaited.
            QVERIFY2(capture.filterGraph() != graph, "the poll kept the list with the stale camera");
            QVERIFY(!capture.isCapturing()); // the rebuild stopped every camera
            QVERIFY(open(capture, 0, 640, 480));
        }
        // Counts from the current delivered total, so only frames after the poll count.
        const int before = hub.delivered(cam);
        QVERIFY2(hub.waitDelivered(cam, before + 2, 30000), "no frame came after the poll");
        // A later poll finds the cameras as the last enumeration left them.
        QVERIFY(capture.refreshDevices());
        QVERIFY2(capture.isCapturing(), "a later poll rebuilt the list again");
        QVERIFY(capture.stopCapture());
    }

    void failedCountChangesNothing_data()
    {
        QTest::addColumn<FaultStep>("step");
        QTest::addColumn<QString>("log");
        // Each row fails one step of counting the cameras and expects one log line with that
        // step's tag.
        QTest::newRow("no system enumerator") << FaultStep::SystemDeviceEnum << "VideoCapture:1016";
        QTest::newRow("category enumeration fails") << FaultStep::ClassEnumerator << "VideoCapture:1017";
    }
    void failedCountChangesNothing()
    {
        QFETCH(FaultStep, step);
        QFETCH(QString, log);
        hub.plug(camera("Cam A"));
        VideoCapture capture({});
        capture.init();
        // Cam B is plugged after init, so a working poll would see a change.
        hub.plug(camera("Cam B")); // a change the failed poll cannot see
        auto graph = capture.filterGraph();
        qvtest::LogCapture logs;
        Faults::inject(step, 1);
        // The failed poll returns false and keeps both the list and the graph as they were.
        QVERIFY(!capture.refreshDevices());
        QCOMPARE(logs.count(log), 1);
        QCOMPARE(names(capture), QStringList{"Cam A"});
        QCOMPARE(capture.filterGraph(), graph);
        // The next poll works, notices Cam B and rebuilds the list with both cameras.
        QVERIFY(capture.refreshDevices());
        QCOMPARE(names(capture), (QStringList{"Cam A", "Cam B"}));
    }

    void captureStates()
    {
        hub.plug(camera("Cam A"));
        // Cam B offers a single size, 800x600, which the later openDevice call relies on.
        hub.plug(camera("Cam B", {"MJPG 800x600"}));
        FrameSink sink;
        sink.decode = true;
        VideoCapture capture(sink.callback());
        capture.init();
        QVERIFY(!capture.isCapturing());

        // A listed size opens at that size.
        QVERIFY(capture.setCurrentDevice(0));
        // Setting a listed size on a stopped camera does not start it.
        QVERIFY(capture.setResolution(400, 300));
        QVERIFY(!capture.isCapturing());
        QVERIFY(capture.startCapture());
        QVERIFY(capture.isCapturing());
        QVERIFY(sink.waitFor(2));
        QCOMPARE(sink.lastWidth.load(), 400);

        // An unlisted size is refused and the camera runs again with the previous format.
        QVERIFY(!capture.setResolution(1000, 1000));
        QVERIFY(!capture.isCapturing());
        QVERIFY(capture.startCapture());
        int before = sink.frames;
        QVERIFY(sink.waitFor(before + 2));
        // After the refused size the camera streams again at the previous 400 wide.
        QCOMPARE(sink.lastWidth.load(), 400);

        // Stop: no frame arrives any more.
        QVERIFY(capture.stopCapture());
        QVERIFY(!capture.isCapturing());
        before = sink.frames;
        // 150 ms at 60 frames a second would be about nine frames, so any frame after the stop
        // would show.
        QTest::qWait(150);
        QCOMPARE(sink.frames.load(), before);

        // An index past the end while capturing stops the capture and keeps the current device.
        QVERIFY(capture.startCapture());
        // An index past the last camera fails, stops the capture and keeps index 0 as current.
        QVERIFY(!capture.setCurrentDevice(5));
        QVERIFY(!capture.isCapturing());
        QCOMPARE(capture.currentIndex(), 0u);

        // Opening a camera past the end starts nothing, not even the current one.
        QVERIFY(!open(capture, 5, 400, 300));
        QVERIFY(!capture.isCapturing());
        QCOMPARE(capture.currentIndex(), 0u);

        // The size is picked from the formats of the camera being opened, here its only size.
        std::vector<VideoFormat> offered;
        // The chooser receives only the formats of camera 1, Cam B, and picks its first and only
        // one.
        QVERIFY(capture.openDevice(1, [&offered](const std::vector<VideoFormat>& formats) {
            offered = formats;
            return QSize(formats.front().width, formats.front().height);
        }));
        QCOMPARE(int(offered.size()), 1);
        before = sink.frames;
        QVERIFY(sink.waitFor(before + 2));
        QCOMPARE(sink.lastWidth.load(), 800);
        // resolutionIndex gives 0 for 800x600; for an unlisted size it gives 1 here and 0 with no
        // camera, which is in both cases the number of listed sizes.
        QCOMPARE(capture.resolutionIndex(800, 600), 0);
        QCOMPARE(capture.resolutionIndex(1, 1), 1);

        // A rebuild stops every branch, and so the camera is no longer open.
        hub.plug(camera("Cam C"));
        QVERIFY(capture.refreshDevices());
        QVERIFY(!capture.isCapturing());
        before = sink.frames;
        QTest::qWait(150);
        QCOMPARE(sink.frames.load(), before);
        // Recording to a file reports E_NOTIMPL.
        QCOMPARE(capture.recordToAvi("x.avi"), E_NOTIMPL);
    }

    void captureWithoutDevices()
    {
        qvtest::LogCapture logs;
        VideoCapture capture({});
        capture.init();
        // With no camera, start fails and stop fails too, each writing one log line with its own
        // tag.
        QVERIFY(!capture.startCapture());
        QCOMPARE(logs.count("VideoCapture:startCapture:1001"), 1);
        QVERIFY(!capture.stopCapture());
        QCOMPARE(logs.count("VideoCapture:1003"), 1);
        QVERIFY(!capture.isCapturing());
        QVERIFY(!capture.setCurrentDevice(0));
        QVERIFY(capture.resolutions().isEmpty());
        QVERIFY(!capture.setResolution(640, 480));
        // With no camera there are no sizes, so resolutionIndex for any size is 0.
        QCOMPARE(capture.resolutionIndex(640, 480), 0);
    }

    void failingSteps()
    {
        hub.plug(camera("Cam"));
        qvtest::LogCapture logs;
        FrameSink sink;
        VideoCapture capture(sink.callback());
        capture.init();
        QVERIFY(capture.setCurrentDevice(0));

        // With the format step failing once, setResolution returns false but the current format
        // has already changed to 400 wide.
        Faults::inject(FaultStep::SetFormat, 1);
        QVERIFY(!capture.setResolution(400, 300));
        QCOMPARE(capture.currentFormat().width, 400); // current even though the camera refused it

        // A failure in stopping the graph makes setResolution fail and writes one log line for the
        // stop.
        Faults::inject(FaultStep::GraphStop, 1);
        QVERIFY(!capture.setResolution(640, 480));
        QCOMPARE(logs.count("VideoCapture:stopControl:1005"), 1);

        // A failure in running the graph again after the change fails it in the same way, with the
        // log line for the run.
        Faults::inject(FaultStep::GraphRun, 1);
        QVERIFY(!capture.setResolution(640, 480));
        QCOMPARE(logs.count("VideoCapture:runControl:1005"), 1);

        // Without faults the same size change works, so the earlier failures left nothing stuck.
        QVERIFY(capture.setResolution(640, 480));
        // A failure in running the source filter makes startCapture fail and leaves the flag off.
        Faults::inject(FaultStep::FilterRun, 1);
        QVERIFY(!capture.startCapture());
        QVERIFY(!capture.isCapturing());

        QVERIFY(capture.startCapture());
        QVERIFY(sink.waitFor(1));
        // A failed stop returns false and leaves the capturing flag set, so a second stop is
        // needed and succeeds.
        Faults::inject(FaultStep::FilterStop, 1);
        QVERIFY(!capture.stopCapture());
        QVERIFY(capture.isCapturing()); // a failed stop leaves the flag
        QVERIFY(capture.stopCapture());
        QVERIFY(!capture.isCapturing());
    }

    void setFormatWhileRunningIsRefused()
    {
        hub.plug(camera("Cam"));
        VideoCapture capture({});
        capture.init();
        QVERIFY(open(capture, 0, 640, 480));
        // Index 1 of the default camera's formats is 400x300, a size other than the one opened.
        VideoFormat other = capture.deviceFormats(0).at(1);
        // The layer refuses a format change while the source runs; the manager always stops first.
        VideoDevice probe;
        // A default-constructed device has no stream configuration, so it refuses any format.
        QVERIFY(!probe.setFormat(other)); // no stream configuration at all
        // The manager stops the running camera before changing the format, so the same change
        // through it succeeds.
        QVERIFY(capture.setResolution(other.width, other.height));
        QVERIFY(capture.stopCapture());
    }

    void brightness_data()
    {
        QTest::addColumn<int>("min");
        QTest::addColumn<int>("max");
        QTest::addColumn<int>("percent");
        QTest::addColumn<FaultStep>("fault");
        QTest::addColumn<bool>("hasProcAmp");
        QTest::addColumn<int>("expected");
        QTest::addColumn<int>("expectedFlags");
        // The camera starts at 7 with automatic flags (1).
        QTest::newRow("0..255 at 30") << 0 << 255 << 30 << FaultStep::Count << true << 76 << 1;
        // The expected values fit min plus the range times the percent over 100, dropping the
        // fraction: 0..255 at 30 gives 76, -64..64 at 50 gives 0, and 0..255 at 10 gives 25.
        QTest::newRow("-64..64 at 50") << -64 << 64 << 50 << FaultStep::Count << true << 0 << 1;
        QTest::newRow("0..255 at 100") << 0 << 255 << 100 << FaultStep::Count << true << 255 << 1;
        QTest::newRow("0..255 at 10") << 0 << 255 << 10 << FaultStep::Count << true << 25 << 1;
        // Zero or a negative percent leaves the camera at its starting value 7.
        QTest::newRow("zero percent") << 0 << 255 << 0 << FaultStep::Count << true << 7 << 1;
        QTest::newRow("negative percent") << 0 << 255 << -5 << FaultStep::Count << true << 7 << 1;
        QTest::newRow("no control") << 0 << 255 << 30 << FaultStep::Count << false << 7 << 1;
        // When the range cannot be read, nothing is written and the value stays 7.
        QTest::newRow("range unreadable") << 0 << 255 << 30 << FaultStep::ProcAmpGetRange << true << 7 << 1;
        // When the current value cannot be read, the new value is still written, but with flags 2
        // instead of the automatic 1.
        QTest::newRow("current unreadable: manual") << 0 << 255 << 30 << FaultStep::ProcAmpGet << true << 76 << 2;
        QTest::newRow("set refused") << 0 << 255 << 30 << FaultStep::ProcAmpSet << true << 7 << 1;
    }
    void brightness()
    {
        QFETCH(int, min);
        QFETCH(int, max);
        QFETCH(int, percent);
        QFETCH(FaultStep, fault);
        QFETCH(bool, hasProcAmp);
        QFETCH(int, expected);
        QFETCH(int, expectedFlags);
        VirtualCameraSetup setup = camera("Cam");
        setup.brightnessMin = min;
        setup.brightnessMax = max;
        setup.brightnessDefault = 7;
        setup.brightnessFlags = VideoProcAmp_Flags_Auto;
        setup.hasProcAmp = hasProcAmp;
        const int cam = hub.plug(setup);
        VideoCapture capture({});
        capture.init();
        // The fault is injected after init, so it hits the brightness call and not enumeration.
        if (fault != FaultStep::Count)
            Faults::inject(fault, 1);
        // setBrightness returns true in every row, even when the camera has no control or refuses
        // the value.
        QVERIFY(capture.setBrightness(percent));
        if (fault != FaultStep::Count)
            QCOMPARE(Faults::calls(fault), 1);
        // The hub reports what the camera itself now holds, not what the manager thinks it set.
        QCOMPARE(int(hub.brightness(cam)), expected);
        QCOMPARE(int(hub.brightnessFlags(cam)), expectedFlags);
    }

    void stopIsSynchronous()
    {
        const int cam = hub.plug(camera("Cam"));
        FrameSink sink;
        // A 50 ms callback is longer than the 60 fps frame period, so a callback is running most
        // of the time.
        sink.sleepMs = 50;
        VideoCapture capture(sink.callback());
        capture.init();
        QVERIFY(open(capture, 0, 640, 480));
        for (int round = 0; round < 3; ++round) {
            // Wait until a callback is running, then stop from another thread.
            QElapsedTimer timer;
            timer.start();
            // Busy-waits until a callback is inside, so the stop always meets a running callback.
            while (sink.inside == 0 && timer.elapsed() < 30000)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            QCOMPARE(sink.inside.load(), 1);
            // The stop runs on a thread other than the test's, so it truly overlaps the callback
            // on the streaming thread.
            auto stopped = std::async(std::launch::async, [&] { return capture.stopCapture(); });
            QVERIFY(stopped.get());
            // Once the stop has returned, no callback is still running, so the stop waited for the
            // one that was.
            QCOMPARE(sink.inside.load(), 0);
            const int after = sink.frames;
            QTest::qWait(120);
            // Over 120 ms no further callback starts after the stop.
            QCOMPARE(sink.frames.load(), after);
            QCOMPARE(sink.inside.load(), 0);
            // Each round starts the capture again, so the stop is checked three times against a
            // live stream.
            QVERIFY(capture.startCapture());
        }
        QVERIFY(capture.stopCapture());
        QVERIFY(hub.delivered(cam) > 0);
    }

    // A callback slower than the frame rate makes the camera skip frames, never pile them up: once
    // the slow callbacks stop, no backlog arrives in a burst.
    void slowCallbackDropsFrames()
    {
        VirtualCameraSetup setup = camera("Cam");
        // At 100 frames a second a frame comes every 10 ms, four times faster than the 40 ms
        // callback.
        setup.framesPerSecond = 100;
        hub.plug(setup);
        FrameSink sink;
        sink.sleepMs = 40;
        VideoCapture capture(sink.callback());
        capture.init();
        QElapsedTimer slowPhase;
        slowPhase.start();
        QVERIFY(open(capture, 0, 640, 480));
        QTest::qWait(600);
        sink.sleepMs = 0;
        // The frames counted up to the switch belong to the slow phase; the next 50 ms count as
        // the burst.
        const int slow = sink.frames;
        const qint64 slowMs = slowPhase.elapsed();
        QElapsedTimer fastPhase;
        fastPhase.start();
        QTest::qWait(50);
        const int burst = sink.frames - slow;
        const qint64 fastMs = fastPhase.elapsed();
        QVERIFY(capture.stopCapture());
        // The bounds follow the time that really passed, which a busy machine stretches.
        // At most one frame per 40 ms callback while it is slow:
        QVERIFY2(slow <= slowMs / 40 + 2, qPrintable(QStringLiteral("%1 in %2 ms").arg(slow).arg(slowMs)));
        // and afterwards no backlog of the skipped frames, only the camera's own 100 a second.
        QVERIFY2(burst <= fastMs / 10 + 3, qPrintable(QStringLiteral("%1 in %2 ms").arg(burst).arg(fastMs)));
    }

    // A size change while the streaming thread holds a frame of the old size, between taking it
    // and passing it down: the stop waits for that frame, which is dropped, so the branch never
    // receives a frame of another size than the one set. The camera is in step mode, one frame
    // granted at a time, and the sizes alternate.
    void aSizeChangeWaitsForTheFrameOnItsWay()
    {
        VirtualCameraSetup setup = camera("Cam");
        // In step mode the camera sends a frame only when the hub grants one with step().
        setup.stepMode = true;
        const int cam = hub.plug(setup);
        // The callback runs on the streaming thread, so the received list is shared with the test
        // thread under this mutex.
        std::mutex mutex;
        QStringList received; // "<frame size> in <format size>"
        VideoCapture capture([&](unsigned char* buffer, int length, VideoDevice* device) {
            int width = 0, height = 0;
            // The result is not checked; a frame without a readable header shows up as 0x0 and
            // fails the comparison.
            jpegDeclaredSize(buffer, uint(length), width, height);
            std::lock_guard<std::mutex> lock(mutex);
            received << QStringLiteral("%1x%2 in %3x%4")
                            .arg(width)
                            .arg(height)
                            .arg(device->currentFormat.width)
                            .arg(device->currentFormat.height);
        });
        capture.init();
        QVERIFY(open(capture, 0, 640, 480));
        // The sizes alternate, so each round changes the size from that of the round before.
        const QList<QSize> sizes = {{400, 300}, {640, 480}, {320, 240}, {640, 480}};
        QStringList expected;
        for (int round = 0; round < sizes.size(); ++round) {
            const QSize next = sizes.at(round);
            // The hold is set before the step, so the streaming thread stops right after taking
            // the granted frame.
            Faults::hold(FaultStep::SourceFrameTaken);
            hub.step(cam, 1);
            QVERIFY2(Faults::waitHeld(FaultStep::SourceFrameTaken, 30000), "the camera took no frame");
            // The second hold pauses the stop at the point where it waits for the frame that was
            // taken.
            Faults::hold(FaultStep::SourceStopWait);
            auto changing = std::async(std::launch::async, [&] {
                // Size change and restart run on another thread, because the stop inside them is
                // expected to block at the hold.
                return capture.setResolution(next.width(), next.height()) && capture.startCapture();
            });
            // The change must arrive at the wait for the frame before it sets the new size.
            const QDeadlineTimer deadline(30000);
            QByteArray missed;
            // Checks every 10 ms whether the stop reached its wait; if the change finished first,
            // it never waited for the frame.
            while (missed.isEmpty() && !Faults::waitHeld(FaultStep::SourceStopWait, 10)) {
                if (changing.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
                    missed = "the size changed while a frame of the old size was on its way";
                else if (deadline.hasExpired())
                    missed = "the stop neither waited for the frame nor ended";
            }
            // Releasing the frame first and then the stop lets the stop see the frame's end; both
            // are released even after a miss, so the thread does not stay blocked.
            Faults::release(FaultStep::SourceFrameTaken);
            Faults::release(FaultStep::SourceStopWait);
            QVERIFY2(changing.wait_for(std::chrono::seconds(30)) == std::future_status::ready,
                     "the size change did not end");
            // The change must succeed and the capture must be running again.
            QVERIFY(changing.get());
            // The granted frame comes with the new size.
            QVERIFY2(hub.waitDelivered(cam, round + 1, 30000), "the granted frame never came");
            const QString size = QStringLiteral("%1x%2").arg(next.width()).arg(next.height());
            // Each round expects one more frame whose size matches the format set at that time.
            expected << size + QStringLiteral(" in ") + size;
            // The lock is held while received is read, since the streaming thread writes to it.
            std::lock_guard<std::mutex> lock(mutex);
            QVERIFY2(missed.isEmpty(), (missed + ": " + received.join(", ").toUtf8()).constData());
            QCOMPARE(received, expected);
        }
        QVERIFY(capture.stopCapture());
    }

    void stepModeDeliversExactlyN()
    {
        VirtualCameraSetup setup = camera("Cam");
        setup.stepMode = true;
        const int cam = hub.plug(setup);
        FrameSink sink;
        VideoCapture capture(sink.callback());
        capture.init();
        QVERIFY(open(capture, 0, 640, 480));
        // Five steps give exactly five frames; the 100 ms wait then shows no extra frame.
        hub.step(cam, 5);
        QVERIFY(hub.waitDelivered(cam, 5, 30000));
        QTest::qWait(100);
        QCOMPARE(sink.frames.load(), 5);
        // Steps granted while stopped wait for the next run.
        QVERIFY(capture.stopCapture());
        // Steps granted while stopped are kept and sent after the next start, bringing the total
        // to 7.
        hub.step(cam, 2);
        QTest::qWait(100);
        QCOMPARE(sink.frames.load(), 5);
        QVERIFY(capture.startCapture());
        QVERIFY(hub.waitDelivered(cam, 7, 30000));
        QVERIFY(capture.stopCapture());
        QCOMPARE(sink.frames.load(), 7);
    }

    void damagedFramesReachTheCallback()
    {
        VirtualCameraSetup setup = camera("Cam");
        setup.stepMode = true;
        const int cam = hub.plug(setup);
        // Each entry pairs a frame's length with whether it decoded, in arrival order.
        std::vector<std::pair<int, bool>> seen; // length, decodable
        std::mutex mutex;
        VideoCapture capture([&](unsigned char* buffer, int length, VideoDevice*) {
            // Clamping to zero keeps a negative length from turning into a huge unsigned size.
            const bool ok = !decodeMjpeg(buffer, uint(std::max(0, length)), 0, 0).isNull();
            std::lock_guard<std::mutex> lock(mutex);
            seen.emplace_back(length, ok);
        });
        capture.init();
        QVERIFY(open(capture, 0, 640, 480));
        // The damage requests queue in order: the first frame is garbage and the second is empty.
        hub.damageNext(cam, 1, FrameDamage::Garbage);
        hub.damageNext(cam, 1, FrameDamage::Empty);
        hub.step(cam, 3);
        QVERIFY(hub.waitDelivered(cam, 3, 30000));
        QVERIFY(capture.stopCapture());
        std::lock_guard<std::mutex> lock(mutex);
        QCOMPARE(int(seen.size()), 3);
        QVERIFY(!seen[0].second);
        // The empty frame still reaches the callback, with a length of 0.
        QCOMPARE(seen[1].first, 0);
        // A damaged frame does not stop the third, good frame from decoding.
        QVERIFY(seen[2].second); // the next good frame decodes
    }

    // Open and close on one thread against polls and plugging on another, while frames flow.
    // A deadlock fails the test instead of hanging it.
    void stressAgainstRefresh()
    {
        const int a = hub.plug(camera("Cam A"));
        FrameSink sink;
        // Held by shared_ptr because the worker thread and the test thread use the same manager.
        auto capture = std::make_shared<VideoCapture>(sink.callback());
        capture->init();
        std::atomic<bool> stop{false};
        std::atomic<int> opened{0};
        // The worker cycles through device 0 and 1 and switches to 400x300 on every third turn,
        // otherwise using 640x480.
        auto worker = std::async(std::launch::async, [&] {
            int i = 0;
            while (!stop) {
                // Index 1 exists only while Cam B is plugged, so failing calls are expected and
                // their results are ignored.
                capture->setCurrentDevice(unsigned(i % 2));
                capture->setResolution(i % 3 ? 640 : 400, i % 3 ? 480 : 300);
                if (capture->startCapture())
                    ++opened;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                capture->stopCapture();
                ++i;
            }
        });
        QElapsedTimer timer;
        timer.start();
        int b = 0;
        int round = 0;
        // At least 2.5 s, and on a busy machine until frames have flowed at least once.
        while (timer.elapsed() < 2500 || ((opened == 0 || sink.frames == 0) && timer.elapsed() < 60000)) {
            // Even rounds plug Cam B and odd rounds unplug it, so each poll sees the list change.
            if (round % 2 == 0)
                b = hub.plug(camera("Cam B"));
            else
                hub.unplug(b);
            capture->refreshDevices();
            capture->deviceNames();
            capture->setBrightness(50);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ++round;
        }
        stop = true;
        // The future from std::async waits for its thread when destroyed, so a deadlocked worker
        // would hang the test; exiting at once fails it instead.
        if (worker.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            qCritical("the capture manager deadlocked");
            std::_Exit(1);
        }
        QVERIFY(opened > 0);
        QVERIFY(sink.frames > 0);
        // Unplugging Cam B leaves Cam A, so a poll must rebuild to a single camera that still
        // opens and streams.
        hub.unplug(b);
        QVERIFY(capture->refreshDevices());
        QCOMPARE(names(*capture), QStringList{"Cam A"});
        QVERIFY(open(*capture, 0, 640, 480));
        const int before = sink.frames;
        QVERIFY(sink.waitFor(before + 2));
        QVERIFY(capture->stopCapture());
        // Cam A delivered frames during the run, so the stress did not stop its stream for good.
        QVERIFY(hub.delivered(a) > 0);
    }
};

QV_TEST_MAIN(TestVideoCapture)
#include "tst_videocapture.moc"
