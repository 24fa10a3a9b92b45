/*
 * Builds one filter graph through vcap's DirectShow-named interfaces. Each named video input
 * device gets a branch in it: a source, then a sample grabber whose callback goes to the device's
 * handler, then a null renderer. init creates the graph, builds the branches, runs media control
 * and installs the frame callback; refreshDevices tears this down and repeats the same steps when
 * the set of named devices changes. Public methods take one recursive mutex through takeLock, so
 * nested calls such as openDevice into setCurrentDevice into stopCapture re-enter it on the same
 * thread. m_currentIndex picks the device that capture, format and brightness calls act on, and
 * m_capturing records whether it was started.
 */
#include "capture/VideoCapture.h"

#include "capture/CaptureFormat.h"
#include "capture/platform/Faults.h"
#include "QorVistolenDev.h"

#include <QDebug>

using namespace vcap;

namespace {

// Reads the device's name (its description, or its friendly name when it has none) and its
// device path. False for a device without a name.
bool readDevice(const std::shared_ptr<IMoniker>& moniker, std::wstring& name, std::wstring& path)
{
    std::shared_ptr<IPropertyBag> bag;
    // The property bag is the device's stored description; without it the device is skipped.
    if (FAILED(moniker->BindToStorage(bag)) || !bag)
        return false;
    // The description is tried first, and the friendly name only when it cannot be read; a device
    // with neither is left out of the lists.
    if (FAILED(bag->Read(L"Description", name)) && FAILED(bag->Read(L"FriendlyName", name)))
        return false;
    // The path is optional: the device still counts with an empty path.
    if (FAILED(bag->Read(L"DevicePath", path)))
        path.clear();
    return true;
}

// Takes the capture manager's lock. A thread that finds it taken passes a test hook before it
// waits, so that a test can see a poll or a camera choice held off by a running command without
// timing anything.
std::unique_lock<std::recursive_mutex> takeLock(std::recursive_mutex& mutex)
{
    // Trying first means the hook fires only on contention; a thread that already owns this
    // recursive mutex always succeeds here.
    std::unique_lock<std::recursive_mutex> lock(mutex, std::try_to_lock);
    if (!lock.owns_lock()) {
        Faults::hit(FaultStep::CommandLockWait);
        lock.lock();
    }
    return lock;
}

} // namespace

VideoCapture::VideoCapture(FrameCallback callback)
    : m_frameCallback(std::move(callback))
{
}

VideoCapture::~VideoCapture()
{
    // Teardown order: each branch is stopped and its filters leave the graph, then media control
    // stops, then the interfaces are released.
    const auto lock = takeLock(m_mutex);
    for (const auto& device : m_devices) {
        device->stop();
        removeDeviceFilters(device.get());
    }
    m_devices.clear();
    stopControl();
    releaseGraph();
}

bool VideoCapture::init()
{
    const auto lock = takeLock(m_mutex);
    // The graph must exist before the branches are added to it, and the branches before media
    // control runs. A failure in any step still returns true; with no whole graph, no branch is
    // built.
    createGraph();
    enumerateDevices();
    runControl();
    installCallback();
    return true;
}

void VideoCapture::installCallback()
{
    // Only devices whose branch was built are in m_devices, so only they get the callback.
    for (const auto& device : m_devices)
        device->setCallback(m_frameCallback);
}

void VideoCapture::releaseGraph()
{
    // Released in the reverse order of creation in createGraph.
    m_control.reset();
    m_builder.reset();
    m_graph.reset();
}

bool VideoCapture::createGraph()
{
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, m_graph);
    // Each failure resets only the interface that failed; those made before it stay, which is why
    // enumerateDevices checks all three.
    if (FAILED(hr) || !m_graph) {
        m_graph.reset();
        qDebug("VideoCapture:1010");
        return false;
    }
    hr = CoCreateInstance(CLSID_CaptureGraphBuilder2, m_builder);
    if (FAILED(hr) || !m_builder) {
        m_builder.reset();
        qDebug("VideoCapture:1011");
        return false;
    }
    hr = QueryInterface(m_graph, m_control);
    if (FAILED(hr) || !m_control) {
        m_control.reset();
        qDebug("VideoCapture:1013-m_control");
        return false;
    }
    // Binds the builder to this graph so that RenderStream connects filters inside it.
    m_builder->SetFiltergraph(m_graph);
    return true;
}

