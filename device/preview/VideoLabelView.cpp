/*
 * Shows live-preview frames in a widget and turns operator input into view changes. Frames enter
 * through pushPixmap or pushFrame. showFrame works out the fit and zoomed size, scales and turns
 * the picture, may draw the page outline, stores the result in m_Pixmap, and then either repaints
 * or, in web display, emits signal_backImage. paintEvent draws m_Pixmap centred and shifted by the
 * pan. Options, view state and the output folder are static members shared by every instance, and
 * the owned ScanOperation reports through slot_scanner_result.
 */
#include "preview/VideoLabelView.h"

#include "codecs/PictureEncoder.h"
#include "common/CommonUitls.h"
#include "preview/CutRectRules.h"
#include "processing/ScanOperation.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QTransform>
#include <QWheelEvent>

#include <opencv2/imgproc.hpp>

#include <climits>
#include <exception>

using namespace qv::preview;

// These statics belong to the class, not the widget. Every VideoLabelView reads and writes the
// same values, and init resets only the view ones, so the output options keep their last setting.
int VideoLabelView::m_CutType = 0;
int VideoLabelView::m_ColorType = 0;
int VideoLabelView::m_FormatType = 0;
int VideoLabelView::m_Dpi = 0;
int VideoLabelView::m_DelBgColor = 0;
int VideoLabelView::m_DelBlackEdge = 0;
int VideoLabelView::m_DelNoise = 0;
int VideoLabelView::m_DelFilter2d = 0;
int VideoLabelView::m_RotateAngle = 0;
// The zoom starts at 20 steps, which is a factor of exactly 1.0.
int VideoLabelView::m_ZoomSteps = kZoomStepsPerUnit;
FitScale VideoLabelView::m_FitScale;
bool VideoLabelView::m_TrueSize = false;
int VideoLabelView::m_PanX = 0;
int VideoLabelView::m_PanY = 0;
int VideoLabelView::m_WebMoveX = 0;
int VideoLabelView::m_WebMoveY = 0;
int VideoLabelView::m_ImageX = 0;
int VideoLabelView::m_ImageY = 0;
bool VideoLabelView::m_WebDisplay = false;
cv::RotatedRect VideoLabelView::m_AutoCutRect;
int VideoLabelView::m_AutoCutCounter = 0;
QString VideoLabelView::m_OutputFolder;

namespace {

// An angle the preview can turn by; any other value shows the frame unturned.
int quarterTurn(int angle)
{
    return (angle == 90 || angle == 180 || angle == 270) ? angle : 0;
}

} // namespace

// Passes no worker, so init creates its own ScanOperation.
VideoLabelView::VideoLabelView(QWidget* parent)
    : VideoLabelView(parent, nullptr)
{
}

VideoLabelView::VideoLabelView(QWidget* parent, ScanOperation* worker)
    : QWidget(parent)
{
    init(worker);
}

VideoLabelView::~VideoLabelView()
{
    // Before the widget's members go: the worker's destructor waits for a running job, and
    // nothing it delivers afterwards may reach a half-destroyed widget.
    delete m_scanOperation;
}

