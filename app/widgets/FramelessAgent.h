#pragma once

// What the three frameless window bases do alike, so that each base only keeps its own members:
//
// - A left press that the window's hit test answers with the caption or a border asks the window
//   manager to move or resize the window (startSystemMove / startSystemResize). Where the
//   platform refuses (no window manager, offscreen), the window follows the mouse itself until the
//   button is released. Over a border the pointer shows the matching resize cursor.
// - Suspend and resume notices (SleepNotifier): suspending minimises a visible window; resuming
//   shows only the windows that the suspend minimised in the normal state again, so that hidden
//   or already minimised windows stay as they were.
//
// The agent watches the window's QWindow, which sees every mouse event of the window before any
// child widget does, as the window system's own hit test would. A child of the window; GUI thread.

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>

#include <functional>

class QMouseEvent;
class QWidget;
class QWindow;

class FramelessAgent : public QObject
{
    Q_OBJECT

public:
    using HitTest = std::function<int(const QPoint& pos)>;

    // Makes the window translucent where the desktop composites, gives it `flags`, creates its
    // native window and starts watching it.
    FramelessAgent(QWidget* window, Qt::WindowFlags flags, HitTest hitTest);
    ~FramelessAgent() override;

    // Follows a native window that was created anew (for example after a change of flags).
    void watchWindowHandle();

    void sleepNotice(bool suspending);

    // True while the window follows the mouse itself.
    bool following() const { return m_followCode != 0; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool mousePress(QMouseEvent* event);
    bool mouseMove(QMouseEvent* event);
    bool mouseRelease(QMouseEvent* event);
    void showCursorFor(int code, const QPoint& pos);

    QWidget* m_window;
    HitTest m_hitTest;
    QPointer<QWindow> m_handle;
    int m_followCode = 0;
    QPoint m_pressGlobal;
    QRect m_pressGeometry;
    int m_cursorCode = 0;
    bool m_minimisedForSleep = false;
};
