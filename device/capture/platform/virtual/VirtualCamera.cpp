/*
 * Simulates plugged cameras inside the process. The hub keeps a list of DeviceState records, the
 * backend turns each record into a moniker, and each moniker binds a new VirtualSource filter that
 * shares that record. When a filter chooses a format it takes encoded frames from a process-wide
 * cache. A streaming thread, made at the first run, copies those frames into a reused buffer and
 * delivers them at the setup's frame rate, or one per granted permit in step mode. Through the
 * hub, tests unplug devices, grant steps, queue damaged frames and read delivery counts, costs,
 * brightness and the current size, while fault hooks can make chosen calls fail.
 */
#include "capture/platform/virtual/VirtualCamera.h"

#include "capture/platform/Faults.h"
#include "capture/platform/Filters.h"
#include "capture/platform/Graph.h"

#include <QBuffer>
#include <QDir>
#include <QImageReader>
#include <QPainter>
#include <QScopeGuard>
#include <QTransform>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <random>
#include <thread>

#include <sys/resource.h>

// Q_INIT_RESOURCE has to be called outside any namespace, so resource registration sits in this
// free function. pageImage calls it once, before reading the page picture.
static void initVirtualCameraResources()
{
    Q_INIT_RESOURCE(virtualcamera);
}

namespace vcap {
namespace {

using Clock = std::chrono::steady_clock;

// Returns the minor page faults counted so far for the calling thread only. The streaming thread
// samples this before and after each delivery to charge the faults a callback causes to the
// device's totals.
long threadMinorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}
using FrameBytes = std::shared_ptr<const QByteArray>;
using FrameList = std::shared_ptr<const std::vector<FrameBytes>>;

// One plugged device, shared by the hub, its monikers and its source filters.
struct DeviceState
{
    // Set by plug from the hub's counter while the hub lock is held. Handles start at 1 and are
    // never reused, so the handle also names the device in DevicePath.
    int handle = 0;
    // Copied at plug and only read afterwards, without the mutex; nothing in this file writes it
    // again.
    VirtualCameraSetup setup;

    // Guards every field below, along with each filter's quit and producing flags. changed is
    // notified on unplug, step, run, quit and each accepted delivery; streaming threads, onStop
    // and waitDelivered all wait on it.
    mutable std::mutex mutex;
    std::condition_variable changed;
    // Cleared once by unplug and never set again. Filters bound before the unplug keep the record
    // and see this as false.
    bool plugged = true;
    // Frames granted by step for step mode; each accepted delivery uses up one.
    int permits = 0;
    // Frames accepted by deliverFrame since the plug, across every filter of the device. The count
    // only grows.
    int delivered = 0;
    // Time spent inside deliverFrame and the minor faults it caused, both summed over accepted
    // frames only.
    double deliverySeconds = 0;
    long deliveryFaults = 0;
    // Damage queued by damageNext. Entries are taken from the front, one for each frame produced
    // while the branch runs.
    std::deque<FrameDamage> damage;
    // Brightness value and flags as last stored by Set, starting from the setup's values at plug.
    long brightness = 0;
    long brightnessFlags = VideoProcAmp_Flags_Manual;
    // The size of the format a filter last set or made ready. It is empty before any filter
    // chooses one and again after unplug.
    QSize currentSize;
};

AM_MEDIA_TYPE mediaTypeOf(const VirtualCapability& cap)
{
    return makeVideoMediaType(cap.subtype, cap.width, cap.height, 666666); // 15 frames a second
}

// ---- frame content -------------------------------------------------------------------------

// Encoded frames are kept per picture and size for the life of the process: a size is encoded
// once, when a format of that size is first set, never per frame.
class FrameCache
{
public:
    // One cache for the whole process, so every filter of every device shares its encodings. The
    // function-local static is built once, even when first reached from several threads.
    static FrameCache& instance()
    {
        static FrameCache cache;
        return cache;
    }

    // Returns the cached list for this picture source, subtype and size, and encodes it on the
    // first request. The mutex stays held through encode, so a second caller for the same key
    // waits and then finds the result instead of encoding again. Callers asking for other keys
    // wait as well.
    FrameList frames(const VirtualCameraSetup& setup, const VirtualCapability& cap)
    {
        // Example: a folder setup at MJPG 640x480 gives "folder:" plus the path, then "|", the
        // subtype's string, and "|640x480".
        const QString key = sourceKey(setup) + QStringLiteral("|%1|%2x%3")
                                                  .arg(QString::fromStdString(cap.subtype.toString()))
                                                  .arg(cap.width)
                                                  .arg(cap.height);
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_frames.find(key);
        if (it != m_frames.end())
            return it->second;
        // Whatever encode returns is kept, so each key is encoded at most once for the life of the
        // process.
        FrameList made = encode(setup, cap);
        m_frames.emplace(key, made);
        return made;
    }

private:
    // Names the picture source, with the same precedence as scenes: a set picture by its Qt
    // cacheKey, otherwise the folder path, otherwise the built-in page. A folder is keyed by its
    // path alone, so files added or changed after a size was first encoded are not picked up.
    static QString sourceKey(const VirtualCameraSetup& setup)
    {
        if (!setup.picture.isNull())
            return QStringLiteral("picture:%1").arg(setup.picture.cacheKey());
        if (!setup.imageFolder.isEmpty())
            return QStringLiteral("folder:") + setup.imageFolder;
        return QStringLiteral("page");
    }