void VideoLabelView::init(ScanOperation* worker)
{
    // These statics are shared, so constructing a second widget also resets zoom, pan, turn and
    // auto-cut state for any existing one.
    m_RotateAngle = 0;
    m_ZoomSteps = kZoomStepsPerUnit;
    m_TrueSize = false;
    m_PanX = m_PanY = 0;
    m_WebMoveX = m_WebMoveY = 0;
    m_ImageX = m_ImageY = 0;
    m_WebDisplay = false;
    m_AutoCutRect = cv::RotatedRect();
    m_AutoCutCounter = 0;
    m_CutMode = 0;
    m_CutRect = QRect();
    m_HitRegion = CutNone;
    m_MovingCutRect = false;
    m_ResizingCutRect = false;
    m_PressPos = QPoint(0, 0);
    m_Requests.clear(RequestKind::Qrcode);

    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);

    // A worker passed in is taken over: it is reparented to this widget and deleted by the
    // destructor like one created here.
    m_scanOperation = worker ? worker : new ScanOperation;
    m_scanOperation->setParent(this);
    connect(m_scanOperation, &ScanOperation::signal_scanner_result, this,
            &VideoLabelView::slot_scanner_result);

    const QString workingFolder = QDir::currentPath();
    const QString dataName = QStringLiteral("data");
    // The default output is data/out/ under the current working directory. When makeDir reports
    // failure, output falls back to data/ itself.
    m_OutputFolder = QStringLiteral("%1/%2/out/").arg(workingFolder, dataName);
    if (!CommonUitls::makeDir(m_OutputFolder))
        m_OutputFolder = QStringLiteral("%1/%2/").arg(workingFolder, dataName);
}

// ---- options -------------------------------------------------------------------------------

void VideoLabelView::SetCutType(int value)
{
    // The previous automatic rectangle is dropped whenever the cut type changes. Type 1 also
    // restarts the counter, and it is the type for which showFrame draws the page outline.
    m_AutoCutRect = cv::RotatedRect();
    m_CutType = value;
    if (value == 1)
        m_AutoCutCounter = 0;
}

void VideoLabelView::SetColorType(int value) { m_ColorType = value; }
void VideoLabelView::SetFormatType(int value) { m_FormatType = value; }
void VideoLabelView::SetDpi(int dotsPerInch) { m_Dpi = dotsPerInch; }
void VideoLabelView::SetDelBgColor(int value) { m_DelBgColor = value; }
void VideoLabelView::SetDelBlackEdge(int value) { m_DelBlackEdge = value; }
void VideoLabelView::SetDelNoise(int value) { m_DelNoise = value; }
void VideoLabelView::SetDelFilter2d(int value) { m_DelFilter2d = value; }
void VideoLabelView::SetRotateAngle(int degrees) { m_RotateAngle = degrees; }
int VideoLabelView::GetCutType() const { return m_CutType; }
int VideoLabelView::GetColorType() const { return m_ColorType; }
int VideoLabelView::GetFormatType() const { return m_FormatType; }
int VideoLabelView::GetDpi() const { return m_Dpi; }
int VideoLabelView::GetRotateAngle() const { return m_RotateAngle; }
int VideoLabelView::GetDelBgColor() const { return m_DelBgColor; }
int VideoLabelView::GetDelBlackEdge() const { return m_DelBlackEdge; }
int VideoLabelView::GetDelNoise() const { return m_DelNoise; }
int VideoLabelView::GetDelFilter2d() const { return m_DelFilter2d; }

void VideoLabelView::SetWebDisplayView(bool on)
{
    m_WebDisplay = on;
}

void VideoLabelView::setPicPath(const QString& path)
{
    // The folder is stored for picPath and also handed to the worker, which init does not do for
    // its default folder.
    m_OutputFolder = path;
    m_scanOperation->setFolder(path);
}

QString VideoLabelView::picPath() const
{
    return m_OutputFolder;
}

void VideoLabelView::SetImageSize(int, int)
{
}

cv::RotatedRect VideoLabelView::autoCutRect() const
{
    return m_AutoCutRect;
}

void VideoLabelView::slot_autocut_result(QVariant rectVar)
{
    // A variant of any other type is ignored, and the last rectangle stays.
    if (rectVar.userType() == qMetaTypeId<CutRectStruct>())
        m_AutoCutRect = rectVar.value<CutRectStruct>();
}

void VideoLabelView::clearPixmap()
{
    // A widget of size 0 gives a null pixmap, which is stored as is; paintEvent then skips
    // drawing.
    QPixmap transparent(size());
    if (!transparent.isNull())
        transparent.fill(Qt::transparent);
    m_Pixmap = transparent;
}

// ---- view ----------------------------------------------------------------------------------

