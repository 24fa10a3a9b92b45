/*
 * Simulates V4L2 camera device nodes in-process so capture code can be tested without hardware.
 * Each open returns a real nonblocking eventfd that stands in for the device. open, ioctl, mmap,
 * munmap and poll act on Node records keyed by name and guarded by m_mutex. The test side adds
 * nodes, feeds frames, unplugs or replugs by bus info, injects failures and reads counters through
 * the query methods. Every state change writes to all open eventfds and notifies m_changed, so a
 * blocked poll wakes up and re-checks.
 */
#include "FakeV4l2.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <unistd.h>

namespace fakev4l2 {
namespace {

using Clock = std::chrono::steady_clock;

// Upper bound applied to REQBUFS counts; larger requests are clamped, not refused.
constexpr std::uint32_t kMaxBuffers = 32;

// Rounds up to whole pages; with 4096-byte pages, 5000 becomes (5000 + 4095) / 4096 * 4096 = 8192,
// while 614400 stays 614400.
std::size_t pageAligned(std::size_t length)
{
    const auto page = std::size_t(::sysconf(_SC_PAGESIZE));
    return (length + page - 1) / page * page;
}

// Zero-fills the field and copies at most size - 1 bytes, so the last byte stays zero and longer
// text is truncated.
void copyText(std::uint8_t* target, std::size_t size, const std::string& text)
{
    std::memset(target, 0, size);
    std::memcpy(target, text.data(), std::min(size - 1, text.size()));
}

} // namespace

// Builds a capture node numbered firstNumber and a metadata node numbered firstNumber + 1. Both
// share card and bus info, so unplug and plug act on the pair. The metadata node has no formats,
// so format and buffer ioctls on it return EINVAL.
std::vector<FakeNode> documentCamera(int firstNumber, const std::string& card, const std::string& busInfo)
{
    FakeNode capture;
    capture.name = "video" + std::to_string(firstNumber);
    capture.card = card;
    capture.busInfo = busInfo;
    capture.capabilities = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING
                           | V4L2_CAP_EXT_PIX_FORMAT | V4L2_CAP_DEVICE_CAPS;
    capture.deviceCaps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING | V4L2_CAP_EXT_PIX_FORMAT;
    capture.formats = {
        {V4L2_PIX_FMT_MJPEG,
         {{3264, 2448, {15, 10, 5}},
          {2592, 1944, {15, 10, 5}},
          {2048, 1536, {20, 15, 10, 5}},
          {1920, 1080, {30, 25, 20, 15, 10, 5}},
          {1600, 1200, {30, 25, 20, 15, 10, 5}},
          {1280, 720, {30, 25, 20, 15, 10, 5}},
          {1024, 768, {30, 25, 20, 15, 10, 5}},
          {800, 600, {30, 25, 20, 15, 10, 5}},
          {640, 480, {30, 25, 20, 15, 10, 5}},
          {320, 240, {30, 25, 20, 15, 10, 5}}}},
        {V4L2_PIX_FMT_YUYV,
         {{640, 480, {30, 25, 20, 15, 10, 5}},
          {800, 600, {20, 15, 10, 5}},
          {1280, 720, {10, 5}},
          {1920, 1080, {5}},
          {320, 240, {30, 25, 20, 15, 10, 5}}}},
    };
    capture.controls = {
        {V4L2_CID_BRIGHTNESS, V4L2_CTRL_TYPE_INTEGER, -64, 64, 1, 0, 0},
        {V4L2_CID_CONTRAST, V4L2_CTRL_TYPE_INTEGER, 0, 64, 1, 32, 0},
        {V4L2_CID_HFLIP, V4L2_CTRL_TYPE_BOOLEAN, 0, 1, 1, 0, 0},
        {V4L2_CID_VFLIP, V4L2_CTRL_TYPE_BOOLEAN, 0, 1, 1, 0, 0},
    };

    FakeNode metadata;
    metadata.name = "video" + std::to_string(firstNumber + 1);
    metadata.card = card;
    metadata.busInfo = busInfo;
    metadata.capabilities = capture.capabilities;
    metadata.deviceCaps = V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING | V4L2_CAP_EXT_PIX_FORMAT;
    return {capture, metadata};
}

// One MMAP buffer backed by its own memfd: view is the mapping fillBuffers writes into, and client
// mmaps map the same memfd so they see those bytes.
struct FakeV4l2::Buffer
{
    enum class State { Dequeued, Queued, Done };

