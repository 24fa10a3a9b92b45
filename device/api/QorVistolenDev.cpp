// Object life, placement, camera selection and the options of the exported device class.

#include "QorVistolenDev.h"

#include "api/FramePath.h"
#include "capture/CameraThread.h"
#include "capture/VideoCapture.h"
#include "preview/VideoLabelView.h"
#include "processing/ScanOperation.h"
#include "upload/ALPostFile.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QDebug>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>

VideoCapture* QorVistolenDev::m_VideoCapture = nullptr;
VideoLabelView* QorVistolenDev::m_VideoLabelView = nullptr;
CameraThread* QorVistolenDev::m_CameraThread = nullptr;
ALPostFile* QorVistolenDev::m_ALPostFile = nullptr;
ResultCallback QorVistolenDev::m_ResultCallback = nullptr;
std::shared_ptr<const CameraFrame> QorVistolenDev::m_frame;
QMutex QorVistolenDev::m_frameMutex;
int QorVistolenDev::m_CameraIndex = 0;
std::atomic<int> QorVistolenDev::m_CameraWidth{0};
std::atomic<int> QorVistolenDev::m_CameraHeight{0};
std::atomic<int> QorVistolenDev::m_MaxCameraWidth{0};
std::atomic<int> QorVistolenDev::m_MaxCameraHeight{0};
int QorVistolenDev::m_CutType = 0;
int QorVistolenDev::m_BrightRate = 0;
bool QorVistolenDev::m_IsClose = false;
bool QorVistolenDev::m_DisplayVideoView = false;
bool QorVistolenDev::m_WebDisplayView = false;
int QorVistolenDev::m_WebMainFormWidth = 600;
int QorVistolenDev::m_WebMainFormHeight = 400;
int QorVistolenDev::m_WebMainShowStartX = 0;
int QorVistolenDev::m_WebMainShowStartY = 0;
char* QorVistolenDev::m_VideoData = nullptr;

namespace qvdev {
// Set when the process is about to end: frames still in flight are ignored from then on.
std::atomic<bool> g_shuttingDown{false};
extern std::atomic<bool> g_searchOutline;
void stopForExit();
void ensureGuiReceiver();
} // namespace qvdev

void qvdev::stopForExit()
{
    g_shuttingDown = true;
}

QorVistolenDev::QorVistolenDev()
    : QObject(nullptr)
{
    m_ResultCallback = nullptr;
    m_CameraIndex = 0;
    m_CameraWidth = 0;
    m_CameraHeight = 0;
    m_MaxCameraWidth = 0;
    m_MaxCameraHeight = 0;
    m_CutType = 0;
    qvdev::g_searchOutline = false;
    m_BrightRate = 0;
    m_IsClose = false;
    m_DisplayVideoView = false;
    m_WebDisplayView = false;
    m_WebMainFormWidth = 600;
    m_WebMainFormHeight = 400;
    m_WebMainShowStartX = 0;
    m_WebMainShowStartY = 0;
    m_VideoData = nullptr;

    qvdev::ensureGuiReceiver();
    // One capture manager serves the process; a second device object uses the same one.
    if (!m_VideoCapture) {
        m_VideoCapture = new VideoCapture([](unsigned char* buffer, int length, VideoDevice* device) {
            QorVistolenDev::handleFrame(buffer, length, device);
        });
        // A capture the poll's rebuild stopped takes its last frame with it: a request made
        // before the reopened camera's first frame stays pending for a later request, rather
        // than save the page from before the camera went.
        m_VideoCapture->setCaptureLostListener([] {
            QMutexLocker lock(&m_frameMutex);
            m_frame.reset();
        });
        m_VideoCapture->init();
        // The statics must not be destroyed under a running stream: stop the camera before the
        // process ends, whichever way it ends.
        if (auto* app = QCoreApplication::instance()) {
            QObject::connect(app, &QCoreApplication::aboutToQuit, [] {
                qvdev::stopForExit();
                if (m_VideoCapture)
                    m_VideoCapture->stopCapture();
            });
        }
        std::atexit([] {
            qvdev::stopForExit();
            if (m_VideoCapture)
                m_VideoCapture->stopCapture();
        });
    }
    Init();
}