    // Builds the pictures for one size. A set picture is stretched to fill the frame with its
    // aspect ratio ignored, while folder images are laid on the desk by renderScene.
    static std::vector<QImage> scenes(const VirtualCameraSetup& setup, int width, int height)
    {
        std::vector<QImage> out;
        if (!setup.picture.isNull()) {
            out.push_back(setup.picture.convertToFormat(QImage::Format_RGB32)
                              .scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        } else if (!setup.imageFolder.isEmpty()) {
            const QDir dir(setup.imageFolder);
            // Files are taken in name order, so delivered frames cycle through them in that order.
            // Images that fail to load are skipped.
            const QStringList names = dir.entryList({"*.png", "*.jpg", "*.jpeg", "*.bmp", "*.PNG", "*.JPG", "*.JPEG"},
                                                    QDir::Files, QDir::Name);
            for (const QString& name : names) {
                QImage image(dir.filePath(name));
                if (image.isNull())
                    continue;
                out.push_back(VirtualCameraHub::renderScene(image, width, height));
                if (out.size() >= 64) // a bounded loop of pictures is enough for a camera
                    break;
            }
        }
        // If there is no picture, the folder is empty or no file is readable, the built-in page on
        // the desk becomes the only scene. The list is therefore never empty.
        if (out.empty())
            out.push_back(VirtualCameraHub::renderScene(VirtualCameraHub::pageImage(), width, height));
        return out;
    }

    // MJPG gets one JPEG per scene at quality 90. Every other subtype gets a single grey buffer,
    // whatever the picture source.
    static FrameList encode(const VirtualCameraSetup& setup, const VirtualCapability& cap)
    {
        auto list = std::make_shared<std::vector<FrameBytes>>();
        const int w = std::max(1, cap.width);
        // Both sides are clamped to at least 1, so a zero capability still yields an image; a
        // negative height counts by its magnitude.
        const int h = std::max(1, std::abs(cap.height));
        if (cap.subtype == MEDIASUBTYPE_MJPG) {
            for (const QImage& scene : scenes(setup, w, h)) {
                auto bytes = std::make_shared<QByteArray>();
                QBuffer buffer(bytes.get());
                buffer.open(QIODevice::WriteOnly);
                // RGB input keeps the JPEG in three colour components, as a colour camera sends.
                scene.convertToFormat(QImage::Format_RGB888).save(&buffer, "JPEG", 90);
                list->push_back(std::move(bytes));
            }
        } else {
            // Uncompressed formats carry a flat mid-grey picture of the right byte count.
            const int bytesPerPixel = cap.subtype == MEDIASUBTYPE_RGB24 ? 3 : 2;
            // Example: YUY2 at 640x480 gives 640*480*2 = 614400 bytes, and RGB24 at the same size
            // gives 921600.
            list->push_back(std::make_shared<QByteArray>(w * h * bytesPerPixel, char(0x80)));
        }
        return list;
    }

    std::mutex m_mutex;
    // Keyed by source, subtype and size; entries are never removed.
    std::map<QString, FrameList> m_frames;
};

// ---- the source filter ---------------------------------------------------------------------

class VirtualSource;

// The filter's single capture output pin. It keeps the device record for its interface check and
// forwards each IAMStreamConfig call to the filter that owns it.
class VirtualPin : public PinImpl, public IAMStreamConfig
{
public:
    VirtualPin(std::weak_ptr<FilterBase> owner, std::shared_ptr<DeviceState> device)
        : PinImpl(std::move(owner), PINDIR_OUTPUT, PIN_CATEGORY_CAPTURE)
        , m_device(std::move(device))
    {
    }
    bool offersInterface(const IID& iid) const override
    {
        // Every interface except IAMStreamConfig is offered; that one only when the setup enables
        // it.
        return iid != IAMStreamConfig::iid() || m_device->setup.hasStreamConfig;
    }
    HRESULT GetNumberOfCapabilities(int& count, int& size) override;
    HRESULT GetStreamCaps(int index, AM_MEDIA_TYPE& type) override;
    HRESULT SetFormat(const AM_MEDIA_TYPE& type) override;
    HRESULT GetFormat(AM_MEDIA_TYPE& type) override;

private:
    std::shared_ptr<VirtualSource> source() const;
    std::shared_ptr<DeviceState> m_device;
};

// The source filter bound from a moniker. Its format state (index and encoded frames) is its own
// and guarded by m_formatMutex. The quit and producing flags live under the device mutex, so the
// streaming thread can wait for them on the device's condition variable.
class VirtualSource : public SourceFilter, public IAMVideoControl, public IAMVideoProcAmp
{
public:
    explicit VirtualSource(std::shared_ptr<DeviceState> device)
        : m_device(std::move(device))
    {
    }

