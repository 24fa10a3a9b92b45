#pragma once

// The one short notice of the process: shows a coloured line of text and hides it again 2000 ms
// after the last show. GUI thread only.

#include <QObject>

class ToastDlg;

class Toast : public QObject
{
    Q_OBJECT

public:
    static Toast& instance();

    // level 0 for confirmations, 2 for failures (see ToastDlg). A notice while one shows replaces
    // it and starts the 2000 ms anew.
    void show(int level, const QString& text);

    // The notice window, for tests that read what it shows.
    ToastDlg* dialog();

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    Toast();
    ~Toast() override;
    // Widgets must go before the application object; the instance itself lives until exit.
    static void releaseDialog();

    ToastDlg* dlg = nullptr;
    int timerId = 0;
};
