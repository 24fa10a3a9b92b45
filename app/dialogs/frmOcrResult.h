#pragma once

// Shows the text that text recognition returned for a page; the operator edits it, copies it to
// the clipboard or saves it as a .txt file. A frameless tool window with its own title bar
// (maximise and close drawn with the icon font), dragged by that bar. Its notices are Toast
// notices. The last export folder is kept in "Setting.ini" of the working folder.
// GUI thread only.

#include <QDialog>
#include <QPoint>
#include <QRect>

namespace Ui {
class frmOcrResult;
}

class frmOcrResult : public QDialog
{
    Q_OBJECT

public:
    explicit frmOcrResult(QWidget* parent = nullptr);
    ~frmOcrResult() override;

    void setText(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

private slots:
    void on_btnMenu_Close_clicked();
    void on_btnMenu_Max_clicked();
    void on_scanner_copyword_clicked();
    void on_scanner_exportword_clicked();

private:
    void initForm();
    // Inside the title bar and not on one of its buttons (dialog coordinates).
    bool onTitleBar(const QPoint& pos) const;
    void showMaximizeButton();

    Ui::frmOcrResult* ui;
    bool maximized = false;
    QPoint dragOffset;   // global cursor position minus window position at the press
    bool dragging = false;
    QRect restoreGeometry;
};
