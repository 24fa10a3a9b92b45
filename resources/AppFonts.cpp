#include "AppFonts.h"

#include <QFont>
#include <QFontDatabase>
#include <QStringList>

namespace {

// In order of preference; families that are not installed are left out, so that the first one
// that is there is the one Qt picks. WenQuanYi Micro Hei draws Chinese, Japanese kana and Korean
// Hangul; the Noto and Droid families serve where it is missing.
const char* const kCjkFamilies[] = {
    "WenQuanYi Micro Hei",
    "Noto Sans CJK SC",
    "Noto Sans CJK JP",
    "Noto Sans CJK KR",
    "Droid Sans Fallback",
};

const char* const kLatinFamilies[] = {
    "Liberation Sans",
    "DejaVu Sans",
    "FreeSans",
};

QStringList installed(const QFontDatabase& db, const char* const* first, const char* const* last)
{
    const QStringList families = db.families();
    QStringList out;
    for (auto it = first; it != last; ++it) {
        const QString name = QString::fromLatin1(*it);
        if (families.contains(name, Qt::CaseInsensitive))
            out << name;
    }
    return out;
}

} // namespace

void installFontSubstitutions()
{
    const QFontDatabase db;
    const QStringList cjk = installed(db, std::begin(kCjkFamilies), std::end(kCjkFamilies));
    const QStringList latin = installed(db, std::begin(kLatinFamilies), std::end(kLatinFamilies));

    // "微软雅黑" is a CJK family with Latin letters of its own: a CJK family serves whole texts.
    const QStringList yahei = cjk + latin;
    for (const char* name : {"微软雅黑", "Microsoft YaHei"}) {
        const QString family = QString::fromUtf8(name);
        QFont::removeSubstitutions(family);
        QFont::insertSubstitutions(family, yahei);
    }

    // "Arial" is Latin only: a Latin sans first, then a CJK family for the Chinese texts.
    const QString arial = QStringLiteral("Arial");
    QFont::removeSubstitutions(arial);
    QFont::insertSubstitutions(arial, latin + cjk);
}
