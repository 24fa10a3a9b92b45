/*
 * A QMainWindow without a system frame, whose moving, resizing and suspend handling are left to a
 * FramelessAgent built in the constructor. The agent asks hitTest for each press and hover, and
 * hitTest reads padding, resizeEnable and titleBar. A filter on the window itself turns window
 * state changes into move and resize settings and the windowStateChange signal.
 */
#include "FramelessMainWindow.h"

#include "Frameless.h"
#include "FramelessAgent.h"

#include <QEvent>

FramelessMainWindow::FramelessMainWindow(QWidget* parent)
    : QMainWindow(parent)
    , flags(windowFlags())
{
    // The agent is given FramelessWindowHint and WindowCloseButtonHint alone, not the flags stored
    // just before.
    agent = new FramelessAgent(this, Qt::FramelessWindowHint | Qt::WindowCloseButtonHint,
                               [this](const QPoint& pos) { return hitTest(pos); });
    installEventFilter(this);
}

FramelessMainWindow::~FramelessMainWindow() = default;

int FramelessMainWindow::hitTest(const QPoint& pos) const
{
    return Frameless::hitTest(pos, size(), padding, resizeEnable, titleBar);
}

void FramelessMainWindow::setPadding(int padding)
{
    this->padding = padding;
}

void FramelessMainWindow::setMoveEnable(bool moveEnable)
{
    this->moveEnable = moveEnable;
}

void FramelessMainWindow::setResizeEnable(bool resizeEnable)
{
    this->resizeEnable = resizeEnable;
}

void FramelessMainWindow::setTitleBar(QWidget* titleBar)
{
    this->titleBar = titleBar;
    if (titleBar)
        titleBar->installEventFilter(this);
}

bool FramelessMainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == this && event->type() == QEvent::WindowStateChange)
        doWindowStateChange();
    // QObject::eventFilter returns false, so no event is consumed here.
    return QObject::eventFilter(watched, event);
}

void FramelessMainWindow::showEvent(QShowEvent* event)
{
    setAttribute(Qt::WA_Mapped);
    // A native window created anew since the last show is picked up by the agent here.
    agent->watchWindowHandle();
    QMainWindow::showEvent(event);
}

void FramelessMainWindow::doWindowStateChange()
{
    // The active flag says nothing about the window's size.
    const bool normal = (windowState() & ~Qt::WindowActive) == Qt::WindowNoState;
    moveEnable = normal;
    resizeEnable = normal;
    emit windowStateChange(!moveEnable);
}