    ~VirtualSource() override
    {
        {
            std::lock_guard<std::mutex> lock(m_device->mutex);
            m_quit = true;
        }
        m_device->changed.notify_all();
        if (m_thread.joinable()) {
            // When the last reference is dropped on the streaming thread itself, inside a
            // delivery, the thread would be joining itself, so it is detached instead.
            if (m_thread.get_id() == std::this_thread::get_id())
                m_thread.detach();
            else
                m_thread.join();
        }
    }

    // Video control and proc amp follow the setup flags; every other interface is offered.
    bool offersInterface(const IID& iid) const override
    {
        if (iid == IAMVideoControl::iid())
            return m_device->setup.hasVideoControl;
        if (iid == IAMVideoProcAmp::iid())
            return m_device->setup.hasProcAmp;
        return true;
    }

    // With no capabilities, this is the subtype of a default-constructed capability.
    GUID currentSubtype() const override
    {
        std::lock_guard<std::mutex> lock(m_formatMutex);
        return currentCapability().subtype;
    }

    // Picks the first capability with that subtype. Dropping m_frames makes the next onRun encode
    // the chosen size through ensureFrames.
    bool selectSubtype(const GUID& subtype) override
    {
        const auto& caps = m_device->setup.capabilities;
        for (size_t i = 0; i < caps.size(); ++i) {
            if (caps[i].subtype == subtype) {
                std::lock_guard<std::mutex> lock(m_formatMutex);
                m_formatIndex = int(i);
                m_frames.reset();
                return true;
            }
        }
        return false;
    }

    // Stream configuration, answered for the pin.
    HRESULT getNumberOfCapabilities(int& count, int& size)
    {
        if (Faults::hit(FaultStep::GetNumberOfCapabilities))
            return E_FAIL;
        // Capabilities count in setup order, and index i of getStreamCaps describes capability i.
        count = int(m_device->setup.capabilities.size());
        size = int(sizeof(VIDEOINFOHEADER));
        return S_OK;
    }

    HRESULT getStreamCaps(int index, AM_MEDIA_TYPE& type)
    {
        if (Faults::hit(FaultStep::GetStreamCaps))
            return E_FAIL;
        const auto& caps = m_device->setup.capabilities;
        // An index past the end answers S_FALSE rather than an error, which ends a caller's upward
        // walk through the indices.
        if (index < 0 || size_t(index) >= caps.size())
            return S_FALSE;
        type = mediaTypeOf(caps[size_t(index)]);
        return S_OK;
    }

    // Checks run in this order: the fault hook, then running (VFW_E_WRONG_STATE), then unplugged
    // (VFW_E_DEVICE_GONE), then the media type. Only subtype, width and height have to match a
    // capability; the frame rate in the type is ignored.
    HRESULT setFormat(const AM_MEDIA_TYPE& type)
    {
        if (Faults::hit(FaultStep::SetFormat))
            return E_FAIL;
        if (isRunning())
            return VFW_E_WRONG_STATE;
        if (!plugged())
            return VFW_E_DEVICE_GONE;
        const VIDEOINFOHEADER* info = type.videoInfo();
        if (type.majortype != MEDIATYPE_Video || type.formattype != FORMAT_VideoInfo || !info)
            return VFW_E_INVALIDMEDIATYPE;
        const auto& caps = m_device->setup.capabilities;
        for (size_t i = 0; i < caps.size(); ++i) {
            // Heights are compared with their sign, so a type with a height of -480 does not match
            // a 480 capability.
            if (caps[i].subtype == type.subtype && caps[i].width == info->biWidth && caps[i].height == info->biHeight) {
                // Frames are fetched before m_formatMutex is taken, so a first-time encoding does
                // not block the streaming thread while it takes its snapshot of m_frames.
                const FrameList frames = FrameCache::instance().frames(m_device->setup, caps[i]);
                std::lock_guard<std::mutex> lock(m_formatMutex);
                m_formatIndex = int(i);
                m_frames = frames;
                // Locks are taken m_formatMutex first, then the device mutex, as in ensureFrames.
                // The streaming thread never holds both at once.
                std::lock_guard<std::mutex> deviceLock(m_device->mutex);
                m_device->currentSize = QSize(caps[i].width, caps[i].height);
                return S_OK;
            }
        }
        return VFW_E_INVALIDMEDIATYPE;
    }

