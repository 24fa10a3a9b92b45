// The request handling and the manual crop rectangle of the preview widget.

#include "preview/VideoLabelView.h"

#include "preview/CutRectRules.h"
#include "processing/ScanOperation.h"

#include <QDebug>
#include <QMouseEvent>
#include <QPainter>

#include <exception>

using namespace qv::preview;

// Pending request kinds, shared by every instance; takeNext hands out one at a time, so several
// requests set between two frames are served on successive frames.
CaptureRequests VideoLabelView::m_Requests;
// 2 is the mode where the operator draws the rectangle with the mouse and it goes to the worker;
// HandlerCaptureMat also treats 1 as "use the automatic outline".
int VideoLabelView::m_CutMode = 0;
QRect VideoLabelView::m_CutRect;
// The region grabbed at the last press; resizeCutRect reads it to know which edge or corner
// follows the mouse.
int VideoLabelView::m_HitRegion = CutNone;
bool VideoLabelView::m_MovingCutRect = false;
bool VideoLabelView::m_ResizingCutRect = false;
// Widget position where the last accepted move or resize step ended; moveCutRect measures the next
// step from it.
QPoint VideoLabelView::m_PressPos;

namespace {

cv::Rect toCvRect(const QRect& r)
{
    return cv::Rect(r.x(), r.y(), r.width(), r.height());
}

} // namespace

// ---- requests ------------------------------------------------------------------------------

void VideoLabelView::SetCapture() { m_Requests.set(RequestKind::Capture); }
void VideoLabelView::SetExportImg() { m_Requests.set(RequestKind::ExportImg); }
void VideoLabelView::SetExportPdf() { m_Requests.set(RequestKind::ExportPdf); }
void VideoLabelView::SetExportOcr() { m_Requests.set(RequestKind::ExportOcr); }
void VideoLabelView::SetBarcode() { m_Requests.set(RequestKind::Barcode); }
void VideoLabelView::SetQrcode() { m_Requests.set(RequestKind::Qrcode); }

bool VideoLabelView::isRequestPending(RequestKind kind) const
{
    return m_Requests.isPending(kind);
}

namespace {

// The request handling's own exception logging; no exception leaves a request.
template <class F>
void guardedRequest(F serve)
{
    // A request may already have been taken from m_Requests when the throw happens, so it is lost
    // rather than retried on the next frame.
    try {
        serve();
    } catch (const std::exception& e) {
        qDebug() << "VideoLabelView::HandlerCapture:" << e.what();
    } catch (int value) {
        qDebug() << "VideoLabelView::HandlerCapture:int:" << value;
    } catch (long value) {
        qDebug() << "VideoLabelView::HandlerCapture:long:" << value;
    } catch (const char* text) {
        qDebug() << "VideoLabelView::HandlerCapture:char:" << text;
    } catch (...) {
        qDebug() << "VideoLabelView::HandlerCapture failed!";
    }
}

} // namespace

// The frame check comes before takeNext so that without a frame nothing is consumed; takeNext
// comes before the busy check so that a busy worker consumes the request.
std::optional<RequestKind> VideoLabelView::takeServableRequest(bool haveFrame)
{
    if (!haveFrame)
        return std::nullopt; // no frame yet: every request stays pending
    const std::optional<RequestKind> kind = m_Requests.takeNext();
    // A running job keeps the settings it started with; this request goes unanswered.
    if (!kind || m_scanOperation->isRunning())
        return std::nullopt;
    return kind;
}

void VideoLabelView::HandlerCapture(QImage frame)
{
    guardedRequest([&] {
        const std::optional<RequestKind> kind = takeServableRequest(!frame.isNull());
        if (!kind)
            return;
        // Converted only now that the frame will be used (a deep BGR copy the job may change).
        cv::Mat mat = m_handlerImage.qImageToCvMat(frame);
        // Drops this handler's reference to the image now that the matrix holds the picture.
        frame = QImage();
        m_scanOperation->setMat(mat);
        // Only this local header lets go of the data; whatever setMat kept keeps its own
        // reference.
        mat.release();
        // The drawn rectangle goes with the job only in mode 2.
        startJob(*kind, m_CutType, m_CutMode == 2);
    });
}

void VideoLabelView::HandlerCapture(qv::proc::FrameSourcePtr frame)
{
    guardedRequest([&] {
        const std::optional<RequestKind> kind = takeServableRequest(frame != nullptr);
        if (!kind)
            return;
        // Decoded at full size by the job, on the worker's thread, into a buffer it keeps.
        m_scanOperation->setFrameSource(std::move(frame));
        startJob(*kind, m_CutType, m_CutMode == 2);
    });
}

