/*
 * Wraps one V4L2 file descriptor, opened through the V4l2System the node was built with, together
 * with the ioctls the capture layer asks of it. Every query goes through ioctl, which retries on
 * EINTR and answers EBADF while nothing is open. formats and shortestInterval walk the driver's
 * indexed lists with fixed upper bounds. describeNode turns a QUERYCAP answer into the
 * enumerator's node description.
 */
#include "capture/platform/v4l2/V4l2Node.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>

namespace vcap {
namespace v4l2 {
namespace {

// Upper bounds on list indices, so that a driver that never ends a list cannot hold the caller.
constexpr std::uint32_t kMaxFormats = 256;
constexpr std::uint32_t kMaxEntries = 1024;

} // namespace

V4l2NodeInfo describeNode(const std::string& path, const v4l2_capability& caps)
{
    V4l2NodeInfo info;
    info.path = path;
    // find_last_of gives npos for a path without '/', and npos + 1 wraps to 0, so the whole path
    // becomes the name. "/dev/video3" gives "video3".
    const std::string node = path.substr(path.find_last_of('/') + 1);
    info.name = cardName(caps.card, sizeof(caps.card), std::wstring(node.begin(), node.end()));
    const auto* bus = reinterpret_cast<const char*>(caps.bus_info);
    // strnlen stops at the array's size, so a bus string without a NUL is read only within
    // bus_info.
    info.busInfo.assign(bus, strnlen(bus, sizeof(caps.bus_info)));
    return info;
}

V4l2Node::V4l2Node(std::shared_ptr<V4l2System> system)
    : m_system(std::move(system))
{
}

V4l2Node::~V4l2Node()
{
    close();
}

V4l2Node::V4l2Node(V4l2Node&& other) noexcept
    : m_system(other.m_system)
    , m_fd(other.m_fd)
{
    // The moved-from node is left at -1, so its destructor does not close the descriptor this one
    // now owns.
    other.m_fd = -1;
}

V4l2Node& V4l2Node::operator=(V4l2Node&& other) noexcept
{
    if (this != &other) {
        close();
        m_system = other.m_system;
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

int V4l2Node::open(const std::string& path)
{
    close();
    m_fd = m_system->open(path, O_RDWR | O_NONBLOCK | O_CLOEXEC);
    return m_fd < 0 ? errno : 0;
}

void V4l2Node::close()
{
    if (m_fd >= 0)
        m_system->close(m_fd);
    m_fd = -1;
}

int V4l2Node::ioctl(unsigned long request, void* argument) const
{
    if (m_fd < 0)
        return EBADF;
    int result;
    do {
        result = m_system->ioctl(m_fd, request, argument);
    } while (result < 0 && errno == EINTR);
    return result < 0 ? errno : 0;
}

int V4l2Node::queryCap(v4l2_capability& caps) const
{
    caps = v4l2_capability{};
    return ioctl(VIDIOC_QUERYCAP, &caps);
}

int V4l2Node::formats(std::vector<FormatSizes>& out) const
{
    out.clear();
    for (std::uint32_t index = 0; index < kMaxFormats; ++index) {
        v4l2_fmtdesc desc{};
        desc.index = index;
        desc.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        const int error = ioctl(VIDIOC_ENUM_FMT, &desc);
        // The list ends with EINVAL. Any other error returns at once, with the formats gathered so
        // far left in out.
        if (error == EINVAL)
            break; // end of the list
        if (error)
            return error;
        FormatSizes format;
        format.fourcc = desc.pixelformat;
        for (std::uint32_t sizeIndex = 0; sizeIndex < kMaxEntries; ++sizeIndex) {
            v4l2_frmsizeenum size{};
            size.index = sizeIndex;
            size.pixel_format = desc.pixelformat;
            // Any error ends this format's sizes. When none was read, the TRY_FMT probe below
            // takes over.
            if (ioctl(VIDIOC_ENUM_FRAMESIZES, &size) != 0)
                break;
            format.sizes.push_back(size);
            // A range is the whole list.
            if (size.type != V4L2_FRMSIZE_TYPE_DISCRETE)
                break;
        }
        // A driver that cannot list sizes still tells the largest it takes: ask for a huge one.
        if (format.sizes.empty()) {
            v4l2_format tried{};
            tried.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            tried.fmt.pix.width = 16384;
            tried.fmt.pix.height = 16384;
            tried.fmt.pix.pixelformat = desc.pixelformat;
            tried.fmt.pix.field = V4L2_FIELD_ANY;
            // The answer counts only if the driver kept the pixel format, since a size granted for
            // another format says nothing of this one. A kept answer becomes one discrete entry.
            if (ioctl(VIDIOC_TRY_FMT, &tried) == 0 && tried.fmt.pix.pixelformat == desc.pixelformat) {
                v4l2_frmsizeenum size{};
                size.pixel_format = desc.pixelformat;
                size.type = V4L2_FRMSIZE_TYPE_DISCRETE;
                size.discrete.width = tried.fmt.pix.width;
                size.discrete.height = tried.fmt.pix.height;
                format.sizes.push_back(size);
            }
        }
        out.push_back(std::move(format));
    }
    return 0;
}

std::int64_t V4l2Node::shortestInterval(std::uint32_t fourcc, int width, int height) const
{
    std::int64_t shortest = 0;
    for (std::uint32_t index = 0; index < kMaxEntries; ++index) {
        v4l2_frmivalenum entry{};
        entry.index = index;
        entry.pixel_format = fourcc;
        entry.width = std::uint32_t(width);
        entry.height = std::uint32_t(height);
        if (ioctl(VIDIOC_ENUM_FRAMEINTERVALS, &entry) != 0)
            break;
        const std::int64_t interval = frameIntervalOf(entry);
        // Entries without a usable interval are skipped, so 0 remains only when none is usable. A
        // discrete list is walked to its end for the minimum, while a range is a single entry.
        if (interval > 0 && (shortest == 0 || interval < shortest))
            shortest = interval;
        if (entry.type != V4L2_FRMIVAL_TYPE_DISCRETE)
            break;
    }
    return shortest;
}

std::optional<v4l2_queryctrl> V4l2Node::queryControl(std::uint32_t id) const
{
    v4l2_queryctrl control{};
    control.id = id;
    // Any error gives none, so a missing control and a failing node look alike to the caller.
    if (ioctl(VIDIOC_QUERYCTRL, &control) != 0)
        return std::nullopt;
    return control;
}

int V4l2Node::control(std::uint32_t id, std::int32_t& value) const
{
    v4l2_control control{};
    control.id = id;
    const int error = ioctl(VIDIOC_G_CTRL, &control);
    // value is written only on success; on error it keeps what the caller put there.
    if (!error)
        value = control.value;
    return error;
}

int V4l2Node::setControl(std::uint32_t id, std::int32_t value) const
{
    v4l2_control control{};
    control.id = id;
    control.value = value;
    return ioctl(VIDIOC_S_CTRL, &control);
}

} // namespace v4l2
} // namespace vcap
