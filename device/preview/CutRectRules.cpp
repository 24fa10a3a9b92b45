/*
 * Implements the crop-rectangle rules declared in the header: hit testing, cursor choice, and
 * resize and move steps. Resize and move reject any result below the 5-pixel floor.
 */
#include "preview/CutRectRules.h"

namespace qv::preview {

namespace {

// This is the smallest width and height a resized or moved rectangle may have; largeEnough
// enforces it.
constexpr int kMinCutSide = 5;

bool largeEnough(const QRect& r)
{
    return r.width() >= kMinCutSide && r.height() >= kMinCutSide;
}

} // namespace

// Example: for rect (10,10,100,100), br is (109,109). The point (109,50) fails nearRightCorner
// because px < 109 is false, but it lies in the right band 104..109, so the result is
// CutRightEdge. The point (12,12) is within 10..16 on both axes, so it is CutTopLeft.
CutRegion cutHitRegion(const QRect& rect, const QPoint& p)
{
    const QPoint tl = rect.topLeft();
    const QPoint br = rect.bottomRight();
    const int px = p.x();
    const int py = p.y();
    const bool nearLeft = tl.x() <= px && px <= tl.x() + 6;
    const bool nearRightCorner = br.x() - 6 <= px && px < br.x();
    const bool nearTop = tl.y() <= py && py <= tl.y() + 6;
    const bool nearBottom = br.y() - 6 <= py && py <= br.y();
    const bool withinColumns = tl.x() <= px && px <= br.x();
    const bool withinRows = tl.y() <= py && py <= br.y();

    // The order matters because the zones overlap. Corners must be tested before edges, and edges
    // before the inside, or a corner press would resize only one side.
    if (nearLeft && nearTop)
        return CutTopLeft;
    if (nearRightCorner && nearTop)
        return CutTopRight;
    if (nearLeft && nearBottom)
        return CutBottomLeft;
    if (nearRightCorner && nearBottom)
        return CutBottomRight;
    if (br.x() - 5 <= px && px <= br.x() && withinRows)
        return CutRightEdge;
    if (tl.y() <= py && py <= tl.y() + 5 && withinColumns)
        return CutTopEdge;
    if (br.y() - 5 <= py && py <= br.y() && withinColumns)
        return CutBottomEdge;
    if (tl.x() <= px && px <= tl.x() + 5 && withinRows)
        return CutLeftEdge;
    if (withinColumns && withinRows)
        return CutInside;
    return CutNone;
}

std::optional<Qt::CursorShape> cutRegionCursor(CutRegion region)
{
    switch (region) {
    case CutTopLeft:
    case CutBottomRight:
        return Qt::SizeFDiagCursor;
    case CutTopRight:
    case CutBottomLeft:
        return Qt::SizeBDiagCursor;
    case CutLeftEdge:
    case CutRightEdge:
        return Qt::SizeHorCursor;
    case CutTopEdge:
    case CutBottomEdge:
        return Qt::SizeVerCursor;
    case CutInside:
    case CutNone:
        break;
    }
    return std::nullopt;
}

// Only the dragged side or corner moves; the others stay. Example: rect (10,10,100,100) with its
// right edge dragged to x=12 gives width 12-10+1 = 3, below 5, so the result is nullopt. Dragging
// it past the left edge gives a negative width and is refused the same way.
std::optional<QRect> resizedCutRect(const QRect& rect, CutRegion region, const QPoint& q)
{
    QRect r = rect;
    switch (region) {
    case CutTopEdge:
        r.setTop(q.y());
        break;
    case CutBottomEdge:
        r.setBottom(q.y());
        break;
    case CutLeftEdge:
        r.setLeft(q.x());
        break;
    case CutRightEdge:
        r.setRight(q.x());
        break;
    case CutTopLeft:
        r.setTopLeft(q);
        break;
    case CutBottomLeft:
        r.setBottomLeft(q);
        break;
    case CutTopRight:
        r.setTopRight(q);
        break;
    case CutBottomRight:
        r.setBottomRight(q);
        break;
    case CutInside:
    case CutNone:
        return std::nullopt;
    }
    if (!largeEnough(r))
        return std::nullopt;
    return r;
}

// A translation keeps the size, so this refuses only a rectangle that was already below 5 pixels a
// side.
std::optional<QRect> movedCutRect(const QRect& rect, const QPoint& delta)
{
    const QRect r = rect.translated(delta);
    if (!largeEnough(r))
        return std::nullopt;
    return r;
}

} // namespace qv::preview