    std::uint32_t index = 0;
    std::size_t length = 0;
    // Offset that QUERYBUF reports as m.offset and that mmap matches to pick this buffer.
    std::uint32_t offset = 0;
    int memfd = -1;
    unsigned char* view = nullptr; // the driver's own view of the memory
    State state = State::Dequeued;
    std::uint32_t bytesUsed = 0;
    std::uint32_t flags = 0;
    std::uint32_t sequence = 0;
    // Number of live client mappings; while above zero, REQBUFS refuses with EBUSY.
    int mapped = 0;

    // Mappings hold a shared_ptr to the buffer, so this runs only once the node has dropped it and
    // every recorded mapping is gone.
    ~Buffer()
    {
        if (view)
            ::munmap(view, pageAligned(length));
        if (memfd >= 0)
            ::close(memfd);
    }
};

// Per-node state; a descriptor is only valid while its recorded generation equals this node's
// generation and the node is present.
struct FakeV4l2::Node
{
    FakeNode description;
    bool present = true;
    int generation = 0;
    v4l2_pix_format format{};
    std::map<std::uint32_t, std::int32_t> values;
    std::vector<std::shared_ptr<Buffer>> buffers;
    int owner = -1; // the descriptor that allocated the buffers
    bool streaming = false;
    // Indices of buffers queued by QBUF and waiting for a frame, oldest first.
    std::deque<std::uint32_t> queued;
    // Indices of filled buffers waiting for DQBUF, in fill order.
    std::deque<std::uint32_t> done;
    // Frames fed by the test that have no queued buffer yet; they survive STREAMOFF and are
    // dropped only by unplug.
    std::deque<FakeFrame> waiting;
    std::uint32_t sequence = 0;
    int streamOns = 0;
    int formatsWhileBusy = 0;
    int controlWrites = 0;
    // Keyed by ioctl request; the entry stays after its count reaches zero but is then ignored.
    std::map<unsigned long, std::pair<int, int>> failures; // request: errno, count
};

FakeV4l2::FakeV4l2(std::string folder)
    : m_folder(std::move(folder))
{
}

// Unmaps client mappings still recorded and closes the eventfds of descriptors never closed
// through close().
FakeV4l2::~FakeV4l2()
{
    for (const auto& mapping : m_mappings)
        ::munmap(mapping.first, mapping.second.length);
    for (const auto& descriptor : m_descriptors)
        ::close(descriptor.first);
}

void FakeV4l2::addNodes(const std::vector<FakeNode>& nodes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const FakeNode& description : nodes) {
        auto node = std::make_unique<Node>();
        node->description = description;
        // New nodes start with no buffers, so reset's setFormat cannot hit EBUSY here.
        reset(*node);
        m_nodes[description.name] = std::move(node);
    }
}

void FakeV4l2::addEntries(const std::vector<std::string>& names)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.insert(m_entries.end(), names.begin(), names.end());
}

void FakeV4l2::setFolderError(int error)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_folderError = error;
}

// kick wakes any thread blocked in poll so it re-reads the timeout mode on its next pass.
void FakeV4l2::setTimeouts(Timeouts timeouts)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_timeouts = timeouts;
    kick();
}

void FakeV4l2::failNext(const std::string& name, unsigned long request, int error, int count)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (Node* node = nodeOf(name))
        node->failures[request] = {error, count};
}

// Restores the first listed format at its first size, applied through setFormat so sizeimage is
// derived, then sets each control to its default. Nodes without formats keep a zeroed format.
void FakeV4l2::reset(Node& node)
{
    node.format = v4l2_pix_format{};
    if (!node.description.formats.empty() && !node.description.formats.front().sizes.empty()) {
        v4l2_format format{};
        format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        format.fmt.pix.pixelformat = node.description.formats.front().fourcc;
        format.fmt.pix.width = node.description.formats.front().sizes.front().width;
        format.fmt.pix.height = node.description.formats.front().sizes.front().height;
        setFormat(node, format, true);
    }
    node.values.clear();
    for (const FakeControl& control : node.description.controls)
        node.values[control.id] = control.defaultValue;
}

FakeV4l2::Node* FakeV4l2::nodeOf(const std::string& name)
{
    const auto it = m_nodes.find(name);
    return it == m_nodes.end() ? nullptr : it->second.get();
}

const FakeV4l2::Node* FakeV4l2::nodeOf(const std::string& name) const
{
    const auto it = m_nodes.find(name);
    return it == m_nodes.end() ? nullptr : it->second.get();
}

