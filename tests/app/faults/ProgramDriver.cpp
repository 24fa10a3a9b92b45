// Preloaded into the real program by the process fault tests (LD_PRELOAD), so that the unchanged
// executable can be driven as an operator would drive it: commands come one a line on the
// program's standard input, and what the window shows goes out on its standard output whenever it
// changes. The controls are found by their fixed object names.
//
// Commands: "capture" (the capture button), "tickall" (the tick-all box), "export img|pdf|ofd"
// (the export button, then the dialog's export button), "minimize", "list" (one "item:<path>"
// line per picture of the list, then "list-end"), "hold-export <index>" (the export worker stops
// just before it writes the output of picture <index>, a copy, a PDF page or an OFD page's staged
// picture, and waits there) and "release-export" (lets it go on).
// Reports: "state open=<0|1> frame=<0|1> list=<n> overlay=<0|1> export=<0|1> minimized=<0|1>
// active=<0|1>" (frame: the preview has shown a camera picture, so that a request finds a frame),
// "box:<text>" for every message box (each is answered with its cancel path), "did <command>";
// from the export worker "step <index>" as it comes to each picture's output and "held <index>"
// when it stops there.
//
// Threads: everything runs on the program's GUI thread except exportStep, which runs on the
// export worker and shares only the hold state (under holdMutex) with the commands.

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QSocketNotifier>
#include <QTimer>

#include <condition_variable>
#include <cstdio>
#include <dlfcn.h>
#include <mutex>
#include <unistd.h>

namespace {

std::mutex holdMutex;
std::condition_variable holdChanged;
int holdAt = -1; // picture index the export worker stops before; -1: none

// Whole lines from either thread: stdio locks the stream for each call.
void say(const QString& line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

void exportStep(int index)
{
    say(QStringLiteral("step %1").arg(index));
    std::unique_lock<std::mutex> lock(holdMutex);
    if (index != holdAt)
        return;
    say(QStringLiteral("held %1").arg(index));
    holdChanged.wait(lock, [index] { return holdAt != index; });
}

// The program exports its step seam for this driver; without it the hold commands fail.
bool hookExportSteps()
{
    using SetHook = void (*)(void (*)(int));
    const auto setHook = reinterpret_cast<SetHook>(::dlsym(RTLD_DEFAULT, "qvSetExportStepHook"));
    if (!setHook)
        return false;
    setHook(&exportStep);
    return true;
}

QWidget* topLevelOfClass(const char* className)
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (qstrcmp(widget->metaObject()->className(), className) == 0 && widget->isVisible())
            return widget;
    }
    return nullptr;
}

class Driver : public QObject
{
public:
    Driver()
    {
        m_input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
        connect(m_input, &QSocketNotifier::activated, this, [this] { readInput(); });
        m_timer.setInterval(20);
        connect(&m_timer, &QTimer::timeout, this, [this] { report(); });
        m_timer.start();
    }

private:
    static QWidget* window() { return topLevelOfClass("frmHighScanner"); }

    template <class T = QWidget>
    static T* child(const char* name)
    {
        QWidget* w = window();
        return w ? w->findChild<T*>(QLatin1String(name)) : nullptr;
    }

    static bool enabled(const char* name)
    {
        QWidget* w = child(name);
        return w && w->isEnabled();
    }

