#include "processing/ScanJob.h"

#include "processing/CaptureFile.h"
#include "processing/CaptureRules.h"
#include "processing/CaptureSteps.h"
#include "processing/CodeReader.h"
#include "processing/PageFilters.h"

#include <QDebug>

#include <opencv2/imgproc.hpp>

#include <exception>

namespace qv::proc {

namespace {

void logCutError(const std::exception& e)
{
    qDebug().noquote() << "getCorrectMat:error" << QString::fromLocal8Bit(e.what());
}

// Background-colour removal, then black-edge removal, in place, as switched on.
void cleanUp(cv::Mat& image, const ScanSettings& s)
{
    if (s.delBgColor == 1)
        deleteBackgroundColor(image);
    if (s.delBlackEdge == 1)
        deleteBlackEdge(image);
}

// Noise removal, colour output and the write of one cut (or uncut) image.
bool finishAndWrite(const cv::Mat& image, const ScanSettings& s, CaptureFile& file,
                    const CaptureFormat& format)
{
    const cv::Mat out = applyColorType(denoise(image, s.delNoise), s.colorType);
    return file.write(out, format.writeParams);
}

// Automatic cut: find the page, clean up, straighten it and cut it out. A write that throws inside the guarded block falls back to the uncut
// image like any other error there; one that answers false (a missing folder) fails the job.
bool saveAutomaticCut(cv::Mat& work, const ScanSettings& s, CaptureFile& file,
                      const CaptureFormat& format, ScanResult& result)
{
    try {
        // The page is found in the frame as captured, before any clean-up changes it.
        const bool background = s.delBgColor == 1;
        const cv::RotatedRect page = background ? detectDocumentAndDeleteBackground(work) : detectDocument(work);
        result.autoCutRect = page;
        const DeskewPlan plan = deskewPlan(page);
        if (s.delBlackEdge == 1)
            deleteBlackEdge(work);
        return finishAndWrite(deskew(work, page, plan), s, file, format);
    } catch (const std::exception& e) {
        logCutError(e);
        return file.write(work, format.writeParams);
    }
}

// Manual cut: clean up, then crop to the operator's rectangle (the whole image when it is too
// small); a PDF crop wider than 1920 becomes 1920 x 1080.
bool saveManualCut(cv::Mat& work, const ScanSettings& s, CaptureFile& file,
                   const CaptureFormat& format)
{
    cleanUp(work, s);
    try {
        cv::Mat crop = work(manualCropRect(s.cutRect, work.size()));
        if (s.command == QLatin1String("exportpdf") || format.extension == QLatin1String("pdf")) {
            const cv::Size size = pdfCropSize(crop.size());
            if (size != crop.size())
                cv::resize(crop, crop, size, 0, 0, cv::INTER_LINEAR);
        }
        return finishAndWrite(crop, s, file, format);
    } catch (const std::exception& e) {
        logCutError(e);
        return file.write(work, format.writeParams);
    }
}

void runJob(const ScanSettings& s, cv::Mat& frame, QTime now, ScanResult& result)
{
    if (s.command == QLatin1String("barcode") || s.command == QLatin1String("qrcode")) {
        const CodeKind kind =
            s.command == QLatin1String("barcode") ? CodeKind::Barcode : CodeKind::Qrcode;
        QString text;
        result.ok = findCode(frame, kind, text);
        result.path = text;
        return;
    }

    const CaptureFormat format = captureFormat(s.formatType);
    const QString wanted =
        capturePath(s.folder, now.isNull() ? QTime::currentTime() : now, format.extension);
    // Written under a temporary name, finished there, then put in place without replacing an
    // earlier picture of the same name.
    CaptureFile file(wanted);
    if (frame.empty()) {
        qDebug() << "ScanOperation::run: empty frame";
        return;
    }

    cv::Mat work = applyRotation(frame, s.rotateAngle);
    frame.release();
    bool written = false;
    if (s.cutType == 1) {
        written = saveAutomaticCut(work, s, file, format, result);
    } else if (s.cutType == 2) {
        written = saveManualCut(work, s, file, format);
    } else {
        cleanUp(work, s);
        written = finishAndWrite(work, s, file, format);
    }
    if (written && needsDensityPatch(format.extension, s.dpi))
        patchJfifDensity(file.stagedPath(), s.dpi);
    const QString path = written ? file.publish() : QString();
    if (path.isEmpty()) {
        qDebug().noquote() << "ScanOperation::run: not written" << wanted;
        return;
    }
    result.path = path;
    result.ok = true;
}

} // namespace

ScanResult runScanJob(const ScanSettings& settings, cv::Mat frame, QTime now)
{
    ScanResult result;
    result.action = settings.command;
    if (settings.command.isEmpty())
        return result;
    result.emitted = true;
    try {
        runJob(settings, frame, now, result);
    } catch (const std::exception& e) {
        qDebug().noquote() << "ScanOperation::run:error" << QString::fromLocal8Bit(e.what());
        result.path.clear();
        result.ok = false;
    } catch (...) {
        qDebug() << "ScanOperation::run:error";
        result.path.clear();
        result.ok = false;
    }
    return result;
}

} // namespace qv::proc