    // Before any setFormat this describes capability 0, because m_formatIndex starts at 0.
    HRESULT getFormat(AM_MEDIA_TYPE& type)
    {
        std::lock_guard<std::mutex> lock(m_formatMutex);
        if (m_device->setup.capabilities.empty())
            return E_FAIL;
        type = mediaTypeOf(currentCapability());
        return S_OK;
    }

    // IAMVideoControl
    HRESULT GetCaps(const std::shared_ptr<IPin>&, long& caps) override
    {
        if (Faults::hit(FaultStep::GetCaps))
            return E_FAIL;
        // Both flips are always reported, whatever the setup. The mode itself comes from
        // setup.flipMode, and SetMode refuses to change it.
        caps = VideoControlFlag_FlipHorizontal | VideoControlFlag_FlipVertical;
        return S_OK;
    }
    HRESULT GetMode(const std::shared_ptr<IPin>&, long& mode) override
    {
        if (Faults::hit(FaultStep::GetMode))
            return E_FAIL;
        mode = m_device->setup.flipMode;
        return S_OK;
    }
    HRESULT SetMode(const std::shared_ptr<IPin>&, long) override { return E_NOTIMPL; }

    // IAMVideoProcAmp
    HRESULT GetRange(long property, long& min, long& max, long& step, long& defaultValue, long& capsFlags) override
    {
        // Brightness is the only property handled; any other fails with E_FAIL, here and in Get
        // and Set. Range and default come from the setup.
        if (property != VideoProcAmp_Brightness || Faults::hit(FaultStep::ProcAmpGetRange))
            return E_FAIL;
        min = m_device->setup.brightnessMin;
        max = m_device->setup.brightnessMax;
        step = 1;
        defaultValue = m_device->setup.brightnessDefault;
        capsFlags = VideoProcAmp_Flags_Manual;
        return S_OK;
    }
    HRESULT Get(long property, long& value, long& flags) override
    {
        if (property != VideoProcAmp_Brightness || Faults::hit(FaultStep::ProcAmpGet))
            return E_FAIL;
        std::lock_guard<std::mutex> lock(m_device->mutex);
        value = m_device->brightness;
        flags = m_device->brightnessFlags;
        return S_OK;
    }
    HRESULT Set(long property, long value, long flags) override
    {
        if (property != VideoProcAmp_Brightness || Faults::hit(FaultStep::ProcAmpSet))
            return E_FAIL;
        // Stored as given on the shared record, so every filter of the device and the hub's
        // brightness getters see the same value.
        std::lock_guard<std::mutex> lock(m_device->mutex);
        m_device->brightness = value;
        m_device->brightnessFlags = flags;
        return S_OK;
    }

protected:
    // A single pin, which shares the device record and holds the filter weakly.
    std::vector<std::shared_ptr<PinImpl>> createPins() override
    {
        return {std::make_shared<VirtualPin>(weakSelf(), m_device)};
    }

    // Returns once the streaming thread has no frame on its way, so that no frame made for the
    // format of before reaches a later run; at once on the streaming thread itself.
    void onStop() override
    {
        // Returns at once when no frame is in flight. It also returns at once on the streaming
        // thread itself, where waiting for its own m_producing to clear would never end.
        std::unique_lock<std::mutex> lock(m_device->mutex);
        if (!m_producing || m_thread.get_id() == std::this_thread::get_id())
            return;
        lock.unlock();
        // The fault hook runs without the device lock held, so whatever it does cannot keep the
        // streaming thread from finishing its frame.
        Faults::hit(FaultStep::SourceStopWait);
        lock.lock();
        // Woken by the scope guard in stream, which clears m_producing after deliverFrame returns
        // or after the frame is dropped.
        m_device->changed.wait(lock, [this] { return !m_producing; });
    }

    // Frames are made ready before the thread is woken, so the first tick has data to deliver.
    HRESULT onRun() override
    {
        if (!plugged())
            return VFW_E_DEVICE_GONE;
        ensureFrames();
        std::lock_guard<std::mutex> lock(m_device->mutex);
        // The thread is made only at the first run and outlives stops; later runs just wake it.
        if (!m_thread.joinable())
            m_thread = std::thread([this] { stream(); });
        // Wakes a step-mode thread that is waiting for isRunning to become true.
        m_device->changed.notify_all();
        return S_OK;
    }

private:
    bool plugged() const
    {
        std::lock_guard<std::mutex> lock(m_device->mutex);
        return m_device->plugged;
    }

    // Callers hold m_formatMutex.
    VirtualCapability currentCapability() const
    {
        const auto& caps = m_device->setup.capabilities;
        // An index outside the list gives a default-constructed capability rather than reading out
        // of range.
        if (m_formatIndex < 0 || size_t(m_formatIndex) >= caps.size())
            return VirtualCapability{};
        return caps[size_t(m_formatIndex)];
    }

