/*
 * A source filter over one V4L2 capture node, with a single output pin for stream configuration;
 * it answers flip video-control and brightness calls from the node. create checks that the node
 * still is the enumerated camera, reads its capabilities and builds the source. The source then
 * lists itself in a process-wide table of held nodes, which enumeration reads through heldNode.
 * The first run starts a streaming thread that maps driver buffers, polls the node beside an
 * eventfd and hands each frame to deliverFrame; run, stop and destruction reach that thread by
 * writing the eventfd. m_mutex guards the format index and the streaming, gone and quit flags both
 * threads share.
 */
#include "capture/platform/v4l2/V4l2Source.h"

#include "capture/platform/Faults.h"
#include "capture/platform/Graph.h"

#include <QDebug>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <iterator>
#include <map>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <unistd.h>

namespace vcap {
namespace v4l2 {
namespace {

using Clock = std::chrono::steady_clock;

// Driver buffers: enough to keep a camera busy while one frame is in the callback.
constexpr std::uint32_t kBufferCount = 4;
// A camera that sends no frame for this long is restarted; the wait never blocks the program.
constexpr int kFrameTimeoutMs = 2000;
// How often a running source looks whether the rest of its branch runs yet (the graph starts
// filters one by one and tells the source nothing).
constexpr int kBranchPollMs = 20;
// Pause before a failed stream is tried again, so that a broken camera does not spin the thread.
constexpr int kRetryMs = 1000;
// How long Stop waits for the hardware stream to go off.
constexpr std::chrono::milliseconds kStopWait{3000};

AM_MEDIA_TYPE mediaTypeOf(const V4l2Capability& cap)
{
    return makeVideoMediaType(cap.subtype, cap.width, cap.height, cap.avgTimePerFrame);
}

v4l2_format formatOf(const V4l2Capability& cap)
{
    v4l2_format format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    format.fmt.pix.width = std::uint32_t(cap.width);
    format.fmt.pix.height = std::uint32_t(cap.height);
    format.fmt.pix.pixelformat = cap.fourcc;
    // V4L2_FIELD_ANY leaves the field order to the driver; only the size and pixel format are
    // checked afterwards, by granted.
    format.fmt.pix.field = V4L2_FIELD_ANY;
    return format;
}

// Drivers adjust a format they cannot take instead of refusing it; frames of another size or
// encoding than the media type says must not be passed on as if they were the asked-for ones.
bool granted(const v4l2_format& format, const V4l2Capability& cap)
{
    return format.fmt.pix.pixelformat == cap.fourcc && format.fmt.pix.width == std::uint32_t(cap.width)
           && format.fmt.pix.height == std::uint32_t(cap.height);
}

// Source filters that hold a node open, by system and path. A source is added once it holds its
// node and removed in its destructor before the node is closed, so under the lock every listed
// source's descriptor is open.
struct HeldNodes
{
    using Key = std::pair<const V4l2System*, std::string>;
    std::mutex mutex;
    // A multimap, as nothing stops two sources of one system from holding the same path, each with
    // its own descriptor.
    std::multimap<Key, const V4l2Source*> sources;

    static HeldNodes& instance()
    {
        static HeldNodes held;
        return held;
    }
    void add(const V4l2System& system, const std::string& path, const V4l2Source* source)
    {
        std::lock_guard<std::mutex> lock(mutex);
        sources.emplace(Key(&system, path), source);
    }
    void remove(const V4l2System& system, const std::string& path, const V4l2Source* source)
    {
        std::lock_guard<std::mutex> lock(mutex);
        const auto range = sources.equal_range(Key(&system, path));
        // Only this source's entry is erased; others at the same path stay, and a source not
        // listed leaves the table unchanged.
        for (auto it = range.first; it != range.second; ++it) {
            if (it->second == source) {
                sources.erase(it);
                return;
            }
        }
    }
};

bool controlExists(const V4l2Node& node, std::uint32_t id)
{
    const auto control = node.queryControl(id);
    // A control that exists but is disabled counts as absent.
    return control && !(control->flags & V4L2_CTRL_FLAG_DISABLED);
}

class V4l2Pin : public PinImpl, public IAMStreamConfig
{
public:
    // The pin holds its filter weakly: each call fetches the source and answers E_FAIL once it is
    // gone, so the pin does not keep the source alive.
    explicit V4l2Pin(std::weak_ptr<FilterBase> owner)
        : PinImpl(std::move(owner), PINDIR_OUTPUT, PIN_CATEGORY_CAPTURE)
    {
    }

