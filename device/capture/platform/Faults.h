#pragma once

// Scripted failures of the capture layer's steps, so that tests can make any build, run, stop or
// format step fail on purpose, or hold it until they let it go, and watch how the capture manager
// copes. The steps are graph and state changes; the per-frame steps, the decoder pool's hand-out
// and the virtual camera's frame, cost the shipped library a call that answers false.
//
// Only the internal library (Faults.cpp) can arm a fault or a hold; the shipped library links
// NoFaults.cpp, whose hit() always answers false and which has no inject, clear, calls or holds.

namespace vcap {

enum class FaultStep {
    SystemDeviceEnum,   // creating the system device enumerator
    ClassEnumerator,    // enumerating the video-input category
    BindToStorage,      // a moniker's property bag
    CreateFilterGraph,
    CreateCaptureBuilder,
    QueryMediaControl,  // the graph's IMediaControl
    AddSourceFilter,    // AddSourceFilterForMoniker
    CreateSampleGrabber,
    QuerySampleGrabber, // the grabber's ISampleGrabber
    SetMediaType,
    SetCallback,
    CreateNullRenderer,
    RenderStream,
    FindStreamConfig,
    GetNumberOfCapabilities,
    GetStreamCaps,
    FindVideoControl,
    GetCaps,
    GetMode,
    GraphRun,           // IMediaControl::Run
    GraphStop,          // IMediaControl::Stop
    FilterRun,          // IBaseFilter::Run of any filter
    FilterStop,         // IBaseFilter::Stop of any filter
    SetFormat,
    ProcAmpGetRange,
    ProcAmpGet,
    ProcAmpSet,
    // The capture manager's own points, outside every lock but its command lock.
    CommandLockWait,    // a thread finds the command lock taken and is about to wait for it
    ChooseSize,         // an open, between making its device current and picking the size
    ListSizes,          // a camera choice, between making its device current and listing its sizes
    // The preview decoder's picture pool, between letting go of pictures of another size and
    // handing one out.
    PoolHandOut,
    // The virtual camera's streaming thread, between taking the frame of the format set and
    // passing it down its branch.
    SourceFrameTaken,
    // A virtual camera's stop, about to wait for its streaming thread to finish a frame.
    SourceStopWait,
    Count
};

class Faults
{
public:
    // Arms `step` to fail `times` times (negative: every time from now on) after `skip` calls
    // that succeed.
    static void inject(FaultStep step, int times = 1, int skip = 0);
    static void clear();
    // Called by the layer at each step: true when this call must fail.
    static bool hit(FaultStep step);
    // How many times `step` was reached since the last clear (armed or not).
    static int calls(FaultStep step);

    // Holds the thread that reaches `step` after `skip` calls that pass, until release(step), so
    // that a test can act while an operation is in its middle (with every lock it took). The
    // held call then goes on as any armed fault says.
    static void hold(FaultStep step, int skip = 0);
    // Waits until a thread is held at `step`; false when `timeoutMs` passed first.
    static bool waitHeld(FaultStep step, int timeoutMs);
    // Lets a thread held at `step` go on and disarms the hold. clear() releases every hold.
    static void release(FaultStep step);
};

} // namespace vcap
