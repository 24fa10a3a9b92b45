#pragma once

#include "platform/PlatformWindow.h"
#include "platform/native/NativeApi.h"

#include <memory>

// A top-level window of another program, reached through the native calls: its title, raising it
// and sending it the paste and copy shortcuts as real key presses.
//
// Threads: the thread of the application object (sendCopyKeys runs its events while it waits).
class WinPlatformWindow : public PlatformWindow
{
public:
    // How long sendCopyKeys waits for the clipboard to change, in milliseconds.
    static constexpr int copyTimeoutMs = 2000;
    // Longest piece of that wait spent in the event loop at a time, in milliseconds.
    static constexpr int copyWaitStepMs = 100;
    // Pause after raising the window before keys are sent, and after the paste keys, in
    // milliseconds: the window needs it to take the keyboard and to handle the paste.
    static constexpr int keyPauseMs = 150;
    // Longest title read, in characters with the terminator.
    static constexpr int titleBufferSize = 1024;

    WinPlatformWindow(NativeWindow handle, std::shared_ptr<NativeApi> api);

    QString windowTitle() override;
    bool bringToFront() override;
    void sendPasteKeys() override;
    void sendCopyKeys() override;

    // Raises the window and sends modifier+key as one batch: held modifiers are released first and
    // pressed again afterwards, so that they do not change the shortcut.
    void sendKeys(int modifier, int key);

    NativeWindow handle() const { return m_handle; }

private:
    // "Window <handle> "<title>": <message>", with the last error when there is one.
    void logWindow(const QString& message);

    NativeWindow m_handle;
    std::shared_ptr<NativeApi> m_api;
};
