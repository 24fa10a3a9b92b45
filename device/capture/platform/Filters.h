#pragma once

// Building blocks shared by every filter of the layer: pins that connect to one peer, and a filter
// base with the run/stop state and the synchronous-stop contract of the streaming path.

#include "capture/platform/Interfaces.h"

#include <atomic>
#include <mutex>

namespace vcap {

class FilterBase;

// A pin knows its filter only weakly, so a sample in flight never reaches a filter that is gone.
class PinImpl : public IPin
{
public:
    PinImpl(std::weak_ptr<FilterBase> owner, PIN_DIRECTION direction, const GUID& category = GUID{});

    HRESULT QueryDirection(PIN_DIRECTION& direction) override;
    GUID category() const override { return m_category; }
    std::shared_ptr<IPin> ConnectedTo() const override;
    IBaseFilter* filter() const override;

    PIN_DIRECTION direction() const { return m_direction; }
    std::shared_ptr<FilterBase> owner() const { return m_owner.lock(); }
    std::shared_ptr<PinImpl> peer() const;
    void setPeer(const std::shared_ptr<PinImpl>& peer);

private:
    std::weak_ptr<FilterBase> m_owner;
    PIN_DIRECTION m_direction;
    GUID m_category;
    mutable std::mutex m_mutex;
    std::weak_ptr<PinImpl> m_peer;
};

// Run/stop state and sample passing. Samples travel downstream on the source's streaming thread:
// a filter handles one only while it runs, under its stream lock, and Stop takes that lock once
// after leaving the running state, so it returns only when no sample is inside the filter.
class FilterBase : public IBaseFilter
{
public:
    HRESULT Run(std::int64_t startTime) override;
    HRESULT Stop() override;
    HRESULT GetState(FILTER_STATE& state) const override;
    HRESULT EnumPins(std::vector<std::shared_ptr<IPin>>& pins) override;
    std::wstring name() const override;
    void JoinFilterGraph(const std::wstring& name) override;

    bool isRunning() const { return m_state.load() == State_Running; }

    // The filter's pins, made on first use.
    std::vector<std::shared_ptr<PinImpl>> pins();
    // The index-th pin of a direction, or null.
    std::shared_ptr<PinImpl> pin(PIN_DIRECTION direction, int index = 0);

    // Streaming thread: hands a sample to this filter (through its input pin).
    void receiveSample(double sampleTime, unsigned char* data, long length);
    // Whether this filter and every filter downstream of it run.
    bool downstreamRunning();

protected:
    // Makes the pins; called once, when the filter is already owned by a shared pointer.
    virtual std::vector<std::shared_ptr<PinImpl>> createPins() = 0;
    std::weak_ptr<FilterBase> weakSelf();

    // Hooks for the concrete filters; run under no lock of this base.
    virtual HRESULT onRun() { return S_OK; }
    virtual void onStop() {}
    // Handles a sample; called with the stream lock held, only while running. By default the
    // sample goes on to the next filter.
    virtual void onSample(double sampleTime, unsigned char* data, long length);
    // Passes a sample to the filter connected to this filter's first output pin.
    void deliverDownstream(double sampleTime, unsigned char* data, long length);

    // Returns once no sample is inside this filter; at once on the streaming thread itself.
    void waitForStreaming();

    // Marks the calling thread as a streaming thread while alive, so that a Stop called from
    // inside a callback does not wait for itself.
    struct StreamingScope
    {
        StreamingScope();
        ~StreamingScope();
    };
    std::mutex m_streamMutex;

private:
    std::atomic<FILTER_STATE> m_state{State_Stopped};
    mutable std::mutex m_mutex; // name and pins
    std::wstring m_name;
    std::vector<std::shared_ptr<PinImpl>> m_pins;
    bool m_pinsMade = false;
};

// Base of the camera source filters. The source owns the streaming thread; it produces frames
// only while its whole branch (source, grabber, renderer) runs.
class SourceFilter : public FilterBase
{
public:
    // Subtype of the stream as it is set now.
    virtual GUID currentSubtype() const = 0;
    // Connection negotiation: switch to the first capability of `subtype`; false when none.
    virtual bool selectSubtype(const GUID& subtype) = 0;

protected:
    // Streaming thread: whether a frame produced now would reach the end of the branch.
    bool branchRunning() { return downstreamRunning(); }
    // Streaming thread: passes one frame down the branch; false when the branch did not run.
    bool deliverFrame(double sampleTime, unsigned char* data, long length);
};

} // namespace vcap
