#pragma once

// The rules the frameless windows share, as plain functions: which part of a window a point is
// over, how a window that follows the mouse itself changes its geometry, and whether the desktop
// can show a translucent window.

#include <QPoint>
#include <QRect>
#include <QSize>
#include <Qt>

class QWidget;

namespace Frameless {

// What a point of a frameless window is over. The values are those the window system's own hit
// test uses, so that logs and tables read the same everywhere.
enum HitCode {
    HitNone = 0,
    HitCaption = 2,
    HitLeft = 10,
    HitRight = 11,
    HitTop = 12,
    HitTopLeft = 13,
    HitTopRight = 14,
    HitBottom = 15,
    HitBottomLeft = 16,
    HitBottomRight = 17,
};

// pos is in the window's coordinates, size the window's size. The resize strips are `padding`
// pixels wide at the left and top and padding - 1 at the right and bottom; corners win over sides.
// The caption is a rectangle of the title widget's size anchored at the window's top-left corner,
// minus the title widget's children (so its buttons keep their clicks).
int hitTest(const QPoint& pos, const QSize& size, int padding, bool resizeEnable,
            const QWidget* titleBar);

bool isResizeCode(int code);
Qt::Edges edgesOf(int code);
Qt::CursorShape cursorOf(int code);

// Geometry of a window that is resized by hand from `start` while the pointer has moved by
// `delta` (pixels) over the border named by `code`; the edge opposite the dragged one stays put
// and the size stays within [minimum, maximum].
QRect followResize(const QRect& start, int code, const QPoint& delta, const QSize& minimum,
                   const QSize& maximum);

// True when a compositing manager runs, so that a translucent window shows what lies behind it
// rather than black.
bool desktopComposites();

// Makes the window translucent where the desktop composites; elsewhere the window keeps painting
// its own background, which would otherwise come out black.
void setTranslucentBackground(QWidget* window);

} // namespace Frameless