    // Encodes the current format's frames when none are ready, as after construction or after
    // selectSubtype. It does nothing when frames already exist.
    void ensureFrames()
    {
        VirtualCapability cap;
        {
            std::lock_guard<std::mutex> lock(m_formatMutex);
            if (m_frames)
                return;
            cap = currentCapability();
        }
        // A capability without a positive width gets no frames. The streaming thread then drops
        // every tick, because m_frames stays null.
        if (cap.width <= 0)
            return;
        // Encoded while no lock of this filter is held, then stored under m_formatMutex and
        // reported as the device's current size.
        const FrameList frames = FrameCache::instance().frames(m_device->setup, cap);
        std::lock_guard<std::mutex> lock(m_formatMutex);
        m_frames = frames;
        {
            std::lock_guard<std::mutex> deviceLock(m_device->mutex);
            m_device->currentSize = QSize(cap.width, cap.height);
        }
    }

    // The streaming thread. It produces a frame at each tick of the frame rate (or for each
    // granted step) while the branch runs; a tick missed because the previous callback was slow
    // is dropped, never made up for later.
    void stream()
    {
        // The frame period comes from the setup's rate, which is floored at 0.1 frames a second.
        // For example, 15 gives about 66.7 ms, while 0 or a negative rate gives 10 s.
        const auto period = std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(1.0 / std::max(0.1, m_device->setup.framesPerSecond)));
        const auto start = Clock::now();
        auto next = start;
        size_t frameNumber = 0;
        // A fixed seed, so garbage frames carry the same bytes from run to run.
        std::mt19937 noise(12345);
        for (;;) {
            FrameDamage damage = FrameDamage::Empty;
            bool damaged = false;
            {
                std::unique_lock<std::mutex> lock(m_device->mutex);
                // Step mode ignores the clock: a frame goes out only while the device is plugged,
                // the source is running and a permit is held. The 5 ms limit rechecks the
                // condition even when no notify arrives.
                if (m_device->setup.stepMode) {
                    m_device->changed.wait_for(lock, std::chrono::milliseconds(5), [this] {
                        return m_quit || (m_device->plugged && m_device->permits > 0 && isRunning());
                    });
                    if (m_quit)
                        return;
                    // The wait timed out without a permit, or the device is unplugged, so wait
                    // again.
                    if (!m_device->plugged || m_device->permits <= 0)
                        continue;
                } else {
                    // Timed mode sleeps until the next tick; only quit ends the wait early.
                    m_device->changed.wait_until(lock, next, [this] { return m_quit; });
                    if (m_quit)
                        return;
                    if (Clock::now() < next)
                        continue;
                    // While unplugged in timed mode, skip this tick and look again one period
                    // later.
                    if (!m_device->plugged) {
                        next = Clock::now() + period;
                        continue;
                    }
                }
                // A stopped source makes no frame: its stop may be about to change the format,
                // and a frame taken now would carry the old size into the next run.
                if (!isRunning()) {
                    // A stopped source skips the tick. next is never set behind the current time,
                    // so a restart does not release a burst of stored-up ticks.
                    next = std::max(next + period, Clock::now());
                    continue;
                }
                // Set under the same lock that checked isRunning, so a stop that arrives
                // afterwards sees a frame in flight and waits for it.
                m_producing = true;
                // Damage is taken only when the frame can reach the end of the branch, so queued
                // damage is not used up on frames that would be dropped.
                if (!m_device->damage.empty() && branchRunning()) {
                    damage = m_device->damage.front();
                    m_device->damage.pop_front();
                    damaged = true;
                }
            }
            // Taking the later of the next tick and the current time limits catch-up after a slow
            // callback. With a 66.7 ms period and one 200 ms callback, two frames go out back to
            // back before normal spacing resumes; advancing by the period alone would send three.
            next = std::max(next + period, Clock::now());
            // Until the frame has gone down the branch (or was dropped) a stop waits.
            const auto done = qScopeGuard([this] {
                {
                    std::lock_guard<std::mutex> lock(m_device->mutex);
                    m_producing = false;
                }
                m_device->changed.notify_all();
            });

            FrameList frames;
            {
                std::lock_guard<std::mutex> lock(m_formatMutex);
                // A snapshot taken under the format lock. The shared pointer keeps this list alive
                // even if setFormat replaces m_frames during the delivery.
                frames = m_frames;
            }
            Faults::hit(FaultStep::SourceFrameTaken);
            // The continue still runs the scope guard, so a dropped frame clears m_producing and
            // wakes a waiting stop.
            if (!frames || frames->empty() || !branchRunning())
                continue;
            // frameNumber advances only on accepted deliveries. With three pictures the frames go
            // 0, 1, 2, 0, and a refused frame is offered again on the next tick.
            const QByteArray& good = *(*frames)[frameNumber % frames->size()];
            long length = long(good.size());
            // The sample buffer is reused: frames are large, and a fresh buffer per frame would be
            // touched anew each time.
            if (m_sample.size() < size_t(good.size()) + 4096)
                m_sample.resize(size_t(good.size()) + 4096);
            std::memcpy(m_sample.data(), good.constData(), size_t(good.size()));
            if (damaged) {
                switch (damage) {
                case FrameDamage::Truncated:
                    // A third of the real length: a 90000-byte JPEG is delivered as its first
                    // 30000 bytes.
                    length /= 3;
                    break;
                case FrameDamage::Garbage:
                    // Always 4096 bytes of noise with values 0 to 127. They fit because the sample
                    // buffer is kept at least 4096 bytes longer than the frame.
                    length = 4096;
                    for (long i = 0; i < length; ++i)
                        m_sample[size_t(i)] = static_cast<unsigned char>(noise() & 0x7F);
                    break;
                case FrameDamage::Empty:
                    length = 0;
                    break;
                }
            }
            const auto before = Clock::now();
            const long faultsBefore = threadMinorFaults();
            const double sampleTime = std::chrono::duration<double>(before - start).count();
            // deliverFrame reports whether the frame was taken. Only taken frames advance the
            // picture, add time and faults, and use up a permit.
            if (deliverFrame(sampleTime, m_sample.data(), length)) {
                const double spent = std::chrono::duration<double>(Clock::now() - before).count();
                const long faults = threadMinorFaults() - faultsBefore;
                ++frameNumber;
                {
                    std::lock_guard<std::mutex> lock(m_device->mutex);
                    ++m_device->delivered;
                    m_device->deliverySeconds += spent;
                    m_device->deliveryFaults += faults;
                    if (m_device->setup.stepMode)
                        --m_device->permits;
                }
                // Wakes waitDelivered and any step-mode wait.
                m_device->changed.notify_all();
            }
        }
    }

