#include "ShellRules.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QSettings>

namespace ShellRules {

QString catalogueFor(const QString& code)
{
    // Written without the slash after the colon; Qt resolves them to the ":/image/" resources.
    if (code == QLatin1String("zh"))
        return QStringLiteral(":image/qt_zh_CN.qm");
    if (code == QLatin1String("kr"))
        return QStringLiteral(":image/qt_ko_KR.qm");
    if (code == QLatin1String("de"))
        return QStringLiteral(":image/qt_de_DE.qm");
    if (code == QLatin1String("jp"))
        return QStringLiteral(":image/qt_ja_JP.qm");
    return QStringLiteral(":image/qt_en_US.qm");
}

QString languageOfLocale(const QLocale& locale)
{
    switch (locale.language()) {
    case QLocale::Japanese:
        return QStringLiteral("jp");
    case QLocale::Korean:
        return QStringLiteral("kr");
    case QLocale::German:
        return QStringLiteral("de");
    case QLocale::Chinese:
        return QStringLiteral("zh");
    default:
        return QStringLiteral("en");
    }
}

QString settlePicturePath(const QString& stored, const QString& workingFolder,
                          const EnsureFolder& ensureFolder)
{
    QString folder = stored;
    if (folder.isEmpty())
        folder = QStringLiteral("%1/%2/out/").arg(workingFolder, QStringLiteral("data"));
    else if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    if (!ensureFolder(folder))
        folder = QStringLiteral("%1/%2/").arg(workingFolder, QStringLiteral("data"));
    return folder;
}

bool makeFolder(const QString& folder)
{
    return QDir(folder).exists() || QDir().mkpath(folder);
}

QString settleStoredPicturePath(QSettings& settings, const QString& workingFolder,
                                const EnsureFolder& ensureFolder)
{
    const QString folder = settlePicturePath(settings.value(QStringLiteral("PicPath")).toString(),
                                             workingFolder, ensureFolder);
    settings.setValue(QStringLiteral("PicPath"), folder);
    return folder;
}

QString settleStoredLanguage(QSettings& settings, const QLocale& systemLocale)
{
    QString code = settings.value(QStringLiteral("lang")).toString();
    if (code.isEmpty()) {
        code = languageOfLocale(systemLocale);
        settings.setValue(QStringLiteral("lang"), code);
    }
    return code;
}

} // namespace ShellRules
