#pragma once

// The interfaces of the capture layer: device enumeration, the filter graph with its capture
// builder, source filters with their pins and controls, the sample grabber and the null renderer.
// Their calls, states, results and errors are the ones the capture manager reacts to.
//
// Threads: enumeration, graph building and the run/stop calls come from the capture manager,
// which serialises them under its own lock. Frames arrive on a streaming thread owned by the
// source filter; ISampleGrabberCB::BufferCB is called there. Stopping a source filter or a
// grabber is synchronous: when Stop returns, no BufferCB of that branch runs and none will start.

#include "capture/platform/Com.h"

#include <functional>
#include <string>
#include <vector>

namespace vcap {

#define VCAP_IID(a, b, c, d0, d1, d2, d3, d4, d5, d6, d7)                         \
    static constexpr IID iid() { return IID{a, b, c, {d0, d1, d2, d3, d4, d5, d6, d7}}; }

struct IPin;
struct IBaseFilter;

struct IPropertyBag : virtual IUnknown
{
    VCAP_IID(0x55272A00, 0x42CB, 0x11CE, 0x81, 0x35, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51)
    // Reads a text property; E_INVALIDARG (a failure) when the property does not exist.
    virtual HRESULT Read(const std::wstring& name, std::wstring& value) = 0;
};

struct IMoniker : virtual IUnknown
{
    VCAP_IID(0x0000000f, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46)
    virtual HRESULT BindToStorage(std::shared_ptr<IPropertyBag>& bag) = 0;
    // Makes the device's source filter (what the graph's AddSourceFilterForMoniker uses).
    virtual HRESULT BindToObject(std::shared_ptr<IBaseFilter>& filter) = 0;
};

struct IEnumMoniker : virtual IUnknown
{
    VCAP_IID(0x00000102, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46)
    // S_OK with `count` monikers, S_FALSE when fewer were left. Only count 1 is supported.
    virtual HRESULT Next(unsigned long count, std::shared_ptr<IMoniker>& moniker, unsigned long* fetched) = 0;
    virtual HRESULT Reset() = 0;
};

struct ICreateDevEnum : virtual IUnknown
{
    VCAP_IID(0x29840822, 0x5B84, 0x11D0, 0xBD, 0x3B, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86)
    // S_OK with an enumerator, S_FALSE with none for an empty category, or a failure.
    virtual HRESULT CreateClassEnumerator(const CLSID& category, std::shared_ptr<IEnumMoniker>& out,
                                          unsigned long flags) = 0;
};

enum PIN_DIRECTION { PINDIR_INPUT = 0, PINDIR_OUTPUT = 1 };

struct IPin : virtual IUnknown
{
    VCAP_IID(0x56a86891, 0x0ad4, 0x11ce, 0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70)
    virtual HRESULT QueryDirection(PIN_DIRECTION& direction) = 0;
    // The pin category (PIN_CATEGORY_CAPTURE ...) of an output pin; null for input pins.
    virtual GUID category() const = 0;
    // The connected pin or null.
    virtual std::shared_ptr<IPin> ConnectedTo() const = 0;
    virtual IBaseFilter* filter() const = 0;
};

enum FILTER_STATE { State_Stopped = 0, State_Paused = 1, State_Running = 2 };

// IMediaFilter and IBaseFilter in one.
struct IBaseFilter : virtual IUnknown
{
    VCAP_IID(0x56a86895, 0x0ad4, 0x11ce, 0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70)
    virtual HRESULT Run(std::int64_t startTime) = 0;
    // Synchronous: no streaming work of this filter runs when Stop returns.
    virtual HRESULT Stop() = 0;
    virtual HRESULT GetState(FILTER_STATE& state) const = 0;
    virtual HRESULT EnumPins(std::vector<std::shared_ptr<IPin>>& pins) = 0;
    virtual std::wstring name() const = 0;
    // Called by the graph when the filter joins or leaves it.
    virtual void JoinFilterGraph(const std::wstring& name) = 0;
};

struct ISampleGrabberCB : virtual IUnknown
{
    VCAP_IID(0x0579154A, 0x2B53, 0x4994, 0xB0, 0xD0, 0xE7, 0x73, 0x14, 0x8E, 0xFF, 0x85)
    virtual HRESULT SampleCB(double sampleTime, void* sample) = 0;
    // The sample's bytes, valid only during the call.
    virtual HRESULT BufferCB(double sampleTime, unsigned char* buffer, long length) = 0;
};

struct ISampleGrabber : virtual IUnknown
{
    VCAP_IID(0x6B652FFF, 0x11FE, 0x4FCE, 0x92, 0xAD, 0x02, 0x66, 0xB5, 0xD7, 0xC7, 0x8F)
    // Only media types matching this one (major type and, when set, subtype) are accepted when
    // the grabber is connected.
    virtual HRESULT SetMediaType(const AM_MEDIA_TYPE& type) = 0;
    // method 0: SampleCB, 1: BufferCB. The callback object is not owned and must outlive the
    // grabber's use of it (its owner stops the grabber or clears the callback first).
    virtual HRESULT SetCallback(ISampleGrabberCB* callback, long method) = 0;
};

struct IAMStreamConfig : virtual IUnknown
{
    VCAP_IID(0xC6E13340, 0x30AC, 0x11d0, 0xA1, 0x8C, 0x00, 0xA0, 0xC9, 0x11, 0x89, 0x56)
    virtual HRESULT GetNumberOfCapabilities(int& count, int& size) = 0;
    virtual HRESULT GetStreamCaps(int index, AM_MEDIA_TYPE& type) = 0;
    // Fails with VFW_E_WRONG_STATE while the source runs and VFW_E_INVALIDMEDIATYPE for a type
    // the device does not offer.
    virtual HRESULT SetFormat(const AM_MEDIA_TYPE& type) = 0;
    virtual HRESULT GetFormat(AM_MEDIA_TYPE& type) = 0;
};

enum VideoControlFlags { VideoControlFlag_FlipHorizontal = 0x1, VideoControlFlag_FlipVertical = 0x2 };

struct IAMVideoControl : virtual IUnknown
{
    VCAP_IID(0x6a2e0670, 0x28e4, 0x11d0, 0xa1, 0x8c, 0x00, 0xa0, 0xc9, 0x11, 0x89, 0x56)
    virtual HRESULT GetCaps(const std::shared_ptr<IPin>& pin, long& caps) = 0;
    virtual HRESULT GetMode(const std::shared_ptr<IPin>& pin, long& mode) = 0;
    virtual HRESULT SetMode(const std::shared_ptr<IPin>& pin, long mode) = 0;
};

enum VideoProcAmpProperty { VideoProcAmp_Brightness = 0 };
enum VideoProcAmpFlags { VideoProcAmp_Flags_Auto = 0x1, VideoProcAmp_Flags_Manual = 0x2 };

struct IAMVideoProcAmp : virtual IUnknown
{
    VCAP_IID(0xC6E13360, 0x30AC, 0x11d0, 0xA1, 0x8C, 0x00, 0xA0, 0xC9, 0x11, 0x89, 0x56)
    virtual HRESULT GetRange(long property, long& min, long& max, long& step, long& defaultValue,
                             long& capsFlags) = 0;
    virtual HRESULT Get(long property, long& value, long& flags) = 0;
    virtual HRESULT Set(long property, long value, long flags) = 0;
};

struct IMediaControl : virtual IUnknown
{
    VCAP_IID(0x56a868b1, 0x0ad5, 0x11ce, 0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70)
    virtual HRESULT Run() = 0;
    virtual HRESULT Stop() = 0;
};

// IFilterGraph2 (with the IGraphBuilder calls the manager uses).
struct IFilterGraph2 : virtual IUnknown
{
    VCAP_IID(0x36b73882, 0xc2c8, 0x11cf, 0x8b, 0x46, 0x00, 0x80, 0x5f, 0x6c, 0xef, 0x60)
    virtual HRESULT AddFilter(const std::shared_ptr<IBaseFilter>& filter, const std::wstring& name) = 0;
    virtual HRESULT RemoveFilter(const std::shared_ptr<IBaseFilter>& filter) = 0;
    virtual HRESULT AddSourceFilterForMoniker(const std::shared_ptr<IMoniker>& moniker, void* bindContext,
                                              const std::wstring& name,
                                              std::shared_ptr<IBaseFilter>& filter) = 0;
    // Connects two pins directly (output to input).
    virtual HRESULT ConnectDirect(const std::shared_ptr<IPin>& out, const std::shared_ptr<IPin>& in,
                                  const AM_MEDIA_TYPE* type) = 0;
    virtual HRESULT Disconnect(const std::shared_ptr<IPin>& pin) = 0;
    virtual HRESULT FindFilterByName(const std::wstring& name, std::shared_ptr<IBaseFilter>& filter) = 0;
};

struct ICaptureGraphBuilder2 : virtual IUnknown
{
    VCAP_IID(0x93E5A4E0, 0x2D50, 0x11d2, 0xAB, 0xFA, 0x00, 0xA0, 0xC9, 0xC6, 0xE3, 0x8D)
    virtual HRESULT SetFiltergraph(const std::shared_ptr<IFilterGraph2>& graph) = 0;
    // Finds an interface on the filter or on its output pin of the given category.
    virtual HRESULT FindInterface(const GUID* category, const GUID* type,
                                  const std::shared_ptr<IBaseFilter>& filter, const IID& iid,
                                  std::shared_ptr<IUnknown>& out) = 0;
    // Connects source (output pin of the category) → intermediate → renderer.
    virtual HRESULT RenderStream(const GUID* category, const GUID* type,
                                 const std::shared_ptr<IBaseFilter>& source,
                                 const std::shared_ptr<IBaseFilter>& intermediate,
                                 const std::shared_ptr<IBaseFilter>& renderer) = 0;
};

// Typed FindInterface.
template <class I>
HRESULT FindInterface(ICaptureGraphBuilder2* builder, const GUID* category, const GUID* type,
                      const std::shared_ptr<IBaseFilter>& filter, std::shared_ptr<I>& out)
{
    out.reset();
    std::shared_ptr<IUnknown> found;
    HRESULT hr = builder->FindInterface(category, type, filter, I::iid(), found);
    if (FAILED(hr))
        return hr;
    return QueryInterface<I>(found, out);
}

} // namespace vcap
