/*
 * A QWidget without a system frame, whose moving, resizing and suspend handling are left to a
 * FramelessAgent. The agent's hit test calls hitTest, which reads padding, resizeEnable and
 * titleBar. A window state change, seen by the widget's filter on itself, sets moveEnable and
 * resizeEnable and emits windowStateChange.
 */
#include "FramelessWidget.h"

#include "Frameless.h"
#include "FramelessAgent.h"

#include <QEvent>

FramelessWidget::FramelessWidget(QWidget* parent)
    : QWidget(parent)
    , flags(windowFlags())
{
    // The window's own flags are kept and FramelessWindowHint is added to them.
    agent = new FramelessAgent(this, flags | Qt::FramelessWindowHint,
                               [this](const QPoint& pos) { return hitTest(pos); });
    installEventFilter(this);
}

FramelessWidget::~FramelessWidget() = default;

int FramelessWidget::hitTest(const QPoint& pos) const
{
    return Frameless::hitTest(pos, size(), padding, resizeEnable, titleBar);
}

void FramelessWidget::setPadding(int padding)
{
    this->padding = padding;
}

void FramelessWidget::setMoveEnable(bool moveEnable)
{
    this->moveEnable = moveEnable;
}

void FramelessWidget::setResizeEnable(bool resizeEnable)
{
    this->resizeEnable = resizeEnable;
}

void FramelessWidget::setTitleBar(QWidget* titleBar)
{
    this->titleBar = titleBar;
    // The title bar's events reach this filter but pass unchanged, because only the widget's own
    // state changes are handled.
    if (titleBar)
        titleBar->installEventFilter(this);
}

bool FramelessWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == this && event->type() == QEvent::WindowStateChange)
        doWindowStateChange();
    return QObject::eventFilter(watched, event);
}

void FramelessWidget::showEvent(QShowEvent* event)
{
    setAttribute(Qt::WA_Mapped);
    // The native window may have been recreated, so the agent rewatches it on each show.
    agent->watchWindowHandle();
    QWidget::showEvent(event);
}

void FramelessWidget::doWindowStateChange()
{
    // The active flag says nothing about the window's size.
    const bool normal = (windowState() & ~Qt::WindowActive) == Qt::WindowNoState;
    // Only the no-state case (the active flag aside) enables moving and resizing; any other state
    // turns both off.
    moveEnable = normal;
    resizeEnable = normal;
    emit windowStateChange(!moveEnable);
}