// Returns EBADF for a descriptor never opened here, and ENODEV when the node is gone, unplugged,
// or was unplugged and replugged since this descriptor was opened.
FakeV4l2::Node* FakeV4l2::liveNode(int fd, int& error)
{
    const auto it = m_descriptors.find(fd);
    if (it == m_descriptors.end()) {
        error = EBADF;
        return nullptr;
    }
    Node* node = nodeOf(it->second.node);
    if (!node || !node->present || node->generation != it->second.generation) {
        error = ENODEV;
        return nullptr;
    }
    error = 0;
    return node;
}

// Adding 1 to each eventfd counter makes it readable; the counter stays set until poll drains it,
// so a change made before a poller blocks is still seen.
void FakeV4l2::kick()
{
    for (const auto& descriptor : m_descriptors) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(descriptor.first, &one, sizeof(one));
    }
    m_changed.notify_all();
}

// Bumping generation makes every descriptor opened so far stale for good, even after a later plug.
void FakeV4l2::unplug(const std::string& busInfo)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& entry : m_nodes) {
        Node& node = *entry.second;
        if (node.description.busInfo != busInfo)
            continue;
        node.present = false;
        ++node.generation;
        // Mapped memory stays valid for whoever mapped it until it is unmapped.
        node.streaming = false;
        node.queued.clear();
        node.done.clear();
        node.waiting.clear();
        node.buffers.clear();
        node.owner = -1;
    }
    kick();
}

// Only absent nodes are revived; reset brings back the default format and control values, while
// the generation stays as unplug left it.
void FakeV4l2::plug(const std::string& busInfo)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& entry : m_nodes) {
        Node& node = *entry.second;
        if (node.description.busInfo != busInfo || node.present)
            continue;
        node.present = true;
        reset(node);
    }
    kick();
}

// Frames for unknown or absent nodes are dropped. Otherwise the frame waits and is delivered as
// soon as streaming is on and a buffer is queued.
void FakeV4l2::feed(const std::string& name, const FakeFrame& frame)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Node* node = nodeOf(name);
    if (!node || !node->present)
        return;
    node->waiting.push_back(frame);
    fillBuffers(*node);
}

// Pairs the oldest waiting frame with the oldest queued buffer until one runs out. For a
// 614400-byte buffer and a 700000-byte frame, 614400 bytes are copied, the error flag is set and
// bytesUsed is 614400, unless the frame sets bytesUsed itself.
void FakeV4l2::fillBuffers(Node& node)
{
    bool filled = false;
    while (node.streaming && !node.waiting.empty() && !node.queued.empty()) {
        const FakeFrame frame = node.waiting.front();
        node.waiting.pop_front();
        Buffer& buffer = *node.buffers.at(node.queued.front());
        node.queued.pop_front();
        const std::size_t size = std::size_t(frame.data.size());
        std::memcpy(buffer.view, frame.data.constData(), std::min(size, buffer.length));
        buffer.flags = frame.flags;
        // As uvcvideo does with a frame larger than the buffer: what fits, marked as damaged.
        if (size > buffer.length)
            buffer.flags |= V4L2_BUF_FLAG_ERROR;
        buffer.bytesUsed = frame.bytesUsed ? *frame.bytesUsed : std::uint32_t(std::min(size, buffer.length));
        // node.sequence is only incremented here, so numbering continues across STREAMOFF.
        buffer.sequence = node.sequence++;
        buffer.state = Buffer::State::Done;
        node.done.push_back(buffer.index);
        filled = true;
    }
    if (filled)
        kick();
}

bool FakeV4l2::streaming(const std::string& name) const
{
    return inspect(name, [](const Node& node) { return node.streaming; });
}

int FakeV4l2::streamOnCount(const std::string& name) const
{
    return inspect(name, [](const Node& node) { return node.streamOns; });
}

int FakeV4l2::waitingFrames(const std::string& name) const
{
    return inspect(name, [](const Node& node) { return int(node.waiting.size()); });
}

// Counts buffers queued for filling plus filled ones not yet dequeued.
int FakeV4l2::buffersWithDriver(const std::string& name) const
{
    return inspect(name, [](const Node& node) { return int(node.queued.size() + node.done.size()); });
}

int FakeV4l2::allocatedBuffers(const std::string& name) const
{
    return inspect(name, [](const Node& node) { return int(node.buffers.size()); });
}

