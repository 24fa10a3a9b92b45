#pragma once

// An on/off switch drawn with a pair of pictures; a click toggles it. GUI thread only.

#include <QWidget>

class ImageSwitch : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(bool isChecked READ getChecked WRITE setChecked)
    Q_PROPERTY(ButtonStyle buttonStyle READ getButtonStyle WRITE setButtonStyle)

public:
    enum ButtonStyle {
        ButtonStyle_1 = 0,   // 87 x 28
        ButtonStyle_2 = 1,   // 87 x 28
        ButtonStyle_3 = 2,   // 96 x 38
    };
    Q_ENUM(ButtonStyle)

    explicit ImageSwitch(QWidget* parent = nullptr);
    ~ImageSwitch() override;

    bool getChecked() const { return isChecked; }
    ButtonStyle getButtonStyle() const { return buttonStyle; }
    // The picture shown now (a resource path).
    QString currentImage() const { return imgFile; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

public slots:
    void setChecked(bool isChecked);
    void setButtonStyle(ImageSwitch::ButtonStyle buttonStyle);

signals:
    void switchCheck(bool isChecked);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool isChecked = false;
    ButtonStyle buttonStyle = ButtonStyle_2;
    QString imgOffFile;
    QString imgOnFile;
    QString imgFile;
};