HRESULT VideoCapture::listNamedDevices(std::vector<DeviceIdentity>& devices, bool refreshing)
{
    devices.clear();
    std::shared_ptr<ICreateDevEnum> devEnum;
    HRESULT hr = CoCreateInstance(CLSID_SystemDeviceEnum, devEnum);
    if (FAILED(hr) || !devEnum) {
        // The log code tells a refresh poll from a first enumeration.
        qDebug(refreshing ? "VideoCapture:1016" : "VideoCapture:1014");
        return E_FAIL;
    }
    std::shared_ptr<IEnumMoniker> classEnum;
    hr = devEnum->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, classEnum, 0);
    if (hr != S_OK || !classEnum) {
        qDebug(refreshing ? "VideoCapture:1017" : "VideoCapture:1015");
        // An empty category comes back as S_FALSE and is passed on as such, so refreshDevices can
        // tell "no cameras" from a failure.
        return hr == S_FALSE ? S_FALSE : E_FAIL;
    }
    std::shared_ptr<IMoniker> moniker;
    // The same moniker pointer is reused; Next overwrites it on each step.
    while (classEnum->Next(1, moniker, nullptr) == S_OK) {
        DeviceIdentity device;
        if (readDevice(moniker, device.name, device.path))
            devices.push_back(device);
    }
    return S_OK;
}

bool VideoCapture::enumerateDevices()
{
    m_namedDevices.clear();
    std::shared_ptr<ICreateDevEnum> devEnum;
    HRESULT hr = CoCreateInstance(CLSID_SystemDeviceEnum, devEnum);
    if (FAILED(hr) || !devEnum) {
        qDebug("VideoCapture:1014");
        return false;
    }
    std::shared_ptr<IEnumMoniker> classEnum;
    hr = devEnum->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, classEnum, 0);
    if (hr != S_OK || !classEnum) {
        qDebug("VideoCapture:1015");
        return false;
    }
    // Without a whole graph (graph, builder bound to it, media control) no branch can be built;
    // no camera is counted either, so that the next poll that sees a camera builds it anew.
    if (!m_graph || !m_builder || !m_control)
        return true;

    // Ids start at 1 and count named devices, including those whose branch fails. With three
    // cameras of which the second fails, m_devices holds ids 1 and 3.
    int counter = 0;
    std::shared_ptr<IMoniker> moniker;
    while (classEnum->Next(1, moniker, nullptr) == S_OK) {
        DeviceIdentity identity;
        if (!readDevice(moniker, identity.name, identity.path))
            continue;
        m_namedDevices.push_back(identity);

        auto device = std::make_shared<VideoDevice>();
        device->id = ++counter;
        device->name = identity.name;
        // For example, name "Cam" with id 2 gives "Camid2". The grabber and renderer use it with
        // the prefixes "SG" and "NR", keeping filter names distinct per device.
        device->displayName = makeDisplayName(identity.name, device->id);

        // Builds the branch; any failure drops the device (its id stays used).
        const bool built = [&] {
            if (FAILED(m_graph->AddSourceFilterForMoniker(moniker, nullptr, device->displayName, device->sourceFilter)) ||
                !device->sourceFilter)
                return false;
            if (FAILED(CoCreateInstance(CLSID_SampleGrabber, device->grabberFilter)) || !device->grabberFilter)
                return false;
            if (FAILED(QueryInterface(device->grabberFilter, device->sampleGrabber)) || !device->sampleGrabber)
                return false;
            // Its result is ignored; the device's first supported format becomes currentFormat,
            // and that format's subtype is what the grabber is told to accept below.
            enumerateFormats(device.get());
            m_graph->AddFilter(device->grabberFilter, L"SG" + device->displayName);
            AM_MEDIA_TYPE type;
            type.majortype = MEDIATYPE_Video;
            type.subtype = device->currentFormat.subtype;
            // The grabber accepts only the current format's subtype, so each delivered buffer
            // matches the table entry the frame is decoded by.
            if (FAILED(device->sampleGrabber->SetMediaType(type)))
                return false;
            if (FAILED(device->sampleGrabber->SetCallback(device->handler.get(), 1)))
                return false;
            if (FAILED(CoCreateInstance(CLSID_NullRenderer, device->nullRenderer)) || !device->nullRenderer)
                return false;
            m_graph->AddFilter(device->nullRenderer, L"NR" + device->displayName);
            // Connects the source's preview pin through the grabber to the null renderer, which
            // discards each frame after the grabber's callback has seen it.
            return SUCCEEDED(m_builder->RenderStream(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video, device->sourceFilter,
                                                     device->grabberFilter, device->nullRenderer));
        }();

        if (built) {
            // A non-owning pointer: m_graph keeps the ownership.
            device->graph = m_graph.get();
            m_devices.push_back(device);
        } else {
            // Filters that already joined the graph must not stay behind with a callback into
            // the handler of a device that is about to be destroyed.
            removeDeviceFilters(device.get());
        }
    }
    return true;
}

