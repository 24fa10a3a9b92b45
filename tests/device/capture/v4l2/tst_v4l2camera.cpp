// The V4L2 back end on the machine: enumeration and binding must survive nodes that are missing,
// unreadable or no cameras at all, and a real camera, when one is attached, must list its formats
// and stream only while its branch runs.

#include "QvTest.h"

#include "capture/platform/Graph.h"
#include "capture/platform/v4l2/V4l2Camera.h"
#include "capture/platform/v4l2/V4l2Mapping.h"

#include <QFile>
#include <QTemporaryDir>

#include <condition_variable>
#include <unistd.h>

using namespace vcap;
using namespace vcap::v4l2;

namespace {

// Counts the frames that reach the end of a branch.
class FrameCounter : public ISampleGrabberCB
{
public:
    // Only the buffer callback counts frames; the sample callback accepts each sample and ignores
    // it.
    HRESULT SampleCB(double, void*) override { return S_OK; }
    // A call counts as a frame only when the buffer is non-null and holds at least one byte, but
    // every call wakes the waiters so they check their total again.
    HRESULT BufferCB(double, unsigned char* buffer, long length) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (buffer && length > 0)
            ++m_frames;
        m_changed.notify_all();
        return S_OK;
    }
    int frames() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_frames;
    }
    // Waits until the total reaches count, not until count more frames arrive, so callers add the
    // total they saw before. The predicate form of wait_for absorbs spurious wakeups and returns
    // false if timeoutMs passes first.
    bool waitFrames(int count, int timeoutMs)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_frames >= count; });
    }

private:
    // Mutable so that the const frames() can lock it; the callback thread and the test thread
    // share m_frames only through this lock.
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_frames = 0;
};

// QDir::System is needed because device nodes are not regular files, so the default filters would
// leave entries such as /dev/video0 out.
bool anyVideoNode()
{
    return !QDir(QStringLiteral("/dev")).entryList({QStringLiteral("video*")}, QDir::System).isEmpty();
}

// Builds node info for any path, so tests can bind monikers to files that are not cameras; the
// name is the one monikerNamesTheCard expects back as FriendlyName.
V4l2NodeInfo nodeAt(const QString& path)
{
    V4l2NodeInfo node;
    node.path = path.toStdString();
    node.name = L"Test Camera";
    node.busInfo = "usb-0000:00:14.0-1";
    return node;
}

} // namespace

class TestV4l2Camera : public QObject
{
    Q_OBJECT

private:
    // Fills `monikers` with the machine's capture nodes; answers why there is none to test with.
    static QString findRealCameras(std::vector<std::shared_ptr<IMoniker>>& monikers)
    {
        // Returns an empty string only when monikers holds at least one capture node; callers pass
        // any other answer to QSKIP.
        monikers.clear();
        if (!anyVideoNode())
            return QStringLiteral("no /dev/video* node on this machine");
        if (FAILED(v4l2Backend().enumerate(monikers)))
            return QStringLiteral("/dev cannot be read");
        return monikers.empty() ? QStringLiteral("no video capture node on this machine") : QString();
    }

private slots:
    // Each video* entry in the folder fails differently: a plain file, a link to /dev/null, a
    // dangling link, a file without permissions and a subfolder. A vbi0 link does not match the
    // name at all. The scan must still succeed and keep none of them.
    void scanLeavesOutWhatIsNoCamera()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile regular(dir.filePath("video0"));
        QVERIFY(regular.open(QIODevice::WriteOnly));
        regular.write("not a camera");
        regular.close();
        QVERIFY(QFile::link("/dev/null", dir.filePath("video1")));           // a device, but no V4L2 node
        QVERIFY(QFile::link(dir.filePath("gone"), dir.filePath("video2")));   // vanished before the open
        QFile unreadable(dir.filePath("video3"));
        QVERIFY(unreadable.open(QIODevice::WriteOnly));
        unreadable.close();
        QVERIFY(unreadable.setPermissions(QFileDevice::Permissions()));
        QVERIFY(QDir(dir.path()).mkdir("video4"));
        QVERIFY(QFile::link("/dev/null", dir.filePath("vbi0")));

