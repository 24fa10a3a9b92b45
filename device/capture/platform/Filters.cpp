/*
 * Implements the pins and the filter base. Pins link to one peer and to their filter through weak
 * pointers, and samples move down a branch by following a filter's first output pin to the peer
 * pin's owner. Each filter handles a sample in receiveSample while holding its stream mutex and
 * only while it runs. Stop clears the running state and then takes that mutex once, so it returns
 * only after any sample inside has left. A per-thread depth counter lets a Stop or SetCallback
 * made from inside a callback skip that wait, because the thread already holds the mutex.
 */
#include "capture/platform/Filters.h"

#include "capture/platform/Faults.h"

namespace vcap {
namespace {
// Counts the StreamingScope objects alive on this thread; it is nonzero only while the thread is
// inside receiveSample or deliverFrame (source then grabber gives 2 inside the grabber's
// callback).
thread_local int t_streamingDepth = 0;
}

PinImpl::PinImpl(std::weak_ptr<FilterBase> owner, PIN_DIRECTION direction, const GUID& category)
    : m_owner(std::move(owner))
    , m_direction(direction)
    , m_category(category)
{
}

HRESULT PinImpl::QueryDirection(PIN_DIRECTION& direction)
{
    direction = m_direction;
    return S_OK;
}

std::shared_ptr<IPin> PinImpl::ConnectedTo() const
{
    return peer();
}

IBaseFilter* PinImpl::filter() const
{
    return m_owner.lock().get();
}

std::shared_ptr<PinImpl> PinImpl::peer() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_peer.lock();
}

void PinImpl::setPeer(const std::shared_ptr<PinImpl>& peer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_peer = peer;
}

FilterBase::StreamingScope::StreamingScope()
{
    ++t_streamingDepth;
}

FilterBase::StreamingScope::~StreamingScope()
{
    --t_streamingDepth;
}

HRESULT FilterBase::Run(std::int64_t)
{
    if (Faults::hit(FaultStep::FilterRun))
        return E_FAIL;
    const HRESULT hr = onRun();
    if (FAILED(hr))
        return hr;
    // The state becomes running only after onRun succeeds, so a failed start leaves the filter
    // stopped.
    m_state.store(State_Running);
    return S_OK;
}

HRESULT FilterBase::Stop()
{
    if (Faults::hit(FaultStep::FilterStop))
        return E_FAIL;
    // Leaving the running state first means a sample arriving later returns at its isRunning
    // check, and one already inside still holds m_streamMutex, which waitForStreaming then waits
    // on before onStop runs.
    m_state.store(State_Stopped);
    waitForStreaming();
    onStop();
    return S_OK;
}

void FilterBase::waitForStreaming()
{
    // A callback that stops its own branch carries the sample itself and must not wait for it.
    if (t_streamingDepth == 0) {
        // Taking and at once releasing the lock is the wait itself.
        std::lock_guard<std::mutex> wait(m_streamMutex);
    }
}

HRESULT FilterBase::GetState(FILTER_STATE& state) const
{
    state = m_state.load();
    return S_OK;
}

HRESULT FilterBase::EnumPins(std::vector<std::shared_ptr<IPin>>& out)
{
    out.clear();
    for (const auto& p : pins())
        out.push_back(p);
    return S_OK;
}

std::vector<std::shared_ptr<PinImpl>> FilterBase::pins()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Pins are made lazily because createPins needs weakSelf, which relies on shared_from_this and
    // cannot run in a constructor.
    if (!m_pinsMade) {
        m_pins = createPins();
        m_pinsMade = true;
    }
    return m_pins;
}

std::shared_ptr<PinImpl> FilterBase::pin(PIN_DIRECTION direction, int index)
{
    for (const auto& p : pins()) {
        // The index counts only pins of the asked direction, so pin(PINDIR_OUTPUT, 1) is the
        // second output pin even when input pins come first.
        if (p->direction() == direction && index-- == 0)
            return p;
    }
    return nullptr;
}

std::weak_ptr<FilterBase> FilterBase::weakSelf()
{
    return std::dynamic_pointer_cast<FilterBase>(shared_from_this());
}

std::wstring FilterBase::name() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_name;
}

void FilterBase::JoinFilterGraph(const std::wstring& name)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_name = name;
}

void FilterBase::receiveSample(double sampleTime, unsigned char* data, long length)
{
    StreamingScope scope;
    std::lock_guard<std::mutex> lock(m_streamMutex);
    // The running check sits under the stream lock, so Stop's state change followed by its lock
    // acquisition cannot miss a sample that passed the check.
    if (!isRunning())
        return;
    onSample(sampleTime, data, length);
}

bool FilterBase::downstreamRunning()
{
    if (!isRunning())
        return false;
    const auto out = pin(PINDIR_OUTPUT);
    if (!out)
        return true; // a renderer ends the branch
    const auto peer = out->peer();
    const auto next = peer ? peer->owner() : nullptr;
    // An output pin with no peer, or a peer whose filter is gone, makes the branch not running.
    return next && next->downstreamRunning();
}

void FilterBase::onSample(double sampleTime, unsigned char* data, long length)
{
    deliverDownstream(sampleTime, data, length);
}

void FilterBase::deliverDownstream(double sampleTime, unsigned char* data, long length)
{
    const auto out = pin(PINDIR_OUTPUT);
    const auto peer = out ? out->peer() : nullptr;
    if (const auto next = peer ? peer->owner() : nullptr)
        next->receiveSample(sampleTime, data, length);
}

bool SourceFilter::deliverFrame(double sampleTime, unsigned char* data, long length)
{
    StreamingScope scope;
    std::lock_guard<std::mutex> lock(m_streamMutex);
    // Same pattern as receiveSample, but the whole branch must run, not only the source.
    if (!branchRunning())
        return false;
    deliverDownstream(sampleTime, data, length);
    return true;
}

} // namespace vcap
