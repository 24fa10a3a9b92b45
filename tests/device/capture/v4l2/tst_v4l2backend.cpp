// The V4L2 back end, streaming included, against a scripted document camera: what it lists, the
// formats it offers and sets, frames travelling from the driver's buffers into the graph, damaged
// frames, the flip and brightness controls, a camera pulled out while it streams and plugged in
// again, and stopping while the streaming thread waits for a frame.

#include "FakeV4l2.h"

#include "LogCapture.h"
#include "QvTest.h"

#include "capture/CaptureFormat.h"
#include "capture/VideoCapture.h"
#include "capture/platform/Backend.h"
#include "capture/platform/Graph.h"
#include "capture/platform/v4l2/V4l2Camera.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>

#include <future>

using namespace vcap;
using namespace vcap::v4l2;
using namespace fakev4l2;

// Registers the node list with Qt's meta-type system, so that a QTest data column can carry the
// extra nodes each row of listsTheCaptureNodes_data adds to the folder.
Q_DECLARE_METATYPE(std::vector<fakev4l2::FakeNode>)

namespace {

// Bus of the one camera that oneCamera adds. unplug and plug find the camera by it, and the tests
// expect the listing and the moniker to report it back unchanged.
const std::string kBus = "usb-0000:00:14.0-3";
// Card name of that camera. The tests expect it back as the listed name, the FriendlyName and the
// capture manager's device name.
const std::string kCard = "Document Camera";
// Generous bounds for what another thread does; the waits end as soon as it happened.
constexpr int kWaitMs = 30000;

// A JPEG file of `size` whose picture tells frame `number` apart, read back as the camera would
// send it.
QByteArray jpegFrame(const QSize& size, int number)
{
    // The file is named by size and number, relative to the working directory, for example
    // frame-640x480-3.jpg, so that each distinct picture has its own file.
    const QString path = QStringLiteral("frame-%1x%2-%3.jpg").arg(size.width()).arg(size.height()).arg(number);
    // Draws and saves only when the file is missing. Each later call with the same size and number
    // reads the same file, so the bytes a test feeds and the bytes it expects to receive are
    // identical.
    if (!QFile::exists(path)) {
        QImage image(size, QImage::Format_RGB888);
        // The hue moves 37 degrees per frame number, wrapping at 360. Number 3 gives hue 111 and
        // number 12 gives 84, so neighbouring frames differ in colour.
        image.fill(QColor::fromHsv((number * 37) % 360, 200, 220));
        QPainter painter(&image);
        // A 24-pixel-wide black bar over the middle half of the height moves 16 pixels per number,
        // wrapping at the width. Number 3 on a 640-wide picture starts at x = 48.
        painter.fillRect(QRect(number * 16 % size.width(), size.height() / 4, 24, size.height() / 2), Qt::black);
        painter.end();
        // If saving fails, the frame is an empty array.
        if (!image.save(path, "JPG", 85))
            return {};
    }
    QFile file(path);
    // The frame is the file's bytes read back from disk, not the QImage, so what is fed is exactly
    // the JPEG data. The frame is empty if the file cannot be opened.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Keeps a copy of every frame that reaches the end of a branch.
class FrameSink : public ISampleGrabberCB
{
public:
    // The branch registers this sink with callback type 1, which selects BufferCB, so SampleCB
    // only has to exist and accept.
    HRESULT SampleCB(double, void*) override { return S_OK; }
    // Runs on the streaming thread. The buffer is copied at once because it belongs to the graph,
    // and the comparisons happen later on the test thread, so the append is done under the lock.
    HRESULT BufferCB(double, unsigned char* buffer, long length) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_frames.append(QByteArray(reinterpret_cast<const char*>(buffer), int(length)));
        return S_OK;
    }
    // Returns a copy taken under the lock, so the test thread can compare the frames while the
    // streaming thread goes on appending.
    QList<QByteArray> frames() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_frames;
    }
    int count() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_frames.size();
    }

private:
    // Mutable so that the const readers frames and count can lock it.
    mutable std::mutex m_mutex;
    QList<QByteArray> m_frames;
};

// A capture branch of one camera, as the capture manager builds it: source, sample grabber, null
// renderer in one graph.
struct Branch
{
    // The graph holds the filters, the builder connects them, media runs and stops the graph,
    // config sets and reads the source's formats, and grabber hands each frame to sink.
    std::shared_ptr<IFilterGraph2> graph;
    std::shared_ptr<ICaptureGraphBuilder2> builder;
    std::shared_ptr<IMediaControl> media;
    std::shared_ptr<IBaseFilter> source;
    std::shared_ptr<IAMStreamConfig> config;
    std::shared_ptr<ISampleGrabber> grabber;
    // The sink is declared last, so it is destroyed first of all the members. The destructor body
    // therefore detaches it from the grabber before that happens.
    FrameSink sink;

    // Clears the grabber's callback before the members go, so a streaming thread still delivering
    // cannot reach a destroyed sink. This matters when a test releases a branch that is still
    // running.
    ~Branch()
    {
        if (grabber)
            grabber->SetCallback(nullptr, 1);
    }

    // The capability of this subtype and size, as the camera offers it.
    AM_MEDIA_TYPE capability(const GUID& subtype, int width, int height) const
    {
        // Walks the source's capability list and returns the entry of the same subtype, width and
        // height. That entry carries the camera's own frame interval.
        int count = 0;
        int size = 0;
        config->GetNumberOfCapabilities(count, size);
        for (int i = 0; i < count; ++i) {
            AM_MEDIA_TYPE type;
            if (config->GetStreamCaps(i, type) == S_OK && type.subtype == subtype
                && type.videoInfo()->biWidth == width && type.videoInfo()->biHeight == height)
                return type;
        }
        // No capability matches, so this builds a type of that subtype and size that the camera
        // does not offer. setsTheFormatWhileStopped relies on this for the 1000x700 row, which
        // expects VFW_E_INVALIDMEDIATYPE.
        AM_MEDIA_TYPE unknown = makeVideoMediaType(subtype, width, height, 0);
        return unknown;
    }
    HRESULT setFormat(const GUID& subtype, int width, int height)
    {
        // SetFormat always receives a whole media type looked up from the source's own list, never
        // one assembled field by field.
        return config->SetFormat(capability(subtype, width, height));
    }
};

// Scans the folder the way enumeration does and returns that scan's entry for the node, so the
// card and bus come from the fake driver. If the node is not listed, it returns the bare path with
// an empty name and bus.
V4l2NodeInfo nodeInfo(const std::shared_ptr<FakeV4l2>& fake, const std::string& name)
{
    std::vector<V4l2NodeInfo> nodes;
    scanCaptureNodes(fake, "/dev", nodes);
    for (const V4l2NodeInfo& node : nodes) {
        if (node.path == fake->path(name))
            return node;
    }
    return V4l2NodeInfo{fake->path(name), L"", ""};
}

// Gives, for example, "MJPG 640x480 333333". The last field is AvgTimePerFrame in 100 ns units, so
// 333333 is 1/30 s.
QString describe(const AM_MEDIA_TYPE& type)
{
    const QString subtype = type.subtype == MEDIASUBTYPE_MJPG   ? QStringLiteral("MJPG")
                            : type.subtype == MEDIASUBTYPE_YUY2 ? QStringLiteral("YUY2")
                                                                : QStringLiteral("other");
    const VIDEOINFOHEADER* info = type.videoInfo();
    return QStringLiteral("%1 %2x%3 %4").arg(subtype).arg(info->biWidth).arg(info->biHeight).arg(info->AvgTimePerFrame);
}