QorVistolenDev::~QorVistolenDev() = default;

void QorVistolenDev::Init()
{
    m_ResultCallback = nullptr;
    if (!m_CameraThread)
        m_CameraThread = new CameraThread();
    connect(m_CameraThread, &CameraThread::onImageCapture, this, &QorVistolenDev::Slot_OnImageCapture);
    connect(m_CameraThread, &QThread::started, this, &QorVistolenDev::Slot_OpenDevice);
    connect(m_CameraThread, &QThread::finished, this, &QorVistolenDev::Slot_CloseDevice);
    connect(m_CameraThread, &CameraThread::onCameraClose, this, &QorVistolenDev::Slot_CloseDevice);
    connect(m_CameraThread, &CameraThread::onCameraError, this, &QorVistolenDev::Slot_CameraError);

    if (!m_VideoLabelView) {
        m_VideoLabelView = new VideoLabelView(nullptr);
        m_VideoLabelView->setAttribute(Qt::WA_DeleteOnClose);
        // The preview belongs to the program's window once placed; when that window deletes it,
        // every member goes back to "no preview widget".
        QObject::connect(m_VideoLabelView, &QObject::destroyed, [] { m_VideoLabelView = nullptr; });
    }
    connect(m_VideoLabelView, &VideoLabelView::signal_takeCapture, this, &QorVistolenDev::takeCaptureSlot);
    connect(m_VideoLabelView, &VideoLabelView::signal_backImage, this, &QorVistolenDev::slot_backImage);
    connect(m_VideoLabelView, &VideoLabelView::signal_backFailed, this, &QorVistolenDev::slot_backFailed);
}

void QorVistolenDev::Clear()
{
    if (m_CameraThread) {
        m_CameraThread->quit();
        m_CameraThread->wait();
    }
    m_IsClose = true;
    m_ResultCallback = nullptr;
}

void QorVistolenDev::setResultCallBack(ResultCallback cb)
{
    m_ResultCallback = cb;
}

void QorVistolenDev::setVideoView(QBoxLayout* layout)
{
    if (!m_VideoLabelView || !layout)
        return;
    layout->removeWidget(m_VideoLabelView);
    layout->addWidget(m_VideoLabelView, 0);
}

void QorVistolenDev::setVisible(bool visible)
{
    m_DisplayVideoView = visible;
    if (!m_VideoLabelView)
        return;
    m_VideoLabelView->setVisible(visible);
    m_VideoLabelView->clearPixmap();
}

void QorVistolenDev::setPicPath(std::string dir)
{
    if (m_VideoLabelView)
        m_VideoLabelView->setPicPath(QString::fromLocal8Bit(dir.c_str()));
}

void QorVistolenDev::SetMouseTrack(bool on)
{
    if (m_VideoLabelView)
        m_VideoLabelView->setMouseTracking(on);
}

void QorVistolenDev::setVideoHwnd(WId hwnd)
{
    if (!m_VideoLabelView || !hwnd)
        return;
    QWidget* owner = QWidget::find(hwnd);
    if (owner)
        m_VideoLabelView->setFixedSize(owner->rect().size());
    m_VideoLabelView->setParent(owner);
}

// ---- camera selection and control ------------------------------------------------------------

QStringList QorVistolenDev::getCameraList()
{
    QStringList names;
    if (!m_VideoCapture || !m_VideoCapture->refreshDevices())
        return names;
    for (const std::wstring& name : m_VideoCapture->deviceNames())
        names << QString::fromStdWString(name);
    return names;
}

int QorVistolenDev::getCameraIndex(std::string name)
{
    if (!m_VideoCapture)
        return 0;
    const std::wstring wanted = QString::fromUtf8(name.c_str()).toStdWString();
    const auto names = m_VideoCapture->deviceNames();
    const auto it = std::find(names.begin(), names.end(), wanted);
    return it == names.end() ? 0 : int(it - names.begin());
}

