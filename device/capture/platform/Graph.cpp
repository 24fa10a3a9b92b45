/*
 * Implements the layer's own objects: GUID formatting, a video media-type builder, the sample
 * grabber and null renderer filters, the filter graph that names, connects, runs and stops
 * filters, the capture graph builder that finds control interfaces and wires source to grabber to
 * renderer, the device enumerator, and createObject. Most calls first ask Faults::hit with their
 * own step and return a fixed failure when it reports true. Pins are linked only through
 * ConnectDirect, which RenderStream calls after it has used the grabber's media type to pick the
 * source's subtype.
 */
#include "capture/platform/Graph.h"

#include "capture/platform/Backend.h"
#include "capture/platform/Faults.h"

#include <algorithm>
#include <cstdio>

namespace vcap {

std::string GUID::toString() const
{
    char text[40];
    // Produces the usual braced, upper-case hexadecimal form; 38 characters plus the terminator
    // fit in the 40-byte buffer.
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", unsigned(Data1),
                  unsigned(Data2), unsigned(Data3), Data4[0], Data4[1], Data4[2], Data4[3], Data4[4], Data4[5],
                  Data4[6], Data4[7]);
    return text;
}

AM_MEDIA_TYPE makeVideoMediaType(const GUID& subtype, int width, int height, std::int64_t avgTimePerFrame)
{
    AM_MEDIA_TYPE type;
    type.majortype = MEDIATYPE_Video;
    type.subtype = subtype;
    type.formattype = FORMAT_VideoInfo;
    auto info = std::make_shared<VIDEOINFOHEADER>();
    info->biWidth = width;
    info->biHeight = height;
    info->AvgTimePerFrame = avgTimePerFrame;
    // Uncompressed RGB is BI_RGB (0); every other subtype carries its four-character code.
    info->biCompression = subtype == MEDIASUBTYPE_RGB24 ? 0 : subtype.Data1;
    // Frame size for the packed formats: YUY2 at 640x480 gives 640*480*2 = 614400 bytes, RGB24
    // gives 921600; other subtypes leave biSizeImage as the header was constructed.
    if (subtype == MEDIASUBTYPE_YUY2)
        info->biSizeImage = std::uint32_t(width) * std::uint32_t(height) * 2;
    else if (subtype == MEDIASUBTYPE_RGB24)
        info->biSizeImage = std::uint32_t(width) * std::uint32_t(height) * 3;
    type.format = std::move(info);
    return type;
}

// ---- sample grabber ------------------------------------------------------------------------

bool SampleGrabber::offersInterface(const IID& iid) const
{
    // Only ISampleGrabber can be withheld, through its fault step; every other interface is
    // reported as offered, and the type check happens elsewhere.
    if (iid == ISampleGrabber::iid())
        return !Faults::hit(FaultStep::QuerySampleGrabber);
    return true;
}

std::vector<std::shared_ptr<PinImpl>> SampleGrabber::createPins()
{
    return {std::make_shared<PinImpl>(weakSelf(), PINDIR_INPUT),
            std::make_shared<PinImpl>(weakSelf(), PINDIR_OUTPUT, PIN_CATEGORY_CAPTURE)};
}

HRESULT SampleGrabber::SetMediaType(const AM_MEDIA_TYPE& type)
{
    if (Faults::hit(FaultStep::SetMediaType))
        return E_FAIL;
    std::lock_guard<std::mutex> lock(m_typeMutex);
    m_type = type;
    return S_OK;
}

HRESULT SampleGrabber::SetCallback(ISampleGrabberCB* callback, long method)
{
    // Clearing the callback with null skips the fault check, so an owner can always get past this
    // step when detaching.
    if (callback && Faults::hit(FaultStep::SetCallback))
        return E_FAIL;
    // The method is checked before anything is stored, so an invalid call leaves the previous
    // callback in place.
    if (method != 0 && method != 1)
        return E_INVALIDARG;
    {
        std::lock_guard<std::mutex> lock(m_typeMutex);
        m_callback = callback;
        m_method = method;
    }
    // A frame may be inside the previous callback: let it finish, so that the caller may destroy
    // that callback object once this returns.
    waitForStreaming();
    return S_OK;
}