// Takes the four bytes of the fourcc in memory order. V4L2 packs the first character into the low
// byte, so on a little-endian machine this reads "MJPG" or "YUYV".
QString fourccText(std::uint32_t fourcc)
{
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(&fourcc), 4));
}

// Shows the format the fake driver holds now, for example "YUYV 640x480". The driver says YUYV
// where the source filter says YUY2.
QString driverFormat(const FakeV4l2& fake, const std::string& name)
{
    const v4l2_pix_format format = fake.format(name);
    return QStringLiteral("%1 %2x%3").arg(fourccText(format.pixelformat)).arg(format.width).arg(format.height);
}

} // namespace

// Each test slot runs against a fresh fake, installed as the back end's system by init with only
// the V4L2 back end enabled. cleanup then requires that nothing stays open, mapped or opened
// blocking.
class TestV4l2Backend : public QObject
{
    Q_OBJECT

private:
    // Shared with the back end through setV4l2System. A new one is made for each test, so no
    // nodes, counters or failures carry over.
    std::shared_ptr<FakeV4l2> m_fake;
    // The back ends enabled before the test, restored in cleanup.
    unsigned m_backends = 0;

    // A fake folder holding one document camera (video0, with its metadata node video1).
    void oneCamera(const std::function<void(FakeNode&)>& change = {})
    {
        // documentCamera(0, ...) gives video0 as the capture node and the metadata node after it.
        // `change` edits only the capture node at the front.
        std::vector<FakeNode> nodes = documentCamera(0, kCard, kBus);
        if (change)
            change(nodes.front());
        m_fake->addNodes(nodes);
        // Entries of other kinds share the folder, so the listing has to pass over them.
        m_fake->addEntries({"null", "vbi0", "media0"});
    }

    // Builds the branch of node `name` in a graph of its own.
    void buildBranch(Branch& branch, const std::string& name = "video0")
    {
        // A failing QCOMPARE returns only from this helper, not from the test. Every caller
        // therefore checks QTest::currentTestFailed right after calling it.
        QCOMPARE(CoCreateInstance(CLSID_FilterGraph, branch.graph), S_OK);
        QCOMPARE(CoCreateInstance(CLSID_CaptureGraphBuilder2, branch.builder), S_OK);
        QCOMPARE(branch.builder->SetFiltergraph(branch.graph), S_OK);
        QCOMPARE(QueryInterface(branch.graph, branch.media), S_OK);
        // The source is bound through a moniker built from the scan's node info, so it carries the
        // camera's card and bus.
        QCOMPARE(branch.graph->AddSourceFilterForMoniker(makeMoniker(m_fake, nodeInfo(m_fake, name)), nullptr,
                                                         L"cam", branch.source),
                 S_OK);
        // The stream config comes from the source's capture pin. Branch::capability and setFormat
        // work through it.
        QCOMPARE(FindInterface(branch.builder.get(), &PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, branch.source,
                               branch.config),
                 S_OK);
        std::shared_ptr<IBaseFilter> grabberFilter;
        QCOMPARE(CoCreateInstance(CLSID_SampleGrabber, grabberFilter), S_OK);
        QCOMPARE(QueryInterface(grabberFilter, branch.grabber), S_OK);
        QCOMPARE(branch.graph->AddFilter(grabberFilter, L"SGcam"), S_OK);
        // Restricts the grabber to MJPG video, so RenderStream can only connect the source through
        // it with MJPG.
        AM_MEDIA_TYPE wanted;
        wanted.majortype = MEDIATYPE_Video;
        wanted.subtype = MEDIASUBTYPE_MJPG;
        QCOMPARE(branch.grabber->SetMediaType(wanted), S_OK);
        // Type 1 selects BufferCB, which copies each frame's bytes into the sink.
        QCOMPARE(branch.grabber->SetCallback(&branch.sink, 1), S_OK);
        std::shared_ptr<IBaseFilter> renderer;
        QCOMPARE(CoCreateInstance(CLSID_NullRenderer, renderer), S_OK);
        QCOMPARE(branch.graph->AddFilter(renderer, L"NRcam"), S_OK);
        // Connects source, grabber and null renderer in one call. Frames that pass the grabber end
        // at the renderer.
        QCOMPARE(branch.builder->RenderStream(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video, branch.source, grabberFilter,
                                              renderer),
                 S_OK);
    }

    // Builds the branch of video0 and runs it at MJPG 640x480 until the camera streams.
    void startStreaming(Branch& branch)
    {
        // The format is set before Run because the fake refuses a format with EBUSY while buffers
        // exist.
        buildBranch(branch);
        // Stops here if buildBranch failed, since its QCOMPARE returned only from buildBranch.
        QVERIFY(!QTest::currentTestFailed());
        QCOMPARE(branch.setFormat(MEDIASUBTYPE_MJPG, 640, 480), S_OK);
        QCOMPARE(branch.media->Run(), S_OK);
        // Run may return before the streaming thread turns the stream on, so this waits for the
        // fake to report streaming.
        QTRY_VERIFY_WITH_TIMEOUT(m_fake->streaming("video0"), kWaitMs);
    }

    // The camera's capture node streams and the streaming thread waits for a frame.
    bool streamingAndWaiting(const std::string& name = "video0") const
    {
        // pollWaiters counts callers blocked in poll on any descriptor of the folder. Together
        // with streaming, this shows the source thread has reached its wait for a frame, which the
        // unplug and stop tests need before they act.
        return m_fake->streaming(name) && m_fake->pollWaiters() > 0;
    }

private slots:
    // Order matters: the current back ends are saved before only V4L2 is enabled, and the fake is
    // installed before any test code runs.
    void init()
    {
        m_fake = std::make_shared<FakeV4l2>();
        m_backends = enabledBackends();
        setEnabledBackends(BackendV4l2);
        setV4l2System(m_fake);
    }

    void cleanup()
    {
        // Uninstalls the fake and restores the back ends first; the checks below then read only
        // the fake's counters.
        setV4l2System(nullptr);
        setEnabledBackends(m_backends);
        // Every source of the test is gone: nothing may stay open or mapped.
        QCOMPARE(m_fake->openDescriptors(), 0);
        QCOMPARE(m_fake->mappings(), 0);
        // A blocking open would be a descriptor without O_NONBLOCK, on which a real driver's
        // dequeue waits for a frame.
        QCOMPARE(m_fake->blockingOpens(), 0);
        m_fake.reset();
    }

