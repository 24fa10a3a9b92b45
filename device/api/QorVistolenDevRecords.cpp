// The slots of the exported device class that turn results into records for the program.

#include "QorVistolenDev.h"

#include "capture/CameraThread.h"
#include "preview/VideoLabelView.h"
#include "processing/HandlerImage.h"
#include "upload/ALPostFile.h"
#include "upload/OcrEndpoint.h"

#include <QDebug>

#include <opencv2/imgproc.hpp>

#include <exception>

// The record is passed by address and every caller here builds it as a local, so the program's
// handler must copy whatever it keeps before it returns.
void QorVistolenDev::sendRecord(ScannerCb& record)
{
    if (m_ResultCallback)
        m_ResultCallback(&record);
}

// Nothing is built without a handler. An OCR export is answered later, by the upload's reply in
// replyFinished, while every other action is answered at once.
void QorVistolenDev::takeCaptureSlot(QString action, QString path, bool iSuccess)
{
    if (!m_ResultCallback)
        return;
    if (action == QLatin1String("exportocr")) {
        if (path.isEmpty() || !iSuccess) {
            // The page could not be saved: answer now rather than post nothing.
            ScannerCb record;
            record.type = "exportocr";
            record.code = 1;
            record.message = "The page could not be saved for text recognition.";
            sendRecord(record);
            return;
        }
        // Each OCR request gets its own upload object, and m_ALPostFile points only at the newest
        // one.
        auto* upload = new ALPostFile;
        m_ALPostFile = upload;
        connect(upload, &ALPostFile::sigReplyMessage, this, &QorVistolenDev::replyFinished);
        // Released on every path, answered or not, once control has left its own signal; a newer
        // pending upload stays.
        connect(upload, &ALPostFile::sigUploadDone, upload, [upload] {
            upload->deleteLater();
            if (m_ALPostFile == upload)
                m_ALPostFile = nullptr;
        });
        upload->setServerAddr(ocrEndpoint());
        upload->setPostFilePath(path);
        return;
    }
    ScannerCb record;
    // For codes, the path argument carries the decoded text, and the code is 1 on failure whatever
    // text it holds.
    if (action == QLatin1String("barcode") || action == QLatin1String("qrcode")) {
        record.type = "barorqrcode";
        record.code = iSuccess ? 0 : 1;
        record.command = action.toLocal8Bit().toStdString();
        record.result = path.toLocal8Bit().toStdString();
    } else {
        // Success only for a file that was written; a failed save carries no path.
        const bool saved = iSuccess && !path.isEmpty();
        record.type = "takecapture";
        record.code = saved ? 0 : 1;
        record.command = action.toLocal8Bit().toStdString();
        record.result = saved ? path.toLocal8Bit().toStdString() : std::string();
    }
    sendRecord(record);
}

// Builds the same record as the code branch of takeCaptureSlot, for results that arrive without a
// file.
void QorVistolenDev::scannerCallBackSlot(QString action, QString result, bool iSuccess)
{
    if (!m_ResultCallback)
        return;
    ScannerCb record;
    record.type = "barorqrcode";
    record.code = iSuccess ? 0 : 1;
    record.command = action.toLocal8Bit().toStdString();
    record.result = result.toLocal8Bit().toStdString();
    sendRecord(record);
}

// The reply's code goes to the program unchanged, and its message is sent as UTF-8 where the other
// records use the local 8-bit encoding.
void QorVistolenDev::replyFinished(int retCode, QString msg)
{
    if (m_ResultCallback) {
        ScannerCb record;
        record.type = "exportocr";
        record.code = retCode;
        record.message = msg.toUtf8().toStdString();
        sendRecord(record);
    }
}