bool SampleGrabber::accepts(const GUID& subtype) const
{
    std::lock_guard<std::mutex> lock(m_typeMutex);
    // A null major type accepts any; a set one must be video. A null subtype then accepts any
    // subtype, otherwise only an exact match passes.
    if (!m_type.majortype.isNull() && m_type.majortype != MEDIATYPE_Video)
        return false;
    return m_type.subtype.isNull() || m_type.subtype == subtype;
}

GUID SampleGrabber::wantedSubtype() const
{
    std::lock_guard<std::mutex> lock(m_typeMutex);
    return m_type.subtype;
}

void SampleGrabber::onSample(double sampleTime, unsigned char* data, long length)
{
    // The callback sees a frame only when the whole branch runs, renderer included.
    if (!downstreamRunning())
        return;
    ISampleGrabberCB* callback;
    long method;
    {
        std::lock_guard<std::mutex> lock(m_typeMutex);
        callback = m_callback;
        method = m_method;
    }
    if (callback) {
        if (method == 1)
            callback->BufferCB(sampleTime, data, length);
        else
            callback->SampleCB(sampleTime, nullptr);
    }
    // The frame goes on to the renderer whether or not a callback is set.
    deliverDownstream(sampleTime, data, length);
}

// ---- null renderer -------------------------------------------------------------------------

std::vector<std::shared_ptr<PinImpl>> NullRenderer::createPins()
{
    // A single input pin and no output, so downstreamRunning treats this filter as the end of a
    // branch.
    return {std::make_shared<PinImpl>(weakSelf(), PINDIR_INPUT)};
}

// ---- filter graph --------------------------------------------------------------------------

bool FilterGraph::offersInterface(const IID& iid) const
{
    if (iid == IMediaControl::iid())
        return !Faults::hit(FaultStep::QueryMediaControl);
    return true;
}

HRESULT FilterGraph::AddFilter(const std::shared_ptr<IBaseFilter>& filter, const std::wstring& name)
{
    if (!filter)
        return E_POINTER;
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& entry : m_filters) {
        // Adding the same filter object twice is rejected before any name is given.
        if (entry.second == filter)
            return E_INVALIDARG;
    }
    // Names are unique in a graph; a clash gets a suffix, as graph managers do.
    std::wstring unique = name;
    // The suffix starts again from the original name each time, so with "Cam" and "Cam 1" taken
    // the new filter becomes "Cam 2".
    for (int n = 1; std::any_of(m_filters.begin(), m_filters.end(),
                                [&](const auto& e) { return e.first == unique; });
         ++n)
        unique = name + L" " + std::to_wstring(n);
    filter->JoinFilterGraph(unique);
    m_filters.emplace_back(unique, filter);
    // S_FALSE tells the caller the filter was added under a changed name.
    return unique == name ? S_OK : S_FALSE;
}

HRESULT FilterGraph::RemoveFilter(const std::shared_ptr<IBaseFilter>& filter)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = std::find_if(m_filters.begin(), m_filters.end(), [&](const auto& e) { return e.second == filter; });
    if (it == m_filters.end())
        return E_FAIL;
    m_filters.erase(it);
    // Clears the filter's name; its pin connections are left as they are.
    filter->JoinFilterGraph(std::wstring());
    return S_OK;
}

HRESULT FilterGraph::AddSourceFilterForMoniker(const std::shared_ptr<IMoniker>& moniker, void*,
                                               const std::wstring& name, std::shared_ptr<IBaseFilter>& filter)
{
    // The output is cleared first, so every failure path leaves it null.
    filter.reset();
    if (!moniker)
        return E_POINTER;
    if (Faults::hit(FaultStep::AddSourceFilter))
        return E_FAIL;
    std::shared_ptr<IBaseFilter> made;
    const HRESULT hr = moniker->BindToObject(made);
    if (FAILED(hr) || !made)
        return FAILED(hr) ? hr : E_FAIL;
    const HRESULT added = AddFilter(made, name);
    if (FAILED(added))
        return added;
    // The filter is handed out only after the graph has accepted it.
    filter = std::move(made);
    return S_OK;
}

