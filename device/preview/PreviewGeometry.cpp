/*
 * Implements the preview's sizing arithmetic. A picture is fitted to the widget as an exact ratio,
 * zoomed in whole steps, centred, and mapped back from shown pixels to frame pixels. The file also
 * holds the quarter-turn helpers that keep the angle in {0, 90, 180, 270} and move points and
 * sizes with it.
 */
#include "preview/PreviewGeometry.h"

#include <climits>
#include <cmath>
#include <limits>

namespace qv::preview {

double zoomFactor(int zoomSteps)
{
    // Example: 20 steps give 1.0, 21 give 1.05, and the minimum of 1 step gives 0.05.
    return double(zoomSteps) / kZoomStepsPerUnit;
}

int zoomInSteps(int zoomSteps)
{
    return zoomSteps < INT_MAX ? zoomSteps + 1 : zoomSteps;
}

int zoomOutSteps(int zoomSteps)
{
    // Stepping out from 1 stays at 1, so the zoom never reaches 0 or goes negative.
    return zoomSteps - 1 < kMinZoomSteps ? kMinZoomSteps : zoomSteps - 1;
}

// Example: area 800x600 and picture 1600x900 give byWidth 800*900 = 720000 and byHeight 600*1600 =
// 960000. Width binds, so the fit is 800/1600.
std::optional<FitScale> fitScaleFor(const QSize& area, const QSize& picture)
{
    if (area.width() <= 0 || area.height() <= 0 || picture.width() <= 0
        || picture.height() <= 0)
        return std::nullopt;
    // aw / pw <= ah / ph  <=>  aw * ph <= ah * pw, compared exactly in 64 bits.
    const qint64 byWidth = qint64(area.width()) * picture.height();
    const qint64 byHeight = qint64(area.height()) * picture.width();
    if (byWidth <= byHeight)
        return FitScale{area.width(), picture.width()};
    return FitScale{area.height(), picture.height()};
}

QSize fittedSize(const QSize& picture, const FitScale& fit)
{
    auto side = [&fit](int length) {
        // Multiplying before dividing keeps the exact ratio. With fit 800/1600, a 1600x900 picture
        // becomes 800x450. The 64-bit product cannot overflow for int sides and positive fits of
        // int size.
        const qint64 scaled = qint64(length) * fit.num / fit.den;
        return scaled > INT_MAX ? INT_MAX : int(scaled);
    };
    return QSize(side(picture.width()), side(picture.height()));
}

QSize zoomedSize(const QSize& fitted, int zoomSteps)
{
    if (fitted.width() <= 0 || fitted.height() <= 0 || zoomSteps <= 0)
        return QSize();
    const qint64 width = qint64(fitted.width()) * zoomSteps / kZoomStepsPerUnit;
    if (width <= 0 || width > INT_MAX)
        return QSize();
    // Example: fitted 800x450 at 30 steps gives width 800*30/20 = 1200. The height is 450*1200/800
    // + 0.9999 = 675.9999, which truncates to 675.
    const double height = double(fitted.height()) * double(width) / fitted.width() + 0.9999;
    const std::optional<int> h = checkedTrunc(height);
    if (!h || *h <= 0)
        return QSize();
    return QSize(int(width), *h);
}

QPoint centredOrigin(const QRect& area, const QSize& picture)
{
    // When the picture is larger than the area the origin is negative; for example, an area 100
    // wide and a picture 150 wide give left - 25.
    return QPoint(area.left() + (area.width() - picture.width()) / 2,
                  area.top() + (area.height() - picture.height()) / 2);
}

std::optional<int> checkedTrunc(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    // Truncation goes toward zero, so -2.7 gives -2. The range test runs on the truncated value,
    // so 2147483647.9 is still accepted.
    const double t = std::trunc(value);
    if (t < double(std::numeric_limits<int>::min()) || t > double(std::numeric_limits<int>::max()))
        return std::nullopt;
    return int(t);
}

QRect frameRectFromShown(const QRect& shown, int zoomSteps, const FitScale& fit)
{
    // Example: fit 1/2 at 20 steps gives numerator 20*2 = 40 and denominator 20*1 = 20. A shown x
    // of 100 then maps to frame x 200.
    if (zoomSteps <= 0 || fit.num <= 0 || fit.den <= 0)
        return QRect();
    // v / (steps / 20) / (num / den) == v * 20 * den / (steps * num): one rounding instead of
    // three, so values that divide evenly come out exact.
    const double numerator = double(kZoomStepsPerUnit) * double(fit.den);
    const double denominator = double(zoomSteps) * double(fit.num);
    auto convert = [&](int v) { return checkedTrunc(double(v) * numerator / denominator); };
    const auto x = convert(shown.x());
    const auto y = convert(shown.y());
    const auto w = convert(shown.width());
    const auto h = convert(shown.height());
    if (!x || !y || !w || !h)
        return QRect();
    return QRect(*x, *y, *w, *h);
}

QRect webCutRectToShown(const QRect& r, double zoom, double fit, const QPoint& imageOrigin)
{
    const auto x = checkedTrunc(r.x() / zoom - imageOrigin.x() - imageOrigin.x() * zoom * fit);
    const auto y = checkedTrunc(r.y() / zoom - imageOrigin.y() - imageOrigin.y() * zoom * fit);
    if (!x || !y)
        return QRect();
    return QRect(*x, *y, r.width(), r.height());
}

int outlineThickness(int columns)
{
    // One extra pixel of line for each full 800 columns: 799 columns give 1 and 1600 give 3.
    return columns / 800 + 1;
}

int rotatedLeft(int angle)
{
    // Below 0 wraps to 270, so 0 turns left to 270 and 90 turns left to 0.
    const int turned = angle - 90;
    return turned < 0 ? 270 : turned;
}

int rotatedRight(int angle)
{
    const int turned = angle + 90;
    // Above 270 wraps to 0, so 270 turns right to 0.
    return turned > 270 ? 0 : turned;
}

QSize turnedSize(const QSize& size, int angle)
{
    return (angle == 90 || angle == 270) ? size.transposed() : size;
}

// Coordinates are measured from the last pixel, so pixels stay on pixels. Example: size 4x3 at 90
// degrees gives bottom = 2, and point (0,0) maps to (2,0), the top-right of the turned 3x4
// picture.
QPointF turnedPoint(const QPointF& p, const QSize& size, int angle)
{
    const double right = size.width() - 1;
    const double bottom = size.height() - 1;
    switch (angle) {
    case 90:
        return QPointF(bottom - p.y(), p.x());
    case 180:
        return QPointF(right - p.x(), bottom - p.y());
    case 270:
        return QPointF(p.y(), right - p.x());
    default:
        return p;
    }
}

} // namespace qv::preview
