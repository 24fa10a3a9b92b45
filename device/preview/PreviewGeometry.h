#pragma once

// Geometry of the live preview as plain functions: how a frame is fitted to the widget and
// zoomed, where it is drawn, and how a rectangle drawn over the shown picture maps back to frame
// pixels. Units are pixels; angles are degrees, clockwise positive.

#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

namespace qv::preview {

// The zoom is kept as a whole number of 0.05 steps, so that stepping in and out returns to
// exactly 1.0 (summing 0.05 in doubles drifts).
constexpr int kZoomStepsPerUnit = 20;
constexpr int kMinZoomSteps = 1;

double zoomFactor(int zoomSteps);
int zoomInSteps(int zoomSteps);  // one step more; saturates instead of overflowing
int zoomOutSteps(int zoomSteps); // one step less, never below kMinZoomSteps

// The fit of a picture into the widget as the exact ratio num / den (a widget side over a picture
// side), so that conversions back to frame pixels do not pick up rounding from a double.
// Always positive: a fit that would be zero is never produced.
struct FitScale
{
    qint64 num = 1;
    qint64 den = 1;
    double value() const { return double(num) / double(den); }
};

// The smaller of area.width / picture.width and area.height / picture.height; nothing when the
// area or the picture is empty (a widget of size 0 has no usable fit).
std::optional<FitScale> fitScaleFor(const QSize& area, const QSize& picture);

// The picture's size times the fit, each side truncated toward zero.
QSize fittedSize(const QSize& picture, const FitScale& fit);

// The fitted picture zoomed: width = width x zoom truncated, height keeping the aspect ratio
// (rounded up from a hair below, as Qt's scaled-to-width does). Empty when either side is 0.
QSize zoomedSize(const QSize& fitted, int zoomSteps);

// Top-left corner of a picture centred in `area`; negative when the picture is larger.
QPoint centredOrigin(const QRect& area, const QSize& picture);

// A value truncated toward zero, or nothing when it is not finite or does not fit an int.
std::optional<int> checkedTrunc(double value);

// A rectangle in shown-picture pixels divided by the zoom and then by the fit: the rectangle in
// pixels of the (rotated) frame. An empty rectangle when a value is out of the int range, which
// the worker treats as "no usable rectangle" and so keeps the whole frame.
QRect frameRectFromShown(const QRect& shown, int zoomSteps, const FitScale& fit);

// A rectangle given by a web host in its view's coordinates turned into shown-picture pixels:
// x = r.x / zoom - originX - originX x zoom x fit (y likewise), truncated; width and height as
// given. An empty rectangle when a value is out of range.
QRect webCutRectToShown(const QRect& r, double zoom, double fit, const QPoint& imageOrigin);

// Line width of the document outline in pixels of a frame `columns` wide (after rotation).
int outlineThickness(int columns);

// Quarter turns of the preview: 0, 90, 180, 270.
int rotatedLeft(int angle);
int rotatedRight(int angle);

// The size of a picture after a turn by `angle` (sides swapped for 90 and 270).
QSize turnedSize(const QSize& size, int angle);

// Where pixel position p of a frame of `size` lands after a clockwise turn by `angle`
// (0, 90, 180 or 270; any other angle leaves it).
QPointF turnedPoint(const QPointF& p, const QSize& size, int angle);

} // namespace qv::preview
