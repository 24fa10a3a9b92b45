// The public control of the virtual camera (include/QorVistolenVirtualCamera.h) over the hub.

#include "QorVistolenVirtualCamera.h"

#include "capture/platform/Backend.h"
#include "capture/platform/virtual/VirtualCamera.h"

#include <QString>

namespace {

// Every control call goes through this one process-wide hub instance.
vcap::VirtualCameraHub& hub()
{
    return vcap::VirtualCameraHub::instance();
}

} // namespace

void QorVistolenVirtualCamera::listOnlyVirtualCameras()
{
    // Only the virtual backend is enabled and every device is unplugged, so enumeration finds no
    // camera until plug is called.
    vcap::setEnabledBackends(vcap::BackendVirtual);
    hub().unplugAll();
}

void QorVistolenVirtualCamera::listDefaultCameras()
{
    // Restores the default backends, then only the devices the environment variable asks for.
    vcap::setEnabledBackends(vcap::defaultBackends());
    hub().resetToEnvironment();
}

int QorVistolenVirtualCamera::plug(const Device& device)
{
    // Starting from the default device keeps its brightness, control and flip settings; only name,
    // sizes, rate, step mode and folder are overridden.
    vcap::VirtualCameraSetup setup = vcap::VirtualCameraSetup::documentCamera();
    // fromStdString reads the name as UTF-8 before widening it.
    const std::wstring name = QString::fromStdString(device.name).toStdWString();
    setup.description = name;
    setup.friendlyName = name;
    // With no sizes given, the default list stays, including its YUY2 format; otherwise each size
    // becomes an MJPG-only capability.
    if (!device.sizes.empty()) {
        setup.capabilities.clear();
        for (const Size& size : device.sizes)
            setup.capabilities.push_back({vcap::MEDIASUBTYPE_MJPG, size.width, size.height});
    }
    setup.framesPerSecond = device.framesPerSecond;
    setup.stepMode = device.stepMode;
    setup.imageFolder = QString::fromStdString(device.imageFolder);
    return hub().plug(setup);
}

bool QorVistolenVirtualCamera::unplug(int handle)
{
    return hub().unplug(handle);
}

void QorVistolenVirtualCamera::unplugAll()
{
    hub().unplugAll();
}

void QorVistolenVirtualCamera::step(int handle, int frames)
{
    hub().step(handle, frames);
}

int QorVistolenVirtualCamera::delivered(int handle)
{
    return hub().delivered(handle);
}

bool QorVistolenVirtualCamera::waitDelivered(int handle, int count, int timeoutMs)
{
    return hub().waitDelivered(handle, count, timeoutMs);
}

QorVistolenVirtualCamera::Size QorVistolenVirtualCamera::currentSize(int handle)
{
    const QSize size = hub().currentSize(handle);
    // QSize::isValid accepts 0x0, so an unplugged device reports 0 by 0; only negative sizes give
    // Size{}.
    return size.isValid() ? Size{size.width(), size.height()} : Size{};
}

long QorVistolenVirtualCamera::brightness(int handle)
{
    return hub().brightness(handle);
}