std::wstring VideoCapture::makeDisplayName(const std::wstring& name, int id)
{
    return name + L"id" + std::to_wstring(id);
}

bool VideoCapture::isSupportedMediaType(const AM_MEDIA_TYPE& type)
{
    // Only video with a VIDEOINFOHEADER and positive sides is offered; a negative biHeight is
    // refused.
    if (type.majortype != MEDIATYPE_Video || type.formattype != FORMAT_VideoInfo)
        return false;
    const VIDEOINFOHEADER* info = type.videoInfo();
    if (!info || info->biWidth <= 0 || info->biHeight <= 0)
        return false;
    // Only subtypes in the format table, so in practice only MJPG.
    return findCaptureFormat(type.subtype) != nullptr;
}

bool VideoCapture::enumerateFormats(VideoDevice* device)
{
    if (!device)
        return false;
    std::shared_ptr<IAMStreamConfig> config;
    if (FAILED(FindInterface(m_builder.get(), &PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, device->sourceFilter, config)) ||
        !config) {
        qDebug("VideoCapture:1018");
        return false;
    }
    int count = 0, size = 0;
    if (FAILED(config->GetNumberOfCapabilities(count, size))) {
        config.reset();
        qDebug("VideoCapture:1019");
        return false;
    }
    // Kept even if none of the capabilities turns out to be supported.
    device->streamConfig = config;

    for (int i = 0; i < count; ++i) {
        AM_MEDIA_TYPE type;
        // Each capability is checked on its own; any failure skips that capability only.
        if (FAILED(config->GetStreamCaps(i, type)) || !isSupportedMediaType(type))
            continue;
        std::shared_ptr<IAMVideoControl> videoControl;
        if (FAILED(FindInterface(m_builder.get(), &PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, device->sourceFilter,
                                 videoControl)) ||
            !videoControl)
            continue;
        std::shared_ptr<IPin> pin;
        if (FAILED(getPin(device->sourceFilter, PINDIR_OUTPUT, pin)))
            continue;
        long caps = 0, mode = 0;
        if (FAILED(videoControl->GetCaps(pin, caps)) || FAILED(videoControl->GetMode(pin, mode)))
            continue;
        VideoFormat format;
        format.mediaType = type;
        format.width = type.videoInfo()->biWidth;
        format.height = type.videoInfo()->biHeight;
        format.subtype = type.subtype;
        // The flip bits come from the pin's current mode, so every format of a device gets the
        // same values.
        format.flipHorizontal = (mode & VideoControlFlag_FlipHorizontal) != 0;
        format.flipVertical = (mode & VideoControlFlag_FlipVertical) != 0;
        device->formats.push_back(format);
    }
    if (!device->formats.empty())
        device->currentFormat = device->formats.front();
    return true;
}

