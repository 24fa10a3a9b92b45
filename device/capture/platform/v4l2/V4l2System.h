#pragma once

// The calls the V4L2 back end makes on the machine's device nodes: listing the node folder,
// opening, asking and closing a node, mapping its buffers and waiting for frames. They sit behind
// this one interface so that the whole back end, streaming included, runs against a scripted
// device where the machine has no camera. The machine's own calls are the default.
//
// Calls answer as the C library does: -1 (MAP_FAILED for mmap) with errno set on failure.
//
// Threads: every call may come from any thread at the same time; an implementation guards its own
// state.

#include <poll.h>
#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace vcap {
namespace v4l2 {

class V4l2System
{
public:
    virtual ~V4l2System() = default;

    // The entry names of a folder, in no particular order. 0 or errno.
    virtual int listFolder(const std::string& path, std::vector<std::string>& names) = 0;
    // A descriptor, or -1.
    virtual int open(const std::string& path, int flags) = 0;
    virtual int close(int fd) = 0;
    virtual int ioctl(int fd, unsigned long request, void* argument) = 0;
    // Maps `length` bytes of the node at the offset the driver gave for a buffer.
    virtual void* mmap(std::size_t length, int protection, int flags, int fd, off_t offset) = 0;
    virtual int munmap(void* start, std::size_t length) = 0;
    // As poll(2); the set may mix node descriptors with the caller's own (an eventfd to wake it).
    virtual int poll(pollfd* fds, nfds_t count, int timeoutMs) = 0;
};

// The machine's calls.
std::shared_ptr<V4l2System> machineV4l2System();

// The system the enumerator's V4L2 back end lists and opens cameras through: always the machine's
// in the shipped library; in the internal library the one a test installed, if any. A camera keeps
// the system it was found through for its whole life.
std::shared_ptr<V4l2System> v4l2System();
// Internal library only: installs the system later enumerations use; null gives the machine's
// again.
void setV4l2System(std::shared_ptr<V4l2System> system);

} // namespace v4l2
} // namespace vcap