void VideoLabelView::resetView(bool trueSize)
{
    // No repaint is requested here: the zoom takes effect with the next pushed frame, and the pan
    // with the next paint.
    m_ZoomSteps = kZoomStepsPerUnit;
    m_PanX = m_PanY = 0;
    m_TrueSize = trueSize;
}

void VideoLabelView::OnBestSize()
{
    resetView(false);
}

void VideoLabelView::OnTrueSize()
{
    resetView(true);
}

void VideoLabelView::OnPresetImage()
{
    // The current true-size choice is kept while zoom, pan and turn go back to their defaults.
    resetView(m_TrueSize);
    m_RotateAngle = 0;
}

void VideoLabelView::OnLeftRotate()
{
    m_RotateAngle = rotatedLeft(m_RotateAngle);
}

void VideoLabelView::OnRightRotate()
{
    m_RotateAngle = rotatedRight(m_RotateAngle);
}

void VideoLabelView::OnZoomInImage()
{
    m_ZoomSteps = zoomInSteps(m_ZoomSteps);
}

void VideoLabelView::OnZoomOutImage()
{
    m_ZoomSteps = zoomOutSteps(m_ZoomSteps);
}

void VideoLabelView::addMoveOffset(int dx, int dy)
{
    // Web moves accumulate separately, and the pan is replaced by their running total, which
    // discards any pan made with the mouse in between.
    m_WebMoveX += dx;
    m_WebMoveY += dy;
    m_PanX = m_WebMoveX;
    m_PanY = m_WebMoveY;
}

double VideoLabelView::zoomFactor() const
{
    return qv::preview::zoomFactor(m_ZoomSteps);
}

double VideoLabelView::fitScale() const
{
    return m_FitScale.value();
}

bool VideoLabelView::isTrueSize() const
{
    return m_TrueSize;
}

QPoint VideoLabelView::panOffset() const
{
    return QPoint(m_PanX, m_PanY);
}

QPoint VideoLabelView::imageOrigin() const
{
    return QPoint(m_ImageX, m_ImageY);
}

// ---- frames --------------------------------------------------------------------------------

namespace {

// Where the shown picture lies for a frame of `fullSize`: the fit against the full frame and the
// shown size (turned); nothing while the widget has no size.
struct ShownGeometry
{
    FitScale fit;
    QSize zoomed; // turned
};

std::optional<ShownGeometry> shownGeometry(QSize widget, QSize fullSize, int angle, bool trueSize, int zoomSteps)
{
    // The fit is measured against the turned frame, so a 90 or 270 degree turn fits the swapped
    // sides. In true-size mode the fit is 1/1 and the widget size is not consulted.
    const QSize turned = turnedSize(fullSize, angle);
    const std::optional<FitScale> fit =
        trueSize ? std::optional<FitScale>(FitScale{}) : fitScaleFor(widget, turned);
    if (!fit)
        return std::nullopt;
    const QSize zoomed = zoomedSize(fittedSize(turned, *fit), zoomSteps);
    if (zoomed.isEmpty())
        return std::nullopt;
    return ShownGeometry{*fit, zoomed};
}

} // namespace

QSize VideoLabelView::shownFrameSize(QSize fullSize) const
{
    const int angle = quarterTurn(m_RotateAngle);
    const auto geometry = shownGeometry(size(), fullSize, angle, m_TrueSize, m_ZoomSteps);
    // The zoomed size is turned back so the caller gets the size to scale the unturned frame to.
    // Example: 1600x900 at 90 degrees in an 800x600 widget turns to 900x1600, fits at 600/1600 to
    // 337x600, and is returned as 600x337.
    return geometry ? turnedSize(geometry->zoomed, angle) : QSize();
}

void VideoLabelView::pushPixmap(QPixmap image, int cutType)
{
    if (image.isNull()) {
        qDebug() << "pushPixmap:isNull";
        return;
    }
    // The pixmap's own size serves as the full frame size, so the outline needs no extra scaling.
    pushFrame(image, image.size(), cutType);
}

