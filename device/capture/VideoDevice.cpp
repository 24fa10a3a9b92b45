/*
 * Drives one camera's branch: the handler passes each grabbed buffer to the installed frame
 * callback under its own mutex, setFormat records a format and hands it to the stream config, and
 * run and stop start and halt the three filters in opposite orders.
 */
#include "capture/VideoDevice.h"

VideoDevice::CallbackHandler::CallbackHandler(VideoDevice* owner)
    : m_owner(owner)
{
}

vcap::HRESULT VideoDevice::CallbackHandler::SampleCB(double, void*)
{
    return 0;
}

vcap::HRESULT VideoDevice::CallbackHandler::BufferCB(double, unsigned char* buffer, long length)
{
    // Shares its mutex with setCallback, so replacing the callback waits until a frame being
    // delivered has returned.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_callback)
        m_callback(buffer, int(length), m_owner);
    return 0;
}

void VideoDevice::CallbackHandler::setCallback(FrameCallback callback)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_callback = std::move(callback);
}

VideoDevice::VideoDevice()
    : handler(std::make_shared<CallbackHandler>(this))
{
}

VideoDevice::~VideoDevice()
{
    // The grabber may outlive this device inside the graph: detach the handler first, which waits
    // for a frame in flight, so that no callback reaches a destroyed handler.
    if (sampleGrabber)
        sampleGrabber->SetCallback(nullptr, 1);
    handler.reset();
    sourceFilter.reset();
    grabberFilter.reset();
    sampleGrabber.reset();
    nullRenderer.reset();
    streamConfig.reset();
}

void VideoDevice::setCallback(FrameCallback callback)
{
    handler->setCallback(std::move(callback));
}

bool VideoDevice::setFormat(const VideoFormat& format)
{
    // Stored before any check, so currentFormat changes even without a stream config or when the
    // camera refuses the format.
    currentFormat = format;
    if (!streamConfig)
        return false;
    try {
        vcap::AM_MEDIA_TYPE copy = format.mediaType;
        return vcap::SUCCEEDED(streamConfig->SetFormat(copy));
    } catch (...) {
        return false;
    }
}

bool VideoDevice::run()
{
    if (formats.empty())
        return false;
    // Stops at the first filter that fails, leaving running false.
    for (const auto& filter : {nullRenderer, grabberFilter, sourceFilter}) {
        if (filter && vcap::FAILED(filter->Run(0)))
            return false;
    }
    running = true;
    return true;
}

bool VideoDevice::stop()
{
    // Cleared first, so it reads false even when a filter fails to stop.
    running = false;
    for (const auto& filter : {sourceFilter, grabberFilter, nullRenderer}) {
        if (filter && vcap::FAILED(filter->Stop()))
            return false;
    }
    return true;
}
