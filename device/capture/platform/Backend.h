#pragma once

// A source of cameras for the system device enumerator: the V4L2 cameras of the machine, or the
// virtual document camera that tests and camera-less machines use.

#include "capture/platform/Interfaces.h"

#include <vector>

namespace vcap {

class CameraBackend
{
public:
    virtual ~CameraBackend() = default;
    // Appends a moniker for every present device. A failure means the backend could not be asked
    // at all (not "no devices").
    virtual HRESULT enumerate(std::vector<std::shared_ptr<IMoniker>>& monikers) = 0;
};

enum BackendFlag : unsigned {
    BackendV4l2 = 0x1,
    BackendVirtual = 0x2,
};

// Which back ends the system device enumerator asks. By default V4L2 always, and the virtual
// camera when QORVISTOLEN_VIRTUAL_CAMERA is set. Tests pick the virtual camera alone so that a
// real camera on the machine cannot change what they see.
void setEnabledBackends(unsigned flags);
unsigned enabledBackends();
// What the environment asks for: V4L2, and the virtual camera when QORVISTOLEN_VIRTUAL_CAMERA is
// set.
unsigned defaultBackends();

CameraBackend& v4l2Backend();
CameraBackend& virtualBackend();

} // namespace vcap
