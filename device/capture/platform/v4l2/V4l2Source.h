#pragma once

// The source filter of one V4L2 camera: its capture pin offers the node's formats
// (IAMStreamConfig), the filter its flip state (IAMVideoControl) and, when the node has a
// brightness control, its brightness (IAMVideoProcAmp).
//
// The hardware stream runs only while the whole branch runs: the capture manager runs the whole
// graph and stops the branches it does not use at once, so a stream is started only when a frame
// would reach the end of the branch, and it is stopped when the source stops.
//
// Threads: the capture manager's calls (format, controls, run, stop) come from one thread at a
// time. The filter owns one streaming thread, made at the first run and ended in the destructor;
// it alone touches the mapped buffers, and it calls deliverFrame() with a buffer valid only during
// that call. Stop returns when the hardware stream is off (or after a bounded wait for a camera
// that does not answer).

#include "capture/platform/Filters.h"
#include "capture/platform/v4l2/V4l2Node.h"

#include <condition_variable>
#include <thread>

namespace vcap {
namespace v4l2 {

class V4l2Source : public SourceFilter, public IAMVideoControl, public IAMVideoProcAmp
{
public:
    // Opens the node through `system` and reads what it offers. VFW_E_DEVICE_GONE when the node is
    // gone or is no longer the device of `node`; another failure when it cannot be opened or asked.
    static HRESULT create(const std::shared_ptr<V4l2System>& system, const V4l2NodeInfo& node,
                          std::shared_ptr<IBaseFilter>& out);
    ~V4l2Source() override;

    // The node at `path` of `system` when a live source filter holds it open: a driver that allows
    // one open at a time refuses enumeration's own open then, and the camera must not drop out of
    // the list because this program uses it. `renewed` is set when a holder's descriptor no
    // longer reaches its device (it was pulled out, and whatever answers at that path now is
    // another instance). Any thread; asks the held descriptors, never waits for a stream.
    static std::optional<V4l2NodeInfo> heldNode(const V4l2System& system, const std::string& path);

    bool offersInterface(const IID& iid) const override;
    GUID currentSubtype() const override;
    bool selectSubtype(const GUID& subtype) override;

    // Stream configuration, answered for the capture pin.
    HRESULT getNumberOfCapabilities(int& count, int& size);
    HRESULT getStreamCaps(int index, AM_MEDIA_TYPE& type);
    HRESULT setFormat(const AM_MEDIA_TYPE& type);
    HRESULT getFormat(AM_MEDIA_TYPE& type);

    // IAMVideoControl
    HRESULT GetCaps(const std::shared_ptr<IPin>& pin, long& caps) override;
    HRESULT GetMode(const std::shared_ptr<IPin>& pin, long& mode) override;
    HRESULT SetMode(const std::shared_ptr<IPin>& pin, long mode) override;

    // IAMVideoProcAmp
    HRESULT GetRange(long property, long& min, long& max, long& step, long& defaultValue,
                     long& capsFlags) override;
    HRESULT Get(long property, long& value, long& flags) override;
    HRESULT Set(long property, long value, long flags) override;

protected:
    std::vector<std::shared_ptr<PinImpl>> createPins() override;
    HRESULT onRun() override;
    void onStop() override;

private:
    V4l2Source(V4l2NodeInfo info, V4l2Node node, int wakeFd, std::vector<V4l2Capability> caps);

    struct MappedBuffer
    {
        void* start = nullptr;
        std::size_t length = 0;
    };

    bool gone() const;
    void wake();
    // Streaming thread: waits for a wake-up or `timeoutMs` (negative: without limit).
    void waitForWake(int timeoutMs);
    void stream();
    int startStreaming();
    void stopStreaming();
    void markIdle();
    // Streaming thread: takes one filled buffer, delivers it and gives it back. false when the
    // stream has to be restarted or the device is gone. `pollError`: poll reported an error state.
    bool deliverNext(double sampleTime, bool pollError);
    // Whether an ioctl error means the device was unplugged.
    bool deviceGoneAfter(int error) const;

    const V4l2NodeInfo m_info;
    V4l2Node m_node;
    int m_wakeFd = -1;
    const std::vector<V4l2Capability> m_caps;
    std::optional<ProcAmpRange> m_brightness;
    long m_flipCaps = 0;

    mutable std::mutex m_mutex; // everything below except the buffers
    std::condition_variable m_idle;
    int m_formatIndex = 0;
    bool m_streaming = false; // the hardware stream is on or being started
    bool m_gone = false;
    bool m_quit = false;
    std::thread m_thread;
    std::thread::id m_threadId;

    std::vector<MappedBuffer> m_buffers; // streaming thread only
};

} // namespace v4l2
} // namespace vcap
