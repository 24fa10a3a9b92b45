#pragma once

// The device library's one exported class: cameras, the live preview widget, page processing,
// code reading and text recognition. Every asynchronous answer reaches the program as a ScannerCb
// record through the callback registered with setResultCallBack.
//
// The whole state is static inside the library, so the one object the program creates (with new,
// on its GUI thread, kept until the process ends) serves the process.
//
// Threads: every member is called on the GUI thread, except openCamera, OnManualFocus,
// closeCamera and isCameraOpen, which the program calls on its camera thread, one at a time.
// Records are sent on the GUI thread ("setresolutions" on the caller's thread, before setCamera
// returns). The library never holds a lock of its own while it calls back.

#include "QorVistolenDevExport.h"
#include "ScannerCb.h"

#include <QImage>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPixmap>
#include <QSize>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <atomic>
#include <memory>
#include <string>

class QBoxLayout;
class VideoCapture;
class VideoDevice;
class VideoLabelView;
class CameraThread;
class ALPostFile;
class CameraFrame;
namespace qvdev {
struct PendingPreview;
}

class QORVISTOLENDEV_EXPORT QorVistolenDev : public QObject
{
    Q_OBJECT
public:
    QorVistolenDev();
    ~QorVistolenDev() override;

    void Init();
    void Clear();

    // Object life and placement.
    void setResultCallBack(ResultCallback cb);
    // Puts the preview widget at the end of `layout`.
    void setVideoView(QBoxLayout* layout);
    void setVisible(bool visible);
    // Output folder for saved pictures (UTF-8, ending with "/").
    void setPicPath(std::string dir);
    void SetMouseTrack(bool on);
    // Fixes the preview to the client area of a native window and re-parents it to the widget
    // that owns that window.
    void setVideoHwnd(WId hwnd);

    // Camera selection and control.
    // Re-enumerates the cameras; the position of a name is the device index used elsewhere.
    QStringList getCameraList();
    // Position of the first camera named exactly `name`; 0 when none is.
    int getCameraIndex(std::string name);
    // Selects a camera and sends its sizes as an "operate"/"setresolutions" record before it
    // returns.
    void setCamera(std::string name, int index);
    std::string getResolution(std::string name, int index);
    // Camera thread: opens camera `index` and delivers every frame at width x height. The camera
    // runs at that size when it lists it, otherwise at its widest size, scaled. Choosing the
    // camera, its size and starting it is one step for the camera poll: false, with no camera
    // started, when camera `index` is gone.
    bool openCamera(int index, int width, int height);
    // Camera thread: opens the camera of the last openCamera again at its size.
    void OnManualFocus();
    bool closeCamera();
    bool isCameraOpen();
    bool isRunning();
    // Whether the capture worker runs a job: a picture being processed and saved, a code being
    // read or a page prepared for text recognition. A request still pending for the camera's
    // first frame runs none. GUI thread.
    bool isCaptureWorkerBusy();
    void SetBright(int);
    static bool compareBarData(const QSize& a, const QSize& b);
    void changeResolution(QSize);
    void setCameraParam();

    // Options and view.
    void SetCutType(int type);
    void SetColorType(int type);
    void SetFormatType(int type);
    void SetDelBgColor(int on);
    void SetDelBlackEdge(int on);
    void SetDelNoise(int on);
    void SetDelFilter2d(int on);
    void SetRotateAngle(int angle);
    void SetDpi(int index);
    void SetImageSize(int width, int height);
    int GetCutType();
    int GetColorType();
    int GetFormatType();
    int GetDpi();
    int GetRotateAngle();
    int GetDelBgColor();
    int GetDelBlackEdge();
    int GetDelNoise();
    int GetDelFilter2d();
    void OnLeftRotate();
    void OnRightRotate();
    void OnZoomInImage();
    void OnZoomOutImage();
    void OnBestSize();
    void OnTrueSize();
    void OnPresetImage();

    // Requests, each answered later by one record (or not at all while the worker is busy).
    void SetCapture();
    void SetExportImg();
    void SetExportPdf();
    void SetExportOcr();
    void SetBarcode();
    void SetQrcode();

    // Video recording: nothing is recorded; the answers are fixed (1 for a start, 0 for a stop).
    int StartVideoRecord(std::string path);
    int StopVideoRecord();

    // Web display.
    void SetWebDisplayView(bool on);
    void setWebFormSize(int width, int height);
    void setWebCutRect(int x, int y, int width, int height);
    void setWebMoveOffet(int dx, int dy);

    // The resolution-list text for a device's sizes (widest first after sorting) and the largest
    // pair the list walk keeps; exposed so that the rule can be checked on its own.
    static std::string resolutionText(QList<QSize> sizes, int* maxWidth, int* maxHeight);

private slots:
    void Slot_CloseDevice();
    void Slot_OpenDevice();
    void Slot_CameraError();
    void Slot_OnImageCapture(QVariant varValue);
    void takeCaptureSlot(QString action, QString path, bool iSuccess);
    void scannerCallBackSlot(QString action, QString result, bool iSuccess);
    void replyFinished(int retCode, QString msg);
    void slot_backImage(QPixmap pixmap, int item_x, int item_y, int ptInterval_x, int ptInterval_y,
                        double scaledValue, double zoomValue);
    void slot_backFailed();

private:
    void processFrame(unsigned char* buffer, int length, VideoDevice* device);
    // The frame path itself; it uses only the library's statics, so it never depends on the
    // object that installed it.
    static void handleFrame(unsigned char* buffer, int length, VideoDevice* device);
    // Hands the newest preview picture (with its outline) to the GUI thread; at most one waits.
    static void postPreview(qvdev::PendingPreview&& preview);
    static void showPendingPreview();
    // Marks a request pending in the preview and serves it from the last frame.
    static void serveRequest(void (VideoLabelView::*mark)());
    static void sendRecord(ScannerCb& record);
    static void sendOperate(const char* command, const char* message = "");

    static VideoCapture* m_VideoCapture;
    static VideoLabelView* m_VideoLabelView;
    static CameraThread* m_CameraThread;
    static ALPostFile* m_ALPostFile;
    static ResultCallback m_ResultCallback;
    // The last camera frame, kept as the camera sent it; decoded at full size only for a request.
    static std::shared_ptr<const CameraFrame> m_frame;
    static QMutex m_frameMutex;
    static int m_CameraIndex;
    static std::atomic<int> m_CameraWidth;
    static std::atomic<int> m_CameraHeight;
    static std::atomic<int> m_MaxCameraWidth;
    static std::atomic<int> m_MaxCameraHeight;
    static int m_CutType;
    static int m_BrightRate;
    static bool m_IsClose;
    static bool m_DisplayVideoView;
    static bool m_WebDisplayView;
    static int m_WebMainFormWidth;
    static int m_WebMainFormHeight;
    static int m_WebMainShowStartX;
    static int m_WebMainShowStartY;
    static char* m_VideoData;
};

namespace qv {

// Hands the heap's free pages back to the system, so that the memory of large frames and pictures
// does not stay resident while nothing uses it. The library calls it after a capture stops; the
// program calls it after each camera poll and after each picture it adds. Safe from any thread.
QORVISTOLENDEV_EXPORT void trimWorkingSet();

} // namespace qv
