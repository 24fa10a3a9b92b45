#pragma once

// Frames, colour checks and mouse events shared by the preview tests.

#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

namespace previewtest {

inline QImage solidFrame(const QSize& size, const QColor& colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Quadrants: top-left red, top-right green, bottom-left blue, bottom-right white.
inline QImage quadrantFrame(const QSize& size)
{
    QImage image(size, QImage::Format_RGB32);
    const int hw = size.width() / 2;
    const int hh = size.height() / 2;
    QPainter p(&image);
    p.fillRect(0, 0, hw, hh, Qt::red);
    p.fillRect(hw, 0, size.width() - hw, hh, Qt::green);
    p.fillRect(0, hh, hw, size.height() - hh, Qt::blue);
    p.fillRect(hw, hh, size.width() - hw, size.height() - hh, Qt::white);
    return image;
}

// Each channel within `tolerance` of the expected colour.
inline bool near(const QColor& actual, const QColor& expected, int tolerance = 12)
{
    return qAbs(actual.red() - expected.red()) <= tolerance
           && qAbs(actual.green() - expected.green()) <= tolerance
           && qAbs(actual.blue() - expected.blue()) <= tolerance;
}

inline bool isGreenish(const QColor& c)
{
    return c.green() > 180 && c.red() < 90 && c.blue() < 90;
}

// Offscreen, QTest's mouse moves deliver nothing: events go straight to the widget.
inline void mouse(QWidget& widget, QEvent::Type type, const QPoint& pos, Qt::MouseButton button,
                  Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(pos), widget.mapToGlobal(pos), button, buttons,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &event);
}

inline void press(QWidget& w, const QPoint& pos)
{
    mouse(w, QEvent::MouseButtonPress, pos, Qt::LeftButton, Qt::LeftButton);
}

inline void drag(QWidget& w, const QPoint& pos)
{
    mouse(w, QEvent::MouseMove, pos, Qt::NoButton, Qt::LeftButton);
}

inline void hover(QWidget& w, const QPoint& pos)
{
    mouse(w, QEvent::MouseMove, pos, Qt::NoButton, Qt::NoButton);
}

inline void release(QWidget& w, const QPoint& pos)
{
    mouse(w, QEvent::MouseButtonRelease, pos, Qt::LeftButton, Qt::NoButton);
}

} // namespace previewtest
