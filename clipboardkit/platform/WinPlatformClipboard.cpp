/*
 * Polls the NativeApi's clipboard sequence number on a timer and emits changed(Clipboard) whenever
 * the number differs from the one seen last.
 */
#include "platform/WinPlatformClipboard.h"

#include <QTimer>

WinPlatformClipboard::WinPlatformClipboard(std::shared_ptr<NativeApi> api)
    : DummyClipboard(false)
    , m_api(std::move(api))
{
    // Parented to this object, so the timer stops and is deleted along with the clipboard.
    auto* timer = new QTimer(this);
    timer->setInterval(checkIntervalMs);
    connect(timer, SIGNAL(timeout()), this, SLOT(checkClipboard()));
    timer->start();
}

void WinPlatformClipboard::checkClipboard()
{
    const qint64 sequenceNumber = m_api->clipboardSequenceNumber();
    if (sequenceNumber == m_lastSequenceNumber)
        return;
    m_lastSequenceNumber = sequenceNumber;
    emit changed(PlatformClipboard::Clipboard);
}
