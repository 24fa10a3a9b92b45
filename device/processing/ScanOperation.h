#pragma once

// The capture worker. One object lives for the whole process, created and owned
// by the preview widget VideoLabelView on the GUI thread.
//
// Threads: the setters and start() are called on the GUI thread, only while no job runs
// (isRunning() false); a request made then is refused by the caller. Each start runs one job on
// the worker's own thread (run()), which copies the settings and takes the frame when it starts,
// so a later setter never changes a running job. signal_scanner_result is emitted on the
// object's own (GUI) thread once the job's thread has finished, so a handler of the result finds
// the worker idle and can start the next job at once.
//
// Ownership: setMat() shares the frame's pixels (no copy); the caller hands over a frame nobody
// else reads, and the job changes it in place and drops it at its end. A frame source given with
// setFrameSource() is decoded by the job into the worker's own full-size buffer.

#include "processing/FrameSource.h"
#include "processing/HandlerImage.h"
#include "processing/PageFilters.h"
#include "processing/ScanJob.h"

#include <QList>
#include <QMutex>
#include <QString>
#include <QThread>

#include <opencv2/core.hpp>

class ScanOperation : public QThread
{
    Q_OBJECT
public:
    explicit ScanOperation(QObject* parent = nullptr);
    ~ScanOperation() override; // waits for a running job

    void setFolder(const QString& folder);
    void setCommand(const QString& command);
    void setFormatType(int formatType);
    void setCutType(int cutType);
    void setRotateAngle(int rotateAngle);
    void setDelBlackEdge(int delBlackEdge);
    void setDelBgColor(int delBgColor);
    void setColorType(int colorType);
    void setDpi(int dpi);
    void setDelNoise(int delNoise);
    void setDelFilter2d(int delFilter2d);
    void setAutoCutRect(const cv::RotatedRect& rect);
    void setCutRect(const cv::Rect& rect);
    void setMat(const cv::Mat& mat);
    // The frame of the next job, to be decoded by the job itself on the worker's thread; replaces
    // a frame given with setMat (and setMat replaces this one).
    void setFrameSource(qv::proc::FrameSourcePtr source);

    // Page rectangle found by the last automatic-cut job (or set by setAutoCutRect).
    cv::RotatedRect autoCutRect() const;

    // The processing steps of the worker and the code search, for the worker and its callers.
    static cv::RotatedRect detectDocument(cv::Mat image);
    static void deleteBackgroundColor(cv::Mat& image);
    static void deleteBlackEdge(cv::Mat& image);
    static cv::Mat buildBorderMask(const cv::Mat& image);
    static void gammaCorrect(const cv::Mat& src, cv::Mat& dst, float gamma);
    static cv::Mat rotateImage(const cv::Mat& image, int degrees);
    static bool writeJpegDpi(const QString& path, int dpi);
    static bool findBarcode(cv::Mat frame, QString& text);
    static bool findQrcode(cv::Mat frame, QString& text);
    static bool decodeBarcode(const unsigned char* pixels, int width, int height, QString& text);
    static bool decodeQrcode(const unsigned char* pixels, int width, int height, QString& text);

signals:
    // Save jobs: (command, full path of the file written, true), or (command, "", false) when
    // the file was not written. Code searches: ("barcode" or "qrcode", decoded text or "",
    // whether a code was decoded). An empty command sends nothing.
    void signal_scanner_result(QString action, QString path, bool qrBool);
    // Emitted on the job's own thread once the job has taken its settings and frame; setters
    // called from then on belong to the next job.
    void jobStarted();

protected:
    void run() override;

private:
    struct PendingResult
    {
        quint64 job = 0;
        qv::proc::ScanResult result;
    };

    void deliverFinishedResults();

    // Settings; guarded by m_settingsMutex, which setters and the job's copy
    // hold only briefly.
    QString m_folder;
    QString m_command;
    int m_formatType = 0;
    int m_cutType = 0;
    int m_rotateAngle = 0;
    int m_delBlackEdge = 0;
    int m_delBgColor = 0;
    int m_colorType = 0;
    int m_dpi = 0;
    int m_delNoise = 0;
    int m_delFilter2d = 0;
    cv::RotatedRect m_autoCutRect;
    cv::Rect m_cutRect;
    cv::Mat m_mat;
    qv::proc::FrameSourcePtr m_source;
    QMutex m_mutex; // held by run() for the whole job
    // The full-size picture a decoded frame source is written into, kept from job to job so that
    // a capture does not touch fresh memory for it. Worker thread only, under m_mutex.
    cv::Mat m_decodeBuffer;
    // The page filters' working pictures, kept the same way and lent to each job: a job runs on a
    // new thread, whose own set would be freed when it ends. Worker thread only, under m_mutex.
    qv::proc::PageScratch m_pageScratch;
    HandlerImage m_handlerImage; // not used by the worker

    mutable QMutex m_settingsMutex;
    quint64 m_jobsStarted = 0;     // worker thread, under m_settingsMutex
    quint64 m_jobsDelivered = 0;   // GUI thread only
    QList<PendingResult> m_results; // under m_settingsMutex
};