bool QorVistolenDev::compareBarData(const QSize& a, const QSize& b)
{
    return a.width() > b.width();
}

namespace {

// Height of a size `enlargedWidth` wide with the proportions of `native`, rounded to the nearest
// even number of rows.
int enlargedHeightFor(const QSize& native, int enlargedWidth)
{
    const double exact = double(enlargedWidth) * native.height() / native.width();
    return 2 * int(std::lround(exact / 2.0));
}

} // namespace

std::string QorVistolenDev::resolutionText(QList<QSize> sizes, int* maxWidth, int* maxHeight)
{
    // The size the camera runs at when a larger one is chosen: the widest, the taller of equals.
    QSize widest;
    for (const QSize& size : qAsConst(sizes)) {
        if (size.width() > widest.width() || (size.width() == widest.width() && size.height() > widest.height()))
            widest = size;
    }
    std::sort(sizes.begin(), sizes.end(), compareBarData);
    std::string text;
    int width = 0, height = 0;
    for (int i = 0; i < sizes.size(); ++i) {
        const QSize& size = sizes.at(i);
        text += std::to_string(size.width()) + "x" + std::to_string(size.height());
        if (i + 1 < sizes.size())
            text += ",";
        if (width < size.width() || height < size.height()) {
            width = size.width();
            height = size.height();
        }
    }
    if (maxWidth)
        *maxWidth = width;
    if (maxHeight)
        *maxHeight = height;
    // One size above the native maximum: the camera then runs at its widest size and every frame
    // is scaled up. The extra size has the proportions of that native size, so that scaling up
    // enlarges the page and never stretches it.
    const int enlargedWidth = width >= 3672 ? 4000 : width >= 3264 ? 3672 : width >= 2592 ? 3264 : 0;
    if (enlargedWidth > 0 && widest.width() > 0) {
        const int enlargedHeight = enlargedHeightFor(widest, enlargedWidth);
        text = std::to_string(enlargedWidth) + "x" + std::to_string(enlargedHeight) + "," + text;
    }
    return text;
}

namespace {

// Chooses a camera for its size list and stores the native maximum of its sizes; the list's text,
// empty when the camera could not be chosen (the maximum then keeps its value).
std::string chooseForSizes(VideoCapture* capture, const std::wstring* name, int index,
                           std::atomic<int>& maxWidth, std::atomic<int>& maxHeight)
{
    QList<QSize> sizes;
    if (!capture || !capture->selectForSizes(name, index, sizes))
        return std::string();
    int width = 0, height = 0;
    const std::string text = QorVistolenDev::resolutionText(sizes, &width, &height);
    maxWidth = width;
    maxHeight = height;
    return text;
}

// The size a camera opens at for a wanted size: the size itself when the camera lists it,
// otherwise the camera's widest native size (the taller of equals), whose frames are then scaled
// to the wanted size.
QSize openSizeAmong(const std::vector<VideoFormat>& formats, int width, int height)
{
    QSize widest;
    for (const VideoFormat& format : formats) {
        if (format.width == width && format.height == height)
            return QSize(width, height);
        if (format.width > widest.width() || (format.width == widest.width() && format.height > widest.height()))
            widest = QSize(format.width, format.height);
    }
    return widest.isValid() ? widest : QSize(width, height);
}

// Opens camera `index` for frames of `width` x `height` in one operation of the capture manager.
bool openForSize(VideoCapture* capture, int index, int width, int height)
{
    return capture->openDevice(unsigned(std::max(0, index)), [width, height](const std::vector<VideoFormat>& formats) {
        return openSizeAmong(formats, width, height);
    });
}

} // namespace

std::string QorVistolenDev::getResolution(std::string, int index)
{
    try {
        return chooseForSizes(m_VideoCapture, nullptr, index, m_MaxCameraWidth, m_MaxCameraHeight);
    } catch (const std::exception& e) {
        qDebug().noquote().nospace() << "setCamera:" << e.what();
        return std::string();
    }
}

