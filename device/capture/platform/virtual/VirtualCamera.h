#pragma once

// The virtual document camera: a camera that films a document page lying slightly tilted on a
// dark desk, for machines without a camera and for tests. Tests script it through the hub:
// devices with chosen names and capabilities, missing interfaces, damaged frames, plugging and
// unplugging while the program runs, and a step mode that delivers an exact number of frames.
//
// Threads: the hub may be used from any thread. Each plugged device streams from the thread of
// its source filter while its branch runs.

#include "capture/platform/Backend.h"

#include <QImage>
#include <QString>

#include <optional>
#include <vector>

namespace vcap {

struct VirtualCapability
{
    GUID subtype;
    int width = 0;
    int height = 0;
};

enum class FrameDamage {
    Truncated, // the first third of a good frame
    Garbage,   // bytes that are no picture at all
    Empty,     // a sample of zero bytes
};

struct VirtualCameraSetup
{
    // The moniker's properties; a device without either is skipped by enumeration.
    std::optional<std::wstring> description;
    std::optional<std::wstring> friendlyName;
    std::vector<VirtualCapability> capabilities;
    bool hasStreamConfig = true;
    bool hasVideoControl = true;
    bool hasProcAmp = true;
    long flipMode = 0; // VideoControlFlag bits reported by GetMode
    long brightnessMin = 0;
    long brightnessMax = 255;
    long brightnessDefault = 128;
    long brightnessFlags = 0x2; // VideoProcAmp_Flags_Manual
    double framesPerSecond = 15.0;
    // Frames are delivered only as the hub grants them with step().
    bool stepMode = false;
    // What is filmed: a folder of images shown in turn, or a picture; else the shipped page.
    QString imageFolder;
    QImage picture;

    // The default device: "Virtual Document Camera" with MJPG 3264x2448, 2592x1944, 1920x1080,
    // 1280x720, 640x480, 320x240 and YUY2 640x480.
    static VirtualCameraSetup documentCamera();
};

class VirtualCameraHub
{
public:
    static VirtualCameraHub& instance();

    // Plugs a device in; answers its handle. It appears at the next enumeration.
    int plug(const VirtualCameraSetup& setup);
    // Unplugs a device: it vanishes from enumeration and a running stream ends.
    bool unplug(int handle);
    void unplugAll();
    // Puts back what QORVISTOLEN_VIRTUAL_CAMERA asks for (the default device, or one filming the
    // folder the variable names) and nothing else.
    void resetToEnvironment();
    std::vector<int> handles() const;

    // Step mode: allows `frames` more frames to be delivered.
    void step(int handle, int frames);
    // Frames that reached a running branch since the device was plugged.
    int delivered(int handle) const;
    // What delivering those frames cost the streaming thread: time spent inside the branch
    // (grabber and frame callback) and the minor page faults taken there. Lets benchmarks measure
    // the frame path from outside.
    struct DeliveryCost
    {
        int frames = 0;
        double seconds = 0;
        long minorFaults = 0;
    };
    DeliveryCost deliveryCost(int handle) const;
    // Waits until `count` frames were delivered; false on time-out.
    bool waitDelivered(int handle, int count, int timeoutMs) const;
    // The next `frames` frames are damaged in the given way.
    void damageNext(int handle, int frames, FrameDamage damage);
    // Last brightness value and flags set through the device's processing amplifier.
    long brightness(int handle) const;
    long brightnessFlags(int handle) const;
    // Size of the format the device streams now (0x0 when unplugged).
    QSize currentSize(int handle) const;

    // The bytes the camera sends for a MJPG frame of this size and setup (its first picture).
    static QByteArray mjpgFrame(const VirtualCameraSetup& setup, int width, int height);

    // The shipped page as an image.
    static QImage pageImage();
    // The scene the camera films at a size: the page on the desk. Exposed for tests.
    static QImage renderScene(const QImage& page, int width, int height);

private:
    VirtualCameraHub();
    friend class VirtualBackend;
    struct Impl;
    Impl* d;
};

} // namespace vcap
