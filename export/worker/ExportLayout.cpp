/*
 * Does the arithmetic of the exports: scaling by scale type, fitting and centring a picture in the
 * PDF printable area, the height kept free for the next picture, page planning and the OFD picture
 * size. PdfPagePlanner alone keeps state (page, y position and two flags) between calls, so
 * place() is called once per drawn picture, in document order.
 */
#include "ExportLayout.h"

#include <QtGlobal>

namespace ExportLayout {

QImage scaled(const QImage& picture, int scaleType, int width, int height)
{
    if (picture.isNull())
        return QImage();
    QImage result;
    switch (scaleType) {
    case 1:
        if (width <= 0)
            return QImage();
        result = picture.scaledToWidth(width, Qt::FastTransformation);
        break;
    case 2:
        if (height <= 0)
            return QImage();
        result = picture.scaledToHeight(height, Qt::FastTransformation);
        break;
    case 3:
        if (width <= 0 || height <= 0)
            return QImage();
        result = picture.scaled(width, height, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        break;
    default:
        return picture;
    }
    if (result.width() <= 0 || result.height() <= 0)
        return QImage();
    return result;
}

QSize pdfFit(QSize picture, int vw, int vh)
{
    const int w = picture.width();
    const int h = picture.height();
    if (w <= 0 || h <= 0)
        return QSize();
    const int availableW = vw - kPdfGap;
    const int availableH = vh - kPdfGap;
    // Only a picture strictly smaller on both sides keeps its size. With vw 2400 and vh 3400 the
    // room is 2388 x 3388; a 4000 x 3000 picture gets f = min(0.597, 1.129) = 0.597, giving 2388 x
    // 1791.
    if (w < availableW && h < availableH)
        return picture;
    const float f = qMin(float(availableW) / float(w), float(availableH) / float(h));
    return QSize(qMax(1, int(float(w) * f)), qMax(1, int(float(h) * f)));
}

int pdfCentredX(int nw, int vw)
{
    return (vw - kPdfGap - nw) / 2;
}

int pdfLookAheadHeight(QSize next, int vw, int vh)
{
    const int w = next.width();
    const int h = next.height();
    if (w <= 0 || h <= 0)
        return 0;
    const int availableW = vw - kPdfGap;
    const int availableH = vh - kPdfGap;
    if (w >= availableW) {
        const float f = qMin(float(availableW) / float(w), float(availableH) / float(h));
        // A wide picture reserves its fitted height plus one gap.
        return int(double(float(h) * f) + 12.0);
    }
    if (h >= availableH)
        return int(float(h) * (float(availableH) / float(h)));
    return h;
}

PdfPagePlanner::PdfPagePlanner(int vw, int vh)
    : m_vw(vw)
    , m_vh(vh)
{
}

PdfPlacement PdfPagePlanner::place(QSize drawn, int nextHeight)
{
    // The first picture on a page is placed even when it is taller than the page; later ones move
    // to a new page when they would pass the bottom, or when the picture before them asked for a
    // break.
    if (m_breakBeforeNext || (m_pageHasPicture && m_y + drawn.height() > m_vh)) {
        ++m_page;
        m_y = kPdfTop;
        m_breakBeforeNext = false;
    }
    PdfPlacement placement;
    placement.page = m_page;
    placement.rect = QRect(pdfCentredX(drawn.width(), m_vw), m_y, drawn.width(), drawn.height());
    m_pageHasPicture = true;
    // When the next picture would not fit below this one, the break is decided now and carried out
    // on the next call.
    if (m_y + kPdfGap + nextHeight + drawn.height() < m_vh) {
        m_y += drawn.height() + kPdfGap;
    } else {
        m_y = kPdfTop;
        m_breakBeforeNext = true;
    }
    return placement;
}

QSize ofdPictureSize(QSize picture)
{
    const qint64 width = picture.width();
    const qint64 height = picture.height();
    qint64 w = width;
    qint64 h = height;
    if (width > kOfdPictureMaxWidth || height > kOfdPictureMaxHeight) {
        // The factor is the smaller of limit / side; kept as a fraction, so that the side that
        // limits comes out at exactly its limit and the other is truncated.
        if (width * kOfdPictureMaxHeight >= height * kOfdPictureMaxWidth) {
            w = kOfdPictureMaxWidth;
            h = height * kOfdPictureMaxWidth / width;
        } else {
            w = width * kOfdPictureMaxHeight / height;
            h = kOfdPictureMaxHeight;
        }
    }
    return QSize(int(qMax<qint64>(1, w)), int(qMax<qint64>(1, h)));
}

} // namespace ExportLayout
