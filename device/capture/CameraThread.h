#pragma once

#include <QList>
#include <QMutex>
#include <QSize>
#include <QThread>
#include <QVariant>

#include <opencv2/core.hpp>

#include <string>

Q_DECLARE_METATYPE(cv::Mat)

// A second camera path that reads frames from a generic video source and hands every second one
// to the device class. The device class creates and connects it but never starts it, and nothing
// opens its source; of its operations only the video-record answers are used.
//
// Threads: created on the GUI thread; run() would loop on its own thread. The setters take no lock.
class CameraThread : public QThread
{
    Q_OBJECT
public:
    CameraThread();
    ~CameraThread() override;

    // Returns 1 and records nothing.
    int StartVideoRecord(std::string path);
    // Whether the video writer is open: it never is, so 0.
    int StopVideoRecord();
    bool isCaptureOpen();
    bool open(int index, int width, int height);
    void setResolution(QSize size);
    void setBrightness(int brightness);
    bool close();

    // Registers cv::Mat with the meta-type system under the name "VideoMatParam".
    static int registerFrameType();

signals:
    void onImageCapture(QVariant varValue);
    void onCameraClose();
    void onCameraError();
    void onCameraResolution(QList<QSize> sizeList, int width, int height);

protected:
    void run() override;

private:
    bool m_running = false;
    int m_cameraIndex = 0;
    int m_width = 1920;
    int m_height = 1080;
    int m_brightness = 0;
    cv::Mat m_frame;
    QMutex m_mutex;
};
