// The start-up baseline: a bare Qt Widgets program that shows one empty QMainWindow, with the same
// "shown" mark as the program (QORVISTOLEN_SHOWN_MARK).

#include "ShownMark.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    markWhenShown(&window);
    window.show();
    return app.exec();
}
