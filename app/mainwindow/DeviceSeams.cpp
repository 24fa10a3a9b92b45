/*
 * Keeps the three test hooks in file-scope std::function objects, and each call site runs its hook
 * only when one is set. cameraList always asks the device first and hands that list to the hook.
 */
#include "DeviceSeams.h"

#include "QorVistolenDev.h"

namespace {

DeviceSeams::CameraListHook g_cameraListHook;
DeviceSeams::CommandHook g_commandHook;
DeviceSeams::WaitHook g_waitHook;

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

void setCommandHook(CommandHook hook)
{
    g_commandHook = std::move(hook);
}

void beforeCommand(const QString& command)
{
    if (g_commandHook)
        g_commandHook(command);
}

void setWaitHook(WaitHook hook)
{
    g_waitHook = std::move(hook);
}

void beforeWaitingForCommand()
{
    if (g_waitHook)
        g_waitHook();
}

} // namespace DeviceSeams
