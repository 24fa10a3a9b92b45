#pragma once

// The camera side's hooks for tests; the running program sets none.
// - The camera poll's list: a test may reorder or rename the list the device library reports
//   before the window compares it with the previous poll's, to script lists the virtual cameras
//   cannot give (the same cameras in another order).
// - The camera command: a test may hold a command on the camera thread before it reaches the
//   library, to act while a command runs.
// - The wait for a running command: a test learns that the GUI thread is about to wait for the
//   camera thread, so that it lets a held command go only once the GUI thread waits for it, and
//   can tell a wait the hook announced from one it did not.
//
// Threads: set on the GUI thread while no camera command runs; the list and wait hooks run on the
// GUI thread, the command hook on the camera thread.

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

// Receives the command ("open", "focus" or "close") before the camera thread carries it out.
using CommandHook = std::function<void(const QString& command)>;

// An empty function removes the hook.
void setCommandHook(CommandHook hook);

// Runs the command hook, when one is set.
void beforeCommand(const QString& command);

// Called on the GUI thread when it is about to wait for a running camera command.
using WaitHook = std::function<void()>;

// An empty function removes the hook.
void setWaitHook(WaitHook hook);

// Runs the wait hook, when one is set.
void beforeWaitingForCommand();

} // namespace DeviceSeams