HRESULT VideoCapture::getPin(const std::shared_ptr<IBaseFilter>& filter, PIN_DIRECTION direction,
                             std::shared_ptr<IPin>& pin)
{
    // Reset first so that a failed lookup never leaves a previous pin behind; the first pin in the
    // asked direction wins.
    pin.reset();
    if (!filter)
        return E_POINTER;
    std::vector<std::shared_ptr<IPin>> pins;
    if (FAILED(filter->EnumPins(pins)))
        return E_FAIL;
    for (const auto& candidate : pins) {
        PIN_DIRECTION d;
        if (SUCCEEDED(candidate->QueryDirection(d)) && d == direction) {
            pin = candidate;
            return S_OK;
        }
    }
    return E_FAIL;
}

void VideoCapture::removeDeviceFilters(VideoDevice* device)
{
    if (!device || !m_graph)
        return;
    std::shared_ptr<IPin> pin;
    // Links are broken before removal; a filter a failed branch never made has no pin and is
    // skipped.
    if (SUCCEEDED(getPin(device->sourceFilter, PINDIR_OUTPUT, pin)))
        m_graph->Disconnect(pin);
    if (SUCCEEDED(getPin(device->grabberFilter, PINDIR_INPUT, pin)))
        m_graph->Disconnect(pin);
    if (SUCCEEDED(getPin(device->grabberFilter, PINDIR_OUTPUT, pin)))
        m_graph->Disconnect(pin);
    if (SUCCEEDED(getPin(device->nullRenderer, PINDIR_INPUT, pin)))
        m_graph->Disconnect(pin);
    // Removed downstream first; null filters from a partly built branch are skipped.
    for (const auto& filter : {device->nullRenderer, device->grabberFilter, device->sourceFilter}) {
        if (filter)
            m_graph->RemoveFilter(filter);
    }
}

bool VideoCapture::refreshDevices()
{
    const auto lock = takeLock(m_mutex);
    std::vector<DeviceIdentity> found;
    const HRESULT hr = listNamedDevices(found, true);
    // A failed listing leaves the current graph and devices untouched.
    if (FAILED(hr))
        return false;
    const bool empty = hr == S_FALSE;
    // An empty category means every camera is gone: the list is rebuilt empty, so that a camera
    // plugged in again later is found anew, but the poll still reports the failure. The cameras
    // are compared one by one, not only counted: one plugged in again or swapped for another
    // between two polls would otherwise keep a stale source that no open gets going again.
    if (found == m_namedDevices)
        return !empty;

    // Read before teardown, since teardown clears m_capturing.
    const bool wasCapturing = m_capturing;
    for (const auto& device : m_devices) {
        device->stop();
        removeDeviceFilters(device.get());
    }
    m_devices.clear();
    stopControl();
    releaseGraph();
    // Every branch is stopped now, so no camera is open any more.
    m_capturing = false;
    // The same sequence as init, giving fresh ids and branches.
    createGraph();
    enumerateDevices();
    runControl();
    installCallback();
    // Every branch is stopped again here, so nothing delivered from now on can belong to the
    // capture that ran.
    if (wasCapturing && m_captureLost)
        m_captureLost();
    // An empty category reports false even after the rebuild.
    return !empty;
}

void VideoCapture::setCaptureLostListener(std::function<void()> listener)
{
    const auto lock = takeLock(m_mutex);
    m_captureLost = std::move(listener);
}

std::vector<std::wstring> VideoCapture::deviceNames()
{
    const auto lock = takeLock(m_mutex);
    std::vector<std::wstring> names;
    for (const auto& device : m_devices)
        names.push_back(device->name);
    return names;
}

VideoDevice* VideoCapture::current()
{
    // m_currentIndex is not reset by a rebuild; an index past the new list gives null here.
    return m_currentIndex < m_devices.size() ? m_devices[m_currentIndex].get() : nullptr;
}

