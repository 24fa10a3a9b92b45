#include "capture/platform/v4l2/V4l2Camera.h"

namespace vcap {
namespace {

class V4l2Backend : public CameraBackend
{
public:
    HRESULT enumerate(std::vector<std::shared_ptr<IMoniker>>&) override { return S_OK; }
};

} // namespace

CameraBackend& v4l2Backend()
{
    static V4l2Backend backend;
    return backend;
}

} // namespace vcap
