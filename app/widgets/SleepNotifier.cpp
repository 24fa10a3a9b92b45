/*
 * Forwards logind's PrepareForSleep signal from the system bus as sleepNotice, through one object
 * that is made on first use and owned by the application object.
 */
#include "SleepNotifier.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QPointer>

SleepNotifier* SleepNotifier::instance()
{
    // QPointer becomes null if the object is deleted with its parent, so a later call makes a new
    // one instead of returning a dangling pointer.
    static QPointer<SleepNotifier> self;
    if (!self)
        self = new SleepNotifier(QCoreApplication::instance());
    return self;
}

SleepNotifier::SleepNotifier(QObject* parent)
    : QObject(parent)
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (bus.isConnected()) {
        // This stays false when there is no bus or the subscription fails.
        m_listening = bus.connect(QStringLiteral("org.freedesktop.login1"),
                                  QStringLiteral("/org/freedesktop/login1"),
                                  QStringLiteral("org.freedesktop.login1.Manager"),
                                  QStringLiteral("PrepareForSleep"), this,
                                  SLOT(prepareForSleep(bool)));
    }
}

void SleepNotifier::prepareForSleep(bool start)
{
    emit sleepNotice(start);
}