    void listsTheCaptureNodes_data()
    {
        // Each row adds nodes to the standard camera, and the expected list is "path=name" in
        // listing order. video1, the metadata node, never appears.
        QTest::addColumn<std::vector<FakeNode>>("extra");
        QTest::addColumn<QStringList>("expected");

        const QString camera = QStringLiteral("/dev/video0=Document Camera");
        // A copy of another camera's capture node, renamed, so each row changes one field of an
        // otherwise listable node.
        auto capture = [](const std::string& name) {
            FakeNode node = documentCamera(0, "Other Camera", "usb-0000:00:14.0-4").front();
            node.name = name;
            return node;
        };

        QTest::newRow("one camera and its metadata node") << std::vector<FakeNode>{} << QStringList{camera};
        {
            // The rows expect video2 before video10, which string order would reverse ("video10" <
            // "video2"), so the listing is expected to order nodes by number.
            std::vector<FakeNode> more = documentCamera(10, "Page Camera", "usb-0000:00:14.0-5");
            const std::vector<FakeNode> desk = documentCamera(2, "Desk Camera", "usb-0000:00:14.0-6");
            more.insert(more.end(), desk.begin(), desk.end());
            QTest::newRow("three cameras, numbered past nine")
                << more
                << QStringList{camera, "/dev/video2=Desk Camera", "/dev/video10=Page Camera"};
        }
        // Each failed open is skipped without ending the scan; the first camera is still listed.
        FakeNode node = capture("video2");
        node.openError = EACCES;
        QTest::newRow("a node that cannot be opened") << std::vector<FakeNode>{node} << QStringList{camera};
        node = capture("video2");
        node.openError = ENOENT;
        QTest::newRow("a node gone before it was opened") << std::vector<FakeNode>{node} << QStringList{camera};
        node = capture("video2");
        node.openError = EBUSY;
        QTest::newRow("a node another program holds") << std::vector<FakeNode>{node} << QStringList{camera};
        node = capture("video2");
        node.v4l2 = false;
        QTest::newRow("a node of another kind") << std::vector<FakeNode>{node} << QStringList{camera};
        node = capture("video2");
        // Capture with read/write I/O but without streaming is not listed, nor is an output node
        // with streaming.
        node.deviceCaps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_READWRITE;
        QTest::newRow("a capture node without streaming") << std::vector<FakeNode>{node} << QStringList{camera};
        node = capture("video2");
        node.deviceCaps = V4L2_CAP_VIDEO_OUTPUT | V4L2_CAP_STREAMING;
        QTest::newRow("an output node") << std::vector<FakeNode>{node} << QStringList{camera};
        node = capture("video2");
        // With device caps of zero, the capture and streaming bits in capabilities are enough for
        // this row to be listed.
        node.capabilities = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
        node.deviceCaps = 0;
        QTest::newRow("a driver without per-node caps")
            << std::vector<FakeNode>{node} << QStringList{camera, "/dev/video2=Other Camera"};
        node = capture("video2");
        // A card of spaces only is treated as having no name, and the row expects the node's own
        // name, "video2", instead.
        node.card = "  ";
        QTest::newRow("a camera without a card name")
            << std::vector<FakeNode>{node} << QStringList{camera, "/dev/video2=video2"};
    }
    void listsTheCaptureNodes()
    {
        QFETCH(std::vector<FakeNode>, extra);
        QFETCH(QStringList, expected);
        oneCamera();
        m_fake->addNodes(extra);
        // Names that look like nodes but are not videoN with digits only; the listing must pass
        // them by.
        m_fake->addEntries({"video", "video1a", "v4l-subdev0"});

        std::vector<V4l2NodeInfo> nodes;
        QCOMPARE(scanCaptureNodes(m_fake, "/dev", nodes), S_OK);
        QStringList listed;
        for (const V4l2NodeInfo& node : nodes)
            listed << QString::fromStdString(node.path) + "=" + QString::fromStdWString(node.name);
        QCOMPARE(listed, expected);
        // Enumeration only looks: every node it opened is closed again.
        QCOMPARE(m_fake->openDescriptors(), 0);

        // The system device enumerator names each camera by its card.
        std::shared_ptr<ICreateDevEnum> devEnum;
        // The enumerator's monikers give each camera's FriendlyName. These must equal the name
        // part of each expected entry, in the same order.
        QCOMPARE(CoCreateInstance(CLSID_SystemDeviceEnum, devEnum), S_OK);
        std::shared_ptr<IEnumMoniker> monikers;
        QCOMPARE(devEnum->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, monikers, 0), S_OK);
        QStringList names;
        std::shared_ptr<IMoniker> moniker;
        while (monikers->Next(1, moniker, nullptr) == S_OK) {
            std::shared_ptr<IPropertyBag> bag;
            QCOMPARE(moniker->BindToStorage(bag), S_OK);
            std::wstring name;
            QCOMPARE(bag->Read(L"FriendlyName", name), S_OK);
            names << QString::fromStdWString(name);
        }
        QStringList expectedNames;
        // section('=', 1) keeps the text after the first '=', for example "Desk Camera".
        for (const QString& entry : expected)
            expectedNames << entry.section('=', 1);
        QCOMPARE(names, expectedNames);
    }

    void listingWithoutCameras_data()
    {
        QTest::addColumn<int>("folderError");
        QTest::addColumn<qint64>("scan");
        QTest::addColumn<qint64>("category");
        // An empty folder scans with S_OK and no nodes, and the category answers S_FALSE. An
        // unreadable folder (EACCES) gives E_ACCESSDENIED and a failing category.
        QTest::newRow("no camera") << 0 << qint64(S_OK) << qint64(S_FALSE);
        QTest::newRow("unreadable folder") << EACCES << qint64(E_ACCESSDENIED) << qint64(E_FAIL);
    }
    void listingWithoutCameras()
    {
        QFETCH(int, folderError);
        QFETCH(qint64, scan);
        QFETCH(qint64, category);
        m_fake->addEntries({"null", "vbi0"});
        m_fake->setFolderError(folderError);
        std::vector<V4l2NodeInfo> nodes;
        QCOMPARE(qint64(scanCaptureNodes(m_fake, "/dev", nodes)), scan);
        QVERIFY(nodes.empty());
        std::shared_ptr<ICreateDevEnum> devEnum;
        QCOMPARE(CoCreateInstance(CLSID_SystemDeviceEnum, devEnum), S_OK);
        std::shared_ptr<IEnumMoniker> monikers;
        const HRESULT hr = devEnum->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, monikers, 0);
        // Only the outcome, success or failure, must agree; the exact code is checked only on
        // success, so any failure code passes the unreadable row.
        QCOMPARE(SUCCEEDED(hr), SUCCEEDED(HRESULT(category)));
        if (SUCCEEDED(hr))
            QCOMPARE(qint64(hr), category);
        // Neither case yields an enumerator.
        QVERIFY(!monikers);
    }

    void aCameraInUseStaysListed()
    {
        // A driver that takes one open at a time refuses enumeration's own open while the program
        // streams from the camera; the camera must not look unplugged then.
        oneCamera([](FakeNode& node) { node.exclusive = true; });
        {
            Branch branch;
            buildBranch(branch);
            QVERIFY(!QTest::currentTestFailed());
        QVERIFY(!QTest::currentTestFailed());
            // The single descriptor is the source filter's, which keeps its node open for as long
            // as the branch exists.
            QCOMPARE(m_fake->openDescriptors(), 1);
            std::vector<V4l2NodeInfo> nodes;
            // The exclusive node answers EBUSY to the scan's own open. The camera must still be
            // listed, with its card and bus.
            QCOMPARE(scanCaptureNodes(m_fake, "/dev", nodes), S_OK);
            QCOMPARE(nodes.size(), size_t(1));
            QCOMPARE(QString::fromStdWString(nodes.front().name), QString::fromStdString(kCard));
            QCOMPARE(nodes.front().busInfo, kBus);

            // Another folder's node of the same path is not this camera.
            auto other = std::make_shared<FakeV4l2>();
            // A second fake whose video0 answers EBUSY. m_fake's open node has the same path but
            // belongs to another system, so the scan lists nothing.
            std::vector<FakeNode> busy = documentCamera(0, "Other Camera", "usb-0000:00:14.0-9");
            busy.front().openError = EBUSY;
            other->addNodes(busy);
            QCOMPARE(scanCaptureNodes(other, "/dev", nodes), S_OK);
            // `nodes` held the earlier result, so this also requires the scan to replace, not
            // append.
            QVERIFY(nodes.empty());
        }
        // Leaving the block destroyed the branch and closed the node, so the scan's own open
        // succeeds again.
        QCOMPARE(m_fake->openDescriptors(), 0);
        std::vector<V4l2NodeInfo> nodes;
        QCOMPARE(scanCaptureNodes(m_fake, "/dev", nodes), S_OK);
        QCOMPARE(nodes.size(), size_t(1));
    }

    void offersTheCamerasFormats()
    {
        oneCamera();
        Branch branch;
        buildBranch(branch);
        QVERIFY(!QTest::currentTestFailed());
        // Counts all capabilities and describes each one in the source's order.
        int count = 0;
        int size = 0;
        QCOMPARE(branch.config->GetNumberOfCapabilities(count, size), S_OK);
        QStringList offered;
        for (int i = 0; i < count; ++i) {
            AM_MEDIA_TYPE type;
            QCOMPARE(branch.config->GetStreamCaps(i, type), S_OK);
            offered << describe(type);
        }
        // Every size with the shortest frame interval it lists, in 100 ns units.
        const QStringList expected{
            "MJPG 3264x2448 666666", "MJPG 2592x1944 666666", "MJPG 2048x1536 500000",
            "MJPG 1920x1080 333333", "MJPG 1600x1200 333333", "MJPG 1280x720 333333",
            "MJPG 1024x768 333333",  "MJPG 800x600 333333",   "MJPG 640x480 333333",
            "MJPG 320x240 333333",   "YUY2 640x480 333333",   "YUY2 800x600 500000",
            "YUY2 1280x720 1000000", "YUY2 1920x1080 2000000", "YUY2 320x240 333333"};
        // MJPG comes first from the largest size down, and YUY2 follows in the order the driver
        // lists it. 666666 is 15 fps, 500000 is 20 fps, 1000000 is 10 fps and 2000000 is 5 fps.
        QCOMPARE(offered, expected);
        AM_MEDIA_TYPE type;
        // An index one past the last capability answers S_FALSE.
        QCOMPARE(branch.config->GetStreamCaps(count, type), S_FALSE);

        // The capture manager takes the MJPG sizes, and lists those wider than 320 pixels.
        VideoCapture capture([](unsigned char*, int, VideoDevice*) {});
        capture.init();
        QCOMPARE(capture.deviceNames(), std::vector<std::wstring>{L"Document Camera"});
        QList<QSize> sizes;
        // The first nine entries are the MJPG sizes wider than 320 pixels. The row for 320x240 is
        // left out of the resolutions.
        for (const QString& entry : expected.mid(0, 9))
            sizes << QSize(entry.section(' ', 1, 1).section('x', 0, 0).toInt(),
                           entry.section(' ', 1, 1).section('x', 1, 1).toInt());
        QCOMPARE(capture.resolutions(), sizes);
        // deviceFormats still keeps all ten MJPG sizes, 320x240 included.
        QCOMPARE(int(capture.deviceFormats(0).size()), 10);
    }

    void setsTheFormatWhileStopped_data()
    {
        QTest::addColumn<QString>("subtype");
        QTest::addColumn<QSize>("size");
        // Empty: the driver grants the request. "adjust": adjustFormat turns 1280 wide into
        // 1920x1080. "EIO" or "ENODEV": the next S_FMT answers that errno.
        QTest::addColumn<QString>("driver"); // what the driver does with the request
        QTest::addColumn<qint64>("expected");
        QTest::addColumn<QString>("driverAfter");
        QTest::addColumn<QString>("sourceAfter");

        // The driver's format before any set. Rows whose set does not reach the driver expect it
        // unchanged.
        const QString initial = QStringLiteral("MJPG 3264x2448");
        QTest::newRow("largest MJPG") << "MJPG" << QSize(3264, 2448) << "" << qint64(S_OK) << initial
                                      << "MJPG 3264x2448";
        QTest::newRow("MJPG 1280x720") << "MJPG" << QSize(1280, 720) << "" << qint64(S_OK) << "MJPG 1280x720"
                                       << "MJPG 1280x720";
        QTest::newRow("YUYV 640x480") << "YUY2" << QSize(640, 480) << "" << qint64(S_OK) << "YUYV 640x480"
                                      << "YUY2 640x480";
        QTest::newRow("a size the camera does not list")
            << "MJPG" << QSize(1000, 700) << "" << qint64(VFW_E_INVALIDMEDIATYPE) << initial << "MJPG 3264x2448";
        // The driver grants 1920x1080 instead of 1280x720. The source answers
        // VFW_E_INVALIDMEDIATYPE and goes on reporting its previous format, although the driver
        // now holds the adjusted one.
        QTest::newRow("the driver grants another size")
            << "MJPG" << QSize(1280, 720) << "adjust" << qint64(VFW_E_INVALIDMEDIATYPE) << "MJPG 1920x1080"
            << "MJPG 3264x2448";
        QTest::newRow("the driver refuses") << "MJPG" << QSize(1280, 720) << "EIO" << qint64(E_FAIL) << initial
                                            << "MJPG 3264x2448";
        // ENODEV from S_FMT is reported as VFW_E_DEVICE_GONE.
        QTest::newRow("the camera was pulled out")
            << "MJPG" << QSize(1280, 720) << "ENODEV" << qint64(VFW_E_DEVICE_GONE) << initial << "MJPG 3264x2448";
    }
    void setsTheFormatWhileStopped()
    {
        QFETCH(QString, subtype);
        QFETCH(QSize, size);
        QFETCH(QString, driver);
        QFETCH(qint64, expected);
        QFETCH(QString, driverAfter);
        QFETCH(QString, sourceAfter);
        // The lambda runs inside oneCamera, before it returns, so capturing the row's strings by
        // reference is enough.
        oneCamera([&](FakeNode& node) {
            if (driver == "adjust") {
                // adjustFormat sees every format S_FMT or TRY_FMT is about to grant. Only a width
                // of 1280 is rewritten.
                node.adjustFormat = [](v4l2_format& format) {
                    if (format.fmt.pix.width == 1280) {
                        format.fmt.pix.width = 1920;
                        format.fmt.pix.height = 1080;
                    }
                };
            }
        });
        Branch branch;
        buildBranch(branch);
        QVERIFY(!QTest::currentTestFailed());
        // Armed after the branch is built, so the SetFormat below is the call that meets the
        // failure.
        if (driver == "EIO")
            m_fake->failNext("video0", VIDIOC_S_FMT, EIO);
        if (driver == "ENODEV")
            m_fake->failNext("video0", VIDIOC_S_FMT, ENODEV);
        const GUID guid = subtype == "MJPG" ? MEDIASUBTYPE_MJPG : MEDIASUBTYPE_YUY2;
        QCOMPARE(qint64(branch.setFormat(guid, size.width(), size.height())), expected);
        QCOMPARE(driverFormat(*m_fake, "video0"), driverAfter);
        AM_MEDIA_TYPE current;
        QCOMPARE(branch.config->GetFormat(current), S_OK);
        // section(' ', 0, 1) drops the frame interval and keeps subtype and size.
        QCOMPARE(describe(current).section(' ', 0, 1), sourceAfter);
    }

    void refusesAFormatWhileStreaming()
    {
        oneCamera();
        Branch branch;
        startStreaming(branch);
        QVERIFY(!QTest::currentTestFailed());
        // The stream runs with four buffers, each of them mapped.
        QCOMPARE(m_fake->allocatedBuffers("video0"), 4);
        QCOMPARE(m_fake->mappings(), 4);

        QCOMPARE(branch.setFormat(MEDIASUBTYPE_MJPG, 1280, 720), VFW_E_WRONG_STATE);
        // The source refuses a new format on its own while running: no S_FMT reached the driver.
        QCOMPARE(m_fake->formatsWhileBusy("video0"), 0); // refused before it reached the driver
        QCOMPARE(driverFormat(*m_fake, "video0"), QStringLiteral("MJPG 640x480"));

        // Stopping turns the stream off and gives the buffers back.
        QCOMPARE(branch.media->Stop(), S_OK);
        // The streaming thread turns the stream off, so the test waits until the stream is off and
        // the buffers are unmapped.
        QTRY_VERIFY_WITH_TIMEOUT(!m_fake->streaming("video0") && m_fake->mappings() == 0, kWaitMs);
        QCOMPARE(m_fake->allocatedBuffers("video0"), 0);
        QCOMPARE(branch.setFormat(MEDIASUBTYPE_MJPG, 1280, 720), S_OK);
        QCOMPARE(driverFormat(*m_fake, "video0"), QStringLiteral("MJPG 1280x720"));

        // The new format holds across the restart, and a 1280x720 frame passes unchanged.
        QCOMPARE(branch.media->Run(), S_OK);
        QTRY_VERIFY_WITH_TIMEOUT(m_fake->streaming("video0"), kWaitMs);
        QCOMPARE(driverFormat(*m_fake, "video0"), QStringLiteral("MJPG 1280x720"));
        const QByteArray frame = jpegFrame(QSize(1280, 720), 1);
        // {frame} builds a FakeFrame with no flags and bytesUsed equal to the data's size.
        m_fake->feed("video0", {frame});
        QTRY_COMPARE_WITH_TIMEOUT(branch.sink.count(), 1, kWaitMs);
        QCOMPARE(branch.sink.frames().front(), frame);
        QCOMPARE(branch.media->Stop(), S_OK);
        QCOMPARE(m_fake->formatsWhileBusy("video0"), 0);
    }

    void deliversEveryFrameIntoTheGraph()
    {
        oneCamera();
        Branch branch;
        buildBranch(branch);
        QVERIFY(!QTest::currentTestFailed());
        QCOMPARE(branch.setFormat(MEDIASUBTYPE_MJPG, 640, 480), S_OK);
        QList<QByteArray> fed;
        for (int round = 0; round < 2; ++round) {
            QCOMPARE(branch.media->Run(), S_OK);
            QTRY_VERIFY_WITH_TIMEOUT(m_fake->streaming("video0"), kWaitMs);
            // Three times as many frames as buffers: each buffer goes round the queue again.
            for (int i = 0; i < 12; ++i) {
                // round * 12 + i numbers the frames 0 to 23, so no two frames of either round are
                // alike.
                fed << jpegFrame(QSize(640, 480), round * 12 + i);
                m_fake->feed("video0", {fed.back()});
            }
            QTRY_COMPARE_WITH_TIMEOUT(branch.sink.count(), fed.size(), kWaitMs);
            QCOMPARE(branch.sink.frames(), fed);
            // Every buffer went back to the driver after its frame was handed on.
            QTRY_COMPARE_WITH_TIMEOUT(m_fake->buffersWithDriver("video0"), 4, kWaitMs);
            QCOMPARE(m_fake->waitingFrames("video0"), 0);
            QCOMPARE(branch.media->Stop(), S_OK);
            QTRY_COMPARE_WITH_TIMEOUT(m_fake->mappings(), 0, kWaitMs);
        }
        // One stream start per Run.
        QCOMPARE(m_fake->streamOnCount("video0"), 2);
    }

    void passesOnlyUsableFrames_data()
    {
        QTest::addColumn<quint32>("flags");
        // bytesUsed -1 means report the data's size. delivered -1 means the frame is dropped, -2
        // means it arrives whole, and any other value is its expected length.
        QTest::addColumn<qint64>("bytesUsed");  // -1: the frame's size
        QTest::addColumn<int>("oversize");      // bytes the frame has beyond the buffer's length
        QTest::addColumn<qint64>("delivered");  // -1: not passed on; -2: the whole frame

        // The rows take the buffer's length to be 640 * 480 = 307200 bytes.
        const qint64 bufferLength = 640 * 480;
        QTest::newRow("the driver reports a damaged transfer") << quint32(V4L2_BUF_FLAG_ERROR) << qint64(-1) << 0
                                                               << qint64(-1);
        QTest::newRow("nothing transferred") << quint32(0) << qint64(0) << 0 << qint64(-1);
        QTest::newRow("cut short") << quint32(0) << qint64(5000) << 0 << qint64(5000);
        // Data 1000 bytes longer than the buffer is dropped.
        QTest::newRow("larger than the buffer") << quint32(0) << qint64(-1) << 1000 << qint64(-1);
        // A bytesUsed of 311296, more than the buffer, is cut to the buffer's 307200 bytes.
        QTest::newRow("claims more than the buffer holds")
            << quint32(0) << bufferLength + 4096 << 0 << bufferLength;
        QTest::newRow("a whole frame") << quint32(0) << qint64(-1) << 0 << qint64(-2);
    }
    void passesOnlyUsableFrames()
    {
        QFETCH(quint32, flags);
        QFETCH(qint64, bytesUsed);
        QFETCH(int, oversize);
        QFETCH(qint64, delivered);
        oneCamera();
        Branch branch;
        startStreaming(branch);
        QVERIFY(!QTest::currentTestFailed());

        FakeFrame odd{jpegFrame(QSize(640, 480), 1), flags, std::nullopt};
        if (bytesUsed >= 0)
            odd.bytesUsed = std::uint32_t(bytesUsed);
        // Pads the JPEG with 0x55 bytes up to 640 * 480 + oversize, so with oversize 1000 the
        // frame has 308200 bytes.
        if (oversize > 0)
            odd.data.append(QByteArray(640 * 480 - odd.data.size() + oversize, '\x55'));
        m_fake->feed("video0", odd);
        const QByteArray good = jpegFrame(QSize(640, 480), 2);
        // A good frame follows the odd one, and the wait ends when it is last in the sink.
        // Whatever happened to the odd frame, the stream must have gone on.
        m_fake->feed("video0", {good});
        // The stream goes on: the next frame arrives whatever happened to the one before.
        QTRY_VERIFY_WITH_TIMEOUT(!branch.sink.frames().isEmpty() && branch.sink.frames().back() == good, kWaitMs);

        QList<QByteArray> expected;
        if (delivered == -2)
            expected << odd.data;
        else if (delivered >= 0)
            expected << odd.data.leftJustified(int(delivered), '\0', true);
        expected << good;
        const QList<QByteArray> frames = branch.sink.frames();
        QCOMPARE(frames.size(), expected.size());
        if (delivered >= 0) {
            QCOMPARE(frames.front().size(), int(delivered));
            // What lies beyond the frame in the buffer is whatever the driver left there.
            QCOMPARE(frames.front().left(odd.data.size()), expected.front().left(odd.data.size()));
        }
        QCOMPARE(frames.back(), good);
        // Dropping or cutting a frame never restarts the stream.
        QCOMPARE(m_fake->streamOnCount("video0"), 1);
        QCOMPARE(branch.media->Stop(), S_OK);
    }

    void reportsTheFlipControls_data()
    {
        // 'h' keeps the horizontal flip and 'v' the vertical flip; '-' disables the horizontal
        // one. A disabled control counts as absent in both caps and mode.
        QTest::addColumn<QString>("controls"); // which flip controls the camera has
        QTest::addColumn<int>("horizontal");
        QTest::addColumn<int>("vertical");
        QTest::addColumn<long>("caps");
        QTest::addColumn<long>("mode");
        const long both = VideoControlFlag_FlipHorizontal | VideoControlFlag_FlipVertical;
        QTest::newRow("not flipped") << "hv" << 0 << 0 << both << 0L;
        QTest::newRow("mirrored") << "hv" << 1 << 0 << both << long(VideoControlFlag_FlipHorizontal);
        QTest::newRow("upside down") << "hv" << 0 << 1 << both << long(VideoControlFlag_FlipVertical);
        QTest::newRow("both") << "hv" << 1 << 1 << both << both;
        QTest::newRow("only a horizontal flip") << "h" << 1 << 0 << long(VideoControlFlag_FlipHorizontal)
                                                << long(VideoControlFlag_FlipHorizontal);
        QTest::newRow("no flip controls") << "" << 0 << 0 << 0L << 0L;
        QTest::newRow("a disabled flip control") << "h-" << 0 << 0 << 0L << 0L;
    }
    void reportsTheFlipControls()
    {
        QFETCH(QString, controls);
        QFETCH(int, horizontal);
        QFETCH(int, vertical);
        QFETCH(long, caps);
        QFETCH(long, mode);
        oneCamera([&](FakeNode& node) {
            std::vector<FakeControl> kept;
            // Works on copies: unwanted flips are dropped, and the default becomes the flip's
            // state, which is what the camera reports while nothing writes the control.
            for (FakeControl control : node.controls) {
                if (control.id == V4L2_CID_HFLIP) {
                    if (!controls.contains('h'))
                        continue;
                    control.defaultValue = horizontal;
                    if (controls.contains('-'))
                        control.flags |= V4L2_CTRL_FLAG_DISABLED;
                }
                if (control.id == V4L2_CID_VFLIP) {
                    if (!controls.contains('v'))
                        continue;
                    control.defaultValue = vertical;
                }
                kept.push_back(control);
            }
            node.controls = kept;
        });
        Branch branch;
        buildBranch(branch);
        QVERIFY(!QTest::currentTestFailed());
        std::shared_ptr<IAMVideoControl> control;
        QCOMPARE(FindInterface(branch.builder.get(), &PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, branch.source, control),
                 S_OK);
        // Starts at -1, so a value the call never set cannot pass as 0.
        long gotCaps = -1;
        long gotMode = -1;
        QCOMPARE(control->GetCaps(nullptr, gotCaps), S_OK);
        QCOMPARE(control->GetMode(nullptr, gotMode), S_OK);
        QCOMPARE(gotCaps, caps);
        QCOMPARE(gotMode, mode);
        // The camera's flip state is read, never changed.
        QCOMPARE(control->SetMode(nullptr, 0), E_NOTIMPL);
        QCOMPARE(m_fake->controlWrites("video0"), 0);

        // The capture manager carries the mode into every format.
        VideoCapture capture([](unsigned char*, int, VideoDevice*) {});
        capture.init();
        const std::vector<VideoFormat> formats = capture.deviceFormats(0);
        QVERIFY(!formats.empty());
        // Every format the manager lists carries the flip bits of the mode.
        for (const VideoFormat& format : formats) {
            QCOMPARE(format.flipHorizontal, bool(mode & VideoControlFlag_FlipHorizontal));
            QCOMPARE(format.flipVertical, bool(mode & VideoControlFlag_FlipVertical));
        }
    }

    void setsTheBrightness_data()
    {
        QTest::addColumn<bool>("hasControl");
        QTest::addColumn<int>("minimum");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("percent");
        QTest::addColumn<int>("expected");
        QTest::addColumn<int>("writes");
        // The expected value is minimum + (maximum - minimum) * percent / 100 in integer
        // arithmetic. 255 * 30 / 100 = 76, and -64 + 128 * 10 / 100 = -64 + 12 = -52.
        QTest::newRow("0 to 255 at 30") << true << 0 << 255 << 30 << 76 << 1;
        QTest::newRow("-64 to 64 at 50") << true << -64 << 64 << 50 << 0 << 1;
        QTest::newRow("-64 to 64 at 100") << true << -64 << 64 << 100 << 64 << 1;
        QTest::newRow("-64 to 64 at 10") << true << -64 << 64 << 10 << -52 << 1;
        // Zero percent writes nothing, and the control keeps its default of 7.
        QTest::newRow("0 leaves the camera alone") << true << -64 << 64 << 0 << 7 << 0;
        // setBrightness still returns true for a camera without brightness, and nothing is
        // written.
        QTest::newRow("a camera without brightness") << false << 0 << 0 << 50 << 0 << 0;
    }
    void setsTheBrightness()
    {
        QFETCH(bool, hasControl);
        QFETCH(int, minimum);
        QFETCH(int, maximum);
        QFETCH(int, percent);
        QFETCH(int, expected);
        QFETCH(int, writes);
        oneCamera([&](FakeNode& node) {
            std::vector<FakeControl> kept;
            for (FakeControl control : node.controls) {
                if (control.id == V4L2_CID_BRIGHTNESS) {
                    if (!hasControl)
                        continue;
                    control.minimum = minimum;
                    control.maximum = maximum;
                    // A default of 7 matches none of the computed values, so an untouched control
                    // shows.
                    control.defaultValue = 7;
                }
                kept.push_back(control);
            }
            node.controls = kept;
        });
        {
            Branch branch;
            buildBranch(branch);
            QVERIFY(!QTest::currentTestFailed());
        QVERIFY(!QTest::currentTestFailed());
            std::shared_ptr<IAMVideoProcAmp> procAmp;
            // The source offers IAMVideoProcAmp only when the camera has a brightness control.
            QCOMPARE(SUCCEEDED(QueryInterface(branch.source, procAmp)), hasControl);
            if (hasControl) {
                long min = 0, max = 0, step = 0, def = 0, flags = 0;
                QCOMPARE(procAmp->GetRange(VideoProcAmp_Brightness, min, max, step, def, flags), S_OK);
                QCOMPARE(min, long(minimum));
                QCOMPARE(max, long(maximum));
                QCOMPARE(def, 7L);
                QCOMPARE(procAmp->Set(VideoProcAmp_Brightness, long(maximum) + 1, VideoProcAmp_Flags_Manual),
                         E_INVALIDARG); // the driver's ERANGE
                // The next S_CTRL fails with EIO, and Set must report a failure.
                m_fake->failNext("video0", VIDIOC_S_CTRL, EIO);
                QVERIFY(FAILED(procAmp->Set(VideoProcAmp_Brightness, long(minimum), VideoProcAmp_Flags_Manual)));
                // Neither the refused nor the failed write counts as a write.
                QCOMPARE(m_fake->controlWrites("video0"), 0);
            }
        }

        // The branch is gone by now; the manager opens the camera itself and writes the scaled
        // value.
        VideoCapture capture([](unsigned char*, int, VideoDevice*) {});
        capture.init();
        QVERIFY(capture.setBrightness(percent));
        QCOMPARE(m_fake->controlWrites("video0"), writes);
        if (hasControl)
            QCOMPARE(m_fake->controlValue("video0", V4L2_CID_BRIGHTNESS), expected);
    }

    void aCameraPulledOutWhileStreamingComesBack()
    {
        // The wait for a frame never times out here: only the unplugging can end it.
        oneCamera();
        std::mutex mutex;
        QList<QSize> decoded;
        // Frames reach the callback on another thread. Each is decoded as MJPEG and only its size
        // is kept, under the lock.
        VideoCapture capture([&](unsigned char* buffer, int length, VideoDevice*) {
            const QImage image = decodeMjpeg(buffer, uint(length), 0, 0);
            std::lock_guard<std::mutex> lock(mutex);
            decoded << image.size();
        });
        auto frames = [&] {
            std::lock_guard<std::mutex> lock(mutex);
            return decoded;
        };
        capture.init();
        QCOMPARE(capture.deviceNames(), std::vector<std::wstring>{L"Document Camera"});
        QVERIFY(capture.setCurrentDevice(0));
        QVERIFY(capture.setResolution(1280, 720));
        QVERIFY(capture.startCapture());
        // Unplugging must find the thread blocked in poll, which then sees POLLERR | POLLHUP.
        QTRY_VERIFY_WITH_TIMEOUT(streamingAndWaiting(), kWaitMs);
        for (int i = 0; i < 3; ++i)
            m_fake->feed("video0", {jpegFrame(QSize(1280, 720), i)});
        QTRY_COMPARE_WITH_TIMEOUT(frames().size(), 3, kWaitMs);
        QCOMPARE(frames(), (QList<QSize>{QSize(1280, 720), QSize(1280, 720), QSize(1280, 720)}));

        // Every call on the open node answers ENODEV now: the stream ends and its buffers are let go.
        m_fake->unplug(kBus);
        QTRY_COMPARE_WITH_TIMEOUT(m_fake->mappings(), 0, kWaitMs);
        // The buffers are unmapped but the dead node stays open until the list is rebuilt.
        QCOMPARE(m_fake->openDescriptors(), 1); // the source filter still holds its node
        QVERIFY(capture.stopCapture());
        // Setting a resolution on the vanished camera fails.
        QVERIFY(!capture.setResolution(1280, 720));

        // The camera poll finds none and empties the list, closing the dead node.
        QVERIFY(!capture.refreshDevices());
        QVERIFY(capture.deviceNames().empty());
        QCOMPARE(m_fake->openDescriptors(), 0);

        // The camera returns with fresh state, and a new capture at 640x480 delivers frames again.
        m_fake->plug(kBus);
        QVERIFY(capture.refreshDevices());
        QCOMPARE(capture.deviceNames(), std::vector<std::wstring>{L"Document Camera"});
        QVERIFY(capture.setCurrentDevice(0));
        QVERIFY(capture.setResolution(640, 480));
        QVERIFY(capture.startCapture());
        QTRY_VERIFY_WITH_TIMEOUT(streamingAndWaiting(), kWaitMs);
        for (int i = 0; i < 2; ++i)
            m_fake->feed("video0", {jpegFrame(QSize(640, 480), i)});
        // Three frames from before plus two new; mid(3) keeps the new ones.
        QTRY_COMPARE_WITH_TIMEOUT(frames().size(), 5, kWaitMs);
        QCOMPARE(frames().mid(3), (QList<QSize>{QSize(640, 480), QSize(640, 480)}));
        QVERIFY(capture.stopCapture());
        QTRY_VERIFY_WITH_TIMEOUT(!m_fake->streaming("video0") && m_fake->mappings() == 0, kWaitMs);
    }

    // What the camera poll makes of a change between two polls that leaves the number of cameras
    // as it was: the list is rebuilt and the camera opens and streams, or, with nothing changed,
    // the running capture goes on untouched.
    void aPollSeesEveryChangeOfTheCameras_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("openAtChange");
        // exclusive makes a second open answer EBUSY, as a driver allowing one open at a time
        // does.
        QTest::addColumn<bool>("singleOpen"); // a driver that allows one open at a time
        QTest::addColumn<QString>("expectedName");
        QTest::addColumn<QString>("expectedNode"); // the node that streams after the poll
        const QString card = QString::fromStdString(kCard);
        QTest::newRow("plugged out and in again while closed") << "replug" << false << false << card << "video0";
        QTest::newRow("plugged out and in again while open") << "replug" << true << false << card << "video0";
        QTest::newRow("plugged out and in again, one open at a time")
            << "replug" << true << true << card << "video0";
        QTest::newRow("swapped for another camera") << "swap" << true << false << "Page Camera" << "video2";
        QTest::newRow("nothing changed") << "none" << true << false << card << "video0";
        QTest::newRow("nothing changed, one open at a time") << "none" << true << true << card << "video0";
    }
    void aPollSeesEveryChangeOfTheCameras()
    {
        QFETCH(QString, change);
        QFETCH(bool, openAtChange);
        QFETCH(bool, singleOpen);
        QFETCH(QString, expectedName);
        QFETCH(QString, expectedNode);
        const std::string node = expectedNode.toStdString();
        oneCamera([&](FakeNode& camera) { camera.exclusive = singleOpen; });
        std::mutex mutex;
        QList<QByteArray> received;
        VideoCapture capture([&](unsigned char* buffer, int length, VideoDevice*) {
            std::lock_guard<std::mutex> lock(mutex);
            received << QByteArray(reinterpret_cast<const char*>(buffer), length);
        });
        auto frames = [&] {
            std::lock_guard<std::mutex> lock(mutex);
            return received;
        };
        // Opens the only camera at 640x480 and waits until node `name` streams.
        auto open = [&](const std::string& name) {
            QVERIFY(capture.setCurrentDevice(0));
            QVERIFY(capture.setResolution(640, 480));
            QVERIFY(capture.startCapture());
            QTRY_VERIFY_WITH_TIMEOUT(streamingAndWaiting(name), kWaitMs);
        };
        capture.init();
        QCOMPARE(capture.deviceNames(), std::vector<std::wstring>{L"Document Camera"});
        open("video0");
        QVERIFY(!QTest::currentTestFailed());
        QList<QByteArray> fed{jpegFrame(QSize(640, 480), 1)};
        m_fake->feed("video0", {fed.back()});
        QTRY_COMPARE_WITH_TIMEOUT(frames(), fed, kWaitMs);
        // The open itself may have started the stream twice: the graph runs every branch for a
        // moment before stopping it, and the source thread can start its stream in that gap.
        const int streamStarts = m_fake->streamOnCount("video0");
        // The "while closed" row stops the capture before the change.
        if (!openAtChange)
            QVERIFY(capture.stopCapture());

        if (change == "replug") {
            // Same node, name and bus: only the node held since the first enumeration knows.
            m_fake->unplug(kBus);
            m_fake->plug(kBus);
        } else if (change == "swap") {
            // The old camera vanishes and another with a different bus appears as video2, so the
            // count of cameras stays one.
            m_fake->unplug(kBus);
            m_fake->addNodes(documentCamera(2, "Page Camera", "usb-0000:00:14.0-4"));
        }
        // The graph before the poll. A different graph afterwards means the list was rebuilt.
        const auto graph = capture.filterGraph();
        QVERIFY(capture.refreshDevices());
        const std::vector<std::wstring> names = capture.deviceNames();
        // "(none)" gives a readable mismatch if the list came back empty.
        QCOMPARE(QString::fromStdWString(names.empty() ? L"(none)" : names.front()), expectedName);
        QCOMPARE(names.size(), std::size_t(1));

        if (change == "none") {
            // Nothing changed, so the same graph keeps capturing.
            QVERIFY2(capture.filterGraph() == graph, "the poll rebuilt the list although nothing changed");
            QVERIFY(capture.isCapturing());
        } else {
            // The rebuild stops every camera and lets go of the old node.
            QVERIFY2(capture.filterGraph() != graph, "the poll kept the list with the stale camera");
            // The rebuild leaves nothing capturing; the camera is opened again on the node the row
            // expects.
            QVERIFY(!capture.isCapturing());
            open(node);
            QVERIFY(!QTest::currentTestFailed());
        }
        fed << jpegFrame(QSize(640, 480), 2);
        // The new frame goes to the node expected to stream, video2 after the swap.
        m_fake->feed(node, {fed.back()});
        QTRY_COMPARE_WITH_TIMEOUT(frames(), fed, kWaitMs);
        // A stream restarted by the poll is on again before it delivers this frame.
        if (change == "none")
            QCOMPARE(m_fake->streamOnCount("video0"), streamStarts);
        // A later poll finds the cameras as the last enumeration left them.
        QVERIFY(capture.refreshDevices());
        // A capture still running after the second poll shows that the poll rebuilt nothing.
        QVERIFY2(capture.isCapturing(), "a later poll rebuilt the list again");
        QVERIFY(capture.stopCapture());
        QTRY_VERIFY_WITH_TIMEOUT(!m_fake->streaming(node) && m_fake->mappings() == 0, kWaitMs);
    }

    void aPulledOutSourceFailsCleanly()
    {
        oneCamera();
        Branch branch;
        startStreaming(branch);
        QVERIFY(!QTest::currentTestFailed());
        QTRY_VERIFY_WITH_TIMEOUT(streamingAndWaiting(), kWaitMs);
        m_fake->unplug(kBus);
        QTRY_COMPARE_WITH_TIMEOUT(m_fake->mappings(), 0, kWaitMs);

        // Stopping a source whose camera has vanished still succeeds, twice over, while setting a
        // format and running report VFW_E_DEVICE_GONE.
        QCOMPARE(branch.media->Stop(), S_OK);
        QCOMPARE(branch.setFormat(MEDIASUBTYPE_MJPG, 640, 480), VFW_E_DEVICE_GONE);
        QCOMPARE(branch.media->Run(), VFW_E_DEVICE_GONE);
        QCOMPARE(branch.media->Stop(), S_OK);

        // Binding the old node again finds nothing; once the camera is back it binds anew.
        std::shared_ptr<IBaseFilter> filter;
        // Node info built by hand, with the card and the original bus.
        const V4l2NodeInfo node{m_fake->path("video0"), L"Document Camera", kBus};
        // While unplugged the path is missing, so binding reports VFW_E_DEVICE_GONE and yields no
        // filter.
        QCOMPARE(makeMoniker(m_fake, node)->BindToObject(filter), VFW_E_DEVICE_GONE);
        m_fake->plug(kBus);
        QCOMPARE(makeMoniker(m_fake, node)->BindToObject(filter), S_OK);
        QVERIFY(filter);
        // A different camera that took the node number is not the one asked for.
        const V4l2NodeInfo stranger{m_fake->path("video0"), L"Document Camera", "usb-0000:00:14.0-7"};
        std::shared_ptr<IBaseFilter> other;
        QCOMPARE(makeMoniker(m_fake, stranger)->BindToObject(other), VFW_E_DEVICE_GONE);
        QVERIFY(!other);
    }

    void stopsAtOnceWhileWaitingForAFrame_data()
    {
        QTest::addColumn<bool>("destroy");
        QTest::newRow("stopping the graph") << false;
        QTest::newRow("releasing the source") << true;
    }
    void stopsAtOnceWhileWaitingForAFrame()
    {
        QFETCH(bool, destroy);
        // The wait for a frame never times out here, so nothing but the stop itself can end it.
        oneCamera();
        auto branch = std::make_unique<Branch>();
        startStreaming(*branch);
        QVERIFY(!QTest::currentTestFailed());
        QTRY_VERIFY_WITH_TIMEOUT(streamingAndWaiting(), kWaitMs);

        // Stops on another thread, so a stop that hangs shows up as a timed-out wait instead of
        // blocking the test thread.
        auto ended = std::async(std::launch::async, [&] {
            if (destroy)
                branch.reset();
            else
                branch->media->Stop();
        });
        // The stop ends within the bound although poll would never time out.
        QCOMPARE(ended.wait_for(std::chrono::milliseconds(kWaitMs)), std::future_status::ready);
        QTRY_VERIFY_WITH_TIMEOUT(!m_fake->streaming("video0") && m_fake->mappings() == 0, kWaitMs);
        // No caller is left blocked in poll.
        QCOMPARE(m_fake->pollWaiters(), 0);
        if (destroy)
            QCOMPARE(m_fake->openDescriptors(), 0);
        // Releases the branch for the stop row; for the release row it is already empty.
        branch.reset();
    }

    void restartsACameraThatStopsSending()
    {
        qvtest::LogCapture log;
        // Each wait for a frame times out at once, as if the camera had been silent for long.
        m_fake->setTimeouts(FakeV4l2::Timeouts::AtOnce);
        oneCamera();
        Branch branch;
        buildBranch(branch);
        QVERIFY(!QTest::currentTestFailed());
        QCOMPARE(branch.setFormat(MEDIASUBTYPE_MJPG, 640, 480), S_OK);
        QCOMPARE(branch.media->Run(), S_OK);
        // At least three starts: the first one and two restarts after timeouts.
        QTRY_VERIFY_WITH_TIMEOUT(m_fake->streamOnCount("video0") >= 3, kWaitMs);
        // A camera that keeps failing is reported once, not at every restart.
        QCOMPARE(log.count(QStringLiteral("V4l2Source: no frame for 2000 ms, restarting the stream")), 1);

        // Once the thread waits again, the camera's next frame gets through.
        m_fake->setTimeouts(FakeV4l2::Timeouts::Never);
        QTRY_VERIFY_WITH_TIMEOUT(streamingAndWaiting(), kWaitMs);
        const QByteArray frame = jpegFrame(QSize(640, 480), 3);
        m_fake->feed("video0", {frame});
        // A frame fed once the thread waits again is delivered.
        QTRY_COMPARE_WITH_TIMEOUT(branch.sink.count(), 1, kWaitMs);
        QCOMPARE(branch.sink.frames().front(), frame);
        QCOMPARE(branch.media->Stop(), S_OK);
        QTRY_COMPARE_WITH_TIMEOUT(m_fake->mappings(), 0, kWaitMs);
    }

    void restartsTheStreamAfterADequeueError()
    {
        oneCamera();
        Branch branch;
        startStreaming(branch);
        QVERIFY(!QTest::currentTestFailed());
        // The next dequeue answers EIO after poll reports the fed frame ready.
        m_fake->failNext("video0", VIDIOC_DQBUF, EIO);
        m_fake->feed("video0", {jpegFrame(QSize(640, 480), 1)});
        // The broken stream is turned off and started again; the frame it held is lost.
        QTRY_COMPARE_WITH_TIMEOUT(m_fake->streamOnCount("video0"), 2, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(streamingAndWaiting(), kWaitMs);
        const QByteArray next = jpegFrame(QSize(640, 480), 2);
        m_fake->feed("video0", {next});
        // A count of one, equal to the second frame, shows that the first frame was lost with the
        // broken stream.
        QTRY_COMPARE_WITH_TIMEOUT(branch.sink.count(), 1, kWaitMs);
        QCOMPARE(branch.sink.frames().front(), next);
        QCOMPARE(branch.media->Stop(), S_OK);
    }
};

QV_TEST_MAIN(TestV4l2Backend)
#include "tst_v4l2backend.moc"