bool VideoCapture::setCurrentDevice(unsigned index)
{
    const auto lock = takeLock(m_mutex);
    // A running capture is stopped before the index is checked, so even an out-of-range index ends
    // it. If the stop fails, nothing changes.
    if (m_capturing && !stopCapture())
        return false;
    if (index >= m_devices.size())
        return false;
    m_currentIndex = index;
    return true;
}

bool VideoCapture::selectForSizes(const std::wstring* name, int index, QList<QSize>& sizes)
{
    const auto lock = takeLock(m_mutex);
    // A matching name overrides `index`, and the first match wins; an unknown name leaves `index`
    // as passed.
    if (name) {
        for (size_t i = 0; i < m_devices.size(); ++i) {
            if (m_devices[i]->name == *name) {
                index = int(i);
                break;
            }
        }
    }
    sizes.clear();
    // A negative index is refused before the cast to unsigned, which would otherwise turn it into
    // a huge index.
    if (index < 0 || !setCurrentDevice(unsigned(index)))
        return false;
    Faults::hit(FaultStep::ListSizes);
    sizes = resolutions();
    return true;
}

bool VideoCapture::openDevice(unsigned index, const SizePicker& sizeFor)
{
    const auto lock = takeLock(m_mutex);
    // Opening another camera than the one asked for, at a size meant for this one, would be
    // worse than failing: the caller sees the failure and can choose again.
    if (!setCurrentDevice(index))
        return false;
    Faults::hit(FaultStep::ChooseSize);
    // current() is non-null here because setCurrentDevice checked the index. setResolution's
    // result is ignored, so capture starts even when no format has the picked size.
    const QSize size = sizeFor(current()->formats);
    setResolution(size.width(), size.height());
    return startCapture();
}

QList<QSize> VideoCapture::resolutions()
{
    const auto lock = takeLock(m_mutex);
    QList<QSize> sizes;
    if (VideoDevice* device = current()) {
        for (const VideoFormat& format : device->formats) {
            // Formats 320 pixels wide or narrower are omitted, and equal sizes from different
            // capabilities are not merged.
            if (format.width > 320)
                sizes.append(QSize(format.width, format.height));
        }
    }
    return sizes;
}

bool VideoCapture::setResolution(int width, int height)
{
    const auto lock = takeLock(m_mutex);
    // The first format with exactly this width and height is used.
    return changeFormat([width, height](const std::vector<VideoFormat>& formats) -> const VideoFormat* {
        for (const VideoFormat& format : formats) {
            if (format.width == width && format.height == height)
                return &format;
        }
        return nullptr;
    });
}

bool VideoCapture::setResolution(unsigned index)
{
    const auto lock = takeLock(m_mutex);
    return changeFormat([index](const std::vector<VideoFormat>& formats) -> const VideoFormat* {
        return index < formats.size() ? &formats[index] : nullptr;
    });
}

bool VideoCapture::changeFormat(const std::function<const VideoFormat*(const std::vector<VideoFormat>&)>& pick)
{
    VideoDevice* device = current();
    if (!device)
        return false;
    if (m_capturing)
        stopCapture();
    // The graph is stopped before setFormat is called; if the stop fails, the format stays
    // unchanged.
    if (!stopControl())
        return false;
    // A refused format leaves the graph stopped until the next successful change or rebuild.
    const VideoFormat* format = pick(device->formats);
    if (!format || !device->setFormat(*format))
        return false;
    return runControl();
}

bool VideoCapture::runControl()
{
    // A missing control counts as success.
    if (m_control && FAILED(m_control->Run())) {
        qDebug("VideoCapture:runControl:1005");
        return false;
    }
    // After the graph runs, every branch is stopped again, so no device delivers until
    // startCapture runs it.
    for (const auto& device : m_devices)
        device->stop();
    return true;
}

bool VideoCapture::stopControl()
{
    // Branches stop before the graph does, whether or not a control exists.
    for (const auto& device : m_devices)
        device->stop();
    if (!m_control)
        return true;
    if (FAILED(m_control->Stop())) {
        qDebug("VideoCapture:stopControl:1005");
        return false;
    }
    return true;
}