// Turns the shown picture into an RGB matrix and sends the part that the web form's window covers,
// measured in picture pixels.
void QorVistolenDev::slot_backImage(QPixmap pixmap, int, int, int ptInterval_x, int ptInterval_y, double scaledValue,
                                    double zoomValue)
{
    try {
        if (pixmap.isNull())
            return;
        HandlerImage handler;
        cv::Mat mat = handler.qPixmapToCvMat(pixmap, true);
        if (mat.empty())
            return;
        cv::cvtColor(mat, mat, cv::COLOR_BGR2RGB);
        if (!m_ResultCallback)
            return;
        // A negative offset means the picture has moved left or up, and it is turned into a
        // picture coordinate by undoing both scales: -300 with zoom 1.5 and scale 2.0 gives 100. A
        // zero or positive offset, or a zero scale, starts at 0.
        const auto origin = [zoomValue, scaledValue](int interval) {
            if (interval >= 0 || zoomValue == 0.0 || scaledValue == 0.0)
                return 0;
            return int(double(-interval) / zoomValue / scaledValue);
        };
        // The window is as large as the web form, 600 x 400 unless setWebFormSize changed it.
        const cv::Rect view(origin(ptInterval_x), origin(ptInterval_y), m_WebMainFormWidth, m_WebMainFormHeight);
        const cv::Rect whole(0, 0, mat.cols, mat.rows);
        cv::Mat output;
        if (handler.rectInside(view, whole)) {
            output = mat.clone();
        } else {
            // The overlap is clipped again to the matrix bounds so that mat(r) cannot reach past
            // the picture.
            cv::Rect r = handler.intersectRects(view, whole);
            r.width = std::min(r.width, mat.cols - r.x);
            r.height = std::min(r.height, mat.rows - r.y);
            // An empty overlap, or one of at most 100 pixels such as 10 x 10, sends the whole
            // picture instead.
            if (r.width <= 0 || r.height <= 0 || r.width * r.height <= 100)
                r = whole;
            output = mat(r).clone();
        }
        if (output.empty())
            return;
        ScannerCb record;
        record.type = "videoview";
        record.code = 1;
        // Only non-negative offsets are reported; a picture moved left or up reports 0 here and is
        // shifted through the crop instead.
        record.imageX = ptInterval_x >= 0 ? ptInterval_x : 0;
        record.imageY = ptInterval_y >= 0 ? ptInterval_y : 0;
        record.imageWidth = output.cols;
        record.imageHeight = output.rows;
        // The data belongs to `output`, a local matrix, so it stays valid only until the handler
        // returns.
        record.imageData = output.data;
        sendRecord(record);
    } catch (const std::exception& e) {
        qDebug().noquote().nospace() << "slot_backImage:error" << e.what();
    }
}

// Frames from the camera thread arrive as matrices. They are dropped once Clear has set m_IsClose,
// and also when the widget is gone.
void QorVistolenDev::Slot_OnImageCapture(QVariant varValue)
{
    try {
        if (!varValue.canConvert<cv::Mat>() || m_IsClose || !m_VideoLabelView)
            return;
        cv::Mat mat = varValue.value<cv::Mat>();
        if (mat.empty())
            return;
        // The view's processing may reject the frame (0) or empty it, and in both cases nothing is
        // shown.
        if (m_VideoLabelView->HandlerCaptureMat(mat) == 0 || mat.empty())
            return;
        // With the automatic cut, the four corners of the view's rotated cut rectangle are joined
        // into a green outline, 6 pixels thick.
        if (m_CutType == 1) {
            cv::Point2f corners[4];
            m_VideoLabelView->autoCutRect().points(corners);
            for (int i = 0; i < 4; ++i)
                cv::line(mat, corners[i], corners[(i + 1) % 4], cv::Scalar(0, 255, 0), 6, cv::LINE_8);
        }
        QImage image;
        // copy() detaches the image from the matrix data, which is freed when `rgb` or `mat` goes
        // out of scope.
        if (mat.channels() == 3) {
            cv::Mat rgb;
            cv::cvtColor(mat, rgb, cv::COLOR_BGR2RGB);
            if (!rgb.empty())
                image = QImage(rgb.data, rgb.cols, rgb.rows, int(rgb.step), QImage::Format_RGB888).copy();
        } else {
            image = QImage(mat.data, mat.cols, mat.rows, int(mat.step), QImage::Format_Indexed8).copy();
        }
        // The picture is mirrored left to right before the view gets it.
        if (!image.isNull())
            m_VideoLabelView->pushImage(image.mirrored(true, false));
    } catch (const std::exception& e) {
        qDebug().noquote().nospace() << "CameraThread:" << e.what();
    }
}

void QorVistolenDev::sendOperate(const char* command, const char* message)
{
    ScannerCb record;
    record.type = "operate";
    record.code = 0;
    record.command = command;
    record.message = message;
    sendRecord(record);
}

// Reached through the camera thread's started signal and silenced after Clear, as are the other
// device notices below.
void QorVistolenDev::Slot_OpenDevice()
{
    if (!m_ResultCallback || m_IsClose)
        return;
    sendOperate("opendevice");
}

void QorVistolenDev::Slot_CloseDevice()
{
    if (!m_ResultCallback || m_IsClose)
        return;
    if (m_VideoLabelView)
        m_VideoLabelView->clearPixmap();
    sendOperate("closedevice");
}

void QorVistolenDev::Slot_CameraError()
{
    if (!m_ResultCallback || m_IsClose)
        return;
    if (m_VideoLabelView)
        m_VideoLabelView->clearPixmap();
    sendOperate("devicefailed", "Device failed!");
}

// A failure reported by the view is sent to the program exactly like a camera error.
void QorVistolenDev::slot_backFailed()
{
    if (!m_ResultCallback || m_IsClose)
        return;
    if (m_VideoLabelView)
        m_VideoLabelView->clearPixmap();
    sendOperate("devicefailed", "Device failed!");
}
