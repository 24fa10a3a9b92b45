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
    qApp->setStyleSheet(sheet);
    qApp->setPalette(QPalette(QColor(QStringLiteral("#F0F0F0"))));
}
