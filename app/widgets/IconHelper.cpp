/*
 * Registers the icon font from the resources once per helper and sets single glyphs in that font
 * on labels and buttons. One iconFont is shared by all calls, and only its point size changes per
 * call.
 */
#include "IconHelper.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QSysInfo>

IconHelper* IconHelper::Instance()
{
    // On "uos" each call builds a new helper, which registers the font file once more.
    if (QSysInfo::productType() == QLatin1String("uos"))
        return new IconHelper(QCoreApplication::instance());

    static QMutex mutex;
    // The QPointer becomes null if the helper is deleted, so the next call creates another one.
    static QPointer<IconHelper> self;
    QMutexLocker locker(&mutex);
    if (!self)
        self = new IconHelper(QCoreApplication::instance());
    return self;
}

IconHelper::IconHelper(QObject* parent)
    : QObject(parent)
{
    const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/image/fontawesome-webfont.ttf"));
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    // On failure m_family stays empty and iconFont stays a default-constructed QFont.
    if (families.isEmpty()) {
        qWarning("IconHelper: the icon font could not be loaded; title-bar glyphs show as boxes");
        return;
    }
    m_family = families.first();
    iconFont = QFont(m_family);
}

void IconHelper::setIcon(QLabel* label, QChar glyph, quint32 size)
{
    // The size is written into the shared font before it is copied to the widget, so each widget
    // keeps the size of its own call.
    iconFont.setPointSize(int(size));
    label->setFont(iconFont);
    label->setText(glyph);
}

void IconHelper::setIcon(QAbstractButton* button, QChar glyph, quint32 size)
{
    iconFont.setPointSize(int(size));
    button->setFont(iconFont);
    button->setText(glyph);
}
