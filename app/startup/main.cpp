// QorVistolenMuLang: start-up of the program. It takes no arguments of its own.

#include "AppFonts.h"
#include "LogHandler.h"
#include "ShownMark.h"
#include "SingleInstance.h"
#include "StartupHelpers.h"
#include "frmHighScanner.h"

#include <QApplication>
#include <QTextCodec>

int main(int argc, char* argv[])
{
    qputenv("QT_AUTO_SCREEN_SCALE_FACTOR", "1");
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    qInstallMessageHandler(messageHandler);
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("utf-8"));

    QApplication app(argc, argv);
    SingleInstance instance(QStringLiteral("QorVistolenMuLang"));
    if (instance.isRunning()) {
        // Whether the running instance took the message or not, this one has nothing to do.
        instance.sendMessage(QString::fromLatin1(SingleInstance::kRaiseMessage), 4000);
        return 0;
    }

    installDefaultTranslator();
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    loadStyleSheet(QStringLiteral("black"));
    installFontSubstitutions();

    // Deleted on close; the exit path ends the process from inside the event loop.
    auto* window = new frmHighScanner;
    markWhenShown(window);
    window->show();
    instance.setActivationWindow(window, true);
    QObject::connect(&instance, &SingleInstance::messageReceived, window,
                     &frmHighScanner::slot_handleMessage);
    return app.exec();
}