v4l2_pix_format FakeV4l2::format(const std::string& name) const
{
    return inspect(name, [](const Node& node) { return node.format; });
}

int FakeV4l2::formatsWhileBusy(const std::string& name) const
{
    return inspect(name, [](const Node& node) { return node.formatsWhileBusy; });
}

std::int32_t FakeV4l2::controlValue(const std::string& name, std::uint32_t id) const
{
    return inspect(name, [id](const Node& node) {
        const auto it = node.values.find(id);
        return it == node.values.end() ? 0 : it->second;
    });
}

int FakeV4l2::controlWrites(const std::string& name) const
{
    return inspect(name, [](const Node& node) { return node.controlWrites; });
}

int FakeV4l2::openDescriptors() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return int(m_descriptors.size());
}

int FakeV4l2::blockingOpens() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_blockingOpens;
}

int FakeV4l2::mappings() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return int(m_mappings.size());
}

int FakeV4l2::pollWaiters() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pollWaiters;
}

// Returns ENOENT for any other folder, then the configured folder error, else ".", "..", each
// present node's name and the extra entries in the order they were added.
int FakeV4l2::listFolder(const std::string& folder, std::vector<std::string>& names)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    names.clear();
    if (folder != m_folder)
        return ENOENT;
    if (m_folderError)
        return m_folderError;
    names = {".", ".."};
    for (const auto& entry : m_nodes) {
        if (entry.second->present)
            names.push_back(entry.first);
    }
    names.insert(names.end(), m_entries.begin(), m_entries.end());
    return 0;
}

// Counts opens without O_NONBLOCK even when they fail. The path must be the folder, a slash and a
// node name.
int FakeV4l2::open(const std::string& path, int flags)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!(flags & O_NONBLOCK))
        ++m_blockingOpens;
    const std::string prefix = m_folder + "/";
    Node* node = path.compare(0, prefix.size(), prefix) == 0 ? nodeOf(path.substr(prefix.size())) : nullptr;
    int error = 0;
    if (!node || !node->present)
        error = ENOENT;
    else if (node->description.openError)
        error = node->description.openError;
    else if (node->description.exclusive) {
        // Only descriptors of the current generation block an exclusive open; stale ones left from
        // before an unplug do not.
        for (const auto& descriptor : m_descriptors) {
            if (descriptor.second.node == node->description.name && descriptor.second.generation == node->generation)
                error = EBUSY;
        }
    }
    if (error) {
        errno = error;
        return -1;
    }
    // The eventfd is the descriptor the caller sees; if creating it fails, errno is left as
    // eventfd set it.
    const int fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (fd < 0)
        return -1;
    m_descriptors[fd] = Descriptor{node->description.name, node->generation};
    m_changed.notify_all();
    return fd;
}

// If this descriptor owns a live node's buffers, streaming stops and the buffers are freed. A
// stale owner has nothing to free, since unplug already cleared the node.
int FakeV4l2::close(int fd)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_descriptors.find(fd);
    if (it == m_descriptors.end()) {
        errno = EBADF;
        return -1;
    }
    int error = 0;
    if (Node* node = liveNode(fd, error); node && node->owner == fd) {
        // Closing the owner frees the queue; mapped memory stays valid until it is unmapped.
        node->streaming = false;
        node->queued.clear();
        node->done.clear();
        node->buffers.clear();
        node->owner = -1;
    }
    m_descriptors.erase(it);
    ::close(fd);
    m_changed.notify_all();
    return 0;
}

// Injected failures come first. After failNext(name, VIDIOC_DQBUF, EIO, 2), the next two DQBUF
// calls fail with EIO and the third runs normally. Nodes whose description is not V4L2 answer
// ENOTTY.
int FakeV4l2::ioctl(int fd, unsigned long request, void* argument)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    int error = 0;
    Node* node = liveNode(fd, error);
    if (node) {
        auto failure = node->failures.find(request);
        if (failure != node->failures.end() && failure->second.second > 0) {
            --failure->second.second;
            error = failure->second.first;
        } else if (!node->description.v4l2) {
            error = ENOTTY;
        } else {
            error = ioctlLocked(*node, fd, request, argument);
        }
    }
    m_changed.notify_all();
    if (error) {
        errno = error;
        return -1;
    }
    return 0;
}