void QorVistolenDev::setCamera(std::string name, int index)
{
    std::string list;
    try {
        // The name is looked up, the device chosen and its sizes listed under the capture
        // manager's one lock: a poll rebuilding the list in between would list another camera.
        const std::wstring wanted = QString::fromUtf8(name.c_str()).toStdWString();
        list = chooseForSizes(m_VideoCapture, &wanted, index, m_MaxCameraWidth, m_MaxCameraHeight);
    } catch (const std::exception& e) {
        qDebug().noquote().nospace() << "setCamera:" << e.what();
        return;
    }
    // No lock of the library is held here: the program's handler goes on to open the camera on
    // its own thread and waits for it.
    if (m_ResultCallback) {
        ScannerCb record;
        record.type = "operate";
        record.code = 0;
        record.command = "setresolutions";
        record.message = list;
        sendRecord(record);
    }
}

bool QorVistolenDev::openCamera(int index, int width, int height)
{
    if (m_VideoLabelView) {
        VideoLabelView* view = m_VideoLabelView;
        if (QThread::currentThread() == view->thread())
            view->OnBestSize();
        else
            QMetaObject::invokeMethod(view, [view] { view->OnBestSize(); }, Qt::QueuedConnection);
    }
    m_CameraWidth = width;
    m_CameraHeight = height;
    m_CameraIndex = index;
    if (!m_VideoCapture)
        return false;
    return openForSize(m_VideoCapture, index, width, height);
}

void QorVistolenDev::OnManualFocus()
{
    if (!m_VideoCapture)
        return;
    openForSize(m_VideoCapture, m_CameraIndex, m_CameraWidth, m_CameraHeight);
}

bool QorVistolenDev::closeCamera()
{
    return m_VideoCapture && m_VideoCapture->stopCapture();
}

bool QorVistolenDev::isCameraOpen()
{
    return m_VideoCapture && m_VideoCapture->isCapturing();
}

bool QorVistolenDev::isRunning()
{
    return isCameraOpen();
}

bool QorVistolenDev::isCaptureWorkerBusy()
{
    return m_VideoLabelView && m_VideoLabelView->scanOperation()
           && m_VideoLabelView->scanOperation()->isRunning();
}

void QorVistolenDev::SetBright(int)
{
    if (!m_VideoCapture)
        return;
    m_BrightRate += 10;
    if (m_BrightRate > 100)
        m_BrightRate = 10;
    m_VideoCapture->setBrightness(m_BrightRate);
}

void QorVistolenDev::changeResolution(QSize) {}

void QorVistolenDev::setCameraParam() {}

// ---- options and view ------------------------------------------------------------------------

void QorVistolenDev::SetCutType(int type)
{
    m_CutType = type;
    qvdev::g_searchOutline = type == 1;
    if (!m_VideoLabelView)
        return;
    m_VideoLabelView->SetCutType(type);
    m_VideoLabelView->setCutRect(QRect());
    m_VideoLabelView->SetCutMode(type);
}

void QorVistolenDev::SetColorType(int type)
{
    if (m_VideoLabelView)
        m_VideoLabelView->SetColorType(type);
}

void QorVistolenDev::SetFormatType(int type)
{
    if (m_VideoLabelView)
        m_VideoLabelView->SetFormatType(type);
}

void QorVistolenDev::SetDelBgColor(int on)
{
    if (m_VideoLabelView)
        m_VideoLabelView->SetDelBgColor(on);
}

void QorVistolenDev::SetDelBlackEdge(int on)
{
    if (m_VideoLabelView)
        m_VideoLabelView->SetDelBlackEdge(on);
}

void QorVistolenDev::SetDelNoise(int on)
{
    if (m_VideoLabelView)
        m_VideoLabelView->SetDelNoise(on);
}

void QorVistolenDev::SetDelFilter2d(int on)
{
    if (m_VideoLabelView)
        m_VideoLabelView->SetDelFilter2d(on);
}

void QorVistolenDev::SetRotateAngle(int angle)
{
    if (m_VideoLabelView)
        m_VideoLabelView->SetRotateAngle(angle);
}