    HRESULT GetNumberOfCapabilities(int& count, int& size) override
    {
        auto s = source();
        return s ? s->getNumberOfCapabilities(count, size) : E_FAIL;
    }
    HRESULT GetStreamCaps(int index, AM_MEDIA_TYPE& type) override
    {
        auto s = source();
        return s ? s->getStreamCaps(index, type) : E_FAIL;
    }
    HRESULT SetFormat(const AM_MEDIA_TYPE& type) override
    {
        auto s = source();
        return s ? s->setFormat(type) : E_FAIL;
    }
    HRESULT GetFormat(AM_MEDIA_TYPE& type) override
    {
        auto s = source();
        return s ? s->getFormat(type) : E_FAIL;
    }

private:
    std::shared_ptr<V4l2Source> source() const { return std::dynamic_pointer_cast<V4l2Source>(owner()); }
};

} // namespace

HRESULT V4l2Source::create(const std::shared_ptr<V4l2System>& system, const V4l2NodeInfo& info,
                           std::shared_ptr<IBaseFilter>& out)
{
    out.reset();
    // The node is opened and checked before anything is read, so a node number that another device
    // took since enumeration is rejected rather than described. On any early return the local node
    // closes its descriptor in its destructor.
    V4l2Node node(system);
    if (const int error = node.open(info.path))
        return hresultFromErrno(error);
    v4l2_capability caps{};
    if (const int error = node.queryCap(caps))
        return error == ENOTTY ? VFW_E_DEVICE_GONE : hresultFromErrno(error); // no V4L2 node any more
    const V4l2NodeInfo now = describeNode(info.path, caps);
    if (!isCaptureNode(caps.capabilities, caps.device_caps) || now.busInfo != info.busInfo || now.name != info.name)
        return VFW_E_DEVICE_GONE; // another device took the node number
    std::vector<FormatSizes> formats;
    if (const int error = node.formats(formats))
        return hresultFromErrno(error);
    std::vector<V4l2Capability> capabilities = capabilitiesOf(formats);
    // Each capability gets the shortest interval listed for its fourcc and size, or 0 where the
    // driver gives none. This costs one round of ioctls per capability.
    for (V4l2Capability& cap : capabilities)
        cap.avgTimePerFrame = node.shortestInterval(cap.fourcc, cap.width, cap.height);

    // Made last, so no earlier failure has it to close; non-blocking, so neither wake nor the
    // reads of the counter ever wait.
    const int wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd < 0)
        return hresultFromErrno(errno);
    // The node moves into the source, which owns the descriptor from here on.
    std::shared_ptr<V4l2Source> source(new V4l2Source(now, std::move(node), wakeFd, std::move(capabilities)));
    out = source;
    return S_OK;
}

std::optional<V4l2NodeInfo> V4l2Source::heldNode(const V4l2System& system, const std::string& path)
{
    HeldNodes& held = HeldNodes::instance();
    // The lock keeps every listed source from closing its node while its descriptor is asked; the
    // query may run beside the source's streaming thread, as the driver serialises the two.
    std::lock_guard<std::mutex> lock(held.mutex);
    const auto range = held.sources.equal_range(HeldNodes::Key(&system, path));
    if (range.first == range.second)
        return std::nullopt;
    // The description comes from the source added last at this path, the entry just before the
    // range end.
    V4l2NodeInfo info = std::prev(range.second)->second->m_info;
    for (auto it = range.first; it != range.second; ++it) {
        v4l2_capability caps{};
        const int error = it->second->m_node.queryCap(caps);
        // Every holder is asked. One descriptor whose device is gone is enough to set renewed,
        // while other errors leave it unset.
        if (error && hresultFromErrno(error) == VFW_E_DEVICE_GONE)
            info.renewed = true;
    }
    return info;
}

V4l2Source::V4l2Source(V4l2NodeInfo info, V4l2Node node, int wakeFd, std::vector<V4l2Capability> caps)
    : m_info(std::move(info))
    , m_node(std::move(node))
    , m_wakeFd(wakeFd)
    , m_caps(std::move(caps))
{
    // m_brightness stays empty when the control is missing or procAmpRangeOf refuses it, which
    // also withdraws IAMVideoProcAmp in offersInterface.
    if (const auto control = m_node.queryControl(V4L2_CID_BRIGHTNESS))
        m_brightness = procAmpRangeOf(*control);
    if (controlExists(m_node, V4L2_CID_HFLIP))
        m_flipCaps |= VideoControlFlag_FlipHorizontal;
    if (controlExists(m_node, V4L2_CID_VFLIP))
        m_flipCaps |= VideoControlFlag_FlipVertical;
    // Listed last, once the node is open and described, which keeps the HeldNodes rule that every
    // listed source holds an open descriptor.
    HeldNodes::instance().add(m_node.system(), m_info.path, this);
}

V4l2Source::~V4l2Source()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Quit is set under the lock before the wake, so the streaming thread sees it at its next
        // check at the loop head and leaves.
        m_quit = true;
    }
    wake();
    if (m_thread.joinable()) {
        // When the last reference drops on the streaming thread itself, std::thread refuses a join
        // from that same thread, so the thread is detached instead.
        if (m_thread.get_id() == std::this_thread::get_id())
            m_thread.detach();
        else
            m_thread.join();
    }
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
    // Removed before the members are destroyed, so m_node's descriptor is still open for as long
    // as heldNode can reach this source.
    HeldNodes::instance().remove(m_node.system(), m_info.path, this);
}

