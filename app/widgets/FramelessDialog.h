#pragma once

// a dialog (the export dialog derives from it) without the system frame: dragged by the title widget handed to setTitleBar,
// resized in a border `padding` pixels wide, minimised while the computer suspends. See
// FramelessAgent for how moving, resizing and the suspend notices work here.
//
// GUI thread only.

#include <QDialog>
#include <QPointer>

class FramelessAgent;

class FramelessDialog : public QDialog
{
    Q_OBJECT

public:
    explicit FramelessDialog(QWidget* parent = nullptr);
    ~FramelessDialog() override;

    // What the point (window coordinates) is over, as a Frameless::HitCode.
    int hitTest(const QPoint& pos) const;

signals:
    // Declared for subclasses that connect to it; nothing emits it.
    void titleDblClick();
    // max is true when the window left the normal state (maximised, minimised, full screen).
    void windowStateChange(bool max);

public slots:
    void setPadding(int padding);
    void setMoveEnable(bool moveEnable);
    void setResizeEnable(bool resizeEnable);
    void setTitleBar(QWidget* titleBar);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void doWindowStateChange();

    int padding = 8;
    bool moveEnable = true;
    bool resizeEnable = true;
    QPointer<QWidget> titleBar;
    Qt::WindowFlags flags;
    FramelessAgent* agent = nullptr;
};
