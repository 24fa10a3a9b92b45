#pragma once

// A scripted folder of V4L2 device nodes behind the back end's system interface, so that the V4L2
// back end runs whole (listing, formats, controls, buffer mapping, the queue and dequeue cycle,
// polling) on a machine without a camera.
//
// It behaves as uvcvideo and the kernel's buffer queue do where the back end relies on it:
// descriptors are non-blocking, a dequeue with nothing filled answers EAGAIN, a format is refused
// with EBUSY while buffers exist, buffers cannot be freed while mapped, poll reports an error on a
// queue that does not stream, and an unplugged device answers ENODEV to every call on a descriptor
// opened before, reports POLLERR | POLLHUP to poll and leaves the node folder.
//
// Frames are fed by the test and wait until the streaming side has a buffer queued, so none is
// lost while the stream runs: every fed frame reaches a buffer in the order it was fed.
//
// Threads: every call may come from any thread; one lock guards the state. Descriptors are real
// eventfds, so that poll can wait on them together with the caller's own descriptors.

#include "capture/platform/v4l2/V4l2System.h"

#include <linux/videodev2.h>

#include <QByteArray>

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace fakev4l2 {

struct FakeSize
{
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint32_t> framesPerSecond; // the discrete frame intervals, as 1/fps
};

struct FakeFormat
{
    std::uint32_t fourcc = 0;
    std::vector<FakeSize> sizes;
};

struct FakeControl
{
    std::uint32_t id = 0;
    std::uint32_t type = V4L2_CTRL_TYPE_INTEGER;
    std::int32_t minimum = 0;
    std::int32_t maximum = 0;
    std::int32_t step = 1;
    std::int32_t defaultValue = 0;
    std::uint32_t flags = 0;
};

struct FakeNode
{
    std::string name; // "video0": the node is <folder>/<name>
    int openError = 0; // what open answers, 0 to open
    bool v4l2 = true;  // false: every V4L2 call answers ENOTTY (a node of another kind)
    bool exclusive = false; // a second open while one is open answers EBUSY
    std::string card;
    std::string busInfo;
    std::uint32_t capabilities = 0;
    std::uint32_t deviceCaps = 0;
    std::vector<FakeFormat> formats;
    std::vector<FakeControl> controls;
    // Called with every format S_FMT or TRY_FMT is about to grant, to script a driver that adjusts.
    std::function<void(v4l2_format&)> adjustFormat;
};

// What a document camera's driver makes of it: the capture node with MJPG sizes up to 8 megapixels
// and YUYV sizes at lower rates, brightness and both flips, and the metadata node after it.
std::vector<FakeNode> documentCamera(int firstNumber, const std::string& card, const std::string& busInfo);

// A frame to feed: the bytes the camera sends, and what the driver reports with them.
struct FakeFrame
{
    FakeFrame(QByteArray bytes, std::uint32_t bufferFlags = 0, std::optional<std::uint32_t> used = std::nullopt)
        : data(std::move(bytes))
        , flags(bufferFlags)
        , bytesUsed(used)
    {
    }

    QByteArray data;
    std::uint32_t flags = 0;                // V4L2_BUF_FLAG_ERROR for a damaged transfer
    std::optional<std::uint32_t> bytesUsed; // what the driver reports instead of the data's size
};

class FakeV4l2 : public vcap::v4l2::V4l2System
{
public:
    // How poll treats its time-out while nothing is ready: as if there were none (only a frame, an
    // unplug or the caller's own descriptor ends the wait; the default, so that a busy machine
    // never makes a camera look silent), as elapsed at once, or as given.
    enum class Timeouts { Never, AtOnce, AsGiven };

    explicit FakeV4l2(std::string folder = "/dev");
    ~FakeV4l2() override;

    void addNodes(const std::vector<FakeNode>& nodes);
    // Other entries of the folder ("null", "vbi0", "media0").
    void addEntries(const std::vector<std::string>& names);
    // listFolder answers this errno (0: lists the folder).
    void setFolderError(int error);
    void setTimeouts(Timeouts timeouts);
    // The next `count` calls of `request` on node `name` answer `error`.
    void failNext(const std::string& name, unsigned long request, int error, int count = 1);

    std::string path(const std::string& name) const { return m_folder + "/" + name; }

    // The camera with bus `busInfo` leaves (its nodes vanish) or comes back with fresh state.
    void unplug(const std::string& busInfo);
    void plug(const std::string& busInfo);

    void feed(const std::string& name, const FakeFrame& frame);

    // What the test looks at, each read under the lock.
    bool streaming(const std::string& name) const;
    int streamOnCount(const std::string& name) const;
    // Fed frames that wait for a buffer.
    int waitingFrames(const std::string& name) const;
    // Buffers the driver holds (queued or filled), and buffers allocated.
    int buffersWithDriver(const std::string& name) const;
    int allocatedBuffers(const std::string& name) const;
    // Format set now: fourcc, width, height.
    v4l2_pix_format format(const std::string& name) const;
    // S_FMT calls that arrived while the node's buffers existed (each answered EBUSY).
    int formatsWhileBusy(const std::string& name) const;
    std::int32_t controlValue(const std::string& name, std::uint32_t id) const;
    int controlWrites(const std::string& name) const;
    int openDescriptors() const;
    // Opens without O_NONBLOCK: on such a descriptor a real driver's dequeue waits for a frame.
    int blockingOpens() const;
    int mappings() const;
    // Callers blocked inside poll on a descriptor of this folder.
    int pollWaiters() const;

    // V4l2System
    int listFolder(const std::string& folder, std::vector<std::string>& names) override;
    int open(const std::string& path, int flags) override;
    int close(int fd) override;
    int ioctl(int fd, unsigned long request, void* argument) override;
    void* mmap(std::size_t length, int protection, int flags, int fd, off_t offset) override;
    int munmap(void* start, std::size_t length) override;
    int poll(pollfd* fds, nfds_t count, int timeoutMs) override;

private:
    struct Buffer;
    struct Node;
    struct Descriptor
    {
        std::string node;
        int generation = 0;
    };
    struct Mapping
    {
        std::shared_ptr<Buffer> buffer;
        std::size_t length = 0;
    };

    // What `read` gives for node `name`, under the lock; a zero value for an unknown node.
    template <class Read>
    auto inspect(const std::string& name, Read read) const -> decltype(read(std::declval<const Node&>()))
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const Node* node = nodeOf(name);
        return node ? read(*node) : decltype(read(*node)){};
    }
    Node* nodeOf(const std::string& name);
    const Node* nodeOf(const std::string& name) const;
    // The node of a live descriptor; errno through `error` (EBADF, ENODEV) when there is none.
    Node* liveNode(int fd, int& error);
    int ioctlLocked(Node& node, int fd, unsigned long request, void* argument);
    int setFormat(Node& node, v4l2_format& format, bool apply);
    int requestBuffers(Node& node, int fd, v4l2_requestbuffers& request);
    void freeBuffers(Node& node);
    void streamOff(Node& node);
    void fillBuffers(Node& node);
    short readiness(int fd) const;
    void kick();
    void reset(Node& node);

    const std::string m_folder;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<std::string, std::unique_ptr<Node>> m_nodes;
    std::vector<std::string> m_entries;
    int m_folderError = 0;
    Timeouts m_timeouts = Timeouts::Never;
    std::map<int, Descriptor> m_descriptors;
    std::map<void*, Mapping> m_mappings;
    int m_pollWaiters = 0;
    int m_blockingOpens = 0;
};

} // namespace fakev4l2