        // Starts with a stale entry, so the empty result shows that the scan replaces the list
        // rather than appending to it.
        std::vector<V4l2NodeInfo> nodes{nodeAt("/stale")};
        QCOMPARE(scanCaptureNodes(machineV4l2System(), dir.path().toStdString(), nodes), S_OK);
        QVERIFY(nodes.empty());
    }

    void scanOfAMissingFolderFails()
    {
        std::vector<V4l2NodeInfo> nodes;
        // A folder with no cameras yields S_OK, but a folder that cannot be read is a failure, and
        // the output stays empty.
        QVERIFY(FAILED(scanCaptureNodes(machineV4l2System(), "/no/such/folder", nodes)));
        QVERIFY(nodes.empty());
    }

    void enumerationMatchesTheNodesOfTheMachine()
    {
        // Only the V4L2 back end is enabled while the category is enumerated. The previous set is
        // restored before any check on hr, so a failing comparison on the result does not leave
        // the setting changed.
        const unsigned previous = enabledBackends();
        setEnabledBackends(BackendV4l2);
        std::shared_ptr<ICreateDevEnum> devEnum;
        QCOMPARE(CoCreateInstance(CLSID_SystemDeviceEnum, devEnum), S_OK);
        std::shared_ptr<IEnumMoniker> monikers;
        const HRESULT hr = devEnum->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, monikers, 0);
        setEnabledBackends(previous);

        // The direct scan of /dev is the reference: both paths must agree on how many capture
        // nodes the machine has.
        std::vector<V4l2NodeInfo> nodes;
        QCOMPARE(scanCaptureNodes(machineV4l2System(), "/dev", nodes), S_OK);
        if (nodes.empty()) {
            QCOMPARE(hr, S_FALSE); // an empty category, not a failure
            QVERIFY(!monikers);
            return;
        }
        QCOMPARE(hr, S_OK);
        QVERIFY(monikers);
        size_t count = 0;
        std::shared_ptr<IMoniker> moniker;
        // Takes one moniker at a time until Next stops returning S_OK.
        while (monikers->Next(1, moniker, nullptr) == S_OK)
            ++count;
        QCOMPARE(count, nodes.size());
    }

    void monikerNamesTheCard()
    {
        // Only the name from the node info is read back; the bag offers no Description entry, so
        // reading it must fail.
        const auto moniker = makeMoniker(machineV4l2System(), nodeAt("/dev/video0"));
        std::shared_ptr<IPropertyBag> bag;
        QCOMPARE(moniker->BindToStorage(bag), S_OK);
        QVERIFY(bag);
        std::wstring value;
        QCOMPARE(bag->Read(L"FriendlyName", value), S_OK);
        QCOMPARE(QString::fromStdWString(value), QStringLiteral("Test Camera"));
        QVERIFY(FAILED(bag->Read(L"Description", value)));
    }

    void bindingFailsCleanly_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<qint64>("expected"); // 0: any failure
        // The kind decides how video0 is prepared: missing leaves the path absent, and devnull
        // binds /dev/null itself instead.
        QTest::newRow("vanished") << "missing" << qint64(VFW_E_DEVICE_GONE);
        QTest::newRow("no V4L2 node") << "devnull" << qint64(VFW_E_DEVICE_GONE);
        QTest::newRow("plain file") << "file" << qint64(VFW_E_DEVICE_GONE);
        QTest::newRow("unreadable") << "unreadable" << qint64(E_ACCESSDENIED);
        QTest::newRow("folder") << "folder" << qint64(0);
    }
    void bindingFailsCleanly()
    {
        QFETCH(QString, kind);
        QFETCH(qint64, expected);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QString path = dir.filePath("video0");
        if (kind == "devnull") {
            path = QStringLiteral("/dev/null");
        } else if (kind == "file" || kind == "unreadable") {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.close();
            if (kind == "unreadable") {
                // Root ignores the cleared permissions, so the open would not be denied; the row
                // is skipped rather than failing.
                if (::geteuid() == 0)
                    QSKIP("root opens unreadable files");
                QVERIFY(file.setPermissions(QFileDevice::Permissions()));
            }
        } else if (kind == "folder") {
            QVERIFY(QDir(dir.path()).mkdir("video0"));
        }

        std::shared_ptr<IBaseFilter> filter;
        // Binding must fail, with the exact code when the row names one, and must leave filter
        // empty.
        const HRESULT hr = makeMoniker(machineV4l2System(), nodeAt(path))->BindToObject(filter);
        QVERIFY(FAILED(hr));
        if (expected != 0)
            QCOMPARE(qint64(hr), expected);
        QVERIFY(!filter);

        // The capture manager's path: the graph reports the failure and keeps nothing.
        std::shared_ptr<IFilterGraph2> graph;
        QCOMPARE(CoCreateInstance(CLSID_FilterGraph, graph), S_OK);
        QVERIFY(FAILED(graph->AddSourceFilterForMoniker(makeMoniker(machineV4l2System(), nodeAt(path)), nullptr, L"cam", filter)));
        QVERIFY(!filter);
    }

    void realCameraOffersItsFormats()
    {
        std::vector<std::shared_ptr<IMoniker>> monikers;
        // Skips with the reason from findRealCameras when there is no camera to test with.
        if (const QString why = findRealCameras(monikers); !why.isEmpty())
            QSKIP(qPrintable(why));
        std::shared_ptr<ICaptureGraphBuilder2> builder;
        QCOMPARE(CoCreateInstance(CLSID_CaptureGraphBuilder2, builder), S_OK);
        for (const auto& moniker : monikers) {
            std::shared_ptr<IPropertyBag> bag;
            QCOMPARE(moniker->BindToStorage(bag), S_OK);
            std::wstring name;
            QCOMPARE(bag->Read(L"FriendlyName", name), S_OK);
            QVERIFY(!name.empty());
            std::shared_ptr<IBaseFilter> filter;
            // A node that cannot be bound is passed over, but even then its property bag must have
            // given a non-empty name.
            const HRESULT bound = moniker->BindToObject(filter);
            if (FAILED(bound))
                continue; // busy in another program, or unplugged meanwhile
            std::shared_ptr<IAMStreamConfig> config;
            QCOMPARE(FindInterface(builder.get(), &PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, filter, config), S_OK);
            int count = 0;
            int size = 0;
            // Each capability index below count must describe a video format with a positive width
            // and height.
            QCOMPARE(config->GetNumberOfCapabilities(count, size), S_OK);
            QVERIFY(count > 0);
            for (int i = 0; i < count; ++i) {
                AM_MEDIA_TYPE type;
                QCOMPARE(config->GetStreamCaps(i, type), S_OK);
                QVERIFY(type.videoInfo());
                QVERIFY(type.videoInfo()->biWidth > 0 && type.videoInfo()->biHeight > 0);
            }
            std::shared_ptr<IAMVideoControl> control;
            QCOMPARE(FindInterface(builder.get(), &PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, filter, control), S_OK);
            long caps = 0;
            long mode = -1;
            QCOMPARE(control->GetCaps(nullptr, caps), S_OK);
            QCOMPARE(control->GetMode(nullptr, mode), S_OK);
            // The mode may hold only the two flip flags; any other bit fails the check.
            QCOMPARE(mode & ~long(VideoControlFlag_FlipHorizontal | VideoControlFlag_FlipVertical), 0L);

            std::shared_ptr<IAMVideoProcAmp> procAmp;
            if (SUCCEEDED(QueryInterface(filter, procAmp))) {
                long min = 0, max = 0, step = 0, def = 0, flags = 0, value = 0;
                QCOMPARE(procAmp->GetRange(VideoProcAmp_Brightness, min, max, step, def, flags), S_OK);
                QVERIFY(min <= max && step > 0);
                QCOMPARE(procAmp->Get(VideoProcAmp_Brightness, value, flags), S_OK);
                QVERIFY(value >= min && value <= max);
                // Writes back the value just read, so the set path is exercised while the camera's
                // brightness stays as it was.
                QCOMPARE(procAmp->Set(VideoProcAmp_Brightness, value, VideoProcAmp_Flags_Manual), S_OK);
            }
        }
    }

    void realCameraStreamsWhileItsBranchRuns()
    {
        std::vector<std::shared_ptr<IMoniker>> monikers;
        if (const QString why = findRealCameras(monikers); !why.isEmpty())
            QSKIP(qPrintable(why));

        std::shared_ptr<IFilterGraph2> graph;
        QCOMPARE(CoCreateInstance(CLSID_FilterGraph, graph), S_OK);
        std::shared_ptr<ICaptureGraphBuilder2> builder;
        QCOMPARE(CoCreateInstance(CLSID_CaptureGraphBuilder2, builder), S_OK);
        QCOMPARE(builder->SetFiltergraph(graph), S_OK);
        std::shared_ptr<IMediaControl> media;
        QCOMPARE(QueryInterface(graph, media), S_OK);

        std::shared_ptr<IBaseFilter> source;
        // Only the first capture node found is streamed.
        QCOMPARE(graph->AddSourceFilterForMoniker(monikers.front(), nullptr, L"cam", source), S_OK);
        std::shared_ptr<IAMStreamConfig> config;
        QCOMPARE(FindInterface(builder.get(), &PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, source, config), S_OK);
        AM_MEDIA_TYPE chosen;
        QCOMPARE(config->GetStreamCaps(0, chosen), S_OK);
        QCOMPARE(config->SetFormat(chosen), S_OK);
        // Copies the first capability and gives it width 7 on a fresh header, so chosen's own
        // header is left intact for the SetFormat calls below. A size that no capability offers
        // must be refused with VFW_E_INVALIDMEDIATYPE.
        AM_MEDIA_TYPE unknown = chosen;
        auto odd = std::make_shared<VIDEOINFOHEADER>(*chosen.videoInfo());
        odd->biWidth = 7;
        unknown.format = odd;
        QCOMPARE(config->SetFormat(unknown), VFW_E_INVALIDMEDIATYPE);

        std::shared_ptr<IBaseFilter> grabberFilter;
        QCOMPARE(CoCreateInstance(CLSID_SampleGrabber, grabberFilter), S_OK);
        std::shared_ptr<ISampleGrabber> grabber;
        QCOMPARE(QueryInterface(grabberFilter, grabber), S_OK);
        QCOMPARE(graph->AddFilter(grabberFilter, L"SGcam"), S_OK);
        AM_MEDIA_TYPE wanted;
        // Only the major type and the subtype of the chosen format are set on the grabber's media
        // type; the other fields keep their defaults.
        wanted.majortype = MEDIATYPE_Video;
        wanted.subtype = chosen.subtype;
        QCOMPARE(grabber->SetMediaType(wanted), S_OK);
        FrameCounter counter;
        QCOMPARE(grabber->SetCallback(&counter, 1), S_OK);
        std::shared_ptr<IBaseFilter> renderer;
        QCOMPARE(CoCreateInstance(CLSID_NullRenderer, renderer), S_OK);
        QCOMPARE(graph->AddFilter(renderer, L"NRcam"), S_OK);
        // Joins source, grabber and null renderer on the preview pin category, so every frame
        // passes through the counter.
        QCOMPARE(builder->RenderStream(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video, source, grabberFilter, renderer), S_OK);

        // Two rounds show that the branch can be started again after a stop and that frames then
        // resume.
        for (int round = 0; round < 2; ++round) {
            const int before = counter.frames();
            QCOMPARE(media->Run(), S_OK);
            // Waits for three frames beyond the total counted before this round, for at most
            // fifteen seconds.
            QVERIFY2(counter.waitFrames(before + 3, 15000), "no frames from the camera");
            // While the graph runs, a format change is refused with VFW_E_WRONG_STATE.
            QCOMPARE(config->SetFormat(chosen), VFW_E_WRONG_STATE);
            QCOMPARE(media->Stop(), S_OK);
            const int stopped = counter.frames();
            // The hardware stream is off: the format can be set again at once.
            QCOMPARE(config->SetFormat(chosen), S_OK);
            // No frame is counted after Stop returned, even across the SetFormat call.
            QCOMPARE(counter.frames(), stopped);
        }
        // The counter lives on this function's stack, so the callback is cleared before the
        // counter goes out of scope.
        grabber->SetCallback(nullptr, 1);
    }
};

QV_TEST_MAIN(TestV4l2Camera)
#include "tst_v4l2camera.moc"
