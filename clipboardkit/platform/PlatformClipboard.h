#pragma once

#include <QClipboard>
#include <QObject>
#include <QSharedPointer>
#include <QStringList>
#include <QVariantMap>

// The system clipboard as the toolkit reads and writes it: data maps of the wanted formats
// (see clipboard/ClipboardData.h) and a signal when the content changes.
//
// Threads: a clipboard object belongs to the GUI thread, where its signals are delivered.
class PlatformClipboard : public QObject
{
    Q_OBJECT
public:
    enum Mode {
        Clipboard = 0,
        Selection = 1,
        FindBuffer = 2,
    };
    Q_ENUM(Mode)

    // Options of the clipboard object (platform-specific keys).
    virtual void configure(const QVariantMap& options) = 0;
    // The wanted formats of the clipboard's current content; an empty map when it has none.
    virtual QVariantMap readData(PlatformClipboard::Mode mode, const QStringList& formats) = 0;
    virtual void writeData(PlatformClipboard::Mode mode, const QVariantMap& data) = 0;
};

// Tracks the QObject: a QPointer or QWeakPointer to the clipboard sees it go.
using PlatformClipboardPtr = QSharedPointer<PlatformClipboard>;

// Selection for 1, the find buffer for 2, the clipboard for every other value.
QClipboard::Mode clipboardModeFor(int mode);
