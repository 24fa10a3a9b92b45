#pragma once

// Rules of the manual crop rectangle as plain functions: which part of the rectangle a point
// takes, the cursor that part shows, and the move and resize steps with their 5-pixel floor.
// Rectangles follow QRect: right() and bottom() are the last pixel column and row.

#include <QPoint>
#include <QRect>

#include <optional>

namespace qv::preview {

// Codes of the part of the rectangle a press takes.
enum CutRegion : int {
    CutTopEdge = 0,
    CutBottomEdge = 1,
    CutLeftEdge = 2,
    CutRightEdge = 3,
    CutTopLeft = 4,
    CutBottomLeft = 5,
    CutTopRight = 6,
    CutBottomRight = 7,
    CutInside = 8,
    CutNone = 9,
};

// The region of `rect` (in the same coordinates as `p`) that `p` hits. Corners first, then the
// right, top, bottom and left edges, then the inside. Corner zones are 7 pixels wide on the left
// and 6 on the right (the last column belongs to the right edge), 7 high at top and bottom; the
// edge bands are 6 pixels wide. A rectangle below 15 pixels a side has no inside.
CutRegion cutHitRegion(const QRect& rect, const QPoint& p);

// The cursor shape a handle shows; nothing for the inside and for no region.
std::optional<Qt::CursorShape> cutRegionCursor(CutRegion region);

// `rect` with the edge or corner `region` dragged to q; nothing when the result would be
// narrower or lower than 5 pixels (so an edge never crosses the opposite one).
std::optional<QRect> resizedCutRect(const QRect& rect, CutRegion region, const QPoint& q);

// `rect` shifted by `delta`; nothing for a rectangle narrower or lower than 5 pixels.
std::optional<QRect> movedCutRect(const QRect& rect, const QPoint& delta);

} // namespace qv::preview
