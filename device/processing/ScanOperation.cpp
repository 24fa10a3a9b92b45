/*
 * Each job's settings are stored by the setters under m_settingsMutex. When the job starts, run()
 * copies them, takes the frame and clears the command, so later setters belong to the next job.
 * The job runs the shared runScanJob() and queues its result under a job number.
 * deliverFinishedResults() then emits queued results on the object's own thread after finished().
 * The static methods forward to the processing functions of the same names or purposes.
 */
#include "processing/ScanOperation.h"

#include "processing/CaptureRules.h"
#include "processing/CaptureSteps.h"
#include "processing/CodeReader.h"
#include "processing/PageFilters.h"

#include <QMutexLocker>

using namespace qv::proc;

ScanOperation::ScanOperation(QObject* parent)
    : QThread(parent)
{
    // finished() comes from the worker's thread once run() has returned; handled queued here,
    // the job's thread no longer counts as running and start() succeeds again.
    connect(this, &QThread::finished, this, [this] { deliverFinishedResults(); },
            Qt::QueuedConnection);
}

ScanOperation::~ScanOperation()
{
    // Blocks until a running run() returns, so the job never reads members that are being
    // destroyed.
    wait();
}

// Each setter writes its field under the same lock as run()'s copy, so a job sees each value
// either before or after a setter, never mid-write.
#define QV_SCAN_SETTER(name, field, type)          \
    void ScanOperation::name(type value)           \
    {                                              \
        QMutexLocker locker(&m_settingsMutex);     \
        field = value;                             \
    }

QV_SCAN_SETTER(setFolder, m_folder, const QString&)
QV_SCAN_SETTER(setCommand, m_command, const QString&)
QV_SCAN_SETTER(setFormatType, m_formatType, int)
QV_SCAN_SETTER(setCutType, m_cutType, int)
QV_SCAN_SETTER(setRotateAngle, m_rotateAngle, int)
QV_SCAN_SETTER(setDelBlackEdge, m_delBlackEdge, int)
QV_SCAN_SETTER(setDelBgColor, m_delBgColor, int)
QV_SCAN_SETTER(setColorType, m_colorType, int)
QV_SCAN_SETTER(setDpi, m_dpi, int)
QV_SCAN_SETTER(setDelNoise, m_delNoise, int)
QV_SCAN_SETTER(setDelFilter2d, m_delFilter2d, int)
QV_SCAN_SETTER(setAutoCutRect, m_autoCutRect, const cv::RotatedRect&)
QV_SCAN_SETTER(setCutRect, m_cutRect, const cv::Rect&)

void ScanOperation::setMat(const cv::Mat& mat)
{
    QMutexLocker locker(&m_settingsMutex);
    // Shares the pixels without copying; the pending source is dropped so only one kind of frame
    // waits for the job.
    m_mat = mat;
    m_source.reset();
}

void ScanOperation::setFrameSource(qv::proc::FrameSourcePtr source)
{
    QMutexLocker locker(&m_settingsMutex);
    m_source = std::move(source);
    m_mat.release();
}

#undef QV_SCAN_SETTER

cv::RotatedRect ScanOperation::autoCutRect() const
{
    QMutexLocker locker(&m_settingsMutex);
    return m_autoCutRect;
}

