#include "StartupHelpers.h"

#include <QApplication>
#include <QColor>
#include <QFile>
#include <QPalette>
#include <QTranslator>

void installDefaultTranslator()
{
    auto* translator = new QTranslator(qApp);
    translator->load(QStringLiteral(":/image/qt_en_US.qm"));
    QCoreApplication::installTranslator(translator);
}

void loadStyleSheet(const QString& name)
{
    QFile file(QStringLiteral(":/image/") + name + QStringLiteral(".css"));
    QString sheet;
    if (file.open(QFile::ReadOnly)) {
        const QByteArray bytes = file.readAll();
        const int nul = bytes.indexOf('\0');
        sheet = QString::fromUtf8(nul < 0 ? bytes : bytes.left(nul));
    }
    // The sheet declares fonts on containers (the main window's "main_container") for the texts
    // inside them, as a style sheet reads. Qt's style sheets otherwise keep such a font to the
    // container alone, and its labels and buttons fall back to the desktop's default font, whose
    // size varies from desktop to desktop: German and English texts were clipped with a 12 pt
    // default. Widgets with a font or rule of their own keep what they set.
    QCoreApplication::setAttribute(Qt::AA_UseStyleSheetPropagationInWidgetStyles);
    qApp->setStyleSheet(sheet);
    qApp->setPalette(QPalette(QColor(QStringLiteral("#F0F0F0"))));
}
