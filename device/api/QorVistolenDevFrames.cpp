// The frame path of the exported device class and the requests served from the last frame.

#include "QorVistolenDev.h"

#include "api/FramePath.h"
#include "capture/VideoDevice.h"
#include "preview/PageOutline.h"
#include "preview/VideoLabelView.h"

#include <QCoreApplication>
#include <QPixmap>

namespace qvdev {
extern std::atomic<bool> g_shuttingDown;

// Whether the streaming thread searches each preview picture for the document outline: the cut
// type last set is the automatic one. Written on the GUI thread by SetCutType.
std::atomic<bool> g_searchOutline{false};

// The one-slot mailbox between the streaming thread and the GUI thread, guarded by the frame
// mutex: the newest picture waits in it with the frame it came from and the outline found on it,
// and only one queued call is ever outstanding.
struct PendingPreview
{
    std::shared_ptr<const CameraFrame> frame;
    QImage picture;
    QSize fullSize;
    bool searched = false; // `corners` holds the search's answer for `picture`
    std::optional<qv::preview::PageCorners> corners;
};

namespace {

PendingPreview g_pendingPreview;
bool g_previewPosted = false;

// The size, in full-frame pixels, at which the preview showed the last frame: the next frame is
// decoded just large enough for it. Written on the GUI thread, read on the streaming thread;
// 0 x 0 (nothing shown yet) decodes at full size.
std::atomic<int> g_shownWidth{0};
std::atomic<int> g_shownHeight{0};

// Lives on the GUI thread for the rest of the process (never deleted, so a queued call never
// finds it gone); queued preview calls go through it.
QObject* guiReceiver()
{
    static QObject* receiver = new QObject;
    return receiver;
}

bool covers(QSize picture, QSize wanted)
{
    return picture.width() >= wanted.width() && picture.height() >= wanted.height();
}

} // namespace

// Made on the GUI thread by the device object's constructor, before any frame can arrive.
void ensureGuiReceiver()
{
    guiReceiver();
    qv::preview::rememberPixmapFormats();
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
    auto frame = CameraFrame::make(buffer, length, device->currentFormat, QSize(m_CameraWidth, m_CameraHeight));
    // Decoded only as large as the preview shows it; a frame that does not decode is dropped
    // here, so the kept frame is always one that does.
    qvdev::PendingPreview preview;
    preview.picture = frame->preview(QSize(qvdev::g_shownWidth, qvdev::g_shownHeight), &preview.fullSize);
    if (preview.picture.isNull())
        return;
    {
        QMutexLocker lock(&m_frameMutex);
        m_frame = frame;
    }
    // The page search is the costly part of showing a frame with the automatic cut: it runs here,
    // on the picture the GUI thread will show, so that the GUI thread only draws the corners.
    // Only where the pixmap made from the picture holds its very colours; otherwise the GUI
    // thread searches the pixmap as before.
    if (qvdev::g_searchOutline && qv::preview::pixmapKeepsColours(preview.picture)) {
        preview.corners = qv::preview::findPageCorners(preview.picture);
        preview.searched = true;
    }
    preview.frame = std::move(frame);
    postPreview(std::move(preview));
}

void QorVistolenDev::showPendingPreview()
{
    qvdev::PendingPreview pending;
    {
        QMutexLocker lock(&m_frameMutex);
        pending = std::move(qvdev::g_pendingPreview);
        qvdev::g_pendingPreview = qvdev::PendingPreview{};
        qvdev::g_previewPosted = false;
    }
    if (pending.picture.isNull() || !m_VideoLabelView || qvdev::g_shuttingDown)
        return;
    const QSize shown = m_VideoLabelView->shownFrameSize(pending.fullSize);
    qvdev::g_shownWidth = shown.width();
    qvdev::g_shownHeight = shown.height();
    // The view grew (zoom, 1:1, a larger widget) since this frame was decoded: decode it again
    // rather than enlarge a reduced picture. The outline found on the old picture does not go with
    // the new one.
    if (!shown.isEmpty() && pending.picture.size() != pending.fullSize && !qvdev::covers(pending.picture.size(), shown)) {
        pending.picture = pending.frame->preview(shown, &pending.fullSize);
        pending.searched = false;
    }
    const QPixmap pixmap = QPixmap::fromImage(pending.picture);
    if (pixmap.isNull())
        return;
    // A picture not searched on the way (decoded before the automatic cut was turned on, decoded
    // again just now, or one whose pixmap would not keep its colours) is searched by the widget.
    if (pending.searched)
        m_VideoLabelView->pushFrame(pixmap, pending.fullSize, m_CutType, pending.corners);
    else
        m_VideoLabelView->pushFrame(pixmap, pending.fullSize, m_CutType);
}

void QorVistolenDev::postPreview(qvdev::PendingPreview&& preview)
{
    bool post = false;
    {
        QMutexLocker lock(&m_frameMutex);
        qvdev::g_pendingPreview = std::move(preview);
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
    // Only the pointer is copied under the lock; the worker decodes the frame on its thread.
    std::shared_ptr<const CameraFrame> frame;
    {
        QMutexLocker lock(&m_frameMutex);
        frame = m_frame;
    }
    m_VideoLabelView->HandlerCapture(qv::proc::FrameSourcePtr(frame));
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
