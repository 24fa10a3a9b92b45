#pragma once

#include <QString>

// One top-level window of another program, as the platform layer hands it out.
class PlatformWindow
{
public:
    virtual ~PlatformWindow() = default;

    virtual QString windowTitle() = 0;
    // False when the window could not be raised.
    virtual bool bringToFront() = 0;
    virtual void sendPasteKeys() = 0;
    virtual void sendCopyKeys() = 0;
};