void VideoLabelView::pushFrame(const QPixmap& picture, QSize fullSize, int cutType)
{
    // Without corners, showFrame searches the picture itself when the cut type is 1.
    showFrame(picture, fullSize, cutType, nullptr);
}

void VideoLabelView::pushFrame(const QPixmap& picture, QSize fullSize, int cutType,
                               const std::optional<PageCorners>& corners)
{
    // Corners given here are used as they are; an empty optional means no outline and no search on
    // the GUI thread.
    showFrame(picture, fullSize, cutType, &corners);
}

void VideoLabelView::showFrame(const QPixmap& picture, QSize fullSize, int cutType,
                               const std::optional<PageCorners>* corners)
{
    if (picture.isNull()) {
        qDebug() << "pushPixmap:isNull";
        return;
    }
    const int angle = quarterTurn(m_RotateAngle);
    const auto geometry = shownGeometry(size(), fullSize, angle, m_TrueSize, m_ZoomSteps);
    if (!geometry)
        return; // a widget of size 0: keep the last picture and its fit

    // Scale first and turn the small picture: the full-size frame is never copied only to be
    // shrunk. Fit and zoom go in one smooth scaling; a quarter turn moves pixels exactly.
    QPixmap shown = picture.scaled(turnedSize(geometry->zoomed, angle), Qt::IgnoreAspectRatio,
                                   Qt::SmoothTransformation);
    if (angle != 0)
        shown = shown.transformed(QTransform().rotate(angle));
    if (cutType == 1) {
        // With no corners passed in, the search runs here on the GUI thread, on a converted copy
        // of the picture.
        const std::optional<PageCorners> found = corners ? *corners : findPageCorners(picture.toImage());
        if (found)
            drawOutline(shown, *found, picture.size(), fullSize, angle);
    }

    // Fit and picture are replaced together, only after a frame was shown, so conversions through
    // fitScale always match the picture on screen.
    m_FitScale = geometry->fit;
    m_Pixmap = shown;
    publishShownPixmap();
}

