/*
 * Pure geometry and platform rules shared by the frameless window classes. hitTest turns a
 * window-local point into a HitCode, and isResizeCode, edgesOf and cursorOf translate that code
 * for the window manager and the pointer. followResize computes a new rectangle from the geometry
 * at the press and the pointer delta. desktopComposites decides whether setTranslucentBackground
 * may make a window translucent.
 */
#include "Frameless.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <qpa/qplatformnativeinterface.h>

namespace Frameless {

int hitTest(const QPoint& pos, const QSize& size, int padding, bool resizeEnable,
            const QWidget* titleBar)
{
    // With resizing off, the border strips are not tested at all, so a point in the border over
    // the title widget counts as caption.
    if (resizeEnable) {
        const bool left = pos.x() < padding;
        // Strict comparisons give the right strip one pixel less than the left: with width 400 and
        // padding 8, the left strip is x 0..7 and the right strip is x 393..399.
        const bool right = pos.x() > size.width() - padding;
        const bool top = pos.y() < padding;
        const bool bottom = pos.y() > size.height() - padding;
        if (left && top)
            return HitTopLeft;
        if (left && bottom)
            return HitBottomLeft;
        if (right && top)
            return HitTopRight;
        if (right && bottom)
            return HitBottomRight;
        if (left)
            return HitLeft;
        if (right)
            return HitRight;
        if (top)
            return HitTop;
        if (bottom)
            return HitBottom;
    }
    if (titleBar && titleBar->rect().contains(pos) && !titleBar->childAt(pos))
        return HitCaption;
    return HitNone;
}

bool isResizeCode(int code)
{
    // This relies on the resize codes being the contiguous values 10 to 17 of HitCode.
    return code >= HitLeft && code <= HitBottomRight;
}

Qt::Edges edgesOf(int code)
{
    switch (code) {
    case HitLeft: return Qt::LeftEdge;
    case HitRight: return Qt::RightEdge;
    case HitTop: return Qt::TopEdge;
    case HitBottom: return Qt::BottomEdge;
    case HitTopLeft: return Qt::TopEdge | Qt::LeftEdge;
    case HitTopRight: return Qt::TopEdge | Qt::RightEdge;
    case HitBottomLeft: return Qt::BottomEdge | Qt::LeftEdge;
    case HitBottomRight: return Qt::BottomEdge | Qt::RightEdge;
    default: return {};
    }
}

Qt::CursorShape cursorOf(int code)
{
    switch (code) {
    case HitLeft:
    case HitRight: return Qt::SizeHorCursor;
    case HitTop:
    case HitBottom: return Qt::SizeVerCursor;
    case HitTopLeft:
    case HitBottomRight: return Qt::SizeFDiagCursor;
    case HitTopRight:
    case HitBottomLeft: return Qt::SizeBDiagCursor;
    default: return Qt::ArrowCursor;
    }
}

QRect followResize(const QRect& start, int code, const QPoint& delta, const QSize& minimum,
                   const QSize& maximum)
{
    const Qt::Edges edges = edgesOf(code);
    QRect r = start;
    if (edges & Qt::LeftEdge) {
        // The width is clamped first and the left edge then placed from the unchanged right edge.
        // Start left 100, width 300 (right 399) and delta.x -50 give width 350 and left 399 + 1 -
        // 350 = 50. A delta.x of +150 with minimum 200 clamps width 150 to 200, giving left 200.
        const int width = qBound(minimum.width(), start.width() - delta.x(), maximum.width());
        r.setLeft(start.right() + 1 - width);
    } else if (edges & Qt::RightEdge) {
        // setWidth keeps the left edge, so only the right edge moves.
        r.setWidth(qBound(minimum.width(), start.width() + delta.x(), maximum.width()));
    }
    if (edges & Qt::TopEdge) {
        const int height = qBound(minimum.height(), start.height() - delta.y(), maximum.height());
        // This uses the same rule as the left edge: the bottom stays where it was and the top
        // moves by the clamped height.
        r.setTop(start.bottom() + 1 - height);
    } else if (edges & Qt::BottomEdge) {
        r.setHeight(qBound(minimum.height(), start.height() + delta.y(), maximum.height()));
    }
    return r;
}

bool desktopComposites()
{
    const QString platform = QGuiApplication::platformName();
    // Wayland always counts as compositing, so translucency is taken as available there.
    if (platform.startsWith(QLatin1String("wayland")))
        return true;
    // Any platform other than xcb and Wayland, such as offscreen, is taken as not compositing.
    if (platform != QLatin1String("xcb"))
        return false;
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    QScreen* screen = QGuiApplication::primaryScreen();
    // The xcb native interface is asked for "compositingenabled" on the primary screen; a non-null
    // answer counts as compositing. A missing interface or screen gives false.
    return native && screen && native->nativeResourceForScreen("compositingenabled", screen);
}

void setTranslucentBackground(QWidget* window)
{
    if (desktopComposites())
        window->setAttribute(Qt::WA_TranslucentBackground);
}

} // namespace Frameless
