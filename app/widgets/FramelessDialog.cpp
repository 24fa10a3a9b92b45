/*
 * A QDialog without a system frame, whose moving, resizing and suspend handling are left to a
 * FramelessAgent built in the constructor. The agent asks hitTest, which reads padding,
 * resizeEnable and titleBar. The dialog's own event filter turns window state changes into new
 * move and resize settings and the windowStateChange signal.
 */
#include "FramelessDialog.h"

#include "Frameless.h"
#include "FramelessAgent.h"

#include <QEvent>

FramelessDialog::FramelessDialog(QWidget* parent)
    : QDialog(parent)
    , flags(windowFlags())
{
    // The agent gets the original flags plus FramelessWindowHint, so the dialog keeps its other
    // window hints.
    agent = new FramelessAgent(this, flags | Qt::FramelessWindowHint,
                               [this](const QPoint& pos) { return hitTest(pos); });
    installEventFilter(this);
}

FramelessDialog::~FramelessDialog() = default;

int FramelessDialog::hitTest(const QPoint& pos) const
{
    return Frameless::hitTest(pos, size(), padding, resizeEnable, titleBar);
}

void FramelessDialog::setPadding(int padding)
{
    this->padding = padding;
}

void FramelessDialog::setMoveEnable(bool moveEnable)
{
    this->moveEnable = moveEnable;
}

void FramelessDialog::setResizeEnable(bool resizeEnable)
{
    this->resizeEnable = resizeEnable;
}

void FramelessDialog::setTitleBar(QWidget* titleBar)
{
    this->titleBar = titleBar;
    // The filter ignores every object but the dialog itself, so the title bar's events pass
    // through unchanged.
    if (titleBar)
        titleBar->installEventFilter(this);
}

bool FramelessDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == this && event->type() == QEvent::WindowStateChange)
        doWindowStateChange();
    return QDialog::eventFilter(watched, event);
}

void FramelessDialog::showEvent(QShowEvent* event)
{
    setAttribute(Qt::WA_Mapped);
    // Showing may create a new native window, so the agent is pointed at the current one.
    agent->watchWindowHandle();
    QDialog::showEvent(event);
}

void FramelessDialog::doWindowStateChange()
{
    // The active flag says nothing about the window's size.
    const bool normal = (windowState() & ~Qt::WindowActive) == Qt::WindowNoState;
    moveEnable = normal;
    resizeEnable = normal;
    emit windowStateChange(!moveEnable);
}
