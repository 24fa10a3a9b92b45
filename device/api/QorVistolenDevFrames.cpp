// The frame path of the exported device class and the requests served from the last frame.

#include "QorVistolenDev.h"

#include "api/FramePath.h"
#include "capture/VideoDevice.h"
#include "preview/VideoLabelView.h"

#include <QCoreApplication>
#include <QPixmap>

namespace qvdev {
extern std::atomic<bool> g_shuttingDown;

namespace {

// The one-slot mailbox between the streaming thread and the GUI thread, guarded by the frame
// mutex: the newest picture waits in it, and only one queued call is ever outstanding.
QImage g_pendingPreview;
bool g_previewPosted = false;

// Lives on the GUI thread for the rest of the process (never deleted, so a queued call never
// finds it gone); queued preview calls go through it.
QObject* guiReceiver()
{
    static QObject* receiver = new QObject;
    return receiver;
}

} // namespace

// Made on the GUI thread by the device object's constructor, before any frame can arrive.
void ensureGuiReceiver()
{
    guiReceiver();
}
} // namespace qvdev

void QorVistolenDev::processFrame(unsigned char* buffer, int length, VideoDevice* device)
{
    handleFrame(buffer, length, device);
}

void QorVistolenDev::handleFrame(unsigned char* buffer, int length, VideoDevice* device)
{
    if (!buffer || !device || length <= 0 || qvdev::g_shuttingDown)
        return;
    // The format changes only while the branch is stopped, so reading it here is safe.
    const QImage image = decodeCameraFrame(buffer, length, device->currentFormat, QSize(m_CameraWidth, m_CameraHeight));
    if (image.isNull())
        return;
    {
        // The decoded picture belongs to this call alone, so sharing it is as good as a copy.
        QMutexLocker lock(&m_frameMutex);
        m_frame = image;
    }
    postPreview(image);
}

void QorVistolenDev::showPendingPreview()
{
    QImage image;
    {
        QMutexLocker lock(&m_frameMutex);
        image = qvdev::g_pendingPreview;
        qvdev::g_pendingPreview = QImage();
        qvdev::g_previewPosted = false;
    }
    if (image.isNull() || !m_VideoLabelView || qvdev::g_shuttingDown)
        return;
    const QPixmap pixmap = QPixmap::fromImage(image);
    if (!pixmap.isNull())
        m_VideoLabelView->pushPixmap(pixmap, m_CutType);
}

void QorVistolenDev::postPreview(const QImage& image)
{
    bool post = false;
    {
        QMutexLocker lock(&m_frameMutex);
        qvdev::g_pendingPreview = image;
        if (!qvdev::g_previewPosted) {
            qvdev::g_previewPosted = true;
            post = true;
        }
    }
    if (post)
        QMetaObject::invokeMethod(qvdev::guiReceiver(), &QorVistolenDev::showPendingPreview, Qt::QueuedConnection);
}

void QorVistolenDev::serveRequest(void (VideoLabelView::*mark)())
{
    if (!m_VideoLabelView)
        return;
    (m_VideoLabelView->*mark)();
    // A shallow copy under the lock; the preview converts it outside.
    QImage frame;
    {
        QMutexLocker lock(&m_frameMutex);
        frame = m_frame;
    }
    m_VideoLabelView->HandlerCapture(frame);
}

void QorVistolenDev::SetCapture()
{
    serveRequest(&VideoLabelView::SetCapture);
}

void QorVistolenDev::SetExportImg()
{
    serveRequest(&VideoLabelView::SetExportImg);
}

void QorVistolenDev::SetExportPdf()
{
    serveRequest(&VideoLabelView::SetExportPdf);
}

void QorVistolenDev::SetExportOcr()
{
    serveRequest(&VideoLabelView::SetExportOcr);
}

void QorVistolenDev::SetBarcode()
{
    serveRequest(&VideoLabelView::SetBarcode);
}

void QorVistolenDev::SetQrcode()
{
    serveRequest(&VideoLabelView::SetQrcode);
}
