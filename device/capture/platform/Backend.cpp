/*
 * Holds the enabled camera back ends as one process-wide atomic bit set, seeded from the
 * environment on first use and replaceable by tests.
 */
#include "capture/platform/Backend.h"

#include <atomic>
#include <cstdlib>

namespace vcap {

unsigned defaultBackends()
{
    unsigned flags = BackendV4l2;
    const char* virtualCamera = std::getenv("QORVISTOLEN_VIRTUAL_CAMERA");
    // A set but empty variable counts as unset.
    if (virtualCamera && *virtualCamera)
        flags |= BackendVirtual;
    return flags;
}

namespace {

std::atomic<unsigned>& flagsStore()
{
    static std::atomic<unsigned> flags{defaultBackends()};
    return flags;
}

} // namespace

void setEnabledBackends(unsigned flags)
{
    flagsStore().store(flags);
}

unsigned enabledBackends()
{
    return flagsStore().load();
}

} // namespace vcap