bool V4l2Source::offersInterface(const IID& iid) const
{
    // Every interface is offered except IAMVideoProcAmp, which needs a usable brightness control.
    if (iid == IAMVideoProcAmp::iid())
        return m_brightness.has_value();
    return true;
}

GUID V4l2Source::currentSubtype() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // GUID{} while the index points at no capability, such as a negative index.
    if (m_formatIndex < 0 || std::size_t(m_formatIndex) >= m_caps.size())
        return GUID{};
    return m_caps[std::size_t(m_formatIndex)].subtype;
}

bool V4l2Source::selectSubtype(const GUID& subtype)
{
    // The first capability of the subtype in list order is chosen. Unlike setFormat, nothing is
    // sent to the driver here, so a refusal shows only when the stream starts.
    for (std::size_t i = 0; i < m_caps.size(); ++i) {
        if (m_caps[i].subtype == subtype) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_formatIndex = int(i);
            return true;
        }
    }
    return false;
}

HRESULT V4l2Source::getNumberOfCapabilities(int& count, int& size)
{
    if (Faults::hit(FaultStep::GetNumberOfCapabilities))
        return E_FAIL;
    // Clamped to INT_MAX so that a huge list cannot wrap the int count.
    count = int(std::min<std::size_t>(m_caps.size(), INT_MAX));
    size = int(sizeof(VIDEOINFOHEADER));
    return S_OK;
}

HRESULT V4l2Source::getStreamCaps(int index, AM_MEDIA_TYPE& type)
{
    if (Faults::hit(FaultStep::GetStreamCaps))
        return E_FAIL;
    if (index < 0 || std::size_t(index) >= m_caps.size())
        return S_FALSE;
    type = mediaTypeOf(m_caps[std::size_t(index)]);
    return S_OK;
}