void VideoLabelView::drawOutline(QPixmap& shown, const PageCorners& corners, QSize pictureSize,
                                 QSize fullSize, int angle)
{
    // Corners are found in the unturned picture: bring them to the full frame, turn them, then
    // scale them onto the shown picture (pixel centres map onto pixel centres). The line keeps
    // its width in full-frame pixels.
    const double px = double(fullSize.width()) / pictureSize.width();
    const double py = double(fullSize.height()) / pictureSize.height();
    const QSize turned = turnedSize(fullSize, angle);
    const double sx = double(shown.width()) / turned.width();
    const double sy = double(shown.height()) / turned.height();
    QPointF points[4];
    for (int i = 0; i < 4; ++i) {
        const QPointF& c = corners[size_t(i)];
        const QPointF full((c.x() + 0.5) * px - 0.5, (c.y() + 0.5) * py - 0.5);
        const QPointF p = turnedPoint(full, fullSize, angle);
        points[i] = QPointF((p.x() + 0.5) * sx - 0.5, (p.y() + 0.5) * sy - 0.5);
    }
    // Example: a turned width of 1600 gives a thickness of 3 frame pixels; at sx = 0.5 this rounds
    // to 2, and it is never below 1.
    const int width = qMax(1, qRound(outlineThickness(turned.width()) * sx));
    QPainter painter(&shown);
    painter.setPen(QPen(QColor(0, 255, 0), width, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 4; ++i)
        painter.drawLine(points[i], points[(i + 1) % 4]);
}

void VideoLabelView::publishShownPixmap()
{
    // Outside web display the widget just repaints itself and paintPicture computes the origin.
    if (!m_WebDisplay) {
        update();
        return;
    }
    const QRect itemRect = rect();
    if (!itemRect.isValid() || itemRect.isEmpty()) {
        qDebug() << "VideoLabelView::paintEvent   itemRect.isValid()";
        return;
    }
    // In web display nothing is painted here. The origin is computed against the widget and sent
    // with the pixmap, fit and zoom, so the host can place it and convert positions back.
    const QPoint origin = centredOrigin(itemRect, m_Pixmap.size());
    m_ImageX = origin.x();
    m_ImageY = origin.y();
    emit signal_backImage(m_Pixmap, m_Pixmap.width(), m_Pixmap.height(), m_ImageX, m_ImageY,
                          m_FitScale.value(), zoomFactor());
}

void VideoLabelView::pushImage(QImage image)
{
    // This path fits only by width, and not at all in true-size mode. It also draws no outline and
    // does not notify a web host.
    if (image.isNull() || width() <= 0)
        return;
    QImage scaled = image;
    if (m_TrueSize) {
        m_FitScale = FitScale{};
    } else {
        // The fit ratio is widget width over image width; images are assumed to be non-empty by
        // the check above.
        m_FitScale = FitScale{width(), image.width()};
        scaled = image.scaledToWidth(width(), Qt::SmoothTransformation);
    }
    // The picture is mirrored left to right. It is then turned by m_RotateAngle as given, which
    // need not be a quarter turn.
    QPixmap pixmap = QPixmap::fromImage(scaled.mirrored(true, false));
    if (m_RotateAngle != 0)
        pixmap = pixmap.transformed(QTransform().rotate(m_RotateAngle), Qt::SmoothTransformation);
    // The target width comes from the unturned scaled width, and the turned pixmap is scaled to
    // it; 64-bit arithmetic guards the multiplication.
    const qint64 zoomedWidth = qint64(scaled.width()) * m_ZoomSteps / kZoomStepsPerUnit;
    if (zoomedWidth <= 0 || zoomedWidth > INT_MAX)
        return;
    m_Pixmap = pixmap.scaledToWidth(int(zoomedWidth), Qt::SmoothTransformation);
    update();
}

// ---- painting ------------------------------------------------------------------------------

void VideoLabelView::paintEvent(QPaintEvent* event)
{
    // Without a picture only the base widget paints, leaving the background.
    if (m_Pixmap.isNull()) {
        qDebug() << "VideoLabelView::paintEvent   m_Pixmap:" << int(m_Pixmap.isNull());
        QWidget::paintEvent(event);
        return;
    }
    const QRect itemRect = rect();
    if (!itemRect.isValid() || itemRect.isEmpty()) {
        qDebug() << "VideoLabelView::paintEvent   itemRect.isValid()";
        QWidget::paintEvent(event);
        return;
    }
    try {
        paintPicture();
        // The encoder module loads once the window shows a picture: after the start-up and the
        // first frame, so neither waits for it, and in time for the operator's first capture
        // (which would otherwise load it itself). Queued, so that it starts after this paint.
        if (!m_encoderPreloadAsked) {
            m_encoderPreloadAsked = true;
            QTimer::singleShot(0, this, [] { qv::codecs::preloadPictureEncoder(); });
        }
    } catch (const std::exception& e) {
        qDebug() << "VideoLabelView::paintEvent:" << e.what();
    } catch (int value) {
        qDebug() << "VideoLabelView::paintEvent:int:" << value;
    } catch (long value) {
        qDebug() << "VideoLabelView::paintEvent:long:" << value;
    } catch (const char* text) {
        qDebug() << "VideoLabelView::paintEvent:char:" << text;
    } catch (...) {
        qDebug() << "VideoLabelView::paintEvent failed!";
    }
    QWidget::paintEvent(event);
}

void VideoLabelView::paintPicture()
{
    // The origin is stored without the pan, which is applied by the painter's translation.
    // imageOrigin and web conversions therefore see the centred position only.
    const QPoint origin = centredOrigin(rect(), m_Pixmap.size());
    m_ImageX = origin.x();
    m_ImageY = origin.y();
    QPainter painter(this);
    painter.translate(m_PanX, m_PanY);
    painter.drawPixmap(origin, m_Pixmap);
    // In cut mode 2 the crop rectangle is drawn with the same panned painter, so it moves with the
    // picture.
    if (m_CutMode == 2)
        paintCutRect(painter);
}

void VideoLabelView::resizeEvent(QResizeEvent* event)
{
    // The next frame is fitted to the new size.
    QWidget::resizeEvent(event);
}

// ---- mouse, wheel and menu -----------------------------------------------------------------

void VideoLabelView::mousePressEvent(QMouseEvent* event)
{
    // In cut mode 2 the crop handlers take every press, move and release, so no panning happens.
    if (m_CutMode == 2) {
        cutMousePress(event);
        return;
    }
    // Only a press that includes the left button starts panning.
    if (event->buttons() & Qt::LeftButton) {
        m_panning = true;
        m_panPressPos = event->pos();
    }
}

void VideoLabelView::mouseMoveEvent(QMouseEvent* event)
{
    if (m_CutMode == 2) {
        cutMouseMove(event);
        return;
    }
    if (!m_panning) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    setCursor(Qt::SizeAllCursor);
    // The pan grows by the distance since the last move, and the reference point then moves along,
    // so each event adds only its own step.
    const QPoint delta = event->pos() - m_panPressPos;
    m_PanX += delta.x();
    m_PanY += delta.y();
    m_panPressPos = event->pos();
    update();
}

void VideoLabelView::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_CutMode == 2) {
        cutMouseRelease(event);
        return;
    }
    m_panning = false;
}

