#pragma once

#include "capture/VideoFormat.h"
#include "capture/platform/Interfaces.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

class VideoDevice;

// Called for every frame on the streaming thread; `buffer` is valid only during the call.
using FrameCallback = std::function<void(unsigned char* buffer, int length, VideoDevice* device)>;

// One accepted camera of the capture manager's list with its branch in the filter graph
// (source filter, sample grabber, null renderer).
//
// Threads: built, run, stopped and destroyed by the capture manager under its lock; its handler's
// BufferCB runs on the streaming thread. currentFormat may be read on the streaming thread while
// the branch runs; it changes only while the branch is stopped.
class VideoDevice
{
public:
    // The sample grabber's callback object. It lives exactly as long as its device.
    class CallbackHandler : public vcap::ISampleGrabberCB
    {
    public:
        explicit CallbackHandler(VideoDevice* owner);
        vcap::HRESULT SampleCB(double sampleTime, void* sample) override;
        vcap::HRESULT BufferCB(double sampleTime, unsigned char* buffer, long length) override;
        void setCallback(FrameCallback callback);

    private:
        std::mutex m_mutex;
        FrameCallback m_callback;
        VideoDevice* m_owner;
    };

    VideoDevice();
    ~VideoDevice();
    VideoDevice(const VideoDevice&) = delete;
    VideoDevice& operator=(const VideoDevice&) = delete;

    void setCallback(FrameCallback callback);
    // Makes `format` current (also when a later step fails) and hands it to the camera.
    bool setFormat(const VideoFormat& format);
    // Runs the branch: renderer, grabber, source. False for a device without formats.
    bool run();
    // Stops the branch: source, grabber, renderer. When it returns no frame callback runs.
    bool stop();

    int id = -1;
    std::wstring name;
    std::wstring displayName;
    std::vector<VideoFormat> formats;
    VideoFormat currentFormat;
    std::shared_ptr<vcap::IBaseFilter> sourceFilter;
    std::shared_ptr<vcap::IBaseFilter> grabberFilter;
    std::shared_ptr<vcap::IBaseFilter> nullRenderer;
    std::shared_ptr<vcap::ISampleGrabber> sampleGrabber;
    vcap::IFilterGraph2* graph = nullptr; // the manager's graph, not owned
    std::shared_ptr<vcap::IAMStreamConfig> streamConfig;
    bool running = false;
    std::shared_ptr<CallbackHandler> handler;
};
