/*
 * Turns what a V4L2 node reports into the capture layer's terms, each rule a function of its
 * arguments alone. Enumeration orders the "videoN" entries with sortedVideoNodes, then judges and
 * names each node with isCaptureNode and cardName. frameSizesOf expands one frame-size entry into
 * concrete sizes, which capabilitiesOf pairs with subtypeForFourcc into a list without repeats.
 * The other functions convert intervals, controls, flips and errno values. The standard-size table
 * is the only state, and it is built once.
 */
#include "capture/platform/v4l2/V4l2Mapping.h"

#include "capture/platform/Interfaces.h"

#include <QString>

#include <algorithm>
#include <cerrno>
#include <climits>

namespace vcap {
namespace v4l2 {
namespace {

// Kernel sizes are unsigned 32-bit; a size that does not fit an int is no real frame size.
bool toSize(std::uint32_t width, std::uint32_t height, FrameSize& out)
{
    // Zero in either dimension is no frame, and a value above INT_MAX would turn negative in the
    // int fields. E.g. 640x0, or a width of 3000000000, gives false and leaves out as it was.
    if (width == 0 || height == 0 || width > std::uint32_t(INT_MAX) || height > std::uint32_t(INT_MAX))
        return false;
    out = FrameSize{int(width), int(height)};
    return true;
}

// Whether value is one of min, min + step, min + 2*step and so on, no greater than max. A zero
// step means no grid, so any value in the range passes. E.g. with min 160 and step 16, 640 passes
// since (640 - 160) % 16 == 0, while 650 fails.
bool onGrid(std::uint32_t value, std::uint32_t min, std::uint32_t max, std::uint32_t step)
{
    if (value < min || value > max)
        return false;
    return step == 0 || (value - min) % step == 0;
}

} // namespace

HRESULT hresultFromErrno(int error)
{
    // Several errno values fall into one result, so callers learn that a node went away by
    // comparing with VFW_E_DEVICE_GONE, whichever code the driver chose.
    switch (error) {
    case 0:
        return S_OK;
    case ENODEV:
    case ENXIO:
    case ENOENT:
    case ESHUTDOWN:
        return VFW_E_DEVICE_GONE;
    case EACCES:
    case EPERM:
        return E_ACCESSDENIED;
    case EBUSY:
        return E_DEVICE_BUSY;
    case EINVAL:
    case ERANGE:
        return E_INVALIDARG;
    case ENOMEM:
        return E_OUTOFMEMORY;
    case ENOTTY:
        return E_NOTIMPL;
    default:
        return E_FAIL;
    }
}

int videoNodeNumber(const std::string& name)
{
    static const std::string prefix = "video";
    // A bare "video" is refused because the name must be longer than the prefix.
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
        return -1;
    const std::string digits = name.substr(prefix.size());
    if (digits.size() > 9) // keeps the number inside an int
        return -1;
    int number = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return -1;
        // Nine digits at most give 999999999, below INT_MAX, so this cannot overflow. Leading
        // zeros are accepted: "video007" gives 7.
        number = number * 10 + (c - '0');
    }
    return number;
}

std::vector<std::string> sortedVideoNodes(std::vector<std::string> names)
{
    names.erase(std::remove_if(names.begin(), names.end(),
                               [](const std::string& name) { return videoNodeNumber(name) < 0; }),
                names.end());
    // stable_sort keeps the listing order of names with equal numbers, such as "video1" and
    // "video01".
    std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return videoNodeNumber(a) < videoNodeNumber(b);
    });
    return names;
}

bool isCaptureNode(std::uint32_t capabilities, std::uint32_t deviceCaps)
{
    // With V4L2_CAP_DEVICE_CAPS set in the device-wide field, device_caps describe this node
    // alone. Both bits must be present, so VIDEO_CAPTURE without STREAMING gives false.
    const std::uint32_t caps = (capabilities & V4L2_CAP_DEVICE_CAPS) ? deviceCaps : capabilities;
    const std::uint32_t needed = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
    return (caps & needed) == needed;
}

std::wstring cardName(const std::uint8_t* card, std::size_t size, const std::wstring& fallback)
{
    if (!card)
        return fallback;
    // The buffer need not hold a NUL: find stops at the first NUL or after size bytes, so reading
    // stays inside it.
    const auto* end = std::find(card, card + size, std::uint8_t(0));
    const QString name =
        QString::fromUtf8(reinterpret_cast<const char*>(card), int(end - card)).trimmed();
    return name.isEmpty() ? fallback : name.toStdWString();
}

GUID subtypeForFourcc(std::uint32_t fourcc)
{
    switch (fourcc) {
    case V4L2_PIX_FMT_MJPEG:
    case V4L2_PIX_FMT_JPEG:
        return MEDIASUBTYPE_MJPG;
    case V4L2_PIX_FMT_YUYV:
        return MEDIASUBTYPE_YUY2;
    case V4L2_PIX_FMT_RGB24:
        return MEDIASUBTYPE_RGB24;
    default:
        return fourccSubtype(fourcc);
    }
}

