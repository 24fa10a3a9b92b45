/*
 * Text, keyboard and placement helpers for the GUI, each standing alone. The screen-aware forms
 * look up the screen or widget size and delegate to plain forms that take their figures as
 * arguments.
 */
#include "gui/DisplayUtils.h"

#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLocale>
#include <QScreen>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <QWidget>

QString escapeHtml(const QString& text)
{
    // Escaping comes first, so the inserted "&nbsp;" and "<br />" are not escaped themselves.
    return spacesAndLinesToHtml(text.toHtmlEscaped());
}

QString spacesAndLinesToHtml(const QString& text)
{
    QString html = text;
    html.replace(QLatin1Char(' '), QStringLiteral("&nbsp;"));
    html.replace(QLatin1Char('\n'), QStringLiteral("<br />"));
    return html;
}

int acceleratorIndex(const QString& text)
{
    bool afterAmpersand = false;
    // Each '&' toggles the flag, so "&&" cancels out and the first other character after an odd
    // run marks the accelerator. Example: "Save && &Quit": the '&' at 5 and 6 cancel, the '&' at 8
    // is followed by 'Q', giving 8. A trailing '&' gives -1.
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('&'))
            afterAmpersand = !afterAmpersand;
        else if (afterAmpersand)
            return i - 1;
    }
    return -1;
}

bool hasAccelerator(const QString& text)
{
    return acceleratorIndex(text) != -1;
}

QString removeAccelerator(const QString& text)
{
    const int index = acceleratorIndex(text);
    return index == -1 ? text : text.left(index) + text.mid(index + 1);
}

bool translateNavigationKey(QKeyEvent* event, QObject* target)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const bool ctrl = modifiers.testFlag(Qt::ControlModifier);
    int key = 0;
    Qt::KeyboardModifiers sent = modifiers;

    // Ctrl is removed from Ctrl combinations, so the target sees a plain PageDown, PageUp or
    // Escape. J, K and L keep whatever modifiers were pressed, and G drops Shift, so Shift+G
    // becomes a plain End.
    switch (event->key()) {
    case Qt::Key_F:
    case Qt::Key_D:
        if (ctrl) {
            key = Qt::Key_PageDown;
            sent &= ~Qt::ControlModifier;
        }
        break;
    case Qt::Key_B:
    case Qt::Key_U:
        if (ctrl) {
            key = Qt::Key_PageUp;
            sent &= ~Qt::ControlModifier;
        }
        break;
    case Qt::Key_G:
        key = modifiers.testFlag(Qt::ShiftModifier) ? Qt::Key_End : Qt::Key_Home;
        sent &= ~Qt::ShiftModifier;
        break;
    case Qt::Key_J:
        key = Qt::Key_Down;
        break;
    case Qt::Key_K:
        key = Qt::Key_Up;
        break;
    case Qt::Key_L:
        key = Qt::Key_Return;
        break;
    case Qt::Key_BracketLeft:
        if (ctrl) {
            key = Qt::Key_Escape;
            sent &= ~Qt::ControlModifier;
        }
        break;
    default:
        break;
    }
    if (key == 0)
        return false;

    // The translated press is sent synchronously, with auto-repeat off and a count of 1. The
    // original event is then marked accepted.
    QKeyEvent translated(QEvent::KeyPress, key, sent, event->text(), false, 1);
    QCoreApplication::sendEvent(target, &translated);
    event->accept();
    return true;
}

void initSingleShotTimer(QTimer* timer, int milliseconds, const QObject* receiver, const char* slot)
{
    timer->setSingleShot(true);
    timer->setInterval(milliseconds);
    if (receiver && slot)
        QObject::connect(timer, SIGNAL(timeout()), receiver, slot);
}

bool isMainThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

QPoint fitPositionToArea(QPoint position, int width, int height, const QRect& available)
{
    // Only the right and bottom edges constrain the position. Example: right edge 1919, width 400,
    // x 1700 gives 1519. Negative results are then clamped to 0, not to the area's left or top
    // edge.
    const int x = qMin(position.x(), available.right() - width);
    const int y = qMin(position.y(), available.bottom() - height);
    return QPoint(qMax(0, x), qMax(0, y));
}

QPoint positionToFitScreen(QPoint position, int width, int height)
{
    // Uses the screen under the position, else the primary one. Without any screen, the position
    // comes back unchanged.
    const QScreen* screen = QGuiApplication::screenAt(position);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return position;
    return fitPositionToArea(position, width, height, screen->availableGeometry());
}

void moveToFitScreen(QWidget* widget, QPoint position)
{
    widget->move(positionToFitScreen(position, widget->width(), widget->height()));
}

int pointsToPixels(int points, int dpi)
{
    // Multiplies before dividing. Example: 10 points at 96 dpi gives 960 / 72 = 13.
    return points * dpi / 72;
}

int pointsToPixels(int points)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return pointsToPixels(points, screen ? qRound(screen->physicalDotsPerInchX()) : 72);
}

QString portableShortcutText(const QKeySequence& shortcut)
{
    return shortcut.toString(QKeySequence::PortableText).toLower();
}

QString portableShortcutText(const QString& shortcutNativeText)
{
    return portableShortcutText(QKeySequence(shortcutNativeText, QKeySequence::NativeText));
}

QString quoteString(const QString& text)
{
    return QLocale().quoteString(text);
}

void renameToUnique(QString* name, const QStringList& names)
{
    const QString baseName = *name;
    int i = 0;
    // Each retry starts from the original name, so "a (1)" is followed by "a (2)", never by "a (1)
    // (2)".
    while (names.contains(*name))
        *name = baseName + QStringLiteral(" (") + QString::number(++i) + QLatin1Char(')');
}

QString deleteKeyName()
{
    return QObject::tr("Delete", "Key to remove item or MIME");
}

int smallIconSize()
{
    const QStyle* style = QApplication::style();
    return style ? style->pixelMetric(QStyle::PM_SmallIconSize) : 16;
}
