#include "capture/platform/v4l2/V4l2System.h"

#include <mutex>

// The internal library's side: tests install a scripted system in place of the machine's.

namespace vcap {
namespace v4l2 {
namespace {

struct Installed
{
    std::mutex mutex;
    std::shared_ptr<V4l2System> system;

    static Installed& instance()
    {
        static Installed installed;
        return installed;
    }
};

} // namespace

std::shared_ptr<V4l2System> v4l2System()
{
    Installed& installed = Installed::instance();
    std::lock_guard<std::mutex> lock(installed.mutex);
    return installed.system ? installed.system : machineV4l2System();
}

void setV4l2System(std::shared_ptr<V4l2System> system)
{
    Installed& installed = Installed::instance();
    std::lock_guard<std::mutex> lock(installed.mutex);
    installed.system = std::move(system);
}

} // namespace v4l2
} // namespace vcap
