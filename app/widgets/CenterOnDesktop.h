#pragma once

#include <QPoint>
#include <QSize>

class QWidget;

// Top-left corner that centres a window of `window` size on a desktop of `desktop` size (each
// half an integer division). The desktop is the whole virtual desktop over every screen, not the
// available area, and its origin is taken as 0, 0.
QPoint centeredOnDesktop(const QSize& desktop, const QSize& window);

// Moves the widget to the centre of the virtual desktop at its current size.
void centerOnDesktop(QWidget* widget);
