#pragma once

// The rules that turn what a V4L2 node reports into what the capture layer offers: which nodes are
// cameras, their names, pixel formats as media subtypes, frame-size lists as capabilities, control
// ranges as processing-amplifier ranges, flip controls as video-control modes and errno values as
// results. Plain functions over the kernel's structures, so that each rule can be tested without a
// camera.

#include "capture/platform/Com.h"

#include <linux/videodev2.h>

#include <optional>
#include <string>
#include <vector>

namespace vcap {
namespace v4l2 {

// Results for errno values the layer's own set has no code for (Win32 errors as results; both are
// failures).
constexpr HRESULT E_ACCESSDENIED = static_cast<HRESULT>(0x80070005u);
constexpr HRESULT E_DEVICE_BUSY = static_cast<HRESULT>(0x800700AAu);

// S_OK for 0; VFW_E_DEVICE_GONE when the node went away (ENODEV, ENXIO, ENOENT, ESHUTDOWN);
// E_ACCESSDENIED (EACCES, EPERM); E_DEVICE_BUSY (EBUSY); E_INVALIDARG (EINVAL, ERANGE);
// E_OUTOFMEMORY (ENOMEM); E_NOTIMPL (ENOTTY: the call is not a V4L2 call of this node); else E_FAIL.
HRESULT hresultFromErrno(int error);

// The number of a video node name: "video12" gives 12; -1 for anything else ("video", "video1a",
// "vbi0", "video-1", "video99999999999").
int videoNodeNumber(const std::string& name);
// The video node names among `names`, ordered by number (video2 before video10).
std::vector<std::string> sortedVideoNodes(std::vector<std::string> names);

// Whether a node streams video frames: VIDEO_CAPTURE and STREAMING in the node's own caps
// (device_caps when the driver fills them, else the device-wide capabilities). Metadata nodes of
// the same camera have neither, so that each camera counts once; a node without STREAMING could
// never deliver a frame through memory-mapped buffers.
bool isCaptureNode(std::uint32_t capabilities, std::uint32_t deviceCaps);

// The card string of VIDIOC_QUERYCAP (UTF-8, NUL-terminated within `size` bytes or not) as a
// name, blanks trimmed; `fallback` when the card is empty.
std::wstring cardName(const std::uint8_t* card, std::size_t size, const std::wstring& fallback);

// MJPG and JPEG are MEDIASUBTYPE_MJPG, YUYV is MEDIASUBTYPE_YUY2, RGB24 is MEDIASUBTYPE_RGB24,
// any other code the standard subtype of its four characters.
GUID subtypeForFourcc(std::uint32_t fourcc);

struct FrameSize
{
    int width = 0;
    int height = 0;
    friend bool operator==(const FrameSize& a, const FrameSize& b)
    {
        return a.width == b.width && a.height == b.height;
    }
};

// Sizes offered for a stepwise or continuous size range besides its maximum, largest first.
const std::vector<FrameSize>& standardFrameSizes();

// The sizes offered for one entry of VIDIOC_ENUM_FRAMESIZES, in pixels. A discrete entry gives its
// size. A stepwise or continuous range gives its maximum, then every standard size that lies in
// the range on its step grid, largest first. Sizes without area give nothing.
std::vector<FrameSize> frameSizesOf(const v4l2_frmsizeenum& entry);

// One pixel format with its VIDIOC_ENUM_FRAMESIZES entries, as the device lists them.
struct FormatSizes
{
    std::uint32_t fourcc = 0;
    std::vector<v4l2_frmsizeenum> sizes;
};

struct V4l2Capability
{
    GUID subtype;
    std::uint32_t fourcc = 0; // what S_FMT asks for
    int width = 0;
    int height = 0;
    std::int64_t avgTimePerFrame = 0; // 100 ns units, 0 when unknown
};

// One capability per (format, size) in the device's order. A (subtype, size) already offered by
// an earlier format is left out (a device that lists both MJPG and JPEG offers each size once).
std::vector<V4l2Capability> capabilitiesOf(const std::vector<FormatSizes>& formats);

// The shortest frame interval of a VIDIOC_ENUM_FRAMEINTERVALS entry in 100 ns units; 0 when the
// entry gives none.
std::int64_t frameIntervalOf(const v4l2_frmivalenum& entry);

struct ProcAmpRange
{
    long min = 0;
    long max = 0;
    long step = 1;
    long defaultValue = 0;
    long capsFlags = 0; // VideoProcAmpFlags
};

// The processing-amplifier range of an integer control from VIDIOC_QUERYCTRL; none when the control
// is disabled, not an integer or has an empty range. Only manual setting is offered.
std::optional<ProcAmpRange> procAmpRangeOf(const v4l2_queryctrl& control);

// VideoControlFlags from the current values of the flip controls (none: the control does not
// exist): a set horizontal flip gives FlipHorizontal, a set vertical flip FlipVertical.
long flipModeOf(std::optional<std::int32_t> horizontalFlip, std::optional<std::int32_t> verticalFlip);

} // namespace v4l2
} // namespace vcap
