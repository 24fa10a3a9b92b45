#pragma once

#include "platform/DummyClipboard.h"
#include "platform/native/NativeApi.h"

#include <memory>

// The clipboard with changes found by polling the system's clipboard sequence number, which also
// sees changes that no clipboard notification reports.
//
// Threads: the thread it was made on, where its timer runs.
class WinPlatformClipboard : public DummyClipboard
{
    Q_OBJECT
public:
    // Interval of the sequence-number check, in milliseconds.
    static constexpr int checkIntervalMs = 200;

    explicit WinPlatformClipboard(std::shared_ptr<NativeApi> api);

public slots:
    // Emits changed() when the sequence number differs from the one seen last; the first check
    // always does.
    void checkClipboard();

private:
    std::shared_ptr<NativeApi> m_api;
    // A 32-bit sequence number, or -1 before the first check.
    qint64 m_lastSequenceNumber = -1;
};
