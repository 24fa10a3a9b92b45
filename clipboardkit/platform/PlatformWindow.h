#pragma once

#include <QString>

#include <memory>

// One top-level window of another program, as the platform layer hands it out.
class PlatformWindow
{
public:
    virtual ~PlatformWindow() = default;

    virtual QString windowTitle() = 0;
    // False when the window could not be raised.
    virtual bool bringToFront() = 0;
    // Sends the paste shortcut to the window (raising it first).
    virtual void sendPasteKeys() = 0;
    // Sends the copy shortcut to the window and waits a while for the clipboard to change.
    virtual void sendCopyKeys() = 0;
};

using PlatformWindowPtr = std::shared_ptr<PlatformWindow>;
