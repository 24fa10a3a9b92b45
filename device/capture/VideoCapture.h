#pragma once

#include "capture/VideoDevice.h"

#include <QList>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// The library's link to the cameras: one filter graph holding a capture branch per camera, the
// device list kept current as cameras come and go, the choice of device and size, and running and
// stopping the current camera. Frames reach the frame callback on the streaming thread.
//
// Threads: every public operation holds one lock for its whole duration, so the camera poll on the
// GUI thread and the camera commands on the program's camera thread never overlap. The frame
// callback runs on the streaming thread, takes no lock of this class and must not call into it:
// stopping a branch waits for the streaming thread to leave the callback.
class VideoCapture
{
public:
    explicit VideoCapture(FrameCallback callback);
    ~VideoCapture();
    VideoCapture(const VideoCapture&) = delete;
    VideoCapture& operator=(const VideoCapture&) = delete;

    // Builds the graph, enumerates the cameras, runs the graph with every branch stopped and
    // installs the frame callback into every device.
    bool init();
    // Lists the named cameras again and rebuilds graph and list when they differ from those the
    // last enumeration found, in number or in any camera's name or device path (a camera plugged
    // in again or swapped for another between two polls); otherwise changes nothing. False when
    // the cameras could not be listed (an empty category counts as none and empties the list).
    bool refreshDevices();
    // Device names in list order.
    std::vector<std::wstring> deviceNames();
    // Called under the lock when a rebuild stopped the capture that ran (the camera went away or
    // came back as a new device): the caller forgets what that capture delivered. Set once, before
    // the first poll.
    void setCaptureLostListener(std::function<void()> listener);

    // The camera commands, each one operation under the lock, so that a poll or a device choice
    // on another thread never comes between choosing the device, its size and starting it.
    //
    // Chooses a device for its size list: the first device named `*name` (or, when `name` is null
    // or names none, the device at `index`, if not negative) becomes current, stopping a running
    // capture, and `sizes` gets its sizes as resolutions() gives them. False, with the previous
    // device still current, when the device cannot be chosen.
    bool selectForSizes(const std::wstring* name, int index, QList<QSize>& sizes);
    // Opens device `index`: makes it current, sets the size `sizeFor` picks from that device's own
    // formats and starts its branch. A size the device does not take leaves its previous format,
    // as setResolution does. False, with nothing started, when the device cannot be made current
    // (it went away), and whenever the capture did not start.
    using SizePicker = std::function<QSize(const std::vector<VideoFormat>& formats)>;
    bool openDevice(unsigned index, const SizePicker& sizeFor);

    // Device choice, sizes, run and stop.
    bool setCurrentDevice(unsigned index);
    QList<QSize> resolutions();
    bool setResolution(int width, int height);
    bool setResolution(unsigned index);
    bool startCapture();
    bool stopCapture();
    bool isCapturing();
    bool setBrightness(int percent);
    unsigned currentIndex();
    int resolutionIndex(int width, int height);
    // Recording to a file is not part of this system.
    vcap::HRESULT recordToAvi(const QString& path);

    // The current device's format in use (a copy; zero when there is no device).
    VideoFormat currentFormat();

    // The formats of device `index` (empty past the end), for diagnostics.
    std::vector<VideoFormat> deviceFormats(unsigned index);
    // The filter graph, for diagnostics.
    std::shared_ptr<vcap::IFilterGraph2> filterGraph();

    static std::wstring makeDisplayName(const std::wstring& name, int id);
    static bool isSupportedMediaType(const vcap::AM_MEDIA_TYPE& type);

private:
    bool createGraph();
    bool enumerateDevices();
    bool enumerateFormats(VideoDevice* device);
    void removeDeviceFilters(VideoDevice* device);
    // Stops the graph, makes the picked format of the current device current and runs the graph.
    bool changeFormat(const std::function<const VideoFormat*(const std::vector<VideoFormat>&)>& pick);
    bool runControl();
    bool stopControl();
    void releaseGraph();
    void installCallback();
    static vcap::HRESULT getPin(const std::shared_ptr<vcap::IBaseFilter>& filter, vcap::PIN_DIRECTION direction,
                                std::shared_ptr<vcap::IPin>& pin);
    // A named device as the platform layer tells it apart: its name and its "DevicePath" (empty
    // when the layer gives none).
    struct DeviceIdentity
    {
        std::wstring name;
        std::wstring path;
        bool operator==(const DeviceIdentity& other) const { return name == other.name && path == other.path; }
    };
    // The named devices of the video-input category in enumeration order. S_FALSE for an empty
    // category.
    vcap::HRESULT listNamedDevices(std::vector<DeviceIdentity>& devices, bool refreshing);
    VideoDevice* current();

    std::shared_ptr<vcap::IFilterGraph2> m_graph;
    std::shared_ptr<vcap::ICaptureGraphBuilder2> m_builder;
    std::shared_ptr<vcap::IMediaControl> m_control;
    unsigned m_currentIndex = 0;
    std::vector<std::shared_ptr<VideoDevice>> m_devices;
    FrameCallback m_frameCallback;
    std::function<void()> m_captureLost;
    bool m_capturing = false;
    int m_brightness = 0;
    // Named devices found by the last enumeration, including any whose branch failed: a failed
    // branch must not make every later poll look like a change.
    std::vector<DeviceIdentity> m_namedDevices;
    std::recursive_mutex m_mutex;
};
