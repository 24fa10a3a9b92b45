/*
 * Drives another program's top-level window through NativeApi: it reads the title, raises the
 * window and sends shortcut keystrokes as one input batch. sendPasteKeys and sendCopyKeys both go
 * through sendKeys. sendKeys first raises the window with bringToFront and gives up if that fails.
 * It then wraps the shortcut in releases and re-presses of whatever modifiers are held.
 * sendCopyKeys then waits, running the thread's events in short slices, until the clipboard
 * sequence number moves or copyTimeoutMs has passed. Every step logs through logWindow, which
 * builds its message only at debug level.
 */
#include "platform/WinPlatformWindow.h"

#include "common/Log.h"
#include "common/PasteWithCtrlV.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>

namespace {

// Checked in this order; the list is made once per process (a function-local static, safe
// against concurrent first use).
const QVector<int>& modifierKeys()
{
    static const QVector<int> keys = {native::VkLControl, native::VkRControl, native::VkLShift,
        native::VkRShift, native::VkLMenu, native::VkRMenu, native::VkMenu};
    return keys;
}

native::KeyInput keyInput(NativeApi& api, int virtualKey, bool up)
{
    native::KeyInput input;
    input.virtualKey = quint16(virtualKey);
    input.flags = up ? (native::KeyEventUnicode | native::KeyEventKeyUp) : native::KeyEventUnicode;
    input.extraInfo = api.messageExtraInfo();
    return input;
}

// Runs the thread's events for at most the given time; a clipboard change ends it early.
void runEventsFor(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    // Only a GUI application has a clipboard to watch; under a plain QCoreApplication the loop
    // simply waits out the timer.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        if (QClipboard* clipboard = QGuiApplication::clipboard())
            QObject::connect(clipboard, &QClipboard::changed, &loop, &QEventLoop::quit);
    }
    loop.exec();
}

} // namespace

WinPlatformWindow::WinPlatformWindow(NativeWindow handle, std::shared_ptr<NativeApi> api)
    : m_handle(handle)
    , m_api(std::move(api))
{
}

QString WinPlatformWindow::windowTitle()
{
    return m_api->windowText(m_handle, titleBufferSize);
}

bool WinPlatformWindow::bringToFront()
{
    if (!m_api->isWindowVisible(m_handle)) {
        logWindow(QStringLiteral("Failed to raise: IsWindowVisible() == false"));
        return false;
    }
    if (!m_api->setForegroundWindow(m_handle)) {
        logWindow(QStringLiteral("Failed to raise:  SetForegroundWindow() == false"));
        return false;
    }
    // The zero position and size are ignored because of SwpNoMove and SwpNoSize, and insertAfter 0
    // puts the window on top.
    m_api->setWindowPos(m_handle, 0, 0, 0, 0, 0,
        native::SwpNoSize | native::SwpNoMove | native::SwpFrameChanged | native::SwpShowWindow);
    logWindow(QStringLiteral("Raised"));
    return true;
}

void WinPlatformWindow::sendPasteKeys()
{
    if (pasteWithCtrlV(*this))
        sendKeys(native::VkLControl, native::VkKeyV);
    else
        sendKeys(native::VkLShift, native::VkInsert);
    m_api->pause(keyPauseMs);
}

void WinPlatformWindow::sendCopyKeys()
{
    // Read before the keys go out, so a change the copy causes is noticed even if it lands before
    // the loop starts.
    const quint32 before = m_api->clipboardSequenceNumber();
    sendKeys(native::VkLControl, native::VkKeyC);
    QElapsedTimer waited;
    waited.start();
    while (m_api->clipboardSequenceNumber() == before) {
        // Each slice is capped by the time left. After 1950 ms of waiting, remaining is 50, so the
        // loop runs for 50 ms rather than copyWaitStepMs; a clipboard change can end a slice
        // early.
        const qint64 remaining = copyTimeoutMs - waited.elapsed();
        if (remaining <= 0)
            break;
        runEventsFor(int(qMin<qint64>(copyWaitStepMs, remaining)));
    }
}

void WinPlatformWindow::sendKeys(int modifier, int key)
{
    if (!bringToFront())
        return;
    m_api->pause(keyPauseMs);

    QVector<native::KeyInput> release;
    QVector<native::KeyInput> restore;
    for (const int held : modifierKeys()) {
        // A negative keyState means held. Each held modifier gets an up event before the shortcut
        // and a down event after it.
        if (m_api->keyState(held) < 0) {
            release.append(keyInput(*m_api, held, true));
            restore.append(keyInput(*m_api, held, false));
        }
    }

    // The batch runs: releases, modifier down, key down, key up, modifier up, re-presses. With
    // right Shift held and Ctrl+C sent this gives RShift up, LCtrl down, C down, C up, LCtrl up,
    // RShift down.
    QVector<native::KeyInput> inputs = release;
    inputs.append(keyInput(*m_api, modifier, false));
    inputs.append(keyInput(*m_api, key, false));
    inputs.append(keyInput(*m_api, key, true));
    inputs.append(keyInput(*m_api, modifier, true));
    inputs.append(restore);

    const int sent = m_api->sendInput(inputs);
    logWindow(sent > 0 ? QStringLiteral("Paste successful") : QStringLiteral("Failed to paste"));
}

void WinPlatformWindow::logWindow(const QString& message)
{
    if (!clipLogHasLevel(LogDebug))
        return;
    // Read before anything else can change it.
    const quint32 error = m_api->lastError();
    QString text = QStringLiteral("Window ") + QString::number(m_handle) + QStringLiteral(" \"")
        + windowTitle() + QStringLiteral("\": ") + message;
    if (error != 0)
        text += QStringLiteral(" (last error is %1)").arg(error);
    clipLog(text, LogDebug);
}
