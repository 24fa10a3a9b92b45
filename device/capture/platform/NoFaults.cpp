#include "capture/platform/Faults.h"

// The shipped library's side of the capture layer's fault hooks: no step ever fails on purpose,
// and nothing can arm or hold one (Faults::inject, clear, calls and the holds exist only in the
// internal library that the tests link).

namespace vcap {

bool Faults::hit(FaultStep)
{
    return false;
}

} // namespace vcap
