#pragma once

// Every place where the program blocks on the operator or hands something to the desktop goes
// through here: file dialogs, modal boxes and opening a file or folder with its desktop program.
// The running program never sets a hook, so the real QFileDialog, exec() and xdg-open run; a test
// sets one to answer without a nested event loop and to see what would have been shown.
//
// Threads: GUI thread only, like the dialogs they stand for.

#include <QFileDialog>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

class QDialog;
class QWidget;

namespace UiSeams {

struct FileDialogRequest
{
    enum Kind { OpenFile, OpenFiles, SaveFile, ExistingDirectory };
    Kind kind = OpenFile;
    QWidget* parent = nullptr;
    QString caption;
    QString dir;
    QString filter;
    // What the real dialog would be given (folder choosers only).
    QFileDialog::Options options;
};

// Answers a file dialog: the chosen paths (one for OpenFile, SaveFile and ExistingDirectory), or an
// empty list for a cancelled dialog.
using FileDialogHook = std::function<QStringList(const FileDialogRequest&)>;
// Stands in for exec() of a modal dialog: it may read the dialog and press its buttons, and returns
// the dialog's result. The dialog is shown before the hook is called and closed after it returns.
using ModalHook = std::function<int(QDialog* dialog)>;
using OpenUrlHook = std::function<bool(const QUrl& url)>;

// An empty function restores the real behaviour.
void setFileDialogHook(FileDialogHook hook);
void setModalHook(ModalHook hook);
void setOpenUrlHook(OpenUrlHook hook);

QString getOpenFileName(QWidget* parent, const QString& caption, const QString& dir,
                        const QString& filter);
QStringList getOpenFileNames(QWidget* parent, const QString& caption, const QString& dir,
                             const QString& filter);
QString getSaveFileName(QWidget* parent, const QString& caption, const QString& dir,
                        const QString& filter);
QString getExistingDirectory(QWidget* parent, const QString& caption, const QString& dir,
                             QFileDialog::Options options = QFileDialog::ShowDirsOnly);

// exec() of a modal dialog, or the hook's answer.
int execModal(QDialog* dialog);

// QDesktopServices::openUrl (xdg-open on Linux), or the hook's answer.
bool openUrl(const QUrl& url);

} // namespace UiSeams