void ScanOperation::run()
{
    // Held for the whole job, it serialises the use of m_decodeBuffer and m_pageScratch.
    QMutexLocker jobLock(&m_mutex);

    ScanSettings settings;
    cv::Mat frame;
    FrameSourcePtr source;
    quint64 job = 0;
    {
        QMutexLocker locker(&m_settingsMutex);
        // Counted under the lock of the copy, starting at 1, so job numbers follow the order in
        // which jobs took their settings.
        job = ++m_jobsStarted;
        settings.folder = m_folder;
        settings.command = m_command;
        settings.formatType = m_formatType;
        settings.cutType = m_cutType;
        settings.rotateAngle = m_rotateAngle;
        settings.delBlackEdge = m_delBlackEdge;
        settings.delBgColor = m_delBgColor;
        settings.colorType = m_colorType;
        settings.dpi = m_dpi;
        settings.delNoise = m_delNoise;
        settings.delFilter2d = m_delFilter2d;
        settings.cutRect = m_cutRect;
        // Cleared so that a start() with no new setCommand() runs nothing.
        m_command.clear();
        frame = m_mat;
        m_mat.release();
        source = std::move(m_source);
        m_source.reset();
    }
    emit jobStarted();
    // No result is queued here, but the job number was counted, so the count of finished() calls
    // stays in step with the count of jobs.
    if (settings.command.isEmpty())
        return;
    if (source) {
        // Decoded into the buffer kept from job to job, which avoids a fresh full-size allocation
        // per capture.
        frame = source->bgr(m_decodeBuffer);
        source.reset();
    }

    // The page filters on this thread use the worker's kept working pictures until run() returns.
    const PageScratchScope scratch(m_pageScratch);
    ScanResult result = runScanJob(settings, frame);
    frame.release();

    QMutexLocker locker(&m_settingsMutex);
    // Only automatic-cut save jobs replace the page rectangle; other jobs leave the last value.
    if (settings.cutType == 1 && settings.command != QLatin1String("barcode")
        && settings.command != QLatin1String("qrcode"))
        m_autoCutRect = result.autoCutRect;
    m_results.append({job, result});
}

void ScanOperation::deliverFinishedResults()
{
    // The n-th finished() belongs to the n-th job: every result of a job up to it is complete.
    const quint64 finishedJob = ++m_jobsDelivered;
    QList<PendingResult> ready;
    {
        QMutexLocker locker(&m_settingsMutex);
        // Results arrive in job order. For example, the third finished() takes every queued result
        // numbered 1 to 3.
        while (!m_results.isEmpty() && m_results.front().job <= finishedJob)
            ready.append(m_results.takeFirst());
    }
    // Emitted after the lock is released, so a handler may call the setters, which take
    // m_settingsMutex again.
    for (const PendingResult& pending : ready)
        emit signal_scanner_result(pending.result.action, pending.result.path, pending.result.ok);
}

cv::RotatedRect ScanOperation::detectDocument(cv::Mat image)
{
    return qv::proc::detectDocument(image);
}

void ScanOperation::deleteBackgroundColor(cv::Mat& image)
{
    qv::proc::deleteBackgroundColor(image);
}

void ScanOperation::deleteBlackEdge(cv::Mat& image)
{
    qv::proc::deleteBlackEdge(image);
}

cv::Mat ScanOperation::buildBorderMask(const cv::Mat& image)
{
    return qv::proc::buildBorderMask(image);
}

void ScanOperation::gammaCorrect(const cv::Mat& src, cv::Mat& dst, float gamma)
{
    qv::proc::gammaCorrect(src, dst, gamma);
}

cv::Mat ScanOperation::rotateImage(const cv::Mat& image, int degrees)
{
    return qv::proc::rotateImage(image, degrees);
}

bool ScanOperation::writeJpegDpi(const QString& path, int dpi)
{
    return patchJfifDensity(path, dpi);
}

bool ScanOperation::findBarcode(cv::Mat frame, QString& text)
{
    return findCode(frame, CodeKind::Barcode, text);
}

bool ScanOperation::findQrcode(cv::Mat frame, QString& text)
{
    return findCode(frame, CodeKind::Qrcode, text);
}

bool ScanOperation::decodeBarcode(const unsigned char* pixels, int width, int height,
                                  QString& text)
{
    return decodeCode(pixels, width, height, CodeKind::Barcode, text);
}

bool ScanOperation::decodeQrcode(const unsigned char* pixels, int width, int height, QString& text)
{
    return decodeCode(pixels, width, height, CodeKind::Qrcode, text);
}
