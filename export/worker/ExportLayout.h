#pragma once

// The numeric rules of the exports, as plain functions: how a picture is scaled, where it goes on
// a PDF page, and its size on an OFD page.

#include "OfdUnits.h"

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

// The page of an OFD export, in the units of its page record (OfdUnits): A4, the same margin on
// every side, and one empty line above the picture.
constexpr int kOfdPageWidth = 1050;
constexpr int kOfdPageHeight = 1485;
constexpr int kOfdMargin = 12;
constexpr int kOfdLineSpacing = 10;

// Millimetres from the top of that page: the top edge of its picture (the top margin and the
// empty line, less the lift the layout gives images: 3.6696) and its bottom margin (294.5304).
constexpr double kOfdPictureTopMm =
    kOfdMargin * OfdUnits::kMargin + kOfdLineSpacing * OfdUnits::kSpacing - OfdUnits::kImageLift;
constexpr double kOfdBottomMarginMm = kOfdPageHeight * OfdUnits::kLayout - kOfdMargin * OfdUnits::kMargin;

// Largest picture on that page, in layout units of 0.2 mm: the width is the page less both
// margins (1026); the height is what lies between the picture's top and the bottom margin,
// 290.8608 mm, in whole units (1454).
constexpr int kOfdPictureMaxWidth = kOfdPageWidth - 2 * kOfdMargin;
constexpr int kOfdPictureMaxHeight = int((kOfdBottomMarginMm - kOfdPictureTopMm) / OfdUnits::kLayout);

// Size of a picture on an OFD page, in layout units: a picture within the largest size keeps its
// own; a larger one is scaled down by one factor for both sides, so that it keeps its proportions
// and fits, each side truncated. Never below 1.
QSize ofdPictureSize(QSize picture);

} // namespace ExportLayout
