/*
 * Positions a widget at the centre of the primary screen's virtual desktop, using a pure function
 * that computes the corner from two sizes.
 */
#include "CenterOnDesktop.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

QPoint centeredOnDesktop(const QSize& desktop, const QSize& window)
{
    // Each half is truncated separately: a 1920x1080 desktop and an 801x600 window give 960 - 400
    // = 560 and 540 - 300 = 240.
    return QPoint(desktop.width() / 2 - window.width() / 2,
                  desktop.height() / 2 - window.height() / 2);
}

void centerOnDesktop(QWidget* widget)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    widget->move(centeredOnDesktop(screen->virtualSize(), widget->size()));
}