void QorVistolenDev::SetDpi(int index)
{
    static const int dpis[] = {100, 200, 300, 400, 500, 600};
    const int dpi = index >= 1 && index <= 5 ? dpis[index] : 100;
    if (m_VideoLabelView)
        m_VideoLabelView->SetDpi(dpi);
}

void QorVistolenDev::SetImageSize(int width, int height)
{
    if (m_VideoLabelView)
        m_VideoLabelView->SetImageSize(width, height);
}

int QorVistolenDev::GetCutType()
{
    return m_VideoLabelView ? m_VideoLabelView->GetCutType() : 0;
}

int QorVistolenDev::GetColorType()
{
    return m_VideoLabelView ? m_VideoLabelView->GetColorType() : 0;
}

int QorVistolenDev::GetFormatType()
{
    return m_VideoLabelView ? m_VideoLabelView->GetFormatType() : 0;
}

int QorVistolenDev::GetDpi()
{
    return m_VideoLabelView ? m_VideoLabelView->GetDpi() : 0;
}

int QorVistolenDev::GetRotateAngle()
{
    return m_VideoLabelView ? m_VideoLabelView->GetRotateAngle() : 0;
}

int QorVistolenDev::GetDelBgColor()
{
    return m_VideoLabelView ? m_VideoLabelView->GetDelBgColor() : 0;
}

int QorVistolenDev::GetDelBlackEdge()
{
    return m_VideoLabelView ? m_VideoLabelView->GetDelBlackEdge() : 0;
}

int QorVistolenDev::GetDelNoise()
{
    return m_VideoLabelView ? m_VideoLabelView->GetDelNoise() : 0;
}

int QorVistolenDev::GetDelFilter2d()
{
    return m_VideoLabelView ? m_VideoLabelView->GetDelFilter2d() : 0;
}

void QorVistolenDev::OnLeftRotate()
{
    if (m_VideoLabelView)
        m_VideoLabelView->OnLeftRotate();
}

void QorVistolenDev::OnRightRotate()
{
    if (m_VideoLabelView)
        m_VideoLabelView->OnRightRotate();
}

void QorVistolenDev::OnZoomInImage()
{
    if (m_VideoLabelView)
        m_VideoLabelView->OnZoomInImage();
}

void QorVistolenDev::OnZoomOutImage()
{
    if (m_VideoLabelView)
        m_VideoLabelView->OnZoomOutImage();
}

void QorVistolenDev::OnBestSize()
{
    if (m_VideoLabelView)
        m_VideoLabelView->OnBestSize();
}

void QorVistolenDev::OnTrueSize()
{
    if (m_VideoLabelView)
        m_VideoLabelView->OnTrueSize();
}

void QorVistolenDev::OnPresetImage()
{
    if (m_VideoLabelView)
        m_VideoLabelView->OnPresetImage();
}

// ---- video recording and web display -----------------------------------------------------------

int QorVistolenDev::StartVideoRecord(std::string path)
{
    return m_CameraThread ? m_CameraThread->StartVideoRecord(path) : 0;
}

int QorVistolenDev::StopVideoRecord()
{
    return m_CameraThread ? m_CameraThread->StopVideoRecord() : 0;
}

void QorVistolenDev::SetWebDisplayView(bool on)
{
    m_WebDisplayView = on;
    if (m_VideoLabelView)
        m_VideoLabelView->SetWebDisplayView(on);
}

void QorVistolenDev::setWebFormSize(int width, int height)
{
    m_WebMainFormWidth = width;
    m_WebMainFormHeight = height;
    if (m_VideoLabelView)
        m_VideoLabelView->setFixedSize(width, height);
}

void QorVistolenDev::setWebCutRect(int x, int y, int width, int height)
{
    if (m_VideoLabelView)
        m_VideoLabelView->setWebCutRect(QRect(x, y, width, height));
}

void QorVistolenDev::setWebMoveOffet(int dx, int dy)
{
    if (m_VideoLabelView)
        m_VideoLabelView->addMoveOffset(dx, dy);
}
