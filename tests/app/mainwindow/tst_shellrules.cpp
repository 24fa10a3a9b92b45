// The main window's start-up rules: catalogue names, the first language of a locale and the
// settling of the picture folder.

#include "ShellRules.h"

#include "QvTest.h"

#include <QFile>
#include <QTranslator>

class TestShellRules : public QObject
{
    Q_OBJECT

private slots:
    void catalogues_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("catalogue");
        QTest::newRow("en") << "en" << ":image/qt_en_US.qm";
        QTest::newRow("zh") << "zh" << ":image/qt_zh_CN.qm";
        QTest::newRow("kr") << "kr" << ":image/qt_ko_KR.qm";
        QTest::newRow("de") << "de" << ":image/qt_de_DE.qm";
        QTest::newRow("jp") << "jp" << ":image/qt_ja_JP.qm";
        QTest::newRow("ko is no code") << "ko" << ":image/qt_en_US.qm";
        QTest::newRow("case counts") << "ZH" << ":image/qt_en_US.qm";
        QTest::newRow("empty") << "" << ":image/qt_en_US.qm";
    }
    void catalogues()
    {
        QFETCH(QString, code);
        QFETCH(QString, catalogue);
        QCOMPARE(ShellRules::catalogueFor(code), catalogue);
        // The name without the slash after the colon reaches the compiled catalogue.
        QVERIFY(QFile::exists(catalogue));
        QTranslator translator;
        QVERIFY(translator.load(catalogue));
        QVERIFY(!translator.translate("frmHighScanner", "QOR_VERSION").isEmpty());
    }

    void firstLanguage_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("code");
        QTest::newRow("Japanese") << "ja_JP" << "jp";
        QTest::newRow("Korean") << "ko_KR" << "kr";
        QTest::newRow("German") << "de_DE" << "de";
        QTest::newRow("Austrian German") << "de_AT" << "de";
        QTest::newRow("Chinese") << "zh_CN" << "zh";
        QTest::newRow("Taiwanese Chinese") << "zh_TW" << "zh";
        QTest::newRow("French") << "fr_FR" << "en";
        QTest::newRow("British") << "en_GB" << "en";
        QTest::newRow("C") << "C" << "en";
    }
    void firstLanguage()
    {
        QFETCH(QString, locale);
        QFETCH(QString, code);
        QCOMPARE(ShellRules::languageOfLocale(QLocale(locale)), code);
    }

    void picturePath_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("canMake");
        QTest::addColumn<QString>("asked");
        QTest::addColumn<QString>("settled");
        QTest::newRow("none stored") << "" << true << "/w/data/out/" << "/w/data/out/";
        QTest::newRow("stored") << "/p/scans/" << true << "/p/scans/" << "/p/scans/";
        QTest::newRow("written by hand") << "/p/scans" << true << "/p/scans/" << "/p/scans/";
        QTest::newRow("cannot be made") << "/p/scans/" << false << "/p/scans/" << "/w/data/";
        QTest::newRow("default cannot be made") << "" << false << "/w/data/out/" << "/w/data/";
    }
    void picturePath()
    {
        QFETCH(QString, stored);
        QFETCH(bool, canMake);
        QFETCH(QString, asked);
        QFETCH(QString, settled);
        QStringList calls;
        const QString result = ShellRules::settlePicturePath(stored, QStringLiteral("/w"),
                                                             [&](const QString& folder) {
                                                                 calls << folder;
                                                                 return canMake;
                                                             });
        QCOMPARE(result, settled);
        QCOMPARE(calls, QStringList{asked});
    }
};

QV_TEST_MAIN(TestShellRules)
#include "tst_shellrules.moc"