// With apply false, as for TRY_FMT, the caller's format is still rewritten to what would be
// chosen, but the node keeps its format. With apply true and buffers allocated, it returns EBUSY
// and counts the attempt.
int FakeV4l2::setFormat(Node& node, v4l2_format& format, bool apply)
{
    if (format.type != V4L2_BUF_TYPE_VIDEO_CAPTURE || node.description.formats.empty())
        return EINVAL;
    if (apply && !node.buffers.empty()) {
        ++node.formatsWhileBusy;
        return EBUSY;
    }
    // As drivers do: an unknown format or size is adjusted to one the device has, never refused.
    const auto& formats = node.description.formats;
    auto known = std::find_if(formats.begin(), formats.end(),
                              [&](const FakeFormat& f) { return f.fourcc == format.fmt.pix.pixelformat; });
    // An unknown fourcc falls back to the first format, and below an unknown size falls back to
    // that format's first size.
    if (known == formats.end())
        known = formats.begin();
    const auto sized = std::find_if(known->sizes.begin(), known->sizes.end(), [&](const FakeSize& s) {
        return s.width == format.fmt.pix.width && s.height == format.fmt.pix.height;
    });
    const FakeSize& size = sized == known->sizes.end() ? known->sizes.front() : *sized;
    v4l2_pix_format& pix = format.fmt.pix;
    pix.pixelformat = known->fourcc;
    pix.width = size.width;
    pix.height = size.height;
    pix.field = V4L2_FIELD_NONE;
    pix.colorspace = V4L2_COLORSPACE_SRGB;
    // YUYV packs two bytes per pixel: 1280x720 gives bytesperline 2560 and sizeimage 1843200.
    // Other formats get w*h, e.g. 2073600 for 1920x1080, with bytesperline 0.
    if (known->fourcc == V4L2_PIX_FMT_YUYV) {
        pix.bytesperline = size.width * 2;
        pix.sizeimage = size.width * size.height * 2;
    } else {
        pix.bytesperline = 0;
        pix.sizeimage = size.width * size.height;
    }
    // The node's hook may rewrite the result after the defaults are filled in, and before it is
    // stored.
    if (node.description.adjustFormat)
        node.description.adjustFormat(format);
    if (apply)
        node.format = pix;
    return 0;
}

// Returns every buffer to Dequeued and forgets both queues, but keeps the buffers and the frames
// still waiting.
void FakeV4l2::streamOff(Node& node)
{
    node.streaming = false;
    node.queued.clear();
    node.done.clear();
    for (const auto& buffer : node.buffers)
        buffer->state = Buffer::State::Dequeued;
}

void FakeV4l2::freeBuffers(Node& node)
{
    streamOff(node);
    node.buffers.clear();
    node.owner = -1;
}

// Only the owner, or anyone when no owner is set, may reallocate, and only while not streaming and
// with no buffer mapped. A count of 0 frees the buffers and releases ownership.
int FakeV4l2::requestBuffers(Node& node, int fd, v4l2_requestbuffers& request)
{
    if (request.type != V4L2_BUF_TYPE_VIDEO_CAPTURE || request.memory != V4L2_MEMORY_MMAP
        || node.description.formats.empty())
        return EINVAL;
    if (node.owner >= 0 && node.owner != fd)
        return EBUSY;
    if (node.streaming)
        return EBUSY;
    for (const auto& buffer : node.buffers) {
        if (buffer->mapped > 0)
            return EBUSY;
    }
    freeBuffers(node);
    if (request.count == 0)
        return 0;
    request.count = std::min(request.count, kMaxBuffers);
    // Buffers are sized from the format in effect now. With sizeimage 614400 and 4096-byte pages,
    // four buffers get offsets 0, 614400, 1228800 and 1843200.
    const std::size_t length = node.format.sizeimage;
    for (std::uint32_t i = 0; i < request.count; ++i) {
        auto buffer = std::make_shared<Buffer>();
        buffer->index = i;
        buffer->length = length;
        buffer->offset = std::uint32_t(i * pageAligned(length));
        buffer->memfd = ::memfd_create("fakev4l2", MFD_CLOEXEC);
        if (buffer->memfd < 0 || ::ftruncate(buffer->memfd, off_t(pageAligned(length))) != 0)
            return ENOMEM;
        void* view = ::mmap(nullptr, pageAligned(length), PROT_READ | PROT_WRITE, MAP_SHARED, buffer->memfd, 0);
        if (view == MAP_FAILED)
            return ENOMEM;
        buffer->view = static_cast<unsigned char*>(view);
        node.buffers.push_back(std::move(buffer));
    }
    // Ownership goes to the allocating descriptor; QBUF, DQBUF and STREAMON/STREAMOFF from other
    // descriptors are then refused.
    node.owner = fd;
    return 0;
}

