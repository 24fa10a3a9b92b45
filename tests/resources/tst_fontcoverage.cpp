// Every character of every text of the five catalogues is drawn by a font that has it, in each
// font family the program's forms use, once the Windows families are mapped to installed ones.
// A missing glyph would show as a box in that language.

#include "AppFonts.h"
#include "CatalogueFixture.h"
#include "QvTest.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTranslator>
#include <QVector>

namespace {

// The fonts the forms resolve to: built the way the forms set them (style sheet or property),
// so that the widget's own font resolution is what is checked.
QFont mainContainerFont() // style sheet of the main window's container and its title
{
    QLabel label;
    label.setStyleSheet(QStringLiteral("font: 10pt \"微软雅黑\";"));
    label.ensurePolished();
    return label.font();
}

QFont titleFont()
{
    QLabel label;
    label.setStyleSheet(QStringLiteral("font: 12pt \"微软雅黑\";"));
    label.ensurePolished();
    return label.font();
}

QFont textDialogFont() // the text dialog's editor: "Arial" 10 pt
{
    QPlainTextEdit edit;
    QFont f(QStringLiteral("Arial"));
    f.setPointSize(10);
    f.setBold(false);
    edit.setFont(f);
    edit.ensurePolished();
    return edit.font();
}

QFont defaultFont() // message box, export dialog, menus
{
    QLabel label;
    label.ensurePolished();
    return label.font();
}

} // namespace

class TestFontCoverage : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        installFontSubstitutions();
    }

    // The Windows families land on installed families, not on whatever the platform's default
    // happens to be.
    void familiesAreMapped()
    {
        const QString yahei = QFontInfo(mainContainerFont()).family();
        QVERIFY2(QFontDatabase().families().contains(yahei), qPrintable(yahei));
        QVERIFY2(QFontMetrics(QFont(yahei)).inFontUcs4(0x4E2D), // 中
                 qPrintable(yahei + QStringLiteral(" draws no Chinese")));
        QFont exact(yahei);
        exact.setStyleStrategy(QFont::NoFontMerging);
        QVERIFY2(QFontMetrics(exact).inFontUcs4(0xD55C) && QFontMetrics(exact).inFontUcs4(0x3042),
                 qPrintable(yahei + QStringLiteral(" lacks Hangul or kana")));

        const QString arial = QFontInfo(textDialogFont()).family();
        QVERIFY2(QFontDatabase().families().contains(arial), qPrintable(arial));
        QFont latin(arial);
        latin.setStyleStrategy(QFont::NoFontMerging);
        QVERIFY2(QFontMetrics(latin).inFontUcs4(QLatin1Char('W').unicode()), qPrintable(arial));
    }

    // inFontUcs4 must be able to say no, or the coverage check below proves nothing.
    void checkCanFail()
    {
        QVERIFY(!QFontMetrics(defaultFont()).inFontUcs4(0x10FFFD));
    }

    void everyCharacterHasAGlyph_data()
    {
        QTest::addColumn<QString>("resource");
        QTest::addColumn<QString>("code");
        for (const auto& c : fixture::kCatalogues)
            QTest::newRow(c.code) << QString::fromLatin1(c.resource) << QString::fromLatin1(c.code);
    }

    void everyCharacterHasAGlyph()
    {
        QFETCH(QString, resource);
        QFETCH(QString, code);
        QTranslator tr;
        QVERIFY(tr.load(resource));

        const struct {
            const char* what;
            QFont font;
        } fonts[] = {
            {"main window (微软雅黑 10 pt)", mainContainerFont()},
            {"title (微软雅黑 12 pt)", titleFont()},
            {"text dialog (Arial)", textDialogFont()},
            {"default", defaultFont()},
        };

        QStringList problems;
        int checked = 0;
        for (const auto& t : fixture::kTexts) {
            QString text = tr.translate(t.context, t.source, t.comment, t.numerus ? 3 : -1);
            if (text.isEmpty())
                text = QString::fromUtf8(t.english);
            for (const auto& f : fonts) {
                const QFontMetrics fm(f.font);
                const QVector<uint> chars = text.toUcs4();
                for (uint c : chars) {
                    ++checked;
                    if (!fm.inFontUcs4(c))
                        problems << QStringLiteral("%1 %2/%3: U+%4 in \"%5\" (%6)")
                                        .arg(code, QLatin1String(t.context),
                                             QString::fromUtf8(t.source))
                                        .arg(c, 4, 16, QLatin1Char('0'))
                                        .arg(text, QString::fromUtf8(f.what));
                }
            }
        }
        QVERIFY(checked > 1000);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }
};

QV_TEST_MAIN(TestFontCoverage)
#include "tst_fontcoverage.moc"