HRESULT V4l2Source::setFormat(const AM_MEDIA_TYPE& type)
{
    if (Faults::hit(FaultStep::SetFormat))
        return E_FAIL;
    if (isRunning())
        return VFW_E_WRONG_STATE;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_streaming)
            return VFW_E_WRONG_STATE; // a stream that did not answer Stop in time
        if (m_gone)
            return VFW_E_DEVICE_GONE;
    }
    const VIDEOINFOHEADER* info = type.videoInfo();
    // videoInfo() gives null when the type carries no video header, and such a type is refused
    // with the rest.
    if (type.majortype != MEDIATYPE_Video || type.formattype != FORMAT_VideoInfo || !info)
        return VFW_E_INVALIDMEDIATYPE;
    const auto it = std::find_if(m_caps.begin(), m_caps.end(), [&](const V4l2Capability& cap) {
        // Matched on subtype and size only. The frame rate and the other header fields of the
        // request are not compared, and a negative biHeight matches no capability.
        return cap.subtype == type.subtype && cap.width == info->biWidth && cap.height == info->biHeight;
    });
    if (it == m_caps.end())
        return VFW_E_INVALIDMEDIATYPE;
    // Set now, so that a refusing driver answers here rather than at the next run.
    v4l2_format format = formatOf(*it);
    const int error = m_node.ioctl(VIDIOC_S_FMT, &format);
    if (error) {
        // An S_FMT failure that turns out to be an unplugged camera sets m_gone; setFormat and
        // onRun then answer VFW_E_DEVICE_GONE.
        if (deviceGoneAfter(error)) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_gone = true;
            return VFW_E_DEVICE_GONE;
        }
        return hresultFromErrno(error);
    }
    if (!granted(format, *it))
        return VFW_E_INVALIDMEDIATYPE;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_formatIndex = int(it - m_caps.begin());
    return S_OK;
}

HRESULT V4l2Source::getFormat(AM_MEDIA_TYPE& type)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_formatIndex < 0 || std::size_t(m_formatIndex) >= m_caps.size())
        return E_FAIL;
    type = mediaTypeOf(m_caps[std::size_t(m_formatIndex)]);
    return S_OK;
}

HRESULT V4l2Source::GetCaps(const std::shared_ptr<IPin>&, long& caps)
{
    if (Faults::hit(FaultStep::GetCaps))
        return E_FAIL;
    caps = m_flipCaps;
    return S_OK;
}

HRESULT V4l2Source::GetMode(const std::shared_ptr<IPin>&, long& mode)
{
    if (Faults::hit(FaultStep::GetMode))
        return E_FAIL;
    auto current = [this](std::uint32_t id) -> std::optional<std::int32_t> {
        std::int32_t value = 0;
        if (m_node.control(id, value) != 0)
            return std::nullopt;
        return value;
    };
    // Both flip controls are read now. One that cannot be read counts as not flipped, so the call
    // succeeds on a node without flip controls.
    mode = flipModeOf(current(V4L2_CID_HFLIP), current(V4L2_CID_VFLIP));
    return S_OK;
}

HRESULT V4l2Source::SetMode(const std::shared_ptr<IPin>&, long)
{
    return E_NOTIMPL;
}

HRESULT V4l2Source::GetRange(long property, long& min, long& max, long& step, long& defaultValue,
                             long& capsFlags)
{
    if (Faults::hit(FaultStep::ProcAmpGetRange))
        return E_FAIL;
    // Brightness is the only property, and it is answered only when its range was usable.
    if (property != VideoProcAmp_Brightness || !m_brightness)
        return E_INVALIDARG;
    min = m_brightness->min;
    max = m_brightness->max;
    step = m_brightness->step;
    defaultValue = m_brightness->defaultValue;
    capsFlags = m_brightness->capsFlags;
    return S_OK;
}

