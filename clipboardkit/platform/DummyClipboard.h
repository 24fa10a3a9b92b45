#pragma once

#include "platform/PlatformClipboard.h"

// The clipboard through Qt alone: reads and writes QGuiApplication's clipboard and, when asked
// to watch, reports changes of the clipboard (not of the selection) as they come.
class DummyClipboard : public PlatformClipboard
{
    Q_OBJECT
public:
    explicit DummyClipboard(bool watch = true);

    void configure(const QVariantMap& options) override;
    QVariantMap readData(PlatformClipboard::Mode mode, const QStringList& formats) override;
    void writeData(PlatformClipboard::Mode mode, const QVariantMap& data) override;

signals:
    void changed(PlatformClipboard::Mode mode);

protected slots:
    virtual void onChanged(QClipboard::Mode mode);
};