int FakeV4l2::ioctlLocked(Node& node, int fd, unsigned long request, void* argument)
{
    switch (request) {
    case VIDIOC_QUERYCAP: {
        auto& caps = *static_cast<v4l2_capability*>(argument);
        caps = v4l2_capability{};
        copyText(caps.driver, sizeof(caps.driver), "uvcvideo");
        copyText(caps.card, sizeof(caps.card), node.description.card);
        copyText(caps.bus_info, sizeof(caps.bus_info), node.description.busInfo);
        caps.version = 0x060100; // 6.1.0
        caps.capabilities = node.description.capabilities;
        caps.device_caps = node.description.deviceCaps;
        return 0;
    }
    case VIDIOC_ENUM_FMT: {
        auto& desc = *static_cast<v4l2_fmtdesc*>(argument);
        if (desc.type != V4L2_BUF_TYPE_VIDEO_CAPTURE || desc.index >= node.description.formats.size())
            return EINVAL;
        desc.pixelformat = node.description.formats[desc.index].fourcc;
        // Any format other than MJPEG is described as YUYV and reported uncompressed.
        desc.flags = desc.pixelformat == V4L2_PIX_FMT_MJPEG ? V4L2_FMT_FLAG_COMPRESSED : 0;
        copyText(desc.description, sizeof(desc.description), desc.pixelformat == V4L2_PIX_FMT_MJPEG ? "Motion-JPEG" : "YUYV 4:2:2");
        return 0;
    }
    case VIDIOC_ENUM_FRAMESIZES: {
        auto& size = *static_cast<v4l2_frmsizeenum*>(argument);
        for (const FakeFormat& format : node.description.formats) {
            if (format.fourcc != size.pixel_format)
                continue;
            if (size.index >= format.sizes.size())
                return EINVAL;
            size.type = V4L2_FRMSIZE_TYPE_DISCRETE;
            size.discrete.width = format.sizes[size.index].width;
            size.discrete.height = format.sizes[size.index].height;
            return 0;
        }
        return EINVAL;
    }
    // Intervals are 1/fps in the listed order; for YUYV 1280x720, index 0 gives 1/10, index 1
    // gives 1/5 and index 2 gives EINVAL.
    case VIDIOC_ENUM_FRAMEINTERVALS: {
        auto& interval = *static_cast<v4l2_frmivalenum*>(argument);
        for (const FakeFormat& format : node.description.formats) {
            if (format.fourcc != interval.pixel_format)
                continue;
            for (const FakeSize& size : format.sizes) {
                if (size.width != interval.width || size.height != interval.height)
                    continue;
                if (interval.index >= size.framesPerSecond.size())
                    return EINVAL;
                interval.type = V4L2_FRMIVAL_TYPE_DISCRETE;
                interval.discrete.numerator = 1;
                interval.discrete.denominator = size.framesPerSecond[interval.index];
                return 0;
            }
        }
        return EINVAL;
    }
    case VIDIOC_G_FMT: {
        auto& format = *static_cast<v4l2_format*>(argument);
        if (format.type != V4L2_BUF_TYPE_VIDEO_CAPTURE || node.description.formats.empty())
            return EINVAL;
        format.fmt.pix = node.format;
        return 0;
    }
    case VIDIOC_S_FMT:
        return setFormat(node, *static_cast<v4l2_format*>(argument), true);
    case VIDIOC_TRY_FMT:
        return setFormat(node, *static_cast<v4l2_format*>(argument), false);
    case VIDIOC_REQBUFS:
        return requestBuffers(node, fd, *static_cast<v4l2_requestbuffers*>(argument));
    case VIDIOC_QUERYBUF:
    case VIDIOC_QBUF:
    case VIDIOC_DQBUF: {
        auto& buffer = *static_cast<v4l2_buffer*>(argument);
        if (buffer.type != V4L2_BUF_TYPE_VIDEO_CAPTURE || buffer.memory != V4L2_MEMORY_MMAP)
            return EINVAL;
        // QUERYBUF works from any descriptor; QBUF and DQBUF need the owner.
        if (request != VIDIOC_QUERYBUF && node.owner != fd)
            return EBUSY;
        if (request == VIDIOC_DQBUF) {
            if (!node.streaming)
                return EINVAL;
            // Returns EAGAIN even for a descriptor opened without O_NONBLOCK.
            if (node.done.empty())
                return EAGAIN; // the descriptor does not block
            buffer.index = node.done.front();
            node.done.pop_front();
            node.buffers[buffer.index]->state = Buffer::State::Dequeued;
        }
        if (buffer.index >= node.buffers.size())
            return EINVAL;
        Buffer& ours = *node.buffers[buffer.index];
        if (request == VIDIOC_QBUF) {
            if (ours.state != Buffer::State::Dequeued)
                return EINVAL;
            ours.state = Buffer::State::Queued;
            node.queued.push_back(ours.index);
            // A waiting frame may fill this buffer at once, so the reply can already show it as
            // done.
            fillBuffers(node);
        }
        buffer.length = std::uint32_t(ours.length);
        buffer.m.offset = ours.offset;
        // Only the error bit survives from the frame's flags; the others come from the buffer's
        // state and mapping count.
        buffer.bytesused = ours.state == Buffer::State::Queued ? 0 : ours.bytesUsed;
        buffer.sequence = ours.sequence;
        buffer.field = V4L2_FIELD_NONE;
        buffer.flags = ours.flags & V4L2_BUF_FLAG_ERROR;
        if (ours.mapped > 0)
            buffer.flags |= V4L2_BUF_FLAG_MAPPED;
        if (ours.state == Buffer::State::Queued)
            buffer.flags |= V4L2_BUF_FLAG_QUEUED;
        if (ours.state == Buffer::State::Done)
            buffer.flags |= V4L2_BUF_FLAG_DONE;
        return 0;
    }
    case VIDIOC_STREAMON:
    case VIDIOC_STREAMOFF: {
        // The argument is the buffer type as an int.
        if (*static_cast<int*>(argument) != V4L2_BUF_TYPE_VIDEO_CAPTURE)
            return EINVAL;
        if (node.owner != fd)
            return node.owner < 0 && request == VIDIOC_STREAMOFF ? 0 : (node.owner < 0 ? EINVAL : EBUSY);
        if (request == VIDIOC_STREAMOFF) {
            streamOff(node);
            return 0;
        }
        // A repeated STREAMON is accepted but counted only once.
        if (!node.streaming) {
            node.streaming = true;
            ++node.streamOns;
            fillBuffers(node);
        }
        return 0;
    }
    case VIDIOC_QUERYCTRL: {
        auto& query = *static_cast<v4l2_queryctrl*>(argument);
        for (const FakeControl& control : node.description.controls) {
            if (control.id != query.id)
                continue;
            query.type = control.type;
            copyText(query.name, sizeof(query.name), "control");
            query.minimum = control.minimum;
            query.maximum = control.maximum;
            query.step = control.step;
            query.default_value = control.defaultValue;
            query.flags = control.flags;
            return 0;
        }
        return EINVAL;
    }
    case VIDIOC_G_CTRL:
    case VIDIOC_S_CTRL: {
        auto& value = *static_cast<v4l2_control*>(argument);
        for (const FakeControl& control : node.description.controls) {
            if (control.id != value.id)
                continue;
            if (request == VIDIOC_G_CTRL) {
                value.value = node.values[control.id];
                return 0;
            }
            // Values outside minimum..maximum get ERANGE; only accepted writes count toward
            // controlWrites.
            if (value.value < control.minimum || value.value > control.maximum)
                return ERANGE;
            ++node.controlWrites;
            node.values[control.id] = value.value;
            return 0;
        }
        return EINVAL;
    }
    default:
        return ENOTTY;
    }
}