HRESULT FilterGraph::ConnectDirect(const std::shared_ptr<IPin>& out, const std::shared_ptr<IPin>& in,
                                   const AM_MEDIA_TYPE*)
{
    auto o = std::dynamic_pointer_cast<PinImpl>(out);
    auto i = std::dynamic_pointer_cast<PinImpl>(in);
    // Only this layer's PinImpl pins can be connected, and only output to input; the media-type
    // argument is not used.
    if (!o || !i || o->direction() != PINDIR_OUTPUT || i->direction() != PINDIR_INPUT)
        return E_INVALIDARG;
    // A pin holds one peer, so either side already connected makes the call fail without touching
    // either pin.
    if (o->peer() || i->peer())
        return VFW_E_WRONG_STATE; // already connected
    // Both sides point at each other; each holds the other only weakly.
    o->setPeer(i);
    i->setPeer(o);
    return S_OK;
}

HRESULT FilterGraph::Disconnect(const std::shared_ptr<IPin>& pin)
{
    auto p = std::dynamic_pointer_cast<PinImpl>(pin);
    if (!p)
        return E_POINTER;
    if (!p->peer())
        return S_FALSE;
    if (auto peer = p->peer()) {
        // The peer is cleared only if it still points back at this pin, so a peer that has since
        // been linked elsewhere keeps that link.
        if (peer->peer() == p)
            peer->setPeer(nullptr);
    }
    p->setPeer(nullptr);
    return S_OK;
}

HRESULT FilterGraph::FindFilterByName(const std::wstring& name, std::shared_ptr<IBaseFilter>& filter)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& entry : m_filters) {
        // The first entry with that name wins; AddFilter keeps names unique.
        if (entry.first == name) {
            filter = entry.second;
            return S_OK;
        }
    }
    filter.reset();
    return E_FAIL;
}

std::vector<std::shared_ptr<IBaseFilter>> FilterGraph::filters() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::shared_ptr<IBaseFilter>> out;
    for (const auto& entry : m_filters)
        out.push_back(entry.second);
    return out;
}