// Picture-saving kinds get the full set of processing settings; the other kinds get only the
// folder and the command.
void VideoLabelView::startJob(RequestKind kind, int cutType, bool withCutRect)
{
    ScanOperation* worker = m_scanOperation;
    if (CaptureRequests::savesPicture(kind)) {
        worker->setCutType(cutType);
        if (withCutRect)
            worker->setCutRect(toCvRect(frameCutRect()));
        worker->setFolder(m_OutputFolder);
        worker->setCommand(CaptureRequests::command(kind));
        worker->setFormatType(m_FormatType);
        worker->setColorType(m_ColorType);
        worker->setDpi(m_Dpi);
        worker->setRotateAngle(m_RotateAngle);
        worker->setDelBgColor(m_DelBgColor);
        worker->setDelBlackEdge(m_DelBlackEdge);
        worker->setDelNoise(m_DelNoise);
        worker->setDelFilter2d(m_DelFilter2d);
    } else {
        worker->setFolder(m_OutputFolder);
        worker->setCommand(CaptureRequests::command(kind));
    }
    // The callers have already checked that the worker is not running, so every setting above is
    // in place before the job reads it.
    worker->start(QThread::InheritPriority);
}

// Unlike HandlerCapture, this path takes the request even when the worker is busy, and answers 1
// whether a request was served, dropped or failed with an exception.
int VideoLabelView::HandlerCaptureMat(cv::Mat mat)
{
    if (mat.empty())
        return -1;
    try {
        cv::Mat work = mat.clone();
        mat.release();
        if (m_CutType == 1) {
            // The outline is renewed on every third frame only: the search is costly.
            if (m_AutoCutCounter % 3 == 0) {
                // The counter runs 0, 1, 2, 3 and is reset at 3, so the search runs on calls 1, 4,
                // 7 and so on while cut type 1 lasts.
                m_AutoCutCounter = 0;
                m_AutoCutRect = ScanOperation::detectDocument(work);
            }
            ++m_AutoCutCounter;
        }
        const std::optional<RequestKind> kind = m_Requests.takeNext();
        if (!kind || m_scanOperation->isRunning())
            return 1;
        int cutType = m_CutType;
        if (CaptureRequests::savesPicture(*kind)) {
            // In mode 2 the saved picture is cut from the shown pixmap, so it has the fitted and
            // zoomed resolution, not the frame's.
            if (m_CutMode == 2) {
                // This path crops from the shown picture itself; the worker cuts nothing more.
                work = m_handlerImage.qPixmapToCvMat(m_Pixmap.copy(m_CutRect));
                cutType = 0;
            } else if (m_CutMode == 1) {
                // Mode 1 hands over the outline found by the last search on this path, up to two
                // frames old.
                m_scanOperation->setAutoCutRect(m_AutoCutRect);
            }
        }
        m_scanOperation->setMat(work);
        // False, because in mode 2 the crop has already been applied to `work`.
        startJob(*kind, cutType, false);
    } catch (const std::exception& e) {
        qDebug() << "VideoLabelView::HandlerCapture:" << e.what();
    }
    return 1;
}

void VideoLabelView::slot_scanner_result(QString action, QString path, bool qrBool)
{
    emit signal_takeCapture(action, path, qrBool);
}

// ---- manual crop rectangle -----------------------------------------------------------------

void VideoLabelView::SetCutMode(int value)
{
    m_CutMode = value;
    // Leaving mode 2 always stops a drag. Entering it empties the rectangle only when a picture is
    // shown; with no picture the old rectangle and drag flags stay as they were.
    if (value != 2) {
        m_MovingCutRect = false;
        m_ResizingCutRect = false;
    } else if (!m_Pixmap.isNull()) {
        m_MovingCutRect = false;
        m_ResizingCutRect = false;
        m_CutRect = QRect(0, 0, 0, 0);
    }
    setCursor(Qt::ArrowCursor);
    update();
}

int VideoLabelView::cutMode() const
{
    return m_CutMode;
}

QRect VideoLabelView::cutRect() const
{
    return m_CutRect;
}

void VideoLabelView::setCutRect(const QRect& rect)
{
    m_CutRect = rect;
}

void VideoLabelView::setWebCutRect(const QRect& rect)
{
    // Converted with the zoom, fit and origin as they are now; a later change of view does not
    // move the stored rectangle.
    m_CutRect = webCutRectToShown(rect, zoomFactor(), m_FitScale.value(), imageOrigin());
}

