#pragma once

// The layer's own filters and graph objects: the sample grabber, the null renderer, the filter
// graph with its media control, the capture graph builder and the system device enumerator.

#include "capture/platform/Filters.h"

#include <map>
#include <vector>

namespace vcap {

class SampleGrabber : public FilterBase, public ISampleGrabber
{
public:
    bool offersInterface(const IID& iid) const override;
    HRESULT SetMediaType(const AM_MEDIA_TYPE& type) override;
    HRESULT SetCallback(ISampleGrabberCB* callback, long method) override;

    // Whether a stream of this subtype may pass (the media type set with SetMediaType).
    bool accepts(const GUID& subtype) const;
    GUID wantedSubtype() const;

protected:
    std::vector<std::shared_ptr<PinImpl>> createPins() override;
    void onSample(double sampleTime, unsigned char* data, long length) override;

private:
    mutable std::mutex m_typeMutex;
    AM_MEDIA_TYPE m_type;
    ISampleGrabberCB* m_callback = nullptr;
    long m_method = 0;
};

class NullRenderer : public FilterBase
{
protected:
    std::vector<std::shared_ptr<PinImpl>> createPins() override;
};

class FilterGraph : public IFilterGraph2, public IMediaControl
{
public:
    bool offersInterface(const IID& iid) const override;
    HRESULT AddFilter(const std::shared_ptr<IBaseFilter>& filter, const std::wstring& name) override;
    HRESULT RemoveFilter(const std::shared_ptr<IBaseFilter>& filter) override;
    HRESULT AddSourceFilterForMoniker(const std::shared_ptr<IMoniker>& moniker, void* bindContext,
                                      const std::wstring& name,
                                      std::shared_ptr<IBaseFilter>& filter) override;
    HRESULT ConnectDirect(const std::shared_ptr<IPin>& out, const std::shared_ptr<IPin>& in,
                          const AM_MEDIA_TYPE* type) override;
    HRESULT Disconnect(const std::shared_ptr<IPin>& pin) override;
    HRESULT FindFilterByName(const std::wstring& name, std::shared_ptr<IBaseFilter>& filter) override;
    HRESULT Run() override;
    HRESULT Stop() override;

    std::vector<std::shared_ptr<IBaseFilter>> filters() const;

private:
    mutable std::mutex m_mutex;
    std::vector<std::pair<std::wstring, std::shared_ptr<IBaseFilter>>> m_filters;
};

class CaptureGraphBuilder : public ICaptureGraphBuilder2
{
public:
    HRESULT SetFiltergraph(const std::shared_ptr<IFilterGraph2>& graph) override;
    HRESULT FindInterface(const GUID* category, const GUID* type, const std::shared_ptr<IBaseFilter>& filter,
                          const IID& iid, std::shared_ptr<IUnknown>& out) override;
    HRESULT RenderStream(const GUID* category, const GUID* type, const std::shared_ptr<IBaseFilter>& source,
                         const std::shared_ptr<IBaseFilter>& intermediate,
                         const std::shared_ptr<IBaseFilter>& renderer) override;

private:
    std::weak_ptr<IFilterGraph2> m_graph;
};

class SystemDeviceEnum : public ICreateDevEnum
{
public:
    HRESULT CreateClassEnumerator(const CLSID& category, std::shared_ptr<IEnumMoniker>& out,
                                  unsigned long flags) override;
};

// A fixed list of monikers.
class MonikerList : public IEnumMoniker
{
public:
    explicit MonikerList(std::vector<std::shared_ptr<IMoniker>> monikers);
    HRESULT Next(unsigned long count, std::shared_ptr<IMoniker>& moniker, unsigned long* fetched) override;
    HRESULT Reset() override;

private:
    std::vector<std::shared_ptr<IMoniker>> m_monikers;
    size_t m_next = 0;
};

// A property bag over a fixed map; absent names fail as a real bag does.
class PropertyMap : public IPropertyBag
{
public:
    explicit PropertyMap(std::map<std::wstring, std::wstring> values);
    HRESULT Read(const std::wstring& name, std::wstring& value) override;

private:
    std::map<std::wstring, std::wstring> m_values;
};


// A video media type with its video-info block, as a camera reports one capability.
// `avgTimePerFrame` is in 100 ns units.
AM_MEDIA_TYPE makeVideoMediaType(const GUID& subtype, int width, int height, std::int64_t avgTimePerFrame);

} // namespace vcap
