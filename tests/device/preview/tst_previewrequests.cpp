// Requests served through a real capture worker, and the manual crop rectangle: editing it with
// the mouse, and the size of the file saved for a rectangle drawn at a zoom and a fit.

#include "JpegBytes.h"
#include "QvTest.h"

#include "LogCapture.h"
#include "PreviewFixtures.h"

#include "api/FramePath.h"
#include "capture/platform/virtual/VirtualCamera.h"
#include "preview/VideoLabelView.h"
#include "processing/ScanOperation.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSemaphore>
#include <QSignalSpy>

using namespace previewtest;
using qv::preview::RequestKind;

namespace {

// A worker whose jobs wait at a gate, so that a test can ask while one runs.
class GatedScanOperation : public ScanOperation
{
public:
    // Releases far more permits than any test takes, so a job still held at the gate runs through,
    // then waits for the worker's run to end before the semaphore is destroyed with the object.
    ~GatedScanOperation() override
    {
        gate.release(1000);
        wait();
    }
    // Starts with no permits: each run blocks here until the test calls release(), which is how a
    // test keeps a job running while it sends more requests.
    QSemaphore gate;

protected:
    void run() override
    {
        // Takes one permit per job, so two jobs need two releases; the normal work only starts
        // after it.
        gate.acquire();
        ScanOperation::run();
    }
};

// Maps the command names used in the test steps, and in the answers' first field, to request
// kinds; iterating it visits all six kinds, which anyPending relies on.
const QHash<QString, RequestKind>& kinds()
{
    static const QHash<QString, RequestKind> table = {
        {"capture", RequestKind::Capture},     {"exportimg", RequestKind::ExportImg},
        {"exportpdf", RequestKind::ExportPdf}, {"exportocr", RequestKind::ExportOcr},
        {"barcode", RequestKind::Barcode},     {"qrcode", RequestKind::Qrcode}};
    return table;
}

// One view setter per kind, so a step name looked up in kinds() turns into the same call a user
// action would make.
void request(VideoLabelView& view, RequestKind kind)
{
    switch (kind) {
    case RequestKind::Capture: view.SetCapture(); break;
    case RequestKind::ExportImg: view.SetExportImg(); break;
    case RequestKind::ExportPdf: view.SetExportPdf(); break;
    case RequestKind::ExportOcr: view.SetExportOcr(); break;
    case RequestKind::Barcode: view.SetBarcode(); break;
    case RequestKind::Qrcode: view.SetQrcode(); break;
    }
}

bool anyPending(const VideoLabelView& view)
{
    // Iterating a QHash yields its values, so each of the six kinds is checked once.
    for (RequestKind kind : kinds())
        if (view.isRequestPending(kind))
            return true;
    return false;
}

// Waits for the one answer of a started job.
bool nextAnswer(QSignalSpy& spy, QList<QVariant>& answer)
{
    // Waits only when no answer is queued yet, for up to 30 s; takeFirst removes the answer, so
    // the next call returns the following one rather than the same.
    if (spy.isEmpty() && !spy.wait(30000))
        return false;
    answer = spy.takeFirst();
    return true;
}

// A camera frame kept as the camera sent it (MJPG), for a request to decode on the worker.
qv::proc::FrameSourcePtr keptFrame(const QByteArray& jpeg, bool flipH = false, QSize delivery = QSize())
{
    // Only the subtype and the flip flag are set; an empty delivery size is passed on as it is.
    VideoFormat format;
    format.subtype = vcap::MEDIASUBTYPE_MJPG;
    format.flipHorizontal = flipH;
    return std::make_shared<CameraFrame>(reinterpret_cast<const unsigned char*>(jpeg.constData()),
                                         int(jpeg.size()), format, delivery);
}

QByteArray jpegOf(const QImage& image)
{
    // Quality 95, the same for every frame these tests encode.
    return qvtest::jpegOf(image, 95);
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    // A missing or unreadable file gives an empty array, which the caller rejects before comparing
    // two files.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void resetOptions(VideoLabelView& view)
{
    // Puts every option back to its first value, png aside, and is called at the start and end of
    // tests so that options one test sets do not carry over to the next.
    view.SetCutType(0);
    view.SetCutMode(0);
    view.SetColorType(0);
    view.SetFormatType(2); // png: lossless, no density rewrite
    view.SetDpi(0);
    view.SetDelBgColor(0);
    view.SetDelBlackEdge(0);
    view.SetDelNoise(0);
    view.SetDelFilter2d(0);
}

} // namespace

class PreviewRequestsTest : public QObject
{
    Q_OBJECT
private slots:
    void arbitration_data();
    void arbitration();
    void requestWhileTheWorkerIsBusyIsDropped();

