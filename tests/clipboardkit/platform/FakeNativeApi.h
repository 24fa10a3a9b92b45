#pragma once

// A scripted window system for the platform layer's tests: the test builds windows (owners,
// popup chains, classes, titles, visibility), chooses the foreground and shell windows, holds
// modifier keys and moves the clipboard counter; the fake records what the layer does to it
// (raised windows, positions, pauses, key batches sent) and can fail any call the layer checks.

#include "platform/native/NativeApi.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <QVector>


class FakeNativeApi : public NativeApi
{
public:
    struct Window
    {
        QString className;
        QString title;
        bool visible = true;
        NativeWindow owner = 0;
        // The popup that GetLastActivePopup-like calls answer; 0 for the window itself.
        NativeWindow lastPopup = 0;
        bool taskbar = false;
    };

    struct Position
    {
        NativeWindow window;
        NativeWindow insertAfter;
        quint32 flags;
    };

    // Adds a window below the others in the stacking order.
    Window& addWindow(NativeWindow handle, const QString& className, const QString& title = QString(),
        bool visible = true)
    {
        Window& window = windows[handle];
        window.className = className;
        window.title = title;
        window.visible = visible;
        stacking.append(handle);
        return window;
    }

    // Calls the installed console handler as the system would; false when none is installed.
    bool raiseConsoleEvent(quint32 event) { return consoleHandler && consoleHandler(event); }

    QVector<NativeWindow> topLevelWindows() override { return stacking; }
    NativeWindow foregroundWindow() override { return foreground; }
    NativeWindow shellWindow() override { return shell; }

    NativeWindow rootOwner(NativeWindow window) override
    {
        if (!windows.contains(window))
            return 0;
        NativeWindow top = window;
        for (int depth = 0; depth < 1000 && windows.value(top).owner != 0; ++depth)
            top = windows.value(top).owner;
        return top;
    }

    NativeWindow lastActivePopup(NativeWindow window) override
    {
        if (!windows.contains(window))
            return 0;
        const NativeWindow popup = windows.value(window).lastPopup;
        return popup ? popup : window;
    }

    QString className(NativeWindow window, int bufferSize) override
    {
        return windows.value(window).className.left(bufferSize - 1);
    }

    QString windowText(NativeWindow window, int bufferSize) override
    {
        return windows.value(window).title.left(bufferSize - 1);
    }

    bool isWindowVisible(NativeWindow window) override
    {
        return windows.contains(window) && windows.value(window).visible;
    }

    bool isTaskbarWindow(NativeWindow window) override { return windows.value(window).taskbar; }

    bool setForegroundWindow(NativeWindow window) override
    {
        foregroundRequests.append(window);
        if (!foregroundSucceeds) {
            error = 5;
            return false;
        }
        foreground = window;
        return true;
    }

    bool setWindowPos(NativeWindow window, NativeWindow insertAfter, int, int, int, int, quint32 flags) override
    {
        positions.append({window, insertAfter, flags});
        return true;
    }

    qint16 keyState(int virtualKey) override { return heldKeys.contains(virtualKey) ? qint16(-127) : qint16(0); }

    int sendInput(const QVector<native::KeyInput>& inputs) override
    {
        sentBatches.append(inputs);
        return sendInputResult < 0 ? inputs.size() : sendInputResult;
    }

    quintptr messageExtraInfo() override { return extraInfo; }

    quint32 clipboardSequenceNumber() override
    {
        ++sequenceNumberReads;
        return sequenceNumber;
    }

    quint32 mapVirtualKey(quint32 code, quint32 mapType) override
    {
        return mapType == native::MapVirtualKeyToChar ? characters.value(code) : 0;
    }

    void pause(int milliseconds) override { pauses.append(milliseconds); }

    QStringList commandLine() override { return commandLineWords; }

    bool setConsoleHandler(native::ConsoleHandler handler, bool add) override
    {
        if (!consoleHandlerSucceeds)
            return false;
        consoleHandler = add ? handler : nullptr;
        return true;
    }

    bool setBinaryMode(native::StandardStream stream) override
    {
        return stream == native::StandardInput ? binaryInputSucceeds : binaryOutputSucceeds;
    }

    quint32 lastError() override { return error; }

    QMap<NativeWindow, Window> windows;
    QVector<NativeWindow> stacking; // top first
    NativeWindow foreground = 0;
    NativeWindow shell = 0;
    QSet<int> heldKeys;
    quintptr extraInfo = 0;
    quint32 sequenceNumber = 0;
    int sequenceNumberReads = 0;
    QHash<quint32, quint32> characters;
    QStringList commandLineWords;
    quint32 error = 0;

    bool foregroundSucceeds = true;
    int sendInputResult = -1; // -1: every event is sent
    bool consoleHandlerSucceeds = true;
    bool binaryInputSucceeds = true;
    bool binaryOutputSucceeds = true;

    native::ConsoleHandler consoleHandler = nullptr;
    QVector<NativeWindow> foregroundRequests;
    QVector<Position> positions;
    QVector<int> pauses;
    QVector<QVector<native::KeyInput>> sentBatches;
};