const std::vector<FrameSize>& standardFrameSizes()
{
    // Common document-camera and webcam sizes: 4:3 stills and 16:9 video, down to the smallest
    // preview size.
    static const std::vector<FrameSize> sizes = {
        {4000, 3000}, {3264, 2448}, {2592, 1944}, {1920, 1080}, {1600, 1200}, {1280, 960},
        {1280, 720},  {1024, 768},  {800, 600},   {640, 480},   {320, 240},
    };
    return sizes;
}

std::vector<FrameSize> frameSizesOf(const v4l2_frmsizeenum& entry)
{
    std::vector<FrameSize> out;
    FrameSize size;
    if (entry.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
        if (toSize(entry.discrete.width, entry.discrete.height, size))
            out.push_back(size);
        return out;
    }
    if (entry.type != V4L2_FRMSIZE_TYPE_STEPWISE && entry.type != V4L2_FRMSIZE_TYPE_CONTINUOUS)
        return out;
    const v4l2_frmsize_stepwise& range = entry.stepwise;
    if (range.min_width > range.max_width || range.min_height > range.max_height)
        return out;
    // The maximum goes first. When it has no area or does not fit an int, the whole range is
    // dropped, standard sizes included.
    if (!toSize(range.max_width, range.max_height, size))
        return out;
    out.push_back(size);
    const bool continuous = entry.type == V4L2_FRMSIZE_TYPE_CONTINUOUS;
    const std::uint32_t stepWidth = continuous ? 1 : range.step_width;
    const std::uint32_t stepHeight = continuous ? 1 : range.step_height;
    for (const FrameSize& standard : standardFrameSizes()) {
        const auto w = std::uint32_t(standard.width);
        const auto h = std::uint32_t(standard.height);
        // E.g. stepwise 160x120 to 1280x960 with steps 16 and 8 gives 1280x960, 1280x720,
        // 1024x768, 800x600, 640x480 and 320x240. The standard 1280x960 is skipped as already
        // listed, and larger sizes fall outside the range.
        if (onGrid(w, range.min_width, range.max_width, stepWidth) &&
            onGrid(h, range.min_height, range.max_height, stepHeight) &&
            std::find(out.begin(), out.end(), standard) == out.end())
            out.push_back(standard);
    }
    return out;
}

std::vector<V4l2Capability> capabilitiesOf(const std::vector<FormatSizes>& formats)
{
    std::vector<V4l2Capability> out;
    for (const FormatSizes& format : formats) {
        const GUID subtype = subtypeForFourcc(format.fourcc);
        for (const v4l2_frmsizeenum& entry : format.sizes) {
            for (const FrameSize& size : frameSizesOf(entry)) {
                // The check compares subtype and size, not fourcc, so the first format to offer a
                // (subtype, size) keeps it with its own fourcc.
                const bool known = std::any_of(out.begin(), out.end(), [&](const V4l2Capability& c) {
                    return c.subtype == subtype && c.width == size.width && c.height == size.height;
                });
                if (!known)
                    out.push_back(V4l2Capability{subtype, format.fourcc, size.width, size.height, 0});
            }
        }
    }
    return out;
}

std::int64_t frameIntervalOf(const v4l2_frmivalenum& entry)
{
    const v4l2_fract* interval = nullptr;
    if (entry.type == V4L2_FRMIVAL_TYPE_DISCRETE)
        interval = &entry.discrete;
    else if (entry.type == V4L2_FRMIVAL_TYPE_STEPWISE || entry.type == V4L2_FRMIVAL_TYPE_CONTINUOUS)
        interval = &entry.stepwise.min;
    if (!interval || interval->denominator == 0)
        return 0;
    // The fraction is seconds per frame, scaled to 100 ns units: 1/30 gives 10000000 / 30 =
    // 333333. The numerator is widened to 64 bits before the multiply, so the product cannot
    // overflow.
    return std::int64_t(interval->numerator) * 10000000 / std::int64_t(interval->denominator);
}

std::optional<ProcAmpRange> procAmpRangeOf(const v4l2_queryctrl& control)
{
    if ((control.flags & V4L2_CTRL_FLAG_DISABLED) || control.type != V4L2_CTRL_TYPE_INTEGER ||
        control.minimum > control.maximum)
        return std::nullopt;
    ProcAmpRange range;
    range.min = control.minimum;
    range.max = control.maximum;
    range.step = control.step > 0 ? control.step : 1;
    range.defaultValue = control.default_value;
    range.capsFlags = VideoProcAmp_Flags_Manual;
    return range;
}

long flipModeOf(std::optional<std::int32_t> horizontalFlip, std::optional<std::int32_t> verticalFlip)
{
    long mode = 0;
    if (horizontalFlip.value_or(0) != 0)
        mode |= VideoControlFlag_FlipHorizontal;
    if (verticalFlip.value_or(0) != 0)
        mode |= VideoControlFlag_FlipVertical;
    return mode;
}

} // namespace v4l2
} // namespace vcap
