/*
 * Builds the notice window: a frameless, translucent tool window that stays on top, filled by one
 * plain-text label whose colours come from a style sheet chosen by level.
 */
#include "ToastDlg.h"

#include "Frameless.h"

#include <QHBoxLayout>
#include <QLabel>

namespace {

QString styleFor(int level)
{
    // Two gradient stops per level, running from top to bottom; every level other than 0 and 1
    // gets the red pair.
    const char* stops = level == 0   ? "stop : 0 #636363, stop:1 #575757"
                        : level == 1 ? "stop : 0 #fcdb90, stop:1 #cb7d2e"
                                     : "stop : 0 #f9865a, stop:1 #fb500f";
    return QStringLiteral("color: white; border-radius:5px;padding: 3px 8px 3px 8px;margin:1px;"
                          "background: qlineargradient(spread : pad, x1 : 0, y1 : 0, x2 : 0, "
                          "y2 : 1, %1); ")
        .arg(QLatin1String(stops));
}

} // namespace

ToastDlg::ToastDlg(QWidget* parent)
    : QDialog(parent)
{
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    Frameless::setTranslucentBackground(this);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    labText = new QLabel(this);
    // Plain text, so a notice is never read as rich-text markup.
    labText->setTextFormat(Qt::PlainText);
    labText->setFixedHeight(45);
    layout->addWidget(labText, 1);
}

ToastDlg::~ToastDlg() = default;

void ToastDlg::showText(int level, const QString& text)
{
    labText->setStyleSheet(styleFor(level));
    labText->setText(text);
    show();
}
