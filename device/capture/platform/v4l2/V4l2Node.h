#pragma once

// An open V4L2 node: owns the file descriptor and asks the node what it is and what it offers,
// through the system it was opened with. Calls answer errno values (0 for success) so that the
// caller decides what a failure means.
//
// Threads: the queries and control calls may come from any thread at the same time (the driver
// serialises ioctls on one descriptor); the descriptor is closed only by the owner, when no other
// thread uses it.

#include "capture/platform/v4l2/V4l2Mapping.h"
#include "capture/platform/v4l2/V4l2System.h"

#include <optional>
#include <string>
#include <vector>

namespace vcap {
namespace v4l2 {

// What enumeration learnt about a capture node.
struct V4l2NodeInfo
{
    std::string path;    // "/dev/video0"
    std::wstring name;   // the card string, or the node name when the card is empty
    std::string busInfo; // tells the same device from another that took its node number
    // A source filter of this process still holds this path, but on a device that was pulled out
    // since: the node found there now is a new instance of the device, even with the same name
    // and bus.
    bool renewed = false;
};

// The node's description from its VIDIOC_QUERYCAP answer.
V4l2NodeInfo describeNode(const std::string& path, const v4l2_capability& caps);

class V4l2Node
{
public:
    explicit V4l2Node(std::shared_ptr<V4l2System> system);
    ~V4l2Node();
    V4l2Node(V4l2Node&& other) noexcept;
    V4l2Node& operator=(V4l2Node&& other) noexcept;
    V4l2Node(const V4l2Node&) = delete;
    V4l2Node& operator=(const V4l2Node&) = delete;

    // Opens a node for reading and writing without blocking (a dequeue never waits; open does not
    // wait for a busy driver). errno on failure.
    int open(const std::string& path);
    void close();
    bool isOpen() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    V4l2System& system() const { return *m_system; }

    // An ioctl, repeated when a signal interrupted it; 0 or errno.
    int ioctl(unsigned long request, void* argument) const;

    int queryCap(v4l2_capability& caps) const;
    // Every pixel format of the capture queue with its frame-size entries, in the driver's order. A
    // driver that cannot list sizes gives the size VIDIOC_TRY_FMT grants for a huge request.
    int formats(std::vector<FormatSizes>& out) const;
    // The shortest frame interval of a format and size (100 ns units), 0 when the driver gives none.
    std::int64_t shortestInterval(std::uint32_t fourcc, int width, int height) const;
    // The control's description; none when the node has no such control.
    std::optional<v4l2_queryctrl> queryControl(std::uint32_t id) const;
    // The control's current value, or errno.
    int control(std::uint32_t id, std::int32_t& value) const;
    int setControl(std::uint32_t id, std::int32_t value) const;

private:
    std::shared_ptr<V4l2System> m_system;
    int m_fd = -1;
};

} // namespace v4l2
} // namespace vcap
