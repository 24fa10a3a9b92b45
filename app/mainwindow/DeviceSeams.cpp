#include "DeviceSeams.h"

#include "QorVistolenDev.h"

namespace {

DeviceSeams::CameraListHook g_cameraListHook;

} // namespace

namespace DeviceSeams {

void setCameraListHook(CameraListHook hook)
{
    g_cameraListHook = std::move(hook);
}

QStringList cameraList(QorVistolenDev* device)
{
    const QStringList listed = device->getCameraList();
    return g_cameraListHook ? g_cameraListHook(listed) : listed;
}

} // namespace DeviceSeams
