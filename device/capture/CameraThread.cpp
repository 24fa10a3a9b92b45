/*
 * Runs a frame loop on its own thread that grabs frames from a video source, enlarges any narrower
 * than the configured width to the configured size, adds the brightness offset and emits every
 * second frame as a cv::Mat in a QVariant. The source and writer objects here always report closed
 * and give no frames. As a result, open() only stores its arguments, isCaptureOpen() is false and
 * run() ends at once with onCameraClose. The destructor and close() clear m_running, then quit and
 * wait for the thread.
 */
#include "capture/CameraThread.h"

#include <QDebug>

#include <opencv2/imgproc.hpp>

#include <exception>
#include <iostream>

namespace {

// The thread's video source and writer. This system opens neither (video files and the second
// camera path are not part of it), so they stay closed stand-ins.
struct ClosedVideoSource
{
    bool isOpened() const { return false; }
    bool grab() { return false; }
    bool retrieve(cv::Mat&, int) { return false; }
    void release() {}
};

ClosedVideoSource cameraCapture;
ClosedVideoSource cameraWriter;

} // namespace

int CameraThread::registerFrameType()
{
    // The function-local static registers the type on the first call only; every later call
    // returns the same id.
    static const int id = qRegisterMetaType<cv::Mat>("VideoMatParam");
    return id;
}

CameraThread::CameraThread()
{
    registerFrameType();
}

CameraThread::~CameraThread()
{
    // Cleared first so that run()'s loop condition fails and wait() can return.
    m_running = false;
    quit();
    wait();
}

int CameraThread::StartVideoRecord(std::string)
{
    return 1;
}

int CameraThread::StopVideoRecord()
{
    return cameraWriter.isOpened() ? 1 : 0;
}

bool CameraThread::isCaptureOpen()
{
    try {
        return cameraCapture.isOpened();
    } catch (const std::exception& e) {
        qDebug().noquote().nospace() << "isCameraOpen:" << e.what();
        return false;
    }
}

bool CameraThread::open(int index, int width, int height)
{
    // Only run() reads these: width and height are its resize target.
    m_cameraIndex = index;
    m_width = width;
    m_height = height;
    return false;
}

void CameraThread::setResolution(QSize size)
{
    m_width = size.width();
    m_height = size.height();
}

void CameraThread::setBrightness(int brightness)
{
    m_brightness = brightness;
}

bool CameraThread::close()
{
    // The source is released before the thread is stopped, so the loop's isCaptureOpen() check
    // fails on its next pass.
    if (cameraCapture.isOpened())
        cameraCapture.release();
    if (isRunning()) {
        m_running = false;
        quit();
        wait();
    }
    return true;
}

void CameraThread::run()
{
    // Counts loop passes from 1, so only passes 2, 4, 6 and so on emit. A frame retrieved on an
    // odd pass is overwritten by the next retrieve.
    int pass = 1;
    while (m_running && isCaptureOpen()) {
        m_mutex.lock();
        try {
            // Only narrower frames are resized, to both sides at once with no regard for aspect
            // ratio. For example, 1280x720 becomes 1920x1080 with the defaults.
            if (cameraCapture.grab() && cameraCapture.retrieve(m_frame, 0) && !m_frame.empty() &&
                m_frame.cols < m_width)
                cv::resize(m_frame, m_frame, cv::Size(m_width, m_height), 0, 0, cv::INTER_NEAREST);
            if (m_running && !m_frame.empty() && pass % 2 == 0) {
                if (m_brightness != 0)
                    cv::add(m_frame, cv::Scalar(m_brightness, m_brightness, m_brightness, 0), m_frame);
                emit onImageCapture(QVariant::fromValue(m_frame));
                // The emitted cv::Mat shares the pixels; releasing here drops only this thread's
                // reference.
                m_frame.release();
            }
            ++pass;
            // Sleeping about 20 ms per pass caps the loop near 50 passes, about 25 emitted frames,
            // a second.
            msleep(20);
            m_mutex.unlock();
        } catch (const cv::Exception& e) {
            std::cout << e.what() << std::endl;
            qDebug().noquote().nospace() << "CameraThread:" << e.what();
            // The mutex is locked by hand rather than by a guard, so each catch must unlock it
            // itself.
            m_mutex.unlock();
        } catch (const std::exception& e) {
            m_mutex.unlock();
            qDebug().noquote().nospace() << "CameraThread01:" << e.what();
        }
    }
    // Emitted once, whichever loop condition ended the loop.
    emit onCameraClose();
}