    void drawNewRectangle();
    void dragUpLeftIsRefusedAndTheSmallRectangleIsDrawn();
    void hoverCursors_data();
    void hoverCursors();
    void moveAndResize();
    void cutModeEmptiesTheRectangleOnlyOverAPicture();

    void savedCrop_data();
    void savedCrop();
    void savedPictureIsTheSameFromTheKeptFrame_data();
    void savedPictureIsTheSameFromTheKeptFrame();

    void cameraThreadPath();
};

void PreviewRequestsTest::arbitration_data()
{
    // Steps "<request><+ with a frame | - before the first frame><served command or nothing>".
    QTest::addColumn<QString>("steps");
    // Trace: barcode without a frame serves nothing and stays pending; the frame with capture
    // serves capture though barcode came first; the next frame serves the waiting barcode before
    // the new qrcode; the last serves qrcode.
    QTest::newRow("barcode waits, capture first, then barcode before qr")
        << "barcode- capture+capture qrcode+barcode qrcode+qrcode";
    QTest::newRow("capture before text recognition")
        << "capture- exportocr+capture exportocr+exportocr";
    // All six are requested before any frame; after that each frame with a qrcode request serves
    // exactly one kind, in the fixed order, while the repeated qrcode stays a single pending
    // request.
    QTest::newRow("full order")
        << "qrcode- barcode- exportocr- exportpdf- exportimg- capture- qrcode+capture "
           "qrcode+exportimg qrcode+exportpdf qrcode+exportocr qrcode+barcode qrcode+qrcode";
    // The second capture- and barcode- add nothing: one answer per kind comes back, capture first,
    // and nothing is left pending.
    QTest::newRow("no frame serves nothing") << "capture- capture- barcode- barcode+capture "
                                                "barcode+barcode";
}

void PreviewRequestsTest::arbitration()
{
    QFETCH(QString, steps);
    VideoLabelView view;
    resetOptions(view);
    QSignalSpy spy(&view, &VideoLabelView::signal_takeCapture);
    const QImage frame = quadrantFrame(QSize(64, 48));

    for (const QString& step : steps.split(' ', Qt::SkipEmptyParts)) {
        // The name must be non-empty, so the sign must come after at least one character.
        const int sign = step.indexOf(QRegularExpression("[+-]"));
        QVERIFY(sign > 0);
        const QString kindName = step.left(sign);
        const bool withFrame = step.at(sign) == '+';
        const QString served = step.mid(sign + 1);
        QVERIFY2(kinds().contains(kindName), qPrintable(step));

        request(view, kinds().value(kindName));
        // A "-" step hands an empty QImage, which must start no job and leave the request pending.
        view.HandlerCapture(withFrame ? frame : QImage());
        if (served.isEmpty()) {
            QVERIFY2(!view.scanOperation()->isRunning(), qPrintable(step));
            // Lets any queued signal arrive before checking that none was sent.
            QCoreApplication::processEvents();
            QCOMPARE(spy.count(), 0);
            continue;
        }
        QList<QVariant> answer;
        QVERIFY2(nextAnswer(spy, answer), qPrintable(step));
        QCOMPARE(answer.at(0).toString(), served);
        // Code searches answer with text and a success flag instead of a file path.
        if (served == "barcode" || served == "qrcode") {
            QCOMPARE(answer.at(1).toString(), QString()); // nothing to decode on this frame
            QCOMPARE(answer.at(2).toBool(), false);
        } else {
            // Capture and export answers carry success and the path of a saved file under the
            // view's picture folder.
            QVERIFY2(answer.at(2).toBool(), qPrintable(step));
            QVERIFY(QFileInfo(answer.at(1).toString()).isFile());
            QVERIFY(answer.at(1).toString().startsWith(view.picPath()));
        }
        // The served kind is cleared; the requested kind stays pending only when another kind was
        // served in its place, as in qrcode+barcode.
        QVERIFY(!view.isRequestPending(kinds().value(served)));
        QCOMPARE(view.isRequestPending(kinds().value(kindName)), served != kindName);
    }
    QVERIFY(!anyPending(view));
}

void PreviewRequestsTest::requestWhileTheWorkerIsBusyIsDropped()
{
    // The gate holds every job at its start until the test releases a permit.
    auto* worker = new GatedScanOperation;
    VideoLabelView view(nullptr, worker);
    resetOptions(view);
    // jpg, so the answer's extension shows which options the running job used.
    view.SetFormatType(0); // jpg
    QSignalSpy spy(&view, &VideoLabelView::signal_takeCapture);
    const QImage frame = quadrantFrame(QSize(64, 48));

    view.SetCapture();
    view.HandlerCapture(frame);
    // The capture job has started and now waits at the gate.
    QVERIFY(worker->isRunning());

    // While the job waits: a request with other options is dropped, and must not reach the job.
    view.SetFormatType(2);
    view.SetBarcode();
    view.HandlerCapture(frame);
    // The barcode request is not kept for later: it is gone, not pending.
    QVERIFY(!view.isRequestPending(RequestKind::Barcode));

    worker->gate.release();
    QList<QVariant> answer;
    QVERIFY(nextAnswer(spy, answer));
    QCOMPARE(answer.at(0).toString(), QStringLiteral("capture"));
    // Still .jpg after the switch to png: the running job kept the options it started with.
    QVERIFY(answer.at(1).toString().endsWith(".jpg"));
    QVERIFY(!worker->isRunning());
    // After events are processed no further answer has come, so the dropped barcode never ran.
    QCoreApplication::processEvents();
    QCOMPARE(spy.count(), 0);

    // The next request is served again.
    worker->gate.release();
    view.SetQrcode();
    view.HandlerCapture(frame);
    QVERIFY(nextAnswer(spy, answer));
    QCOMPARE(answer.at(0).toString(), QStringLiteral("qrcode"));
    QVERIFY(!anyPending(view));
}

namespace {

// A frame 200 x 100 shown 1:1 in a 240 x 120 widget: the picture's corner is at (20, 10).
void showForCutting(VideoLabelView& view)
{
    resetOptions(view);
    view.resize(240, 120);
    view.OnTrueSize();
    view.pushPixmap(QPixmap::fromImage(solidFrame(QSize(200, 100), QColor(0, 0, 60))));
    view.SetCutType(2);
    view.SetCutMode(2);
    // grab() paints the view once, so the picture is laid out before the first mouse event.
    view.grab();
}

} // namespace

void PreviewRequestsTest::drawNewRectangle()
{
    VideoLabelView view;
    showForCutting(view);
    QCOMPARE(view.imageOrigin(), QPoint(20, 10));
    // Widget (100, 80) is picture (80, 70); a new rectangle starts 2 x 2 with its corner two
    // pixels up and left of that point, at (78, 68).
    press(view, QPoint(100, 80));
    QCOMPARE(view.cutRect(), QRect(78, 68, 2, 2));
    // Widget (150, 120) is picture (130, 110), which becomes the bottom-right pixel: QRect's
    // inclusive corners give 130 - 78 + 1 = 53 by 110 - 68 + 1 = 43.
    drag(view, QPoint(150, 120));
    QCOMPARE(view.cutRect(), QRect(QPoint(78, 68), QPoint(130, 110)));
    QCOMPARE(view.cutRect().size(), QSize(53, 43));
    release(view, QPoint(150, 120));
    QCOMPARE(view.cursor().shape(), Qt::ArrowCursor);
    resetOptions(view);
}

void PreviewRequestsTest::dragUpLeftIsRefusedAndTheSmallRectangleIsDrawn()
{
    VideoLabelView view;
    showForCutting(view);
    press(view, QPoint(100, 80));
    // Picture (70, 60) lies up-left of the start and is refused; picture (81, 71) would make a 4 x
    // 4 rectangle, under the five-pixel minimum, so the 2 x 2 one stays.
    drag(view, QPoint(90, 70));
    drag(view, QPoint(101, 81));
    QCOMPARE(view.cutRect(), QRect(78, 68, 2, 2));
    release(view, QPoint(101, 81));
    // Drawn in yellow at the picture's corner plus the rectangle.
    const QImage shot = view.grab().toImage();
    // Widget (98, 78) is the corner (20, 10) plus the rectangle's (78, 68), where the outline is
    // painted; (110, 90) lies past it.
    const QColor c = shot.pixelColor(98, 78);
    QVERIFY2(c.red() > 180 && c.green() > 180 && c.blue() < 120, qPrintable(c.name()));
    QVERIFY(!(shot.pixelColor(110, 90).red() > 180));
    resetOptions(view);
}

void PreviewRequestsTest::hoverCursors_data()
{
    // Rectangle (30, 20, 100, 50) of the picture lies at widget (50, 30) .. (149, 79).
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<int>("cursor");
    // Corner zones reach six pixels in from the corner, so column 143 = 149 - 6 is still the
    // top-right corner.
    QTest::newRow("top-left") << QPoint(50, 30) << int(Qt::SizeFDiagCursor);
    QTest::newRow("top-right") << QPoint(143, 30) << int(Qt::SizeBDiagCursor);
    // On the last column the right edge wins over the top-right corner, as cutHitRegion decides.
    QTest::newRow("last column near the top") << QPoint(149, 31) << int(Qt::SizeHorCursor);
    QTest::newRow("bottom-left") << QPoint(52, 79) << int(Qt::SizeBDiagCursor);
    QTest::newRow("bottom-right") << QPoint(148, 78) << int(Qt::SizeFDiagCursor);
    QTest::newRow("top edge") << QPoint(100, 32) << int(Qt::SizeVerCursor);
    QTest::newRow("bottom edge") << QPoint(100, 79) << int(Qt::SizeVerCursor);
    QTest::newRow("left edge") << QPoint(55, 55) << int(Qt::SizeHorCursor);
    QTest::newRow("inside") << QPoint(100, 55) << int(Qt::OpenHandCursor);
    QTest::newRow("outside") << QPoint(10, 10) << int(Qt::ArrowCursor);
}

void PreviewRequestsTest::hoverCursors()
{
    QFETCH(QPoint, point);
    QFETCH(int, cursor);
    VideoLabelView view;
    showForCutting(view);
    view.setCutRect(QRect(30, 20, 100, 50));
    // A shape that hover never sets, so the comparison shows hover set the cursor, the arrow
    // outside included.
    view.setCursor(Qt::WaitCursor);
    hover(view, point);
    QCOMPARE(int(view.cursor().shape()), cursor);
    resetOptions(view);
}

void PreviewRequestsTest::moveAndResize()
{
    VideoLabelView view;
    showForCutting(view);
    view.setCutRect(QRect(30, 20, 100, 50));

    // Move: press inside, drag, release inside.
    press(view, QPoint(100, 55));
    QCOMPARE(view.cursor().shape(), Qt::ClosedHandCursor);
    // The move is measured from the press point, not the last drag: +10, +5 gives (40, 25), then
    // -10, -5 from the press gives (20, 15).
    drag(view, QPoint(110, 60));
    QCOMPARE(view.cutRect(), QRect(40, 25, 100, 50));
    drag(view, QPoint(90, 50));
    QCOMPARE(view.cutRect(), QRect(20, 15, 100, 50));
    release(view, QPoint(90, 50));
    QCOMPARE(view.cursor().shape(), Qt::OpenHandCursor);

    // Resize by the right edge (now at widget column 20 + 20 + 99 = 139).
    press(view, QPoint(139, 50));
    drag(view, QPoint(160, 50));
    // Widget 160 is picture 140, the new right pixel: width 140 - 20 + 1 = 121.
    QCOMPARE(view.cutRect(), QRect(20, 15, 121, 50));
    release(view, QPoint(150, 50));
    // The release point maps to picture (130, 40), over the rectangle, yet after a resize the
    // cursor goes back to the arrow.
    QCOMPARE(view.cursor().shape(), Qt::ArrowCursor);

    // Resize by the top-left corner; it cannot pass the opposite corner.
    press(view, QPoint(40, 25));
    drag(view, QPoint(30, 20));
    QCOMPARE(view.cutRect(), QRect(QPoint(10, 10), QPoint(140, 64)));
    // Picture (180, 90) lies beyond the bottom-right pixel, so the resize is refused and the
    // rectangle stays.
    drag(view, QPoint(200, 100));
    QCOMPARE(view.cutRect(), QRect(QPoint(10, 10), QPoint(140, 64)));
    release(view, QPoint(200, 100));

    // A pan would move the rectangle with the picture: the hit test follows the pan.
    view.addMoveOffset(10, 0);
    view.setCursor(Qt::WaitCursor);
    hover(view, QPoint(30 + 10, 20)); // the top-left corner, shifted by the pan
    QCOMPARE(view.cursor().shape(), Qt::SizeFDiagCursor);
    resetOptions(view);
}

void PreviewRequestsTest::cutModeEmptiesTheRectangleOnlyOverAPicture()
{
    VideoLabelView view;
    resetOptions(view);
    view.setCutRect(QRect(1, 2, 30, 40));
    view.SetCutMode(2); // nothing shown yet: the rectangle stays
    QCOMPARE(view.cutRect(), QRect(1, 2, 30, 40));
    view.resize(50, 50);
    view.pushPixmap(QPixmap::fromImage(solidFrame(QSize(50, 50), Qt::gray)));
    // With a picture shown, cut mode 2 empties the rectangle to (0, 0, 0, 0) and resets the
    // cursor.
    view.SetCutMode(2);
    QCOMPARE(view.cutRect(), QRect(0, 0, 0, 0));
    QCOMPARE(view.cursor().shape(), Qt::ArrowCursor);
    resetOptions(view);
}

void PreviewRequestsTest::savedCrop_data()
{
    // Frame 1280 x 960 in a 640 x 480 widget: fit 0.5; five zoom steps: 1.25. The shown picture
    // is 800 x 600 with its corner at (-80, -60).
    QTest::addColumn<QRect>("rect");      // set directly; null: drawn with the mouse
    QTest::addColumn<QRect>("frameRect"); // what the worker receives
    QTest::addColumn<QSize>("saved");
    // Reduced: the preview shows a quarter-size decode standing for the frame, and the request
    // decodes the kept camera frame on the worker; the rectangle maps as for the full frame.
    QTest::addColumn<bool>("reduced");
    // The reduced picture shown with the document outline found off the GUI thread: drawing it
    // changes neither the fit nor the mapping.
    QTest::addColumn<bool>("outlined");
    // Three rows per mode: the full frame shown, the reduced picture, and the reduced picture with
    // its outline.
    const bool modes[][2] = {{false, false}, {true, false}, {true, true}};
    for (const auto& mode : modes) {
        const bool reduced = mode[0], outlined = mode[1];
        const char* how = outlined ? ", reduced picture with its outline" : reduced ? ", reduced picture" : "";
        // Frame rectangle = shown / (1.25 x 0.5): 100 / 0.625 = 160, 50 / 0.625 = 80, 400 / 0.625
        // = 640, 300 / 0.625 = 480.
        QTest::addRow("set rectangle%s", how) << QRect(100, 50, 400, 300) << QRect(160, 80, 640, 480)
                                              << QSize(640, 480) << reduced << outlined;
        // Drawn from widget (100, 80) to (300, 200): picture (178, 138), size 203 x 123; divided
        // by 0.625 that is 284.8, 220.8, 324.8, 196.8, truncated to 284, 220, 324, 196.
        QTest::addRow("drawn with the mouse%s", how) << QRect() << QRect(284, 220, 324, 196)
                                                     << QSize(324, 196) << reduced << outlined;
        // The corner cannot be mapped into int range, so the frame rectangle is empty and the
        // whole 1280 x 960 frame is saved.
        QTest::addRow("out of range: the whole frame%s", how)
            << QRect(2000000000, 0, 100, 100) << QRect() << QSize(1280, 960) << reduced << outlined;
    }
}

void PreviewRequestsTest::savedCrop()
{
    QFETCH(QRect, rect);
    QFETCH(QRect, frameRect);
    QFETCH(QSize, saved);
    QFETCH(bool, reduced);
    QFETCH(bool, outlined);
    VideoLabelView view;
    resetOptions(view);
    view.resize(640, 480);
    // Five steps in give zoom 1.25.
    for (int i = 0; i < 5; ++i)
        view.OnZoomInImage();
    const QImage frame = quadrantFrame(QSize(1280, 960));
    // A quarter of the frame's side, 320 x 240; pushFrame also gets the full frame size, so the
    // fit is 640 / 1280 = 0.5, as when the frame itself is shown.
    const QImage picture = frame.scaled(320, 240);
    if (outlined) {
        const auto corners = qv::preview::findPageCorners(picture); // the white quadrant
        QVERIFY(corners);
        view.pushFrame(QPixmap::fromImage(picture), frame.size(), 1, corners);
    } else if (reduced) {
        view.pushFrame(QPixmap::fromImage(picture), frame.size(), 0);
    } else {
        view.pushPixmap(QPixmap::fromImage(frame));
    }
    view.SetCutType(2);
    view.SetCutMode(2);
    view.grab();
    QCOMPARE(view.fitScale(), 0.5);
    // The zoomed picture is 1280 x 0.5 x 1.25 = 800 by 600, centred: (640 - 800) / 2 = -80, (480 -
    // 600) / 2 = -60.
    QCOMPARE(view.imageOrigin(), QPoint(-80, -60));

    if (rect.isNull()) {
        press(view, QPoint(100, 80));
        drag(view, QPoint(300, 200));
        release(view, QPoint(300, 200));
        QCOMPARE(view.cutRect(), QRect(178, 138, 203, 123));
    } else {
        view.setCutRect(rect);
    }
    QCOMPARE(view.frameCutRect(), frameRect);

    QSignalSpy spy(&view, &VideoLabelView::signal_takeCapture);
    view.SetCapture();
    // In the reduced rows the worker gets the full frame as a JPEG to decode, so the saved size
    // follows the full-frame rectangle.
    if (reduced)
        view.HandlerCapture(keptFrame(jpegOf(frame)));
    else
        view.HandlerCapture(frame);
    QList<QVariant> answer;
    QVERIFY(nextAnswer(spy, answer));
    QCOMPARE(answer.at(0).toString(), QStringLiteral("capture"));
    QVERIFY(answer.at(2).toBool());
    const QImage file(answer.at(1).toString());
    // png keeps the exact cropped size.
    QCOMPARE(file.size(), saved);
    resetOptions(view);
}

void PreviewRequestsTest::savedPictureIsTheSameFromTheKeptFrame_data()
{
    QTest::addColumn<int>("cutType");
    QTest::addColumn<int>("rights");
    QTest::addColumn<int>("colorType");
    QTest::addColumn<int>("formatType");
    QTest::addColumn<bool>("cleanups");
    QTest::addColumn<bool>("flipH");
    QTest::addColumn<QSize>("delivery");
    // cutType -1 means a qrcode search instead of a capture; rights is the number of quarter turns
    // to the right; cleanups switches background, black edge and noise removal together.
    QTest::newRow("automatic cut and every cleanup, jpg")
        << 1 << 0 << 0 << 0 << true << false << QSize();
    QTest::newRow("turned, grey, png") << 0 << 1 << 1 << 2 << false << false << QSize();
    QTest::newRow("mirrored camera, black and white, automatic cut")
        << 1 << 0 << 2 << 2 << false << true << QSize();
    // A delivery size 1.125 times the frame's 1632 x 1224.
    QTest::newRow("enlarged delivery, automatic cut and every cleanup")
        << 1 << 0 << 0 << 2 << true << false << QSize(1836, 1377);
    QTest::newRow("code search") << -1 << 0 << 0 << 0 << false << false << QSize();
}

// A request served from the kept camera frame (decoded on the worker's thread) saves the very
// file that the decoded frame itself gave.
void PreviewRequestsTest::savedPictureIsTheSameFromTheKeptFrame()
{
    QFETCH(int, cutType);
    QFETCH(int, rights);
    QFETCH(int, colorType);
    QFETCH(int, formatType);
    QFETCH(bool, cleanups);
    QFETCH(bool, flipH);
    QFETCH(QSize, delivery);
    vcap::VirtualCameraSetup setup;
    // One virtual camera MJPG frame of 1632 x 1224, used by both runs.
    const QByteArray jpeg = vcap::VirtualCameraHub::mjpgFrame(setup, 1632, 1224);
    QVERIFY(!jpeg.isEmpty());
    VideoFormat format;
    format.subtype = vcap::MEDIASUBTYPE_MJPG;
    format.flipHorizontal = flipH;
    // Decoded on the test's thread with the same format and delivery size that keptFrame passes,
    // for the run that hands a decoded image.
    const QImage decoded = decodeCameraFrame(reinterpret_cast<const unsigned char*>(jpeg.constData()),
                                             int(jpeg.size()), format, delivery);
    QVERIFY(!decoded.isNull());

    QList<QByteArray> files;
    QStringList texts;
    // A fresh view per run with the same options, so only the form in which the frame arrives
    // differs.
    for (const bool fromKept : {false, true}) {
        VideoLabelView view;
        resetOptions(view);
        view.resize(400, 300);
        // A code search still sets a cut type, so -1 becomes 0.
        view.SetCutType(cutType < 0 ? 0 : cutType);
        view.SetColorType(colorType);
        view.SetFormatType(formatType);
        view.SetDelBgColor(cleanups ? 1 : 0);
        view.SetDelBlackEdge(cleanups ? 1 : 0);
        view.SetDelNoise(cleanups ? 1 : 0);
        // Each call turns the picture a quarter turn to the right.
        for (int i = 0; i < rights; ++i)
            view.OnRightRotate();
        QSignalSpy spy(&view, &VideoLabelView::signal_takeCapture);
        if (cutType < 0)
            view.SetQrcode();
        else
            view.SetCapture();
        if (fromKept)
            view.HandlerCapture(keptFrame(jpeg, flipH, delivery));
        else
            view.HandlerCapture(decoded);
        QList<QVariant> answer;
        QVERIFY(nextAnswer(spy, answer));
        QVERIFY(answer.at(2).toBool());
        // For a code search the answer's text is the decoded content, not a file path.
        texts << answer.at(1).toString();
        // The file is read at once, before the next run's view exists.
        if (cutType >= 0)
            files << fileBytes(answer.at(1).toString());
        resetOptions(view);
    }
    if (cutType < 0) {
        QVERIFY(!texts.at(0).isEmpty());
        QCOMPARE(texts.at(1), texts.at(0));
        return;
    }
    QVERIFY(!files.at(0).isEmpty());
    // Byte for byte: the same pixels and the same encoding.
    QVERIFY(files.at(0) == files.at(1));
}

void PreviewRequestsTest::cameraThreadPath()
{
    VideoLabelView view;
    resetOptions(view);
    view.resize(100, 50);
    // An empty matrix is rejected with -1; a frame that is accepted gives 1.
    QCOMPARE(view.HandlerCaptureMat(cv::Mat()), -1);

    // A white page on a dark desk, then one that moved: the outline is renewed every third frame.
    auto page = [](int left) {
        cv::Mat m(120, 160, CV_8UC3, cv::Scalar(30, 30, 30));
        m(cv::Rect(left, 30, 60, 60)).setTo(cv::Scalar(255, 255, 255));
        return m;
    };
    view.SetCutType(1);
    QCOMPARE(view.HandlerCaptureMat(page(20)), 1);
    // The first frame sets the outline of the page at columns 20..79.
    const cv::RotatedRect first = view.autoCutRect();
    QVERIFY(first.size.area() > 0);
    QCOMPARE(view.HandlerCaptureMat(page(80)), 1);
    QCOMPARE(view.HandlerCaptureMat(page(80)), 1);
    // Two frames after the move, the outline is still the old one.
    QCOMPARE(view.autoCutRect().center.x, first.center.x);
    QCOMPARE(view.HandlerCaptureMat(page(80)), 1);
    // The third call after the first renews it: the page moved 60 columns, so the centre moves
    // well over 40.
    QVERIFY(view.autoCutRect().center.x > first.center.x + 40);

    // A request on this path is served with the matrix.
    QSignalSpy spy(&view, &VideoLabelView::signal_takeCapture);
    // Cut type 0 saves the whole matrix, 160 x 120 as width by height.
    view.SetCutType(0);
    view.SetCapture();
    QCOMPARE(view.HandlerCaptureMat(page(20)), 1);
    QList<QVariant> answer;
    QVERIFY(nextAnswer(spy, answer));
    QCOMPARE(answer.at(0).toString(), QStringLiteral("capture"));
    QCOMPARE(QImage(answer.at(1).toString()).size(), QSize(160, 120));

    // The outline can also be handed in; other values are ignored.
    const cv::RotatedRect given(cv::Point2f(5, 6), cv::Size2f(7, 8), -30.f);
    // A CutRectStruct holding the rotated rectangle replaces the outline.
    view.slot_autocut_result(QVariant::fromValue<CutRectStruct>(given));
    QCOMPARE(view.autoCutRect().center.y, 6.f);
    // A plain int is not a CutRectStruct, so the outline keeps the height 8 handed in before.
    view.slot_autocut_result(QVariant(42));
    QCOMPARE(view.autoCutRect().size.height, 8.f);

    // Images of this path are fitted to the width and mirrored.
    QImage image = solidFrame(QSize(200, 100), Qt::blue);
    {
        QPainter p(&image);
        p.fillRect(0, 0, 20, 20, Qt::red);
    }
    view.pushImage(image);
    // Fitted to the 100-pixel width: 100 / 200 = 0.5, giving 100 x 50.
    QCOMPARE(view.fitScale(), 0.5);
    const QImage shown = view.shownPixmap().toImage();
    QCOMPARE(shown.size(), QSize(100, 50));
    // The red square painted at the left shows up on the right, so the picture is mirrored left to
    // right.
    QVERIFY(near(shown.pixelColor(97, 2), Qt::red));
    QVERIFY(near(shown.pixelColor(2, 2), Qt::blue));
    resetOptions(view);
}

QV_TEST_MAIN(PreviewRequestsTest)
#include "tst_previewrequests.moc"