QRect VideoLabelView::frameCutRect() const
{
    return frameRectFromShown(m_CutRect, m_ZoomSteps, m_FitScale);
}

QPoint VideoLabelView::cutOffset() const
{
    // m_ImageX and m_ImageY give the picture's corner before the pan, so adding the pan turns
    // shown-picture pixels into widget pixels.
    return QPoint(m_ImageX + m_PanX, m_ImageY + m_PanY);
}

QRect VideoLabelView::cutRectInWidget() const
{
    return m_CutRect.translated(cutOffset());
}

int VideoLabelView::hitTest(const QPoint& p)
{
    // Sets the resize cursor for an edge or corner as a side effect; callers choose the cursor
    // themselves for CutNone and CutInside.
    const CutRegion region = cutHitRegion(cutRectInWidget(), p);
    if (const std::optional<Qt::CursorShape> shape = cutRegionCursor(region))
        setCursor(*shape);
    return region;
}

void VideoLabelView::cutMousePress(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const QPoint pos = event->pos();
    const int region = hitTest(pos);
    m_PressPos = pos;
    if (region == CutInside) {
        setCursor(Qt::ClosedHandCursor);
        m_HitRegion = region;
        m_MovingCutRect = true;
        m_ResizingCutRect = false;
    } else if (region == CutNone) {
        // A new rectangle just above-left of the press; dragging pulls its bottom-right corner.
        const QPoint corner = pos - cutOffset() - QPoint(2, 2);
        // Example: with the offset at (10,10), a press at (110,60) gives the corner (98,48), so
        // the 2x2 rectangle covers up to (99,49), just short of the press point.
        m_CutRect = QRect(corner, QSize(2, 2));
        m_HitRegion = CutBottomRight;
        m_MovingCutRect = false;
        m_ResizingCutRect = true;
        update();
    } else {
        m_HitRegion = region;
        m_MovingCutRect = false;
        m_ResizingCutRect = true;
    }
}

void VideoLabelView::cutMouseMove(QMouseEvent* event)
{
    // While the button is held, each move applies either the drag or the resize and repaints;
    // without it, only the hover cursor is updated.
    if (event->buttons() & Qt::LeftButton) {
        if (m_MovingCutRect)
            moveCutRect(event->pos());
        else if (m_ResizingCutRect)
            resizeCutRect(event->pos());
        update();
        return;
    }
    const int region = hitTest(event->pos());
    if (region == CutNone)
        setCursor(Qt::ArrowCursor);
    else if (region == CutInside)
        setCursor(Qt::OpenHandCursor);
}

void VideoLabelView::cutMouseRelease(QMouseEvent* event)
{
    // m_MovingCutRect is read before it is cleared below, so the cursor shows whether the release
    // ended a drag.
    if (cutRectInWidget().contains(event->pos()))
        setCursor(m_MovingCutRect ? Qt::OpenHandCursor : Qt::ArrowCursor);
    m_MovingCutRect = false;
    m_ResizingCutRect = false;
}

void VideoLabelView::moveCutRect(const QPoint& p)
{
    setCursor(Qt::ClosedHandCursor);
    // Example: press at (50,50), move to (53,52), so the step is (3,2). m_PressPos advances only
    // when movedCutRect accepts the step, so a refused step is added to the next one.
    if (const std::optional<QRect> moved = movedCutRect(m_CutRect, p - m_PressPos)) {
        m_CutRect = *moved;
        m_PressPos = p;
    }
}

void VideoLabelView::resizeCutRect(const QPoint& p)
{
    // A resize needs the point in shown-picture coordinates, so the offset with the pan is taken
    // off; a move works on a difference and needs no conversion.
    const QPoint q = p - cutOffset();
    if (const std::optional<QRect> resized =
            resizedCutRect(m_CutRect, CutRegion(m_HitRegion), q)) {
        m_CutRect = *resized;
        m_PressPos = p;
    }
}

void VideoLabelView::paintCutRect(QPainter& painter) const
{
    // Nothing is drawn for an empty rectangle, such as the 0x0 one SetCutMode(2) leaves.
    if (m_CutRect.width() <= 0 || m_CutRect.height() <= 0)
        return;
    const QRect shown = m_CutRect.translated(m_ImageX, m_ImageY);
    if (!shown.isValid())
        return;
    // A yellow border two pixels wide over a blue fill of alpha 60 out of 255, so the picture
    // stays visible under the rectangle.
    painter.setPen(QPen(QColor(255, 255, 0, 255), 2));
    painter.setBrush(QColor(0, 0, 200, 60));
    painter.drawRect(shown);
}
