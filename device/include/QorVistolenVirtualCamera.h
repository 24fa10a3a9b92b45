#pragma once

// Control of the virtual document camera, for a program's own tests.
//
// The virtual camera films a document page (text, a QR code and an EAN-13 barcode) lying slightly
// tilted on a dark desk. A program runs with it when the environment variable
// QORVISTOLEN_VIRTUAL_CAMERA is set ("1": one "Virtual Document Camera"; a folder path: a camera
// that films the images of that folder in turn); nothing here is needed for that.
//
// A test uses this class to choose exactly which cameras the device class lists (names and
// sizes), to plug and unplug them while the program runs, and to deliver an exact number of
// frames. A typical start, before the program creates its QorVistolenDev object:
//
//     QorVistolenVirtualCamera::listOnlyVirtualCameras();   // the machine's cameras stay out
//     QorVistolenVirtualCamera::Device camera;
//     camera.name = "Desk Camera";
//     camera.stepMode = true;                               // frames only when granted
//     const int handle = QorVistolenVirtualCamera::plug(camera);
//     ...                                                   // the program opens "Desk Camera"
//     QorVistolenVirtualCamera::step(handle, 3);            // three frames reach the program
//     QTRY_COMPARE(QorVistolenVirtualCamera::delivered(handle), 3);
//
// A plugged camera appears at the device class's next getCameraList (the program's camera poll);
// an unplugged one vanishes from it, and its stream ends at once. Every plug makes a new camera:
// one unplugged and plugged in again, or swapped for another, between two getCameraList calls
// makes the device class rebuild its list, which stops the open camera.
//
// Threads: every member may be called from any thread. Texts are UTF-8.

#include "QorVistolenDevExport.h"

#include <string>
#include <vector>

class QORVISTOLENDEV_EXPORT QorVistolenVirtualCamera
{
public:
    struct Size
    {
        int width = 0;
        int height = 0;
    };

    struct Device
    {
        // The name getCameraList gives for this camera.
        std::string name = "Virtual Document Camera";
        // The MJPG sizes the camera offers, in the order it lists them. Empty: the document
        // camera's 3264x2448, 2592x1944, 1920x1080, 1280x720, 640x480 and 320x240 (and a YUY2
        // 640x480, which the library does not offer).
        std::vector<Size> sizes;
        double framesPerSecond = 15.0;
        // When set, the camera delivers frames only as step() grants them.
        bool stepMode = false;
        // A folder whose images the camera films in turn; empty: the shipped page.
        std::string imageFolder;
    };

    // Only virtual cameras are listed from now on (no V4L2 camera of the machine), and none is
    // plugged: the test plugs what it needs.
    static void listOnlyVirtualCameras();
    // Back to what a program sees by default: the machine's cameras, and the virtual camera that
    // QORVISTOLEN_VIRTUAL_CAMERA asks for (or none).
    static void listDefaultCameras();

    // Plugs a camera in; answers its handle (above 0).
    static int plug(const Device& device);
    // Unplugs a camera; false when no camera has this handle.
    static bool unplug(int handle);
    static void unplugAll();

    // Step mode: allows `frames` more frames to be delivered.
    static void step(int handle, int frames);
    // Frames the camera delivered to a running capture since it was plugged.
    static int delivered(int handle);
    // Waits until `count` frames were delivered; false when `timeoutMs` passed first.
    static bool waitDelivered(int handle, int count, int timeoutMs);
    // The size of the format the device class last set on the camera, that is the size it
    // streams at (0x0 before any format was set, and once unplugged).
    static Size currentSize(int handle);
    // The brightness last set through the device class (SetBright), on the camera's 0-255 scale.
    static long brightness(int handle);
};