    std::shared_ptr<DeviceState> m_device;
    // Guards m_formatIndex and m_frames.
    mutable std::mutex m_formatMutex;
    int m_formatIndex = 0;
    // The encoded frames of the current format. Null until ensureFrames or setFormat fills it, and
    // null again after selectSubtype.
    FrameList m_frames;
    // Used by the streaming thread only; it grows and is never shrunk.
    std::vector<unsigned char> m_sample;
    bool m_quit = false; // guarded by m_device->mutex
    bool m_producing = false; // a frame is being made or delivered; guarded by m_device->mutex
    std::thread m_thread;
};

// Null once the owning filter is gone; each forwarding method then answers E_FAIL.
std::shared_ptr<VirtualSource> VirtualPin::source() const
{
    return std::dynamic_pointer_cast<VirtualSource>(owner());
}

HRESULT VirtualPin::GetNumberOfCapabilities(int& count, int& size)
{
    auto s = source();
    return s ? s->getNumberOfCapabilities(count, size) : E_FAIL;
}

HRESULT VirtualPin::GetStreamCaps(int index, AM_MEDIA_TYPE& type)
{
    auto s = source();
    return s ? s->getStreamCaps(index, type) : E_FAIL;
}

HRESULT VirtualPin::SetFormat(const AM_MEDIA_TYPE& type)
{
    auto s = source();
    return s ? s->setFormat(type) : E_FAIL;
}

HRESULT VirtualPin::GetFormat(AM_MEDIA_TYPE& type)
{
    auto s = source();
    return s ? s->getFormat(type) : E_FAIL;
}

// Describes one plugged device. It keeps the record alive after unplug, but binding then answers
// VFW_E_DEVICE_GONE.
class VirtualMoniker : public IMoniker
{
public:
    explicit VirtualMoniker(std::shared_ptr<DeviceState> device)
        : m_device(std::move(device))
    {
    }

    HRESULT BindToStorage(std::shared_ptr<IPropertyBag>& bag) override
    {
        // The bag is cleared first, so a failing call leaves it null. Description and FriendlyName
        // appear only when the setup sets them. DevicePath is always present and differs for each
        // plug; for example, handle 3 gives virtual:3.
        bag.reset();
        if (Faults::hit(FaultStep::BindToStorage))
            return E_FAIL;
        std::map<std::wstring, std::wstring> values;
        if (m_device->setup.description)
            values[L"Description"] = *m_device->setup.description;
        if (m_device->setup.friendlyName)
            values[L"FriendlyName"] = *m_device->setup.friendlyName;
        // Every plug makes a new device, even with the same setup.
        values[L"DevicePath"] = L"virtual:" + std::to_wstring(m_device->handle);
        bag = std::make_shared<PropertyMap>(std::move(values));
        return S_OK;
    }

    HRESULT BindToObject(std::shared_ptr<IBaseFilter>& filter) override
    {
        filter.reset();
        {
            std::lock_guard<std::mutex> lock(m_device->mutex);
            if (!m_device->plugged)
                return VFW_E_DEVICE_GONE;
        }
        // Each bind makes a new filter. Every filter of one device shares the record, with its
        // counters and brightness.
        filter = std::make_shared<VirtualSource>(m_device);
        return S_OK;
    }

private:
    std::shared_ptr<DeviceState> m_device;
};

} // namespace

