/*
 * Runs one camera command on its own thread under m_mutex and reports it through
 * onOperateCameraSignal with the command name, a message and a success flag.
 */
#include "CameraMainOperation.h"

#include "DeviceSeams.h"
#include "QorVistolenDev.h"

#include <QMutexLocker>

CameraMainOperation::CameraMainOperation(QorVistolenDev* device, QObject* parent)
    : QThread(parent)
    , m_device(device)
{
}

CameraMainOperation::~CameraMainOperation()
{
    // A command under way uses the device object; let it end before the thread object goes.
    quit();
    // run() has no event loop, so this wait is what blocks until the command under way returns.
    wait();
}

const char* CameraMainOperation::closeFailedMessage()
{
    return "无法关闭相机";
}

void CameraMainOperation::run()
{
    // Without a device no answer is emitted; an unknown command likewise emits nothing.
    if (!m_device)
        return;
    DeviceSeams::beforeCommand(m_command);
    if (m_command == QLatin1String("open")) {
        QMutexLocker lock(&m_mutex);
        const bool ok = m_device->openCamera(m_cameraIndex, m_width, m_height)
                        && m_device->isCameraOpen();
        emit onOperateCameraSignal(QStringLiteral("open"), QString(), ok);
    } else if (m_command == QLatin1String("focus")) {
        QMutexLocker lock(&m_mutex);
        if (m_device->isCameraOpen())
            m_device->OnManualFocus();
        emit onOperateCameraSignal(QStringLiteral("focus"), QString(), true);
    } else if (m_command == QLatin1String("close")) {
        QMutexLocker lock(&m_mutex);
        // An already closed camera counts as a successful close.
        const bool ok = !m_device->isCameraOpen() || m_device->closeCamera();
        emit onOperateCameraSignal(QStringLiteral("close"),
                                   ok ? QString() : QString::fromUtf8(closeFailedMessage()), ok);
    }
}