HRESULT FilterGraph::Run()
{
    if (Faults::hit(FaultStep::GraphRun))
        return E_FAIL;
    // Renderers first, sources last, so a source never pushes into a stopped filter.
    auto all = filters();
    // Reverses the order in which filters were added, so a source added before its grabber and
    // renderer starts last.
    std::reverse(all.begin(), all.end());
    for (const auto& f : all) {
        const HRESULT hr = f->Run(0);
        // The first failure stops the loop, and filters already started are left running.
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

HRESULT FilterGraph::Stop()
{
    if (Faults::hit(FaultStep::GraphStop))
        return E_FAIL;
    HRESULT result = S_OK;
    // Stops every filter in the order added, goes on past failures, and reports only the first
    // failing code.
    for (const auto& f : filters()) {
        const HRESULT hr = f->Stop();
        if (FAILED(hr) && SUCCEEDED(result))
            result = hr;
    }
    return result;
}

// ---- capture graph builder -----------------------------------------------------------------

HRESULT CaptureGraphBuilder::SetFiltergraph(const std::shared_ptr<IFilterGraph2>& graph)
{
    // The graph is held weakly; RenderStream fails once it is gone.
    if (!graph)
        return E_POINTER;
    m_graph = graph;
    return S_OK;
}

namespace {

std::shared_ptr<PinImpl> outputPinOfCategory(const std::shared_ptr<FilterBase>& filter, const GUID* category)
{
    for (const auto& p : filter->pins()) {
        if (p->direction() != PINDIR_OUTPUT)
            continue;
        // A camera without a separate preview pin serves the preview from its capture pin.
        if (!category || p->category() == *category ||
            (*category == PIN_CATEGORY_PREVIEW && p->category() == PIN_CATEGORY_CAPTURE))
            return p;
    }
    return nullptr;
}

// The interfaces FindInterface is asked for, checked by type.
bool implementsInterface(const std::shared_ptr<IUnknown>& object, const IID& iid)
{
    if (iid == IAMStreamConfig::iid())
        return std::dynamic_pointer_cast<IAMStreamConfig>(object) != nullptr;
    if (iid == IAMVideoControl::iid())
        return std::dynamic_pointer_cast<IAMVideoControl>(object) != nullptr;
    if (iid == IAMVideoProcAmp::iid())
        return std::dynamic_pointer_cast<IAMVideoProcAmp>(object) != nullptr;
    return false;
}

} // namespace

HRESULT CaptureGraphBuilder::FindInterface(const GUID* category, const GUID*, const std::shared_ptr<IBaseFilter>& filter,
                                           const IID& iid, std::shared_ptr<IUnknown>& out)
{
    out.reset();
    auto base = std::dynamic_pointer_cast<FilterBase>(filter);
    if (!base)
        return E_POINTER;
    if (iid == IAMStreamConfig::iid() && Faults::hit(FaultStep::FindStreamConfig))
        return E_NOINTERFACE;
    if (iid == IAMVideoControl::iid() && Faults::hit(FaultStep::FindVideoControl))
        return E_NOINTERFACE;
    // The filter is tried before its output pin, and a candidate must both implement the interface
    // and offer it, so a fault that withholds it makes the search fall through to the next
    // candidate.
    std::vector<std::shared_ptr<IUnknown>> candidates{filter};
    if (auto pin = outputPinOfCategory(base, category))
        candidates.push_back(pin);
    for (const auto& candidate : candidates) {
        if (implementsInterface(candidate, iid) && candidate->offersInterface(iid)) {
            out = candidate;
            return S_OK;
        }
    }
    return E_NOINTERFACE;
}

HRESULT CaptureGraphBuilder::RenderStream(const GUID* category, const GUID*, const std::shared_ptr<IBaseFilter>& source,
                                          const std::shared_ptr<IBaseFilter>& intermediate,
                                          const std::shared_ptr<IBaseFilter>& renderer)
{
    if (Faults::hit(FaultStep::RenderStream))
        return E_FAIL;
    auto graph = std::dynamic_pointer_cast<FilterGraph>(m_graph.lock());
    auto src = std::dynamic_pointer_cast<SourceFilter>(source);
    auto grabber = std::dynamic_pointer_cast<SampleGrabber>(intermediate);
    auto sink = std::dynamic_pointer_cast<FilterBase>(renderer);
    // Every role must be this layer's own type and the graph must still exist, otherwise
    // E_INVALIDARG.
    if (!graph || !src || !grabber || !sink)
        return E_INVALIDARG;

    auto srcOut = outputPinOfCategory(src, category);
    auto grabIn = grabber->pin(PINDIR_INPUT);
    auto grabOut = grabber->pin(PINDIR_OUTPUT);
    auto sinkIn = sink->pin(PINDIR_INPUT);
    if (!srcOut || !grabIn || !grabOut || !sinkIn)
        return VFW_E_NOT_CONNECTED;

    // Negotiation: the grabber's media type decides which of the source's formats streams.
    const GUID wanted = grabber->wantedSubtype();
    // The source's format changes only when the grabber asks for a subtype that is not already
    // current.
    if (!wanted.isNull() && src->currentSubtype() != wanted && !src->selectSubtype(wanted))
        return VFW_E_INVALIDMEDIATYPE;

    HRESULT hr = graph->ConnectDirect(srcOut, grabIn, nullptr);
    if (FAILED(hr))
        return hr;
    hr = graph->ConnectDirect(grabOut, sinkIn, nullptr);
    if (FAILED(hr)) {
        // Undoes the first connection so a failed call leaves the source and grabber unconnected.
        graph->Disconnect(srcOut);
        return hr;
    }
    return S_OK;
}

// ---- device enumeration --------------------------------------------------------------------

MonikerList::MonikerList(std::vector<std::shared_ptr<IMoniker>> monikers)
    : m_monikers(std::move(monikers))
{
}

HRESULT MonikerList::Next(unsigned long count, std::shared_ptr<IMoniker>& moniker, unsigned long* fetched)
{
    moniker.reset();
    if (fetched)
        *fetched = 0;
    // Only single-moniker steps are supported; any other count is rejected with nothing fetched.
    if (count != 1)
        return E_INVALIDARG;
    // Past the end, Next keeps returning S_FALSE with a null moniker until Reset rewinds it.
    if (m_next >= m_monikers.size())
        return S_FALSE;
    moniker = m_monikers[m_next++];
    if (fetched)
        *fetched = 1;
    return S_OK;
}

HRESULT MonikerList::Reset()
{
    m_next = 0;
    return S_OK;
}

PropertyMap::PropertyMap(std::map<std::wstring, std::wstring> values)
    : m_values(std::move(values))
{
}

HRESULT PropertyMap::Read(const std::wstring& name, std::wstring& value)
{
    auto it = m_values.find(name);
    // A missing name fails and leaves `value` unchanged.
    if (it == m_values.end())
        return E_INVALIDARG;
    value = it->second;
    return S_OK;
}

HRESULT SystemDeviceEnum::CreateClassEnumerator(const CLSID& category, std::shared_ptr<IEnumMoniker>& out,
                                                unsigned long)
{
    out.reset();
    if (Faults::hit(FaultStep::ClassEnumerator))
        return E_FAIL;
    // Other categories are not an error; they give S_FALSE with no enumerator.
    if (category != CLSID_VideoInputDeviceCategory)
        return S_FALSE;
    std::vector<std::shared_ptr<IMoniker>> monikers;
    const unsigned flags = enabledBackends();
    bool anyAnswered = false;
    if (flags & BackendV4l2)
        anyAnswered |= SUCCEEDED(v4l2Backend().enumerate(monikers));
    if (flags & BackendVirtual)
        anyAnswered |= SUCCEEDED(virtualBackend().enumerate(monikers));
    // Failure only when every enabled backend failed; one answering backend is enough, and with no
    // backend enabled the call goes on to the empty case and returns S_FALSE.
    if (!anyAnswered && flags != 0)
        return E_FAIL;
    if (monikers.empty())
        return S_FALSE; // an empty category gives no enumerator
    out = std::make_shared<MonikerList>(std::move(monikers));
    return S_OK;
}

// ---- object creation -----------------------------------------------------------------------

std::shared_ptr<IUnknown> createObject(const CLSID& clsid, HRESULT& hr)
{
    hr = S_OK;
    // Records the failure code and yields a null object, so every branch returns in one
    // expression.
    auto fail = [&hr](HRESULT code) {
        hr = code;
        return std::shared_ptr<IUnknown>();
    };
    if (clsid == CLSID_SystemDeviceEnum)
        return Faults::hit(FaultStep::SystemDeviceEnum) ? fail(E_FAIL) : std::make_shared<SystemDeviceEnum>();
    if (clsid == CLSID_FilterGraph)
        return Faults::hit(FaultStep::CreateFilterGraph) ? fail(E_OUTOFMEMORY) : std::make_shared<FilterGraph>();
    if (clsid == CLSID_CaptureGraphBuilder2)
        return Faults::hit(FaultStep::CreateCaptureBuilder) ? fail(E_FAIL) : std::make_shared<CaptureGraphBuilder>();
    if (clsid == CLSID_SampleGrabber)
        return Faults::hit(FaultStep::CreateSampleGrabber) ? fail(E_FAIL) : std::make_shared<SampleGrabber>();
    if (clsid == CLSID_NullRenderer)
        return Faults::hit(FaultStep::CreateNullRenderer) ? fail(E_FAIL) : std::make_shared<NullRenderer>();
    // Unknown class identifiers give a null object and E_FAIL.
    return fail(E_FAIL);
}

} // namespace vcap