HRESULT V4l2Source::Get(long property, long& value, long& flags)
{
    if (Faults::hit(FaultStep::ProcAmpGet))
        return E_FAIL;
    if (property != VideoProcAmp_Brightness || !m_brightness)
        return E_INVALIDARG;
    std::int32_t current = 0;
    // Read from the driver on each call; flags always report manual setting.
    if (const int error = m_node.control(V4L2_CID_BRIGHTNESS, current))
        return hresultFromErrno(error);
    value = current;
    flags = VideoProcAmp_Flags_Manual;
    return S_OK;
}

HRESULT V4l2Source::Set(long property, long value, long)
{
    if (Faults::hit(FaultStep::ProcAmpSet))
        return E_FAIL;
    if (property != VideoProcAmp_Brightness || !m_brightness)
        return E_INVALIDARG;
    // long may be wider than 32 bits, so values outside int32 are refused rather than cut. The
    // range from GetRange is not applied here; the driver's answer to S_CTRL decides.
    if (value < INT32_MIN || value > INT32_MAX)
        return E_INVALIDARG;
    return hresultFromErrno(m_node.setControl(V4L2_CID_BRIGHTNESS, std::int32_t(value)));
}

std::vector<std::shared_ptr<PinImpl>> V4l2Source::createPins()
{
    return {std::make_shared<V4l2Pin>(weakSelf())};
}

HRESULT V4l2Source::onRun()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_gone)
            return VFW_E_DEVICE_GONE;
        // The thread is created at most once per source, under the lock, and lives until
        // destruction; later runs only wake it. m_threadId serves onStop's check.
        if (!m_thread.joinable()) {
            m_thread = std::thread([this] { stream(); });
            m_threadId = m_thread.get_id();
        }
    }
    // Woken so that the thread reads the run state again at once, rather than after its current
    // wait.
    wake();
    return S_OK;
}

void V4l2Source::onStop()
{
    // Wakes the thread so that it sees the stopped state at once.
    wake();
    std::unique_lock<std::mutex> lock(m_mutex);
    // A callback that stops its own branch: the streaming thread turns the stream off as soon as
    // the callback returns.
    if (std::this_thread::get_id() == m_threadId)
        return;
    // Waits up to kStopWait (3 s) for markIdle. A timeout only logs: m_streaming stays true, and
    // setFormat answers VFW_E_WRONG_STATE until the thread clears it.
    if (!m_idle.wait_for(lock, kStopWait, [this] { return !m_streaming; }))
        qDebug() << "V4l2Source: the camera did not stop its stream in time";
}

bool V4l2Source::gone() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_gone;
}

void V4l2Source::wake()
{
    // eventfd adds each written 8-byte value to its counter, so wakes sent before the next read
    // pile up into one.
    const std::uint64_t one = 1;
    // A full counter already means "wake up"; nothing to do when the write fails.
    [[maybe_unused]] const ssize_t written = ::write(m_wakeFd, &one, sizeof(one));
}

void V4l2Source::waitForWake(int timeoutMs)
{
    pollfd fd{m_wakeFd, POLLIN, 0};
    // Sleeps up to timeoutMs or until a wake. The read resets the counter to 0, consuming every
    // pending wake.
    if (::poll(&fd, 1, timeoutMs) > 0 && (fd.revents & POLLIN)) {
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t read = ::read(m_wakeFd, &count, sizeof(count));
    }
}

bool V4l2Source::deviceGoneAfter(int error) const
{
    // A failing call on a camera that still answers the capability query is not treated as gone,
    // so the stream is tried again.
    if (hresultFromErrno(error) == VFW_E_DEVICE_GONE)
        return true;
    // Drivers report a stream broken by unplugging in several ways; a node that no longer answers
    // a capability query is gone.
    v4l2_capability caps{};
    const int queryError = m_node.queryCap(caps);
    return queryError != 0 && hresultFromErrno(queryError) == VFW_E_DEVICE_GONE;
}

