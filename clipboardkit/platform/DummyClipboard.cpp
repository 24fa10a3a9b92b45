/*
 * A platform clipboard that goes through Qt's QClipboard alone. It converts between data maps and
 * mime data with helpers and relays changes of the main clipboard mode. Without a GUI application,
 * writes do nothing and reads give an empty map.
 */
#include "platform/DummyClipboard.h"

#include "clipboard/ClipboardData.h"

#include <QGuiApplication>
#include <QMimeData>

namespace {

// The application's clipboard; null without a GUI application, where there is none to use.
QClipboard* guiClipboard()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard()
                                                                        : nullptr;
}

} // namespace

QClipboard::Mode clipboardModeFor(int mode)
{
    switch (mode) {
    // Modes are mapped by number. Example: 2 gives FindBuffer; 0 or 7 gives Clipboard.
    case PlatformClipboard::Selection:
        return QClipboard::Selection;
    case PlatformClipboard::FindBuffer:
        return QClipboard::FindBuffer;
    default:
        return QClipboard::Clipboard;
    }
}

DummyClipboard::DummyClipboard(bool watch)
{
    // changed() may cross threads in queued connections and be recorded by signal spies.
    qRegisterMetaType<PlatformClipboard::Mode>("PlatformClipboard::Mode");
    QClipboard* clipboard = guiClipboard();
    // Without watching, or without a clipboard, changed() is never emitted.
    if (watch && clipboard) {
        connect(clipboard, SIGNAL(changed(QClipboard::Mode)), this,
            SLOT(onChanged(QClipboard::Mode)));
    }
}

void DummyClipboard::configure(const QVariantMap&)
{
}

QVariantMap DummyClipboard::readData(PlatformClipboard::Mode mode, const QStringList& formats)
{
    if (!guiClipboard())
        return QVariantMap();
    const QMimeData* data = clipboardMimeData(clipboardModeFor(mode));
    // A null mime data object gives an empty map; otherwise the requested format list is passed on
    // to cloneMimeData.
    return data ? cloneMimeData(*data, formats) : QVariantMap();
}

void DummyClipboard::writeData(PlatformClipboard::Mode mode, const QVariantMap& data)
{
    if (QClipboard* clipboard = guiClipboard())
        clipboard->setMimeData(createMimeData(data), clipboardModeFor(mode));
}

void DummyClipboard::onChanged(QClipboard::Mode mode)
{
    // Selection and find-buffer changes are dropped here.
    if (mode == QClipboard::Clipboard)
        emit changed(PlatformClipboard::Clipboard);
}