void VideoLabelView::wheelEvent(QWheelEvent* event)
{
    // Touchpads send events with no angle at all; those must not zoom out.
    const int delta = event->angleDelta().y();
    // Each event is one zoom step, whatever the size of its delta, and it is accepted so it does
    // not scroll a parent.
    if (delta > 0)
        OnZoomInImage();
    else if (delta < 0)
        OnZoomOutImage();
    event->accept();
}

QMenu* VideoLabelView::buildContextMenu()
{
    struct Entry
    {
        const char* text;
        void (VideoLabelView::*operation)();
    };
    // The table order fixes the menu order; Restore image must stay last because the loop leaves
    // `restore` pointing at the last action.
    static const Entry entries[] = {
        {QT_TRANSLATE_NOOP("VistolenDev", "Rotate left"), &VideoLabelView::OnLeftRotate},
        {QT_TRANSLATE_NOOP("VistolenDev", "Rotate right"), &VideoLabelView::OnRightRotate},
        {QT_TRANSLATE_NOOP("VistolenDev", "Enlarge image"), &VideoLabelView::OnZoomInImage},
        {QT_TRANSLATE_NOOP("VistolenDev", "Reduce image"), &VideoLabelView::OnZoomOutImage},
        {QT_TRANSLATE_NOOP("VistolenDev", "Restore image"), &VideoLabelView::OnPresetImage},
    };
    auto* menu = new QMenu(this);
    QAction* restore = nullptr;
    for (const Entry& entry : entries) {
        // Owned by the menu, so deleting the menu deletes them too.
        auto* action = new QAction(QCoreApplication::translate("VistolenDev", entry.text), menu);
        connect(action, &QAction::triggered, this, entry.operation);
        menu->addAction(action);
        restore = action;
    }
    // Restore is hidden when zoom is 1.0, there is no turn and there is no pan. True-size mode is
    // not part of this test.
    const bool restored = m_ZoomSteps == kZoomStepsPerUnit && m_RotateAngle == 0 && m_PanX == 0
                          && m_PanY == 0;
    restore->setVisible(!restored);
    return menu;
}

void VideoLabelView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = buildContextMenu();
    menu->exec(mapToGlobal(event->pos()));
    // Deleting the menu after the modal exec also deletes its actions, so each opening builds a
    // fresh menu.
    delete menu;
}
