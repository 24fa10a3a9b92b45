#include "capture/platform/v4l2/V4l2Camera.h"

#include "capture/platform/Faults.h"
#include "capture/platform/Graph.h"
#include "capture/platform/v4l2/V4l2Source.h"

#include <cerrno>

namespace vcap {
namespace v4l2 {
namespace {

// The camera as this back end tells it apart: its node and bus, and whether it is a new instance
// at a path this process still holds with a pulled-out camera's descriptor.
std::wstring devicePathOf(const V4l2NodeInfo& node)
{
    std::wstring path(node.path.begin(), node.path.end());
    path += L"|";
    path.append(node.busInfo.begin(), node.busInfo.end());
    if (node.renewed)
        path += L"|renewed";
    return path;
}

class V4l2Moniker : public IMoniker
{
public:
    V4l2Moniker(std::shared_ptr<V4l2System> system, V4l2NodeInfo node)
        : m_system(std::move(system))
        , m_node(std::move(node))
    {
    }

    HRESULT BindToStorage(std::shared_ptr<IPropertyBag>& bag) override
    {
        bag.reset();
        if (Faults::hit(FaultStep::BindToStorage))
            return E_FAIL;
        bag = std::make_shared<PropertyMap>(std::map<std::wstring, std::wstring>{
            {L"FriendlyName", m_node.name}, {L"DevicePath", devicePathOf(m_node)}});
        return S_OK;
    }

    HRESULT BindToObject(std::shared_ptr<IBaseFilter>& filter) override
    {
        return V4l2Source::create(m_system, m_node, filter);
    }

private:
    const std::shared_ptr<V4l2System> m_system;
    const V4l2NodeInfo m_node;
};

class V4l2Backend : public CameraBackend
{
public:
    HRESULT enumerate(std::vector<std::shared_ptr<IMoniker>>& monikers) override
    {
        const std::shared_ptr<V4l2System> system = v4l2System();
        std::vector<V4l2NodeInfo> nodes;
        const HRESULT hr = scanCaptureNodes(system, "/dev", nodes);
        for (const V4l2NodeInfo& node : nodes)
            monikers.push_back(makeMoniker(system, node));
        return hr;
    }
};

} // namespace

HRESULT scanCaptureNodes(const std::shared_ptr<V4l2System>& system, const std::string& devDir,
                         std::vector<V4l2NodeInfo>& nodes)
{
    nodes.clear();
    std::vector<std::string> names;
    if (const int error = system->listFolder(devDir, names))
        return hresultFromErrno(error);

    for (const std::string& name : sortedVideoNodes(std::move(names))) {
        const std::string path = devDir + "/" + name;
        V4l2Node node(system);
        v4l2_capability caps{};
        const int openError = node.open(path);
        if (openError == EBUSY) {
            if (const auto held = V4l2Source::heldNode(*system, path))
                nodes.push_back(*held);
            continue;
        }
        if (openError != 0 || node.queryCap(caps) != 0)
            continue;
        if (!isCaptureNode(caps.capabilities, caps.device_caps))
            continue;
        V4l2NodeInfo info = describeNode(path, caps);
        // A camera plugged in again mostly gets a new node number while this process holds the
        // old one; where one comes back at the held path, with the same name and bus, only the
        // held descriptor tells that it is another instance.
        if (const auto held = V4l2Source::heldNode(*system, path))
            info.renewed = held->renewed;
        nodes.push_back(info);
    }
    return S_OK;
}

std::shared_ptr<IMoniker> makeMoniker(std::shared_ptr<V4l2System> system, const V4l2NodeInfo& node)
{
    return std::make_shared<V4l2Moniker>(std::move(system), node);
}

} // namespace v4l2

CameraBackend& v4l2Backend()
{
    static v4l2::V4l2Backend backend;
    return backend;
}

} // namespace vcap