// ---- backend and hub -----------------------------------------------------------------------

struct VirtualCameraHub::Impl
{
    // Guards devices and nextHandle only. No device lock is taken while this one is held.
    mutable std::mutex mutex;
    std::vector<std::shared_ptr<DeviceState>> devices; // plug order
    int nextHandle = 1;

    // The returned shared pointer keeps the record usable after the lock is released, even if
    // unplug removes it from the list in the meantime.
    std::shared_ptr<DeviceState> find(int handle) const
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (const auto& d : devices) {
            if (d->handle == handle)
                return d;
        }
        return nullptr;
    }
};

class VirtualBackend : public CameraBackend
{
public:
    // Appends one moniker per plugged device, in plug order; the vector is not cleared first.
    HRESULT enumerate(std::vector<std::shared_ptr<IMoniker>>& monikers) override
    {
        auto& hub = VirtualCameraHub::instance();
        std::lock_guard<std::mutex> lock(hub.d->mutex);
        for (const auto& device : hub.d->devices)
            monikers.push_back(std::make_shared<VirtualMoniker>(device));
        return S_OK;
    }
};

CameraBackend& virtualBackend()
{
    static VirtualBackend backend;
    return backend;
}

// Seven capabilities: six MJPG sizes from largest to smallest, then YUY2 at 640x480. A filter
// starts at index 0, the 3264x2448 MJPG format.
VirtualCameraSetup VirtualCameraSetup::documentCamera()
{
    VirtualCameraSetup setup;
    setup.description = L"Virtual Document Camera";
    setup.friendlyName = L"Virtual Document Camera";
    for (const auto& size : {std::make_pair(3264, 2448), std::make_pair(2592, 1944), std::make_pair(1920, 1080),
                             std::make_pair(1280, 720), std::make_pair(640, 480), std::make_pair(320, 240)})
        setup.capabilities.push_back({MEDIASUBTYPE_MJPG, size.first, size.second});
    setup.capabilities.push_back({MEDIASUBTYPE_YUY2, 640, 480});
    return setup;
}

VirtualCameraHub& VirtualCameraHub::instance()
{
    static VirtualCameraHub hub;
    return hub;
}

VirtualCameraHub::VirtualCameraHub()
    : d(new Impl)
{
    // The first use of instance() plugs whatever camera the environment asks for.
    resetToEnvironment();
}

// The record is filled in before the hub lock is taken; only the handle and the list entry need
// the lock. Brightness starts at the setup's default, with the setup's flags.
int VirtualCameraHub::plug(const VirtualCameraSetup& setup)
{
    auto device = std::make_shared<DeviceState>();
    device->setup = setup;
    device->brightness = setup.brightnessDefault;
    device->brightnessFlags = setup.brightnessFlags;
    std::lock_guard<std::mutex> lock(d->mutex);
    device->handle = d->nextHandle++;
    d->devices.push_back(device);
    return device->handle;
}

// Removes the record from the list under the hub lock, then marks it unplugged under its own lock,
// never holding both. Filters that still hold the record see plugged as false: setFormat and onRun
// answer VFW_E_DEVICE_GONE, and the streaming thread skips ticks. Returns false for an unknown or
// already unplugged handle.
bool VirtualCameraHub::unplug(int handle)
{
    std::shared_ptr<DeviceState> device;
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        for (auto it = d->devices.begin(); it != d->devices.end(); ++it) {
            if ((*it)->handle == handle) {
                device = *it;
                d->devices.erase(it);
                break;
            }
        }
    }
    if (!device)
        return false;
    {
        std::lock_guard<std::mutex> lock(device->mutex);
        device->plugged = false;
        device->currentSize = QSize();
    }
    device->changed.notify_all();
    return true;
}

void VirtualCameraHub::unplugAll()
{
    // Works on a snapshot of the handles, so each unplug takes the hub lock on its own.
    for (int handle : handles())
        unplug(handle);
}

// Unplugs everything, then plugs a document camera when the environment variable is set and not
// empty. The value is used as an image folder when that folder exists and the value is not 1. A
// value of 1, or a path that does not exist, keeps the built-in page.
void VirtualCameraHub::resetToEnvironment()
{
    unplugAll();
    const QByteArray value = qgetenv("QORVISTOLEN_VIRTUAL_CAMERA");
    if (value.isEmpty())
        return;
    VirtualCameraSetup setup = VirtualCameraSetup::documentCamera();
    const QString folder = QString::fromLocal8Bit(value);
    if (QDir(folder).exists() && folder != QLatin1String("1"))
        setup.imageFolder = folder;
    plug(setup);
}

