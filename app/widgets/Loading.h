#pragma once

// The busy indicator: a ring of dots whose largest dot runs clockwise, one place per paint.
// The ring sits in the top-left square of the widget. GUI thread only.

#include <QColor>
#include <QList>
#include <QPointF>
#include <QTimer>
#include <QWidget>

class Loading : public QWidget
{
    Q_OBJECT

public:
    explicit Loading(QWidget* parent = nullptr);
    ~Loading() override;

    // These take effect at the next resize, which rebuilds the ring. Fewer than two dots make no
    // ring, so the count is at least 2.
    void setDotCount(int count);
    void setMaxDiameter(float diameter);
    void setMinDiameter(float diameter);
    void setColor(const QColor& color);

    // Run or stop the animation (every 50 ms); neither shows nor hides the widget.
    void start();
    void stop();
    bool isRunning() const { return m_timer.isActive(); }

    // The ring as the last resize built it (pixels): one radius and one centre per dot, dot 0 at
    // three o'clock and the following ones clockwise. Empty before the first resize.
    const QList<float>& dotRadii() const { return m_radii; }
    const QList<QPointF>& dotCentres() const { return m_centres; }
    int currentIndex() const { return m_index; }

public slots:
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int m_index = 0;
    QColor m_dotColor{200, 200, 200, 255};
    int m_dotCount = 20;
    float m_minDiameter = 5.0f;
    float m_maxDiameter = 30.0f;
    int m_interval = 50;   // ms
    QTimer m_timer;
    float m_squareSide = 0.0f;
    float m_ringRadius = 0.0f;
    QList<float> m_radii;
    QList<QPointF> m_centres;
};
