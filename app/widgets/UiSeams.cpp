/*
 * Sends file dialogs, modal dialogs and desktop URL opening either to Qt or to a hook. Each hook
 * is a function-local static made on first use. A set call replaces it, and an empty function
 * makes the wrapper fall back to the Qt call. The file-dialog wrappers pack their arguments into a
 * FileDialogRequest and cut the hook's list down to its first entry wherever one path is wanted.
 */
#include "UiSeams.h"

#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QPointer>

namespace UiSeams {
namespace {

FileDialogHook& fileDialogHook()
{
    static FileDialogHook hook;
    return hook;
}

ModalHook& modalHook()
{
    static ModalHook hook;
    return hook;
}

OpenUrlHook& openUrlHook()
{
    static OpenUrlHook hook;
    return hook;
}

// Builds the request the hook sees; the options keep their empty default except for the folder
// chooser.
QStringList askHook(FileDialogRequest::Kind kind, QWidget* parent, const QString& caption,
                    const QString& dir, const QString& filter,
                    QFileDialog::Options options = QFileDialog::Options())
{
    FileDialogRequest request;
    request.kind = kind;
    request.parent = parent;
    request.caption = caption;
    request.dir = dir;
    request.filter = filter;
    request.options = options;
    return fileDialogHook()(request);
}

QString first(const QStringList& list)
{
    // A cancelled answer gives an empty string, as QFileDialog returns on cancel.
    return list.isEmpty() ? QString() : list.first();
}

} // namespace

void setFileDialogHook(FileDialogHook hook)
{
    // Moved in, so the hook's captured state lives here until it is replaced.
    fileDialogHook() = std::move(hook);
}

void setModalHook(ModalHook hook)
{
    modalHook() = std::move(hook);
}

void setOpenUrlHook(OpenUrlHook hook)
{
    openUrlHook() = std::move(hook);
}

QString getOpenFileName(QWidget* parent, const QString& caption, const QString& dir,
                        const QString& filter)
{
    if (fileDialogHook())
        return first(askHook(FileDialogRequest::OpenFile, parent, caption, dir, filter));
    return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

QStringList getOpenFileNames(QWidget* parent, const QString& caption, const QString& dir,
                             const QString& filter)
{
    if (fileDialogHook())
        return askHook(FileDialogRequest::OpenFiles, parent, caption, dir, filter);
    return QFileDialog::getOpenFileNames(parent, caption, dir, filter);
}

QString getSaveFileName(QWidget* parent, const QString& caption, const QString& dir,
                        const QString& filter)
{
    if (fileDialogHook())
        return first(askHook(FileDialogRequest::SaveFile, parent, caption, dir, filter));
    return QFileDialog::getSaveFileName(parent, caption, dir, filter);
}

QString getExistingDirectory(QWidget* parent, const QString& caption, const QString& dir,
                             QFileDialog::Options options)
{
    if (fileDialogHook())
        return first(
            askHook(FileDialogRequest::ExistingDirectory, parent, caption, dir, QString(), options));
    return QFileDialog::getExistingDirectory(parent, caption, dir, options);
}

int execModal(QDialog* dialog)
{
    if (!modalHook())
        return dialog->exec();
    // The dialog may delete itself on close (message boxes do), so it is only touched while it
    // still exists.
    QPointer<QDialog> guard(dialog);
    // The dialog is made modal and shown without exec(), so no nested event loop runs and the hook
    // works on a visible dialog.
    dialog->setModal(true);
    dialog->show();
    const int result = modalHook()(dialog);
    if (guard) {
        // The hook's answer becomes the dialog's result before it closes, so code that reads
        // result() sees that answer.
        dialog->setResult(result);
        dialog->close();
    }
    return result;
}

bool openUrl(const QUrl& url)
{
    if (openUrlHook())
        return openUrlHook()(url);
    return QDesktopServices::openUrl(url);
}

} // namespace UiSeams
