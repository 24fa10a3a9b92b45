#pragma once

// The live preview of the camera picture. It fits each frame to the widget, zooms, turns and pans
// it, outlines the document when automatic cutting is on, keeps every processing option the
// device class sets, lets the operator draw a crop rectangle over the picture, and turns pending
// requests plus the last frame into jobs of the capture worker it owns.
//
// Threads: GUI thread only, every member and slot. Frames reach it from the streaming thread as
// images that the device class turns into pixmaps on the GUI thread. The document outline is
// searched on the streaming thread, on the very picture it hands over, and arrives with it as
// four corners (pushFrame with corners): no frame is drawn with another frame's outline, and the
// GUI thread only scales, turns and draws lines. pushPixmap, and pushFrame without corners,
// search on the GUI thread. The worker runs on its own thread; it is given settings and a frame
// only while it is idle, and answers queued back here.
//
// Settings are statics shared by every instance (the library makes one): options set before a
// widget exists, and what the constructor leaves alone, carry over to the next one.
//
// Ownership: the widget owns its worker (a child object; its destructor waits for a running job).

#include "preview/CaptureRequests.h"
#include "preview/PageOutline.h"
#include "preview/PreviewGeometry.h"
#include "processing/FrameSource.h"
#include "processing/HandlerImage.h"

#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <opencv2/core.hpp>

class QMenu;
class ScanOperation;

// The automatic document outline as it travels in a QVariant.
using CutRectStruct = cv::RotatedRect;
Q_DECLARE_METATYPE(CutRectStruct)

class VideoLabelView : public QWidget
{
    Q_OBJECT
public:
    explicit VideoLabelView(QWidget* parent = nullptr);
    // Same, with a worker the caller made (the widget takes it over); hosts that need to hold or
    // watch jobs use it.
    VideoLabelView(QWidget* parent, ScanOperation* worker);
    ~VideoLabelView() override;

    // Options, stored unchecked for the next request (codes as the device class passes them).
    void SetCutType(int value); // also clears the automatic outline
    void SetColorType(int value);
    void SetFormatType(int value);
    void SetDpi(int dotsPerInch);
    void SetDelBgColor(int value);
    void SetDelBlackEdge(int value);
    void SetDelNoise(int value);
    void SetDelFilter2d(int value);
    void SetRotateAngle(int degrees);
    int GetCutType() const;
    int GetColorType() const;
    int GetFormatType() const;
    int GetDpi() const;
    int GetRotateAngle() const;
    int GetDelBgColor() const;
    int GetDelBlackEdge() const;
    int GetDelNoise() const;
    int GetDelFilter2d() const;

    void SetWebDisplayView(bool on);
    void setPicPath(const QString& path); // must end with "/"
    QString picPath() const;
    void SetImageSize(int width, int height);
    cv::RotatedRect autoCutRect() const;
    void clearPixmap();

    // View operations; they take effect with the next frame.
    void OnBestSize();
    void OnTrueSize();
    void OnPresetImage();
    void OnLeftRotate();
    void OnRightRotate();
    void OnZoomInImage();
    void OnZoomOutImage();
    void addMoveOffset(int dx, int dy);

    double zoomFactor() const;
    double fitScale() const;
    bool isTrueSize() const;
    QPoint panOffset() const;
    // Top-left corner of the shown picture in the widget, before the pan.
    QPoint imageOrigin() const;
    QPixmap shownPixmap() const { return m_Pixmap; }

    // The context menu with its five actions (parent: this widget); the caller runs and deletes
    // it. "Restore image" is hidden when there is nothing to restore.
    QMenu* buildContextMenu();

    // Requests: each marks its kind pending; HandlerCapture then serves one.
    void SetCapture();
    void SetExportImg();
    void SetExportPdf();
    void SetExportOcr();
    void SetBarcode();
    void SetQrcode();
    bool isRequestPending(qv::preview::RequestKind kind) const;

    // Serves the first pending request with `frame` (a copy of the last camera frame; null
    // before the first one, which leaves every request pending). A request that finds the worker
    // busy is dropped without an answer.
    void HandlerCapture(QImage frame);
    // The same with the last frame still compressed: the worker decodes it on its own thread, so
    // the request costs the GUI thread no full-size work. Null: no frame yet.
    void HandlerCapture(qv::proc::FrameSourcePtr frame);
    // Request handling for matrices from a camera thread; -1 for an empty matrix, else 1.
    int HandlerCaptureMat(cv::Mat mat);

