// A stand-in program for the single-instance tests: it starts like the real program (first start
// listens with a minimised window, a second start sends its message and ends with 0) and reports
// on stdout, one line per event, what the single-instance class did.
//
//     SingleInstanceProbe <id> [message]

#include "SingleInstance.h"

#include <QApplication>
#include <QTextStream>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString id = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("QvProbe");
    const QString message = argc > 2 ? QString::fromLocal8Bit(argv[2])
                                     : QString::fromLatin1(SingleInstance::kRaiseMessage);
    QTextStream out(stdout);

    SingleInstance instance(id);
    if (instance.isRunning()) {
        const bool sent = instance.sendMessage(message, 4000);
        out << "sent " << (sent ? 1 : 0) << Qt::endl;
        return 0;
    }

    QWidget window;
    window.setWindowTitle(QStringLiteral("probe"));
    window.showMinimized();
    instance.setActivationWindow(&window, true);
    QObject::connect(&instance, &SingleInstance::messageReceived, [&](const QString& text) {
        out << "message " << text << " minimized="
            << ((window.windowState() & Qt::WindowMinimized) ? 1 : 0) << Qt::endl;
    });
    QObject::connect(&instance, &SingleInstance::messageRejected,
                     [&](const QString& reason) { out << "rejected " << reason << Qt::endl; });
    QObject::connect(&instance, &SingleInstance::peerRefused,
                     [&](uint uid) { out << "refused " << uid << Qt::endl; });
    out << "primary " << instance.socketPath() << Qt::endl;
    return app.exec();
}
