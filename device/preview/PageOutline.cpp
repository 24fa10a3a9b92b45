#include "preview/PageOutline.h"

#include "processing/HandlerImage.h"

#include <QPixmap>

#include <atomic>

namespace qv::preview {
namespace {

// Written once on the GUI thread before the first frame (the device object's construction), read
// by the streaming thread.
std::atomic<bool> g_keepsRgb32{false};
std::atomic<bool> g_keepsRgb888{false};

bool sameColours(QImage::Format picture, QImage::Format pixmap)
{
    // Both give the same blue, green, red matrix: 8 bits a channel, no alpha.
    const auto rgb = [](QImage::Format f) { return f == QImage::Format_RGB32 || f == QImage::Format_RGB888; };
    return rgb(picture) && rgb(pixmap);
}

} // namespace

std::optional<PageCorners> findPageCorners(const QImage& picture)
{
    const HandlerImage handler;
    const cv::Mat mat = handler.qImageToCvMat(picture, true);
    if (mat.empty())
        return std::nullopt;
    const cv::RotatedRect page = handler.largestContourRect(mat);
    if (page.size.width <= 0.f || page.size.height <= 0.f)
        return std::nullopt;
    cv::Point2f points[4];
    page.points(points);
    PageCorners corners;
    for (int i = 0; i < 4; ++i)
        corners[size_t(i)] = QPointF(points[i].x, points[i].y);
    return corners;
}

void rememberPixmapFormats()
{
    const auto keeps = [](QImage::Format format) {
        QImage probe(2, 2, format);
        probe.fill(QColor(10, 120, 230));
        return sameColours(format, QPixmap::fromImage(probe).toImage().format());
    };
    g_keepsRgb32 = keeps(QImage::Format_RGB32);
    g_keepsRgb888 = keeps(QImage::Format_RGB888);
}

bool pixmapKeepsColours(const QImage& picture)
{
    switch (picture.format()) {
    case QImage::Format_RGB32:
        return g_keepsRgb32;
    case QImage::Format_RGB888:
        return g_keepsRgb888;
    default:
        return false;
    }
}

} // namespace qv::preview
