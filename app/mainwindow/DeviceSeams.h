#pragma once

// The camera poll's one hook: a test may reorder or rename the list the device library reports
// before the window compares it with the previous poll's, to script lists the virtual cameras
// cannot give (the same cameras in another order). The running program sets no hook.
//
// Threads: GUI thread only.

#include <QStringList>

#include <functional>

class QorVistolenDev;

namespace DeviceSeams {

// Receives the library's list and returns the list the poll goes on with.
using CameraListHook = std::function<QStringList(const QStringList& listed)>;

// An empty function restores the library's list.
void setCameraListHook(CameraListHook hook);

// QorVistolenDev::getCameraList(), passed through the hook when one is set.
QStringList cameraList(QorVistolenDev* device);

} // namespace DeviceSeams