    // Manual crop rectangle, in pixels of the shown (fitted, zoomed, turned) picture with its
    // origin at the picture's top-left corner before the pan.
    void SetCutMode(int value);
    int cutMode() const;
    QRect cutRect() const;
    void setCutRect(const QRect& rect);
    void setWebCutRect(const QRect& rect);
    // The crop rectangle as the worker receives it: pixels of the turned frame.
    QRect frameCutRect() const;

    ScanOperation* scanOperation() const { return m_scanOperation; }

signals:
    void signal_backImage(QPixmap pixmap, int item_x, int item_y, int ptInterval_x,
                          int ptInterval_y, double scaledValue, double zoomValue);
    void signal_backFailed();
    void signal_takeCapture(QString action, QString path, bool ret);

public:
    // The size, in pixels of a full unturned frame of `fullSize`, at which the next frame is
    // shown (fitted and zoomed); empty while the widget has no size. A picture for the preview
    // need not be larger than this.
    QSize shownFrameSize(QSize fullSize) const;

    // Shows a frame: `picture` stands for a full frame of `fullSize` (it may be a smaller decode
    // of it, at least as large as shownFrameSize). Fit, zoom, rotation and the outline are those
    // of the full frame. With cut type 1 the outline is searched on `picture` here.
    void pushFrame(const QPixmap& picture, QSize fullSize, int cutType);
    // The same with the outline already searched on the picture this pixmap was made from
    // (qv::preview::findPageCorners, in that picture's pixels; nothing: no page found). Drawn only
    // with cut type 1.
    void pushFrame(const QPixmap& picture, QSize fullSize, int cutType,
                   const std::optional<qv::preview::PageCorners>& corners);

public slots:
    void pushImage(QImage image);
    void pushPixmap(QPixmap image, int cutType = 0);
    void slot_scanner_result(QString action, QString path, bool qrBool);
    void slot_autocut_result(QVariant rectVar);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void init(ScanOperation* worker);
    void resetView(bool trueSize);
    // `corners` null: search the picture here.
    void showFrame(const QPixmap& picture, QSize fullSize, int cutType,
                   const std::optional<qv::preview::PageCorners>* corners);
    void drawOutline(QPixmap& shown, const qv::preview::PageCorners& corners, QSize pictureSize,
                     QSize fullSize, int angle);
    void publishShownPixmap();
    void paintPicture();
    void paintCutRect(QPainter& painter) const;

    QPoint cutOffset() const; // shown-picture origin in widget coordinates, pan included
    QRect cutRectInWidget() const;
    void cutMousePress(QMouseEvent* event);
    void cutMouseMove(QMouseEvent* event);
    void cutMouseRelease(QMouseEvent* event);
    void moveCutRect(const QPoint& p);
    void resizeCutRect(const QPoint& p);
    int hitTest(const QPoint& p);
    // The pending request a request entry serves now and clears: none without a frame (every
    // request stays pending) or while the worker runs (the request is dropped unanswered).
    std::optional<qv::preview::RequestKind> takeServableRequest(bool haveFrame);
    // Gives the worker the settings of a request of `kind` and starts it on the frame it was
    // handed (ScanOperation::setMat or setFrameSource).
    void startJob(qv::preview::RequestKind kind, int cutType, bool withCutRect);

    ScanOperation* m_scanOperation = nullptr;
    bool m_encoderPreloadAsked = false;
    QPixmap m_Pixmap;
    HandlerImage m_handlerImage;
    bool m_panning = false;
    QPoint m_panPressPos;

    // Settings shared by every instance (see the class comment).
    static int m_CutType;
    static int m_ColorType;
    static int m_FormatType;
    static int m_Dpi;
    static int m_DelBgColor;
    static int m_DelBlackEdge;
    static int m_DelNoise;
    static int m_DelFilter2d;
    static int m_RotateAngle;
    static int m_ZoomSteps; // zoom in 0.05 steps
    static qv::preview::FitScale m_FitScale;
    static bool m_TrueSize;
    static int m_PanX;
    static int m_PanY;
    static int m_WebMoveX;
    static int m_WebMoveY;
    static int m_ImageX;
    static int m_ImageY;
    static bool m_WebDisplay;
    static cv::RotatedRect m_AutoCutRect;
    static int m_AutoCutCounter;
    static QString m_OutputFolder;
    static qv::preview::CaptureRequests m_Requests;
    static int m_CutMode;
    static QRect m_CutRect;
    static int m_HitRegion;
    static bool m_MovingCutRect;
    static bool m_ResizingCutRect;
    static QPoint m_PressPos;
};
