/*
 * A two-state switch drawn from a pair of pictures. imgOffFile and imgOnFile hold the pair for the
 * chosen style, and imgFile holds the one for the current state. setChecked, setButtonStyle and a
 * mouse press each update imgFile. paintEvent loads imgFile and draws it, scaled and centred.
 */
#include "ImageSwitch.h"

#include <QPainter>
#include <QPixmap>

ImageSwitch::ImageSwitch(QWidget* parent)
    : QWidget(parent)
    , imgOffFile(QStringLiteral(":/image/imageswitch/btncheckoff2.png"))
    , imgOnFile(QStringLiteral(":/image/imageswitch/btncheckon2.png"))
    , imgFile(imgOffFile)
{
}

ImageSwitch::~ImageSwitch() = default;

QSize ImageSwitch::sizeHint() const
{
    return QSize(87, 28);
}

QSize ImageSwitch::minimumSizeHint() const
{
    return QSize(87, 28);
}

void ImageSwitch::setChecked(bool isChecked)
{
    // Setting the current value changes nothing. This setter never emits switchCheck; only a press
    // does.
    if (this->isChecked == isChecked)
        return;
    this->isChecked = isChecked;
    imgFile = isChecked ? imgOnFile : imgOffFile;
    update();
}

void ImageSwitch::setButtonStyle(ImageSwitch::ButtonStyle buttonStyle)
{
    if (this->buttonStyle == buttonStyle)
        return;
    this->buttonStyle = buttonStyle;
    // Styles 1 and 2 use an 87x28 size and style 3 uses 96x38.
    QSize size(87, 28);
    switch (buttonStyle) {
    case ButtonStyle_1:
        imgOffFile = QStringLiteral(":/image/imageswitch/btncheckoff1.png");
        imgOnFile = QStringLiteral(":/image/imageswitch/btncheckon1.png");
        break;
    case ButtonStyle_2:
        imgOffFile = QStringLiteral(":/image/imageswitch/btncheckoff2.png");
        imgOnFile = QStringLiteral(":/image/imageswitch/btncheckon2.png");
        break;
    case ButtonStyle_3:
        imgOffFile = QStringLiteral(":/image/imageswitch/btncheckoff3.png");
        imgOnFile = QStringLiteral(":/image/imageswitch/btncheckon3.png");
        size = QSize(96, 38);
        break;
    }
    // The widget is resized to the style's size. updateGeometry asks the layout to query the size
    // hints again.
    resize(size);
    imgFile = isChecked ? imgOnFile : imgOffFile;
    update();
    updateGeometry();
}

void ImageSwitch::mousePressEvent(QMouseEvent*)
{
    // Any mouse button toggles the state, and the signal goes out before the repaint.
    isChecked = !isChecked;
    imgFile = isChecked ? imgOnFile : imgOffFile;
    emit switchCheck(isChecked);
    update();
}

void ImageSwitch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The picture is loaded from its path on every paint. A path that does not load leaves the
    // widget unpainted.
    QPixmap img(imgFile);
    if (img.isNull())
        return;
    // The picture is fitted inside the widget and centred: in a 100x28 widget an 87x28 picture
    // stays 87x28 and is drawn at x = 50 - 43 = 7, y = 0.
    img = img.scaled(size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    const int x = width() / 2 - img.width() / 2;
    const int y = height() / 2 - img.height() / 2;
    painter.drawPixmap(x, y, img);
}
