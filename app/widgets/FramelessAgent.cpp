/*
 * Carries out the frameless behaviour for one window by filtering the events of its QWindow. A
 * left press is turned into a hit code by the owner's hit test and handed to the window manager.
 * When the window manager refuses, the press geometry and position are kept and later mouse moves
 * drive the geometry until release. Hover moves set the resize cursor, and SleepNotifier's signal
 * minimises and restores the window. The window handle may change, so owners call
 * watchWindowHandle again when the window is shown.
 */
#include "FramelessAgent.h"

#include "Frameless.h"
#include "SleepNotifier.h"

#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

FramelessAgent::FramelessAgent(QWidget* window, Qt::WindowFlags flags, HitTest hitTest)
    : QObject(window)
    , m_window(window)
    , m_hitTest(std::move(hitTest))
{
    // Translucency is set before the flags and the native window are created, because the
    // attribute has to be in place when the native window comes into being. winId() then forces
    // creation so that windowHandle() is non-null for watchWindowHandle.
    Frameless::setTranslucentBackground(window);
    window->setWindowFlags(flags);
    window->winId();
    watchWindowHandle();
    connect(SleepNotifier::instance(), &SleepNotifier::sleepNotice, this,
            &FramelessAgent::sleepNotice);
}

FramelessAgent::~FramelessAgent() = default;

void FramelessAgent::watchWindowHandle()
{
    QWindow* handle = m_window->windowHandle();
    // The same handle needs nothing more. A new one moves the filter over and drops follow and
    // cursor state, which belonged to the old native window.
    if (handle == m_handle)
        return;
    if (m_handle)
        m_handle->removeEventFilter(this);
    m_handle = handle;
    m_followCode = 0;
    m_cursorCode = 0;
    if (m_handle)
        m_handle->installEventFilter(this);
}

void FramelessAgent::sleepNotice(bool suspending)
{
    // Only a window that is visible and not already minimised is minimised and marked. This lets
    // resume restore just what the suspend changed.
    if (suspending) {
        if (m_window->isVisible() && !m_window->isMinimized()) {
            m_window->showMinimized();
            m_minimisedForSleep = true;
        }
        return;
    }
    if (!m_minimisedForSleep)
        return;
    m_minimisedForSleep = false;
    // The operator may have brought the window back or hidden it meanwhile; that choice stands.
    if (m_window->isVisible() && m_window->isMinimized())
        m_window->showNormal();
}

bool FramelessAgent::eventFilter(QObject* watched, QEvent* event)
{
    // Only the current handle is handled; handles left behind have had the filter removed.
    if (watched != m_handle)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        return mousePress(static_cast<QMouseEvent*>(event));
    case QEvent::MouseMove:
        return mouseMove(static_cast<QMouseEvent*>(event));
    case QEvent::MouseButtonRelease:
        return mouseRelease(static_cast<QMouseEvent*>(event));
    case QEvent::Leave:
    case QEvent::Hide:
        // Forgetting the shown cursor lets the next hover set it again. Following stops because
        // the button may be released out of view. The event still passes on.
        m_cursorCode = 0;
        m_followCode = 0;
        break;
    default:
        break;
    }
    return false;
}

bool FramelessAgent::mousePress(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return false;
    const int code = m_hitTest(event->pos());
    if (code == Frameless::HitNone)
        return false;
    // The caption asks for a system move and a border asks for a system resize over its edges.
    // Only a refusal stores the press state for following by hand.
    const bool started = code == Frameless::HitCaption
                             ? m_handle->startSystemMove()
                             : m_handle->startSystemResize(Frameless::edgesOf(code));
    if (!started) {
        m_followCode = code;
        m_pressGlobal = event->globalPos();
        m_pressGeometry = m_window->geometry();
    }
    // The press is consumed even when the window manager took over, so a child under the border or
    // caption never sees it.
    return true;
}

bool FramelessAgent::mouseMove(QMouseEvent* event)
{
    if (m_followCode != Frameless::HitNone) {
        if (!(event->buttons() & Qt::LeftButton)) {
            // The release went elsewhere (a grab, a popup); stop following.
            m_followCode = Frameless::HitNone;
            return false;
        }
        // The delta is always measured from the press and applied to the press geometry, so
        // repeated moves do not add up rounding or drift.
        const QPoint delta = event->globalPos() - m_pressGlobal;
        if (m_followCode == Frameless::HitCaption) {
            m_window->move(m_pressGeometry.topLeft() + delta);
        } else {
            // The lower bound is the larger of minimumSize, minimumSizeHint and 1x1; a minimumSize
            // of 0x0 with a hint of 320x200 yields 320x200.
            const QSize minimum = m_window->minimumSize()
                                      .expandedTo(m_window->minimumSizeHint())
                                      .expandedTo(QSize(1, 1));
            m_window->setGeometry(Frameless::followResize(m_pressGeometry, m_followCode, delta,
                                                          minimum, m_window->maximumSize()));
        }
        return true;
    }
    // The cursor follows the hit test only while no button is held, so a drag that started inside
    // a child does not change it.
    if (event->buttons() == Qt::NoButton)
        showCursorFor(m_hitTest(event->pos()), event->pos());
    return false;
}

bool FramelessAgent::mouseRelease(QMouseEvent* event)
{
    if (m_followCode == Frameless::HitNone || event->button() != Qt::LeftButton)
        return false;
    m_followCode = Frameless::HitNone;
    return true;
}

void FramelessAgent::showCursorFor(int code, const QPoint& pos)
{
    // The caption and no part both map to 0 and restore the normal cursor. The comparison below
    // avoids setting the same cursor on every move.
    const int shown = Frameless::isResizeCode(code) ? code : 0;
    if (shown == m_cursorCode)
        return;
    m_cursorCode = shown;
    if (shown) {
        m_handle->setCursor(Frameless::cursorOf(shown));
    } else {
        // Back to what the widget under the pointer shows; Qt itself only renews the cursor when
        // the pointer enters another widget.
        QWidget* under = m_window->childAt(pos);
        m_handle->setCursor((under ? under : m_window)->cursor());
    }
}
