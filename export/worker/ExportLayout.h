#pragma once

// The numeric rules of the exports, as plain functions: how a picture is scaled, where it goes on
// a PDF page, and its size on an OFD page.

#include <QImage>
#include <QRect>
#include <QSize>

namespace ExportLayout {

// Gap between pictures and the top offset on a PDF page, in device pixels.
constexpr int kPdfGap = 12;
constexpr int kPdfTop = 6;

// The picture scaled by the export's scale type: 1 to `width`, 2 to `height` (aspect kept), 3 to
// width x height; any other type leaves it as it is. A width or height of 0 or below, or a
// result without pixels, gives a null picture.
QImage scaled(const QImage& picture, int scaleType, int width, int height);

// Drawn size of a picture on a PDF page whose printable area is vw x vh device pixels: the
// picture itself when it is smaller than (vw - 12) x (vh - 12), else scaled by the smaller of the
// two factors (single precision, truncated; never below one pixel).
QSize pdfFit(QSize picture, int vw, int vh);

// Left edge of a picture of width nw, centred in vw - 12.
int pdfCentredX(int nw, int vw);

// Height the page keeps free for the picture that follows, from its size after scaling; an
// invalid size (no next picture, or one that cannot be read) counts as 0.
int pdfLookAheadHeight(QSize next, int vw, int vh);

struct PdfPlacement
{
    int page = 0; // from 0
    QRect rect;   // in the printable area's device pixels
};

// Places the pictures of one document in order. A page is started only for a picture that is
// drawn on it, and a picture that would reach past the bottom of the printable area goes to a new
// page, so every picture lies inside the printable area.
class PdfPagePlanner
{
public:
    PdfPagePlanner(int vw, int vh);

    // `drawn` is the picture's fitted size (pdfFit); `nextHeight` is pdfLookAheadHeight of the
    // entry after it (0 when there is none).
    PdfPlacement place(QSize drawn, int nextHeight);

    int pageCount() const { return m_page + 1; }

private:
    int m_vw;
    int m_vh;
    int m_page = 0;
    int m_y = kPdfTop;
    bool m_pageHasPicture = false;
    bool m_breakBeforeNext = false;
};

// Largest picture on an OFD page (1050 x 1485 units, margins 12), in layout units of 0.2 mm. The
// width is the page less both margins. The picture's top lies at 3.6696 mm (the top margin of
// 12 x 0.2058 mm and one empty line of 10 x 0.22 mm, less the 1 mm the layout lifts images by),
// and the bottom margin at 297 - 12 x 0.2058 mm leaves 290.8608 mm, 1454 whole units.
constexpr int kOfdPictureMaxWidth = 1026;
constexpr int kOfdPictureMaxHeight = 1454;

// Size of a picture on an OFD page, in layout units: a picture within the largest size keeps its
// own; a larger one is scaled down by one factor for both sides, so that it keeps its proportions
// and fits, each side truncated. Never below 1.
QSize ofdPictureSize(QSize picture);

} // namespace ExportLayout