std::vector<int> VirtualCameraHub::handles() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    std::vector<int> out;
    for (const auto& device : d->devices)
        out.push_back(device->handle);
    return out;
}

// Grants frames to step mode; permits add up across calls, and an unknown handle is ignored.
void VirtualCameraHub::step(int handle, int frames)
{
    if (auto device = d->find(handle)) {
        {
            std::lock_guard<std::mutex> lock(device->mutex);
            device->permits += frames;
        }
        device->changed.notify_all();
    }
}

int VirtualCameraHub::delivered(int handle) const
{
    auto device = d->find(handle);
    if (!device)
        return 0;
    std::lock_guard<std::mutex> lock(device->mutex);
    return device->delivered;
}

// Returns true once the device's total delivered count reaches count within timeoutMs, and false
// on timeout or for an unknown handle. The count is cumulative since plug, so waiting for 5 after
// 3 were delivered waits for two more frames.
bool VirtualCameraHub::waitDelivered(int handle, int count, int timeoutMs) const
{
    auto device = d->find(handle);
    if (!device)
        return false;
    std::unique_lock<std::mutex> lock(device->mutex);
    return device->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                    [&] { return device->delivered >= count; });
}

// Totals since plug. For an unknown handle, the cost is returned as default-constructed.
VirtualCameraHub::DeliveryCost VirtualCameraHub::deliveryCost(int handle) const
{
    DeliveryCost cost;
    if (auto device = d->find(handle)) {
        std::lock_guard<std::mutex> lock(device->mutex);
        cost.frames = device->delivered;
        cost.seconds = device->deliverySeconds;
        cost.minorFaults = device->deliveryFaults;
    }
    return cost;
}

// Queues one damage entry per frame; a count of zero or less queues nothing. The entries are used
// by the next frames that reach a running branch.
void VirtualCameraHub::damageNext(int handle, int frames, FrameDamage damage)
{
    if (auto device = d->find(handle)) {
        std::lock_guard<std::mutex> lock(device->mutex);
        for (int i = 0; i < frames; ++i)
            device->damage.push_back(damage);
    }
}

// An unknown handle reads as 0, here and in brightnessFlags.
long VirtualCameraHub::brightness(int handle) const
{
    auto device = d->find(handle);
    if (!device)
        return 0;
    std::lock_guard<std::mutex> lock(device->mutex);
    return device->brightness;
}

long VirtualCameraHub::brightnessFlags(int handle) const
{
    auto device = d->find(handle);
    if (!device)
        return 0;
    std::lock_guard<std::mutex> lock(device->mutex);
    return device->brightnessFlags;
}

// Empty for an unknown handle, before any format is set, and after unplug.
QSize VirtualCameraHub::currentSize(int handle) const
{
    auto device = d->find(handle);
    if (!device)
        return QSize();
    std::lock_guard<std::mutex> lock(device->mutex);
    return device->currentSize;
}

// Returns the first encoded MJPG frame for that setup and size. It goes through the same cache as
// the filters, so the encoding stays cached; the result is empty when nothing was encoded.
QByteArray VirtualCameraHub::mjpgFrame(const VirtualCameraSetup& setup, int width, int height)
{
    const FrameList frames = FrameCache::instance().frames(setup, VirtualCapability{MEDIASUBTYPE_MJPG, width, height});
    return frames && !frames->empty() ? *frames->front() : QByteArray();
}

QImage VirtualCameraHub::pageImage()
{
    // Loaded once from the compiled-in resources as RGB32. A failed load gives a null image, which
    // renderScene draws as the bare desk.
    static const QImage page = [] {
        initVirtualCameraResources();
        return QImage(QStringLiteral(":/qorvistolen/virtualcamera/page.png")).convertToFormat(QImage::Format_RGB32);
    }();
    return page;
}

QImage VirtualCameraHub::renderScene(const QImage& page, int width, int height)
{
    QImage scene(width, height, QImage::Format_RGB32);
    QPainter painter(&scene);
    // A dark desk, a little lighter towards the top as under a lamp.
    QLinearGradient desk(0, 0, 0, height);
    desk.setColorAt(0.0, QColor(0x3A, 0x33, 0x2E));
    desk.setColorAt(1.0, QColor(0x24, 0x20, 0x1D));
    painter.fillRect(scene.rect(), desk);
    if (!page.isNull()) {
        // The page fills about four fifths of the height, turned 4 degrees clockwise.
        const double scale = std::min(0.82 * height / page.height(), 0.9 * width / page.width());
        QTransform t;
        t.translate(width * 0.5, height * 0.5);
        t.rotate(4.0);
        t.scale(scale, scale);
        t.translate(-page.width() * 0.5, -page.height() * 0.5);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setTransform(t);
        painter.drawImage(0, 0, page);
    }
    // Painting is ended before the image is returned, so every drawing step has finished.
    painter.end();
    return scene;
}

} // namespace vcap
