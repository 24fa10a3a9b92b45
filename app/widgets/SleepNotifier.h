#pragma once

// The computer's suspend and resume notices, for the frameless windows: logind's PrepareForSleep
// signal on the system bus (true before the machine sleeps, false after it woke up). Without a
// system bus nothing arrives and the windows simply stay as they are.
//
// One object per process, a child of the application object. GUI thread only.

#include <QObject>

class SleepNotifier : public QObject
{
    Q_OBJECT

public:
    static SleepNotifier* instance();

    // True when the signal is subscribed on a connected system bus.
    bool listening() const { return m_listening; }

public slots:
    // The handling of one notice; logind's signal arrives here, and tests call it directly.
    void prepareForSleep(bool start);

signals:
    void sleepNotice(bool suspending);

private:
    explicit SleepNotifier(QObject* parent);

    bool m_listening = false;
};
