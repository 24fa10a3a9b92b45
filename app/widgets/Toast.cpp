/*
 * Holds the single notice window, made on first use, and a coarse 2000 ms timer that accepts the
 * window and so hides it. Each show restarts the timer.
 */
#include "Toast.h"

#include "ToastDlg.h"

#include <QCoreApplication>
#include <QTimerEvent>

Toast& Toast::instance()
{
    static Toast toast;
    return toast;
}

Toast::Toast() = default;

Toast::~Toast() = default;

void Toast::releaseDialog()
{
    Toast& toast = instance();
    if (toast.timerId) {
        toast.killTimer(toast.timerId);
        toast.timerId = 0;
    }
    delete toast.dlg;
    toast.dlg = nullptr;
}

ToastDlg* Toast::dialog()
{
    if (!dlg) {
        dlg = new ToastDlg;
        // Each newly made window also registers a routine that deletes it when the application
        // object is destroyed.
        qAddPostRoutine(&Toast::releaseDialog);
    }
    return dlg;
}

void Toast::show(int level, const QString& text)
{
    dialog()->showText(level, text);
    if (timerId)
        killTimer(timerId);
    timerId = startTimer(2000, Qt::CoarseTimer);
}

void Toast::timerEvent(QTimerEvent* event)
{
    // Ignores any other timer of this object.
    if (event->timerId() != timerId)
        return;
    killTimer(timerId);
    timerId = 0;
    if (dlg)
        dlg->accept();
}
