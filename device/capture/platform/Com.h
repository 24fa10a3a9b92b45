#pragma once

// The small object model of the capture layer: result codes, GUIDs, media types and interface
// lookup. It stands in for the COM and DirectShow basics the capture manager was designed against,
// so that the manager reads as written for that model, without reference counting: objects are
// held by std::shared_ptr and "releasing" one means dropping the pointer.

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace vcap {

// Result codes: 0 success, 1 "false" (success with nothing to give), negative values failures.
using HRESULT = std::int32_t;
constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
// The filter is in a state that does not allow the call (for example SetFormat while running).
constexpr HRESULT VFW_E_WRONG_STATE = static_cast<HRESULT>(0x80040227u);
// The device went away (unplugged).
constexpr HRESULT VFW_E_DEVICE_GONE = static_cast<HRESULT>(0x80040218u);
constexpr HRESULT VFW_E_NOT_CONNECTED = static_cast<HRESULT>(0x80040209u);
constexpr HRESULT VFW_E_INVALIDMEDIATYPE = static_cast<HRESULT>(0x80040200u);

constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

// A GUID with the usual field layout; equality is byte-wise over the 16 bytes.
struct GUID
{
    std::uint32_t Data1 = 0;
    std::uint16_t Data2 = 0;
    std::uint16_t Data3 = 0;
    std::array<std::uint8_t, 8> Data4{};

    bool isNull() const { return *this == GUID{}; }
    friend bool operator==(const GUID& a, const GUID& b)
    {
        return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 && a.Data4 == b.Data4;
    }
    friend bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }
    // "{47504A4D-0000-0010-8000-00AA00389B71}"
    std::string toString() const;
};
using IID = GUID;
using CLSID = GUID;

// The standard media-subtype base {xxxxxxxx-0000-0010-8000-00AA00389B71} with a four-character code.
constexpr GUID fourccSubtype(std::uint32_t fourcc)
{
    return GUID{fourcc, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
}
constexpr std::uint32_t makeFourcc(char a, char b, char c, char d)
{
    return std::uint32_t(std::uint8_t(a)) | std::uint32_t(std::uint8_t(b)) << 8 |
           std::uint32_t(std::uint8_t(c)) << 16 | std::uint32_t(std::uint8_t(d)) << 24;
}

// Media types and formats (values as registered for video capture).
constexpr GUID MEDIATYPE_Video = fourccSubtype(makeFourcc('v', 'i', 'd', 's'));
constexpr GUID FORMAT_VideoInfo{0x05589f80, 0xc356, 0x11ce, {0xbf, 0x01, 0x00, 0xaa, 0x00, 0x55, 0x59, 0x5a}};
constexpr GUID MEDIASUBTYPE_MJPG = fourccSubtype(makeFourcc('M', 'J', 'P', 'G'));
constexpr GUID MEDIASUBTYPE_YUY2 = fourccSubtype(makeFourcc('Y', 'U', 'Y', '2'));
constexpr GUID MEDIASUBTYPE_RGB24{0xe436eb7d, 0x524f, 0x11ce, {0x9f, 0x53, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}};
constexpr GUID PIN_CATEGORY_CAPTURE{0xfb6c4281, 0x0353, 0x11d1, {0x90, 0x5f, 0x00, 0x00, 0xc0, 0xcc, 0x16, 0xba}};
constexpr GUID PIN_CATEGORY_PREVIEW{0xfb6c4282, 0x0353, 0x11d1, {0x90, 0x5f, 0x00, 0x00, 0xc0, 0xcc, 0x16, 0xba}};

// Class identifiers of the objects the layer can create.
constexpr CLSID CLSID_SystemDeviceEnum{0x62BE5D10, 0x60EB, 0x11d0, {0xBD, 0x3B, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86}};
constexpr CLSID CLSID_VideoInputDeviceCategory{0x860BB310, 0x5D01, 0x11d0, {0xBD, 0x3B, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86}};
constexpr CLSID CLSID_FilterGraph{0xe436ebb3, 0x524f, 0x11ce, {0x9f, 0x53, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}};
constexpr CLSID CLSID_CaptureGraphBuilder2{0xBF87B6E1, 0x8C27, 0x11d0, {0xB3, 0xF0, 0x00, 0xAA, 0x00, 0x37, 0x61, 0xC5}};
constexpr CLSID CLSID_SampleGrabber{0xC1F400A0, 0x3F08, 0x11d3, {0x9F, 0x0B, 0x00, 0x60, 0x08, 0x03, 0x9E, 0x37}};
constexpr CLSID CLSID_NullRenderer{0xC1F400A4, 0x3F08, 0x11d3, {0x9F, 0x0B, 0x00, 0x60, 0x08, 0x03, 0x9E, 0x37}};

// Video-info format block: only the bitmap size is used by the capture manager.
struct VIDEOINFOHEADER
{
    std::int32_t biWidth = 0;
    std::int32_t biHeight = 0; // negative: top-down layout
    std::int64_t AvgTimePerFrame = 0; // 100 ns units
    std::uint32_t biCompression = 0; // four-character code of the subtype
    std::uint32_t biSizeImage = 0;
};

// A media type as a value. Copies share the format block, so a copy stays valid for as long as
// any holder keeps it; nothing has to be freed by hand.
struct AM_MEDIA_TYPE
{
    GUID majortype;
    GUID subtype;
    GUID formattype;
    std::shared_ptr<const VIDEOINFOHEADER> format;

    const VIDEOINFOHEADER* videoInfo() const { return format.get(); }
};

// Base of every object of the layer. Interface lookup is a checked cast; an object may decline an
// interface it implements (a camera without brightness control, say), which is how tests script
// missing interfaces.
struct IUnknown : std::enable_shared_from_this<IUnknown>
{
    virtual ~IUnknown() = default;
    virtual bool offersInterface(const IID& iid) const
    {
        (void)iid;
        return true;
    }
};

// QueryInterface: S_OK with the interface, or E_NOINTERFACE with a null pointer.
template <class I>
HRESULT QueryInterface(const std::shared_ptr<IUnknown>& object, std::shared_ptr<I>& out)
{
    out.reset();
    if (!object)
        return E_POINTER;
    auto typed = std::dynamic_pointer_cast<I>(object);
    if (!typed || !object->offersInterface(I::iid()))
        return E_NOINTERFACE;
    out = std::move(typed);
    return S_OK;
}

template <class I, class T>
HRESULT QueryInterface(const std::shared_ptr<T>& object, std::shared_ptr<I>& out)
{
    return QueryInterface<I>(std::static_pointer_cast<IUnknown>(object), out);
}

// Creates one of the layer's objects by class identifier and asks it for interface I.
// E_FAIL for an unknown class, E_NOINTERFACE when the object lacks I.
std::shared_ptr<IUnknown> createObject(const CLSID& clsid, HRESULT& hr);
template <class I>
HRESULT CoCreateInstance(const CLSID& clsid, std::shared_ptr<I>& out)
{
    HRESULT hr = S_OK;
    auto object = createObject(clsid, hr);
    if (FAILED(hr) || !object) {
        out.reset();
        return FAILED(hr) ? hr : E_FAIL;
    }
    return QueryInterface<I>(object, out);
}

} // namespace vcap
