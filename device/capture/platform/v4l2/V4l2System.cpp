/*
 * Binds V4l2System to the machine. Each call goes straight to the C library call of the same name,
 * so results and errno are the library's own. One shared instance of this stateless implementation
 * serves every caller.
 */
#include "capture/platform/v4l2/V4l2System.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace vcap {
namespace v4l2 {
namespace {

class MachineSystem : public V4l2System
{
public:
    int listFolder(const std::string& path, std::vector<std::string>& names) override
    {
        // Cleared first so that a failed open leaves no stale names. On success the list includes
        // the "." and ".." entries that readdir reports.
        names.clear();
        DIR* dir = ::opendir(path.c_str());
        if (!dir)
            return errno;
        while (const dirent* entry = ::readdir(dir))
            names.emplace_back(entry->d_name);
        ::closedir(dir);
        return 0;
    }
    int open(const std::string& path, int flags) override { return ::open(path.c_str(), flags); }
    int close(int fd) override { return ::close(fd); }
    int ioctl(int fd, unsigned long request, void* argument) override { return ::ioctl(fd, request, argument); }
    void* mmap(std::size_t length, int protection, int flags, int fd, off_t offset) override
    {
        // A null address lets the kernel choose where the buffer is placed.
        return ::mmap(nullptr, length, protection, flags, fd, offset);
    }
    int munmap(void* start, std::size_t length) override { return ::munmap(start, length); }
    int poll(pollfd* fds, nfds_t count, int timeoutMs) override { return ::poll(fds, count, timeoutMs); }
};

} // namespace

std::shared_ptr<V4l2System> machineV4l2System()
{
    // Made once, on the first call. The implementation holds no state, so every thread can share
    // it.
    static const std::shared_ptr<V4l2System> machine = std::make_shared<MachineSystem>();
    return machine;
}

} // namespace v4l2
} // namespace vcap
