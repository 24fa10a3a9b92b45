#pragma once

// Every modal message of the program: a small frameless box with a title line, an icon for the
// message type, the (word-wrapped, plain) text and a confirm button; questions add a cancel
// button. In copy mode the confirm button copies the text to the clipboard instead. The whole box
// is its drag handle. It deletes itself when it closes. GUI thread only.

#include <QDialog>
#include <QPoint>

namespace Ui {
class frmMessageBox;
}

class frmMessageBox : public QDialog
{
    Q_OBJECT

public:
    // Message types.
    enum { Info = 0, Question = 1, Warning = 2, Error = 3, Success = 4 };

    explicit frmMessageBox(QWidget* parent = nullptr);
    ~frmMessageBox() override;

    // Shows `text` (always as plain text: it may come from outside) with the icon, title and
    // buttons of `type`; a type outside 0 to 4 leaves the icon, title and buttons as they are.
    void setMessage(const QString& text, int type, bool copyMode);

protected:
    bool event(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

private slots:
    void on_btnOk_clicked();

private:
    Ui::frmMessageBox* ui;
    QPoint dragOffset;   // global cursor position minus window position at the press
    bool dragging = false;
    bool copyMode = false;
};

// Each builds a box without parent and runs it modally (UiSeams::execModal).
void showInfoMessage(const QString& text);
void showCopyMessage(const QString& text);
void showWarningMessage(const QString& text);
void showErrorMessage(const QString& text);
// 1 when confirmed, 0 otherwise (also when the box could not be built or run).
int showQuestionMessage(const QString& text);