bool VideoCapture::startCapture()
{
    const auto lock = takeLock(m_mutex);
    VideoDevice* device = current();
    if (!device) {
        m_capturing = false;
        qDebug("VideoCapture:startCapture:1001");
        return false;
    }
    const bool ok = device->run();
    // m_capturing changes only on success, so a failed run leaves the previous value.
    if (ok)
        m_capturing = true;
    return ok;
}

bool VideoCapture::stopCapture()
{
    const auto lock = takeLock(m_mutex);
    VideoDevice* device = current();
    if (!device) {
        m_capturing = false;
        qDebug("VideoCapture:1003");
        return false;
    }
    const bool ok = device->stop();
    if (ok) {
        m_capturing = false;
        // Called only after a successful stop.
        qv::trimWorkingSet();
    }
    return ok;
}

bool VideoCapture::isCapturing()
{
    const auto lock = takeLock(m_mutex);
    return m_capturing;
}

bool VideoCapture::setBrightness(int percent)
{
    const auto lock = takeLock(m_mutex);
    // Stored even when there is no device or nothing can be set.
    m_brightness = percent;
    VideoDevice* device = current();
    if (!device)
        return false;
    std::shared_ptr<IAMVideoProcAmp> procAmp;
    // A device without the interface, or a percent of zero or less, returns true without changing
    // the device.
    if (FAILED(QueryInterface(device->sourceFilter, procAmp)) || !procAmp)
        return true;
    if (percent <= 0)
        return true;
    long min = 0, max = 0, step = 0, defaultValue = 0, capsFlags = 0;
    if (FAILED(procAmp->GetRange(VideoProcAmp_Brightness, min, max, step, defaultValue, capsFlags)))
        return true;
    long current = 0;
    // When the current value cannot be read its flags are unknown: set the value by hand.
    long flags = VideoProcAmp_Flags_Manual;
    if (FAILED(procAmp->Get(VideoProcAmp_Brightness, current, flags)))
        flags = VideoProcAmp_Flags_Manual;
    // A linear map onto the device's range with truncating division: min 0, max 255 and percent 40
    // give 102.
    const std::int32_t value = std::int32_t(min) + (std::int32_t(max) - std::int32_t(min)) * percent / 100;
    // The result of Set is not checked; the method reports true either way.
    procAmp->Set(VideoProcAmp_Brightness, value, flags);
    return true;
}

unsigned VideoCapture::currentIndex()
{
    const auto lock = takeLock(m_mutex);
    return m_currentIndex;
}

int VideoCapture::resolutionIndex(int width, int height)
{
    const auto lock = takeLock(m_mutex);
    VideoDevice* device = current();
    if (!device)
        return 0;
    // Returns the first matching position, or the number of formats when none matches: for three
    // formats and no match, 3. With no device it returns 0.
    int i = 0;
    for (const VideoFormat& format : device->formats) {
        if (format.width == width && format.height == height)
            return i;
        ++i;
    }
    return i;
}

HRESULT VideoCapture::recordToAvi(const QString&)
{
    return E_NOTIMPL;
}

std::vector<VideoFormat> VideoCapture::deviceFormats(unsigned index)
{
    const auto lock = takeLock(m_mutex);
    // A copy of the list; an out-of-range index gives an empty one.
    return index < m_devices.size() ? m_devices[index]->formats : std::vector<VideoFormat>{};
}

std::shared_ptr<IFilterGraph2> VideoCapture::filterGraph()
{
    const auto lock = takeLock(m_mutex);
    // The returned shared pointer keeps this graph alive for the caller even after a rebuild
    // resets m_graph.
    return m_graph;
}

VideoFormat VideoCapture::currentFormat()
{
    const auto lock = takeLock(m_mutex);
    VideoDevice* device = current();
    // With no current device, a default-constructed format is returned.
    return device ? device->currentFormat : VideoFormat{};
}
