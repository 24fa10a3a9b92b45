#include "capture/platform/v4l2/V4l2System.h"

// The shipped library's side: cameras are always found through the machine's own calls, and
// nothing can install other ones (setV4l2System exists only in the internal library that the
// tests link).

namespace vcap {
namespace v4l2 {

std::shared_ptr<V4l2System> v4l2System()
{
    return machineV4l2System();
}

} // namespace v4l2
} // namespace vcap
