#include "capture/platform/v4l2/V4l2Camera.h"

#include "capture/platform/Faults.h"
#include "capture/platform/Graph.h"
#include "capture/platform/v4l2/V4l2Source.h"

#include <cerrno>
#include <dirent.h>

namespace vcap {
namespace v4l2 {
namespace {

class V4l2Moniker : public IMoniker
{
public:
    explicit V4l2Moniker(V4l2NodeInfo node)
        : m_node(std::move(node))
    {
    }

    HRESULT BindToStorage(std::shared_ptr<IPropertyBag>& bag) override
    {
        bag.reset();
        if (Faults::hit(FaultStep::BindToStorage))
            return E_FAIL;
        bag = std::make_shared<PropertyMap>(std::map<std::wstring, std::wstring>{{L"FriendlyName", m_node.name}});
        return S_OK;
    }

    HRESULT BindToObject(std::shared_ptr<IBaseFilter>& filter) override
    {
        return V4l2Source::create(m_node, filter);
    }

private:
    const V4l2NodeInfo m_node;
};

class V4l2Backend : public CameraBackend
{
public:
    HRESULT enumerate(std::vector<std::shared_ptr<IMoniker>>& monikers) override
    {
        std::vector<V4l2NodeInfo> nodes;
        const HRESULT hr = scanCaptureNodes("/dev", nodes);
        for (const V4l2NodeInfo& node : nodes)
            monikers.push_back(makeMoniker(node));
        return hr;
    }
};

} // namespace

HRESULT scanCaptureNodes(const std::string& devDir, std::vector<V4l2NodeInfo>& nodes)
{
    nodes.clear();
    DIR* dir = ::opendir(devDir.c_str());
    if (!dir)
        return hresultFromErrno(errno);
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir))
        names.emplace_back(entry->d_name);
    ::closedir(dir);

    for (const std::string& name : sortedVideoNodes(std::move(names))) {
        const std::string path = devDir + "/" + name;
        V4l2Node node;
        v4l2_capability caps{};
        const int openError = node.open(path);
        if (openError == EBUSY) {
            if (const auto held = V4l2Source::heldNode(path))
                nodes.push_back(*held);
            continue;
        }
        if (openError != 0 || node.queryCap(caps) != 0)
            continue;
        if (isCaptureNode(caps.capabilities, caps.device_caps))
            nodes.push_back(describeNode(path, caps));
    }
    return S_OK;
}

std::shared_ptr<IMoniker> makeMoniker(const V4l2NodeInfo& node)
{
    return std::make_shared<V4l2Moniker>(node);
}

} // namespace v4l2

CameraBackend& v4l2Backend()
{
    static v4l2::V4l2Backend backend;
    return backend;
}

} // namespace vcap
