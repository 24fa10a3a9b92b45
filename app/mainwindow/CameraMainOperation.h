#pragma once

// The main window's camera thread: each start runs the one command it was given ("open", "focus"
// or "close") against the device object and answers with onOperateCameraSignal.
//
// Threads: the GUI thread sets the command, camera index and size only while the thread is not
// running (it asks a running one to exit and waits for it first); run() holds the mutex for the
// whole command and emits the answer while it holds it. The answer reaches the window queued. The
// device object outlives this thread object.

#include <QMutex>
#include <QString>
#include <QThread>
#include <QWaitCondition>

class QorVistolenDev;

class CameraMainOperation : public QThread
{
    Q_OBJECT

public:
    explicit CameraMainOperation(QorVistolenDev* device, QObject* parent = nullptr);
    ~CameraMainOperation() override;

    void setCommand(const QString& command) { m_command = command; }
    void setCameraIndex(int index) { m_cameraIndex = index; }
    void setSize(int width, int height)
    {
        m_width = width;
        m_height = height;
    }
    QString command() const { return m_command; }

    // The message of a close that failed.
    static const char* closeFailedMessage();

signals:
    void onOperateCameraSignal(QString op, QString message, bool ok);

protected:
    void run() override;

private:
    QorVistolenDev* m_device = nullptr;
    QString m_command;
    int m_cameraIndex = 0;
    int m_width = 0;
    int m_height = 0;
    QMutex m_mutex;
    // Kept with the worker's other members; nothing waits on it.
    QWaitCondition m_condition;
    int m_conditionValue = 0;
};