void V4l2Source::markIdle()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_streaming = false;
    }
    // Notified after unlocking, so that onStop's waiter wakes to a free mutex.
    m_idle.notify_all();
}

int V4l2Source::startStreaming()
{
    V4l2Capability cap;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_formatIndex < 0 || std::size_t(m_formatIndex) >= m_caps.size())
            return EINVAL;
        // The capability is copied under the lock, so a later setFormat changes only the next
        // start.
        cap = m_caps[std::size_t(m_formatIndex)];
    }
    v4l2_format format = formatOf(cap);
    // The format is set again before each start, since selectSubtype only records the index and
    // the driver's current format may differ.
    if (const int error = m_node.ioctl(VIDIOC_S_FMT, &format))
        return error;
    if (!granted(format, cap))
        return EINVAL;
    v4l2_requestbuffers request{};
    request.count = kBufferCount;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    if (const int error = m_node.ioctl(VIDIOC_REQBUFS, &request))
        return error;
    // The driver may grant more or fewer buffers than kBufferCount (4). Zero means none could be
    // had, and is reported as ENOMEM.
    if (request.count == 0)
        return ENOMEM;
    m_buffers.reserve(request.count);
    int error = 0;
    for (std::uint32_t i = 0; i < request.count && !error; ++i) {
        v4l2_buffer buffer{};
        buffer.index = i;
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        // Each buffer is queried, mapped at the offset the driver gives and queued, stopping at
        // the first error.
        error = m_node.ioctl(VIDIOC_QUERYBUF, &buffer);
        if (error)
            break;
        void* start = m_node.system().mmap(buffer.length, PROT_READ | PROT_WRITE, MAP_SHARED, m_node.fd(),
                                           off_t(buffer.m.offset));
        if (start == MAP_FAILED) {
            error = errno;
            break;
        }
        // Recorded before QBUF, so stopStreaming unmaps it even when queuing fails.
        m_buffers.push_back(MappedBuffer{start, buffer.length});
        error = m_node.ioctl(VIDIOC_QBUF, &buffer);
    }
    if (!error) {
        int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        error = m_node.ioctl(VIDIOC_STREAMON, &type);
    }
    // Any failure undoes the partial setup. stopStreaming ignores the errors of its own ioctls, so
    // it also fits a stream that never turned on.
    if (error)
        stopStreaming();
    return error;
}

void V4l2Source::stopStreaming()
{
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // STREAMOFF also takes back every queued buffer. Its result is ignored, since the stream ends
    // here either way.
    m_node.ioctl(VIDIOC_STREAMOFF, &type);
    for (const MappedBuffer& buffer : m_buffers)
        m_node.system().munmap(buffer.start, buffer.length);
    m_buffers.clear();
    // The driver frees its buffers only once none is mapped.
    v4l2_requestbuffers request{};
    request.count = 0;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    m_node.ioctl(VIDIOC_REQBUFS, &request);
}

bool V4l2Source::deliverNext(double sampleTime, bool pollError)
{
    v4l2_buffer buffer{};
    buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffer.memory = V4L2_MEMORY_MMAP;
    int error = m_node.ioctl(VIDIOC_DQBUF, &buffer);
    if (error == EAGAIN)
        return !pollError; // an error state with nothing to dequeue needs a restart, not a spin
    if (!error && buffer.index < m_buffers.size()) {
        const MappedBuffer& mapped = m_buffers[buffer.index];
        // A buffer the driver marks as damaged carries no usable picture.
        if (!(buffer.flags & V4L2_BUF_FLAG_ERROR) && buffer.bytesused > 0) {
            // Clamped to the mapped length, so a larger bytesused cannot make deliverFrame read
            // past the mapping.
            const std::size_t length = std::min<std::size_t>(buffer.bytesused, mapped.length);
            deliverFrame(sampleTime, static_cast<unsigned char*>(mapped.start), long(length));
        }
        // The buffer returns to the driver right after the callback, so deliverFrame must not keep
        // the pointer.
        error = m_node.ioctl(VIDIOC_QBUF, &buffer);
    }
    if (!error)
        return true;
    // Only a failure that deviceGoneAfter confirms sets m_gone; other failures just make the
    // caller restart the stream.
    if (deviceGoneAfter(error)) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_gone = true;
    }
    return false;
}