// Only MAP_SHARED is accepted. The offset selects the buffer whose QUERYBUF offset matches, and
// length must be between 1 and that buffer's page-aligned length.
void* FakeV4l2::mmap(std::size_t length, int protection, int flags, int fd, off_t offset)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    int error = 0;
    Node* node = liveNode(fd, error);
    if (node && !(flags & MAP_SHARED))
        error = EINVAL;
    std::shared_ptr<Buffer> buffer;
    if (node && !error) {
        for (const auto& candidate : node->buffers) {
            if (off_t(candidate->offset) == offset)
                buffer = candidate;
        }
        if (!buffer || length == 0 || length > pageAligned(buffer->length))
            error = EINVAL;
    }
    if (error) {
        errno = error;
        return MAP_FAILED;
    }
    // Each buffer has its own memfd, so the client maps it from offset 0. It shares pages with the
    // node's view, and writes from fillBuffers show through.
    void* start = ::mmap(nullptr, length, protection, MAP_SHARED, buffer->memfd, 0);
    if (start == MAP_FAILED)
        return MAP_FAILED;
    ++buffer->mapped;
    // The record keeps the buffer alive and is what munmap checks: the same start address and the
    // same length.
    m_mappings[start] = Mapping{buffer, length};
    m_changed.notify_all();
    return start;
}