    void report()
    {
        // Message boxes first: a box runs its own event loop, in which this timer goes on.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (qstrcmp(widget->metaObject()->className(), "frmMessageBox") != 0 || !widget->isVisible())
                continue;
            auto* info = widget->findChild<QLabel*>(QStringLiteral("labInfo"));
            say(QStringLiteral("box:") + (info ? info->text() : QString()));
            static_cast<QDialog*>(widget)->done(0);
        }
        QWidget* w = window();
        if (!w)
            return;
        auto* list = child<QListWidget>("listwidget_picture");
        QWidget* overlay = child("loadingPanel");
        if (!m_frameSeen)
            m_frameSeen = previewShowsPicture();
        const QString state = QStringLiteral("state open=%1 frame=%7 list=%2 overlay=%3 export=%4 minimized=%5 active=%6")
                                  .arg(enabled("scanner_capture"))
                                  .arg(list ? list->count() : -1)
                                  .arg(overlay && overlay->isVisible())
                                  .arg(enabled("scanner_exportpdf"))
                                  .arg(w->isMinimized())
                                  .arg(w->isActiveWindow())
                                  .arg(m_frameSeen);
        if (state != m_lastState) {
            m_lastState = state;
            say(state);
        }
    }

    // The preview is one plain colour until the first camera picture is painted in it.
    static bool previewShowsPicture()
    {
        QWidget* w = window();
        if (!w)
            return false;
        for (QWidget* widget : w->findChildren<QWidget*>()) {
            if (qstrcmp(widget->metaObject()->className(), "VideoLabelView") != 0 || !widget->isVisible())
                continue;
            const QImage shot = widget->grab().toImage();
            if (shot.width() < 8 || shot.height() < 8)
                return false;
            const QRgb corner = shot.pixel(0, 0);
            for (int y = 0; y < shot.height(); y += 7)
                for (int x = 0; x < shot.width(); x += 7)
                    if (qAbs(qGray(shot.pixel(x, y)) - qGray(corner)) > 40)
                        return true;
            return false;
        }
        return false;
    }

    void readInput()
    {
        char buffer[4096];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            m_input->setEnabled(false);
            return;
        }
        m_pending.append(buffer, int(n));
        int end;
        while ((end = m_pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(m_pending.left(end)).trimmed();
            m_pending.remove(0, end + 1);
            run(line);
        }
    }

    void run(const QString& line)
    {
        const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const QString command = words.value(0);
        if (command == QLatin1String("capture")) {
            if (auto* button = child<QAbstractButton>("scanner_capture"))
                button->click();
        } else if (command == QLatin1String("tickall")) {
            if (auto* box = child<QCheckBox>("scanner_chkall"))
                box->setChecked(true);
        } else if (command == QLatin1String("export")) {
            const QString kind = words.value(1);
            auto* button = child<QAbstractButton>(kind == QLatin1String("pdf")   ? "scanner_exportpdf"
                                                  : kind == QLatin1String("ofd") ? "scanner_exportofd"
                                                                                 : "scanner_exportimg");
            if (button)
                button->click();
            QWidget* dialog = topLevelOfClass("ExportSetDialog");
            auto* go = dialog ? dialog->findChild<QAbstractButton*>(QStringLiteral("btnExport")) : nullptr;
            if (!go) {
                say(QStringLiteral("failed ") + line);
                return;
            }
            go->click();
        } else if (command == QLatin1String("minimize")) {
            if (QWidget* w = window())
                w->showMinimized();
        } else if (command == QLatin1String("hold-export") || command == QLatin1String("release-export")) {
            bool ok = command == QLatin1String("release-export");
            const int index = ok ? -1 : words.value(1).toInt(&ok);
            if (!ok || !(m_stepsHooked || (m_stepsHooked = hookExportSteps()))) {
                say(QStringLiteral("failed ") + line);
                return;
            }
            {
                std::lock_guard<std::mutex> lock(holdMutex);
                holdAt = index;
            }
            holdChanged.notify_all();
        } else if (command == QLatin1String("list")) {
            if (auto* list = child<QListWidget>("listwidget_picture")) {
                for (int i = 0; i < list->count(); ++i)
                    say(QStringLiteral("item:") + list->item(i)->data(Qt::UserRole).toString());
            }
            say(QStringLiteral("list-end"));
        } else {
            say(QStringLiteral("failed ") + line);
            return;
        }
        say(QStringLiteral("did ") + line);
    }

    QSocketNotifier* m_input = nullptr;
    QTimer m_timer;
    QByteArray m_pending;
    QString m_lastState;
    bool m_frameSeen = false;
    bool m_stepsHooked = false;
};

void startDriver()
{
    // Once the program's event loop runs; a second start that ends before it never drives.
    QTimer::singleShot(0, qApp, [] { new Driver; });
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(startDriver)
