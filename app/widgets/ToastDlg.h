#pragma once

// The window of the one notice (Toast): a frameless tool window above the others that shows one
// line of text in the colour of its level. GUI thread only.

#include <QDialog>

class QLabel;

class ToastDlg : public QDialog
{
    Q_OBJECT

public:
    explicit ToastDlg(QWidget* parent = nullptr);
    ~ToastDlg() override;

    // Level 0 grey (confirmation), 1 amber, any other red (failure). Shows without blocking.
    void showText(int level, const QString& text);

    QLabel* label() const { return labText; }

private:
    QLabel* labText;
};