int FakeV4l2::munmap(void* start, std::size_t length)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_mappings.find(start);
    if (it == m_mappings.end() || it->second.length != length) {
        errno = EINVAL;
        return -1;
    }
    ::munmap(start, length);
    --it->second.buffer->mapped;
    m_mappings.erase(it);
    m_changed.notify_all();
    return 0;
}

// Expects m_mutex to be held by the caller. Unknown descriptors give POLLNVAL and stale ones give
// error, hang-up and priority. A descriptor that does not own a streaming queue gives POLLERR;
// otherwise it is readable once a filled buffer waits.
short FakeV4l2::readiness(int fd) const
{
    const auto it = m_descriptors.find(fd);
    const Node* node = it == m_descriptors.end() ? nullptr : nodeOf(it->second.node);
    if (!node)
        return POLLNVAL;
    if (!node->present || node->generation != it->second.generation)
        return POLLERR | POLLHUP | POLLPRI;
    if (!node->streaming || node->owner != fd)
        return POLLERR; // as the buffer queue answers for a queue that does not stream
    return node->done.empty() ? 0 : short(POLLIN | POLLRDNORM);
}

// Each pass rebuilds revents under the lock: fake descriptors from readiness, limited to the
// requested events plus error, hang-up and invalid; real descriptors from a zero-timeout poll.
// With nothing ready, it blocks in a real poll on the eventfds and the real descriptors together,
// then drains the eventfds and checks again.
int FakeV4l2::poll(pollfd* fds, nfds_t count, int timeoutMs)
{
    const auto start = Clock::now();
    std::vector<pollfd> wait(fds, fds + count);
    std::vector<bool> ours(count, false);
    for (;;) {
        Timeouts timeouts;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            timeouts = m_timeouts;
            for (nfds_t i = 0; i < count; ++i) {
                ours[i] = m_descriptors.count(fds[i].fd) > 0;
                fds[i].revents = 0;
                if (ours[i]) {
                    fds[i].revents = short(readiness(fds[i].fd) & (fds[i].events | POLLERR | POLLHUP | POLLNVAL));
                    wait[i].events = POLLIN; // the descriptor's eventfd is written at every change
                }
            }
        }
        // The caller's own descriptors, without waiting.
        std::vector<pollfd> own;
        for (nfds_t i = 0; i < count; ++i) {
            if (!ours[i])
                own.push_back(fds[i]);
        }
        if (!own.empty() && ::poll(own.data(), own.size(), 0) > 0) {
            std::size_t next = 0;
            for (nfds_t i = 0; i < count; ++i) {
                if (!ours[i])
                    fds[i].revents = own[next++].revents;
            }
        }
        const int ready = int(std::count_if(fds, fds + count, [](const pollfd& fd) { return fd.revents != 0; }));
        if (ready > 0)
            return ready;

        // Stays -1, an unbounded wait, for a negative timeout or any mode other than AtOnce and
        // AsGiven.
        int remaining = -1;
        if (timeouts == Timeouts::AtOnce)
            return 0;
        if (timeouts == Timeouts::AsGiven && timeoutMs >= 0) {
            const auto elapsed =
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
            if (elapsed >= timeoutMs)
                return 0;
            // Timing starts at the first call, so wakeups that find nothing ready do not extend
            // the total wait.
            remaining = int(timeoutMs - elapsed);
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Lets a test see that a thread is about to block in poll.
            ++m_pollWaiters;
            m_changed.notify_all();
        }
        for (pollfd& fd : wait)
            fd.revents = 0;
        const int woken = ::poll(wait.data(), count, remaining);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            --m_pollWaiters;
        }
        // An interrupted wait just starts another pass.
        if (woken < 0 && errno != EINTR)
            return -1;
        for (nfds_t i = 0; i < count; ++i) {
            // Reading resets the eventfd counter, so the next pass blocks until another kick.
            if (ours[i] && (wait[i].revents & POLLIN)) {
                std::uint64_t value = 0;
                [[maybe_unused]] const ssize_t read = ::read(wait[i].fd, &value, sizeof(value));
            }
        }
    }
}

} // namespace fakev4l2