void V4l2Source::stream()
{
    // Sample times are seconds since this thread started, on the steady clock, so wall-clock
    // changes do not shift them.
    const auto start = Clock::now();
    bool streaming = false;
    // A camera that keeps failing is reported once per run of failures, not at every retry.
    bool failureReported = false;
    // Turns the hardware stream off if it is on, and always clears m_streaming, so onStop's wait
    // ends on every path through the loop.
    auto stopHere = [&] {
        if (streaming)
            stopStreaming();
        streaming = false;
        markIdle();
    };
    for (;;) {
        bool run = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_quit)
                break;
            run = isRunning() && !m_gone;
        }
        if (!run) {
            stopHere();
            waitForWake(kRetryMs);
            continue;
        }
        if (!streaming) {
            if (!branchRunning()) {
                // The source waits for the rest of its branch, checking every kBranchPollMs (20
                // ms) or on a wake.
                waitForWake(kBranchPollMs);
                continue;
            }
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                // Checked again right before m_streaming is set, so a stop that came while
                // branchRunning was asked is not missed; the next pass then quits or goes idle.
                if (m_quit || !isRunning())
                    continue;
                // Set before the hardware start, so onStop also waits for an attempt in progress.
                m_streaming = true;
            }
            const int error = startStreaming();
            if (error) {
                const bool unplugged = deviceGoneAfter(error);
                if (unplugged) {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    m_gone = true;
                }
                markIdle();
                if (!failureReported)
                    qDebug() << "V4l2Source: cannot start the stream:" << strerror(error);
                failureReported = true;
                // An unplugged camera skips the pause: the next pass sees m_gone and goes idle at
                // once.
                if (!unplugged)
                    waitForWake(kRetryMs);
                continue;
            }
            streaming = true;
        }

        pollfd fds[2] = {{m_node.fd(), POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
        // Waits for a frame, a wake or kFrameTimeoutMs (2 s), whichever comes first.
        const int ready = m_node.system().poll(fds, 2, kFrameTimeoutMs);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            stopHere();
            waitForWake(kRetryMs);
            continue;
        }
        if (fds[1].revents & POLLIN) {
            // Drains the wake counter so the next poll does not return at once; the loop head then
            // rereads the state.
            std::uint64_t count = 0;
            [[maybe_unused]] const ssize_t read = ::read(m_wakeFd, &count, sizeof(count));
        }
        if (ready == 0) {
            if (!failureReported)
                qDebug() << "V4l2Source: no frame for" << kFrameTimeoutMs << "ms, restarting the stream";
            failureReported = true;
            // No frame within the timeout: the stream is stopped and then, without a pause,
            // started again on the next pass.
            stopHere();
            continue;
        }
        if (fds[0].revents & (POLLIN | POLLERR | POLLHUP | POLLNVAL)) {
            const double sampleTime = std::chrono::duration<double>(Clock::now() - start).count();
            // Readiness of the node resets failureReported, so the next run of failures is logged
            // again.
            failureReported = false;
            // The error flags go to deliverNext so that an error state with no buffer ends in a
            // restart rather than a busy loop.
            if (!deliverNext(sampleTime, fds[0].revents & (POLLERR | POLLHUP | POLLNVAL))) {
                stopHere();
                if (!gone())
                    waitForWake(kRetryMs);
            }
        }
    }
    stopHere();
}

} // namespace v4l2
} // namespace vcap
