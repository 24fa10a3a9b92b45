#include "Loading.h"

#include <QPainter>

#include <cmath>

Loading::Loading(QWidget* parent)
    : QWidget(parent)
{
    m_timer.setInterval(m_interval);
    // repaint, not update: each tick paints at once and advances the ring by one place.
    connect(&m_timer, &QTimer::timeout, this, [this] { repaint(); });
}

Loading::~Loading() = default;

void Loading::setDotCount(int count)
{
    m_dotCount = qMax(2, count);
}

void Loading::setMaxDiameter(float diameter)
{
    m_maxDiameter = diameter;
}

void Loading::setMinDiameter(float diameter)
{
    m_minDiameter = diameter;
}

void Loading::setColor(const QColor& color)
{
    m_dotColor = color;
}

void Loading::start()
{
    m_timer.start();
}

void Loading::stop()
{
    m_timer.stop();
}

void Loading::refresh()
{
    repaint();
}

void Loading::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_squareSide = float(qMin(width(), height()));
    const float centre = m_squareSide * 0.5f;
    m_ringRadius = m_squareSide * 0.5f - m_maxDiameter * 0.5f - 1.0f;
    const float radiusStep = (m_maxDiameter - m_minDiameter) / float(m_dotCount - 1) * 0.5f;
    const float angleStep = 360.0f / float(m_dotCount);   // degrees

    m_radii.clear();
    m_centres.clear();
    for (int i = 0; i < m_dotCount; ++i) {
        m_radii.append(m_maxDiameter * 0.5f - float(i) * radiusStep);
        // Negative angles run clockwise on screen, where y grows downwards.
        const double theta = double(float(i) * angleStep) * -0.017453292;
        m_centres.append(QPointF(float(centre + std::cos(theta) * m_ringRadius),
                                 float(centre - std::sin(theta) * m_ringRadius)));
    }
}

void Loading::paintEvent(QPaintEvent*)
{
    // The ring as the last resize built it; before the first resize there is none to draw.
    const int count = m_radii.size();
    if (count == 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(m_dotColor);
    painter.setBrush(m_dotColor);
    for (int i = 0; i < count; ++i) {
        painter.setPen(m_dotColor);
        const qreal r = m_radii.at((m_index % count + count - i) % count);
        painter.drawEllipse(m_centres.at(i), r, r);
    }
    ++m_index;
}
