/*
 * Pure start-up decisions for the main window. A language code is looked up in one small table
 * that gives both the program's catalogue resource and Qt's catalogue name, and a locale is mapped
 * to such a code. The picture folder and the language are read from a QSettings store, settled and
 * written back. Folder creation is handed in as a function, so the same path logic runs with any
 * folder maker.
 */
#include "ShellRules.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QSettings>

namespace ShellRules {
namespace {

// The languages with catalogues of their own; any other code is English. The program's catalogue
// names are written without the slash after the colon (Qt resolves them to the ":/image/"
// resources); Qt's own are the names in Qt's translations folder.
struct Catalogues
{
    // The short code matched exactly against the stored "lang" value, for example "kr" for Korean.
    const char* code;
    // Resource path of the program's own catalogue for this language.
    const char* program;
    // Base name handed to QTranslator::load together with Qt's translations folder.
    const char* qt;
};

// Has no "en" row, so English and every unknown code reach the null result of cataloguesOf.
constexpr Catalogues kCatalogues[] = {
    {"zh", ":image/qt_zh_CN.qm", "qt_zh_CN"},
    {"kr", ":image/qt_ko_KR.qm", "qt_ko"},
    {"de", ":image/qt_de_DE.qm", "qt_de"},
    {"jp", ":image/qt_ja_JP.qm", "qt_ja"},
};

// Returns a pointer into the static table, valid for the whole run, or nullptr. The match is exact
// and case-sensitive, so "ZH" is not found.
const Catalogues* cataloguesOf(const QString& code)
{
    for (const Catalogues& language : kCatalogues)
        if (code == QLatin1String(language.code))
            return &language;
    return nullptr;
}

} // namespace

QString catalogueFor(const QString& code)
{
    const Catalogues* language = cataloguesOf(code);
    // A null result falls back to English, for example "fr" gives ":image/qt_en_US.qm".
    return language ? QString::fromLatin1(language->program) : QStringLiteral(":image/qt_en_US.qm");
}

QString qtCatalogueFor(const QString& code)
{
    const Catalogues* language = cataloguesOf(code);
    // An empty result means Qt has no catalogue for the code; loadQtCatalogue checks for that.
    return language ? QString::fromLatin1(language->qt) : QString();
}

QString languageOfLocale(const QLocale& locale)
{
    // Only the language part of the locale counts, so zh_TW and zh_CN both give "zh", and de_AT
    // gives "de".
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
    // Example: stored "D:/scans" becomes "D:/scans/". Empty, with working folder "/app", gives
    // "/app/data/out/". If ensureFolder then fails, "/app/data/" is returned without being checked
    // or made.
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
    // The existence test comes first, so an existing folder never reaches mkpath; mkpath also
    // makes any missing parents.
    return QDir(folder).exists() || QDir().mkpath(folder);
}

QString settleStoredPicturePath(QSettings& settings, const QString& workingFolder,
                                const EnsureFolder& ensureFolder)
{
    // A missing key gives an empty string through toString(), which takes the default-folder
    // branch.
    const QString folder = settlePicturePath(settings.value(QStringLiteral("PicPath")).toString(),
                                             workingFolder, ensureFolder);
    // Written back every time, including the fallback folder after a failed make, so the next
    // start reads that value.
    settings.setValue(QStringLiteral("PicPath"), folder);
    return folder;
}

QString settleStoredLanguage(QSettings& settings, const QLocale& systemLocale)
{
    QString code = settings.value(QStringLiteral("lang")).toString();
    // Only an empty value consults the locale; an unknown stored code such as "fr" is returned
    // unchanged.
    if (code.isEmpty()) {
        code = languageOfLocale(systemLocale);
        // Writing at once fixes the locale-derived choice for later starts, even if the system
        // locale changes.
        settings.setValue(QStringLiteral("lang"), code);
    }
    return code;
}

} // namespace ShellRules
