#include "ShownMark.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

#include <chrono>
#include <cstdio>

namespace {

class ShownMark : public QObject
{
public:
    explicit ShownMark(QWidget* window)
        : QObject(window)
        , m_window(window)
    {
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Expose || watched != m_window->windowHandle())
            return false;
        // The expose is handled here, before the mark, so that the mark follows the paint it
        // causes and the hand-over of that picture to the display.
        watched->event(event);
        if (m_window->windowHandle()->isExposed()) {
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                std::chrono::steady_clock::now().time_since_epoch())
                                .count();
            std::printf("shown %lld\n", static_cast<long long>(ns));
            std::fflush(stdout);
            QCoreApplication::instance()->removeEventFilter(this);
            deleteLater();
        }
        return true;
    }

private:
    QWidget* m_window;
};

} // namespace

void markWhenShown(QWidget* window)
{
    if (!window || qEnvironmentVariableIsEmpty("QORVISTOLEN_SHOWN_MARK"))
        return;
    QCoreApplication::instance()->installEventFilter(new ShownMark(window));
}
