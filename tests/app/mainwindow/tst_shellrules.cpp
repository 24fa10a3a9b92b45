// The main window's start-up rules: catalogue names, the first language of a locale, the
// settling of the picture folder and the language from the settings, and the real folder maker.

#include "ShellRules.h"

#include "QvTest.h"

#include "FileSizeLimit.h"
#include "LockedFolder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QSettings>
#include <QTranslator>

#include <memory>

// Each data function feeds the slot of the same name row by row through QFETCH, and every test
// that touches files works under the test's current folder, where a config.ini, "locked" and
// "plain" are made.
class TestShellRules : public QObject
{
    Q_OBJECT

private slots:
    // Rows pair a language code with the program's catalogue resource and Qt's own catalogue base
    // name; the last three rows show that only the exact lowercase codes are known, so "ko", "ZH"
    // and the empty code all fall back to the English catalogue and no Qt catalogue.
    void catalogues_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("catalogue");
        QTest::addColumn<QString>("qtCatalogue"); // Qt's own, for its dialogs; none for English
        QTest::newRow("en") << "en" << ":image/qt_en_US.qm" << "";
        QTest::newRow("zh") << "zh" << ":image/qt_zh_CN.qm" << "qt_zh_CN";
        QTest::newRow("kr") << "kr" << ":image/qt_ko_KR.qm" << "qt_ko";
        QTest::newRow("de") << "de" << ":image/qt_de_DE.qm" << "qt_de";
        QTest::newRow("jp") << "jp" << ":image/qt_ja_JP.qm" << "qt_ja";
        QTest::newRow("ko is no code") << "ko" << ":image/qt_en_US.qm" << "";
        QTest::newRow("case counts") << "ZH" << ":image/qt_en_US.qm" << "";
        QTest::newRow("empty") << "" << ":image/qt_en_US.qm" << "";
    }
    // Beyond the name, the catalogue is loaded and must translate the version string under the
    // window's context, so a catalogue that is renamed or empty fails here rather than when the
    // program starts.
    void catalogues()
    {
        QFETCH(QString, code);
        QFETCH(QString, catalogue);
        QFETCH(QString, qtCatalogue);
        QCOMPARE(ShellRules::catalogueFor(code), catalogue);
        // The name without the slash after the colon reaches the compiled catalogue.
        QVERIFY(QFile::exists(catalogue));
        QTranslator translator;
        QVERIFY(translator.load(catalogue));
        QVERIFY(!translator.translate("frmHighScanner", "QOR_VERSION").isEmpty());

        QCOMPARE(ShellRules::qtCatalogueFor(code), qtCatalogue);
        // English rows end here, as no Qt catalogue is expected for them.
        if (qtCatalogue.isEmpty())
            return;
        // Debian's Qt translations carry it (qttranslations5-l10n), with the button texts.
        const QString folder = QLibraryInfo::location(QLibraryInfo::TranslationsPath);
        // The Qt catalogue is looked for in Qt's own translations folder, and that folder is
        // printed on failure so a missing package shows where the search went.
        QVERIFY2(QFile::exists(folder + QLatin1Char('/') + qtCatalogue + QStringLiteral(".qm")),
                 qPrintable(folder));
        QTranslator qt;
        // Loading by base name and folder lets QTranslator add the ".qm" suffix itself, the same
        // file the check above found.
        QVERIFY(qt.load(qtCatalogue, folder));
        QVERIFY(!qt.translate("QPlatformTheme", "Cancel").isEmpty());
    }

    // Only the language part of the locale counts: regional forms such as de_AT and zh_TW map as
    // their main locale does, and any language without a catalogue, the C locale included, gives
    // "en".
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

    // Columns are the stored PicPath, whether the folder maker succeeds, the one folder the rule
    // must ask for, and the path it settles on; with nothing stored and base "/w" it asks for
    // "/w/data/out/", and if that cannot be made it returns "/w/data/" without asking again.
    void picturePath_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("canMake");
        QTest::addColumn<QString>("asked");
        QTest::addColumn<QString>("settled");
        QTest::newRow("none stored") << "" << true << "/w/data/out/" << "/w/data/out/";
        QTest::newRow("stored") << "/p/scans/" << true << "/p/scans/" << "/p/scans/";
        // A stored path with no trailing slash gets one before it is asked for and returned.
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
        // Every folder passed to the maker is recorded, so the compare below proves it was called
        // exactly once and with the expected path.
        QStringList calls;
        const QString result = ShellRules::settlePicturePath(stored, QStringLiteral("/w"),
                                                             [&](const QString& folder) {
                                                                 calls << folder;
                                                                 return canMake;
                                                             });
        QCOMPARE(result, settled);
        QCOMPARE(calls, QStringList{asked});
    }

    // The store is read and written back as the window does at start-up.
    void storedPicturePathAndLanguage()
    {
        // Each settle call both returns the value and writes it back to the store, which the
        // value() checks after it confirm.
        QSettings settings(QStringLiteral("config.ini"), QSettings::IniFormat);
        QString picPath = ShellRules::settleStoredPicturePath(settings, QStringLiteral("/w"),
                                                              [](const QString&) { return true; });
        QCOMPARE(picPath, QStringLiteral("/w/data/out/"));
        QCOMPARE(settings.value(QStringLiteral("PicPath")).toString(), picPath);
        // With no language stored the locale decides, so de_DE gives "de" and that code is saved.
        QCOMPARE(ShellRules::settleStoredLanguage(settings, QLocale(QStringLiteral("de_DE"))),
                 QStringLiteral("de"));
        QCOMPARE(settings.value(QStringLiteral("lang")).toString(), QStringLiteral("de"));

        // Second round: a hand-written path without its slash and an unknown code; the refusing
        // maker forces the "/w/data/" fallback, and that fallback replaces the hand-written value
        // in the store.
        settings.setValue(QStringLiteral("PicPath"), QStringLiteral("/p/by hand"));
        settings.setValue(QStringLiteral("lang"), QStringLiteral("xx"));
        picPath = ShellRules::settleStoredPicturePath(settings, QStringLiteral("/w"),
                                                      [](const QString&) { return false; });
        QCOMPARE(picPath, QStringLiteral("/w/data/"));
        QCOMPARE(settings.value(QStringLiteral("PicPath")).toString(), picPath);
        // A stored code stays as it is, known or not.
        QCOMPARE(ShellRules::settleStoredLanguage(settings, QLocale(QStringLiteral("ja_JP"))),
                 QStringLiteral("xx"));
        QCOMPARE(settings.value(QStringLiteral("lang")).toString(), QStringLiteral("xx"));
    }

    // Each row is raw INI bytes and the bytes ShellRules::withoutTypedValues must return; lines
    // whose value would read as "@Variant" or "@DateTime" are dropped however the "@" or letters
    // are spelled, quoted or listed, while the last row keeps "@Size", "@ByteArray" and lowercase
    // "@variant".
    void typedValuesLeftOut_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QByteArray>("clean");
        // What the program writes stays as it is: escaped characters, "@" inside a path.
        const QByteArray own("[General]\nPicPath=/home/me@host/\\x4e2d\\x6587/\nlang=de\n"
                             "PdfPath=\"/a, b/\"\nImgQuality=80\n");
        QTest::newRow("the program's own") << own << own;
        QTest::newRow("empty") << QByteArray() << QByteArray();
        // Only the offending line goes; the lines around it keep their order.
        QTest::newRow("plain") << QByteArray("a=1\nPicPath=@Variant(\\0\\0\\0\\x41)\nb=2\n")
                               << QByteArray("a=1\nb=2\n");
        // The dropped line takes its "\r" with it but leaves the "\n", so
        // "lang=@DateTime(\0)\r\nb=2" becomes "\nb=2", and a last line with no newline stays
        // without one.
        QTest::newRow("date form") << QByteArray("lang=@DateTime(\\0)\r\nb=2")
                                   << QByteArray("\nb=2");
        QTest::newRow("hexadecimal @") << QByteArray("x=\\x40Variant(\\0)\nb=2\n") << QByteArray("b=2\n");
        QTest::newRow("long hexadecimal run") << QByteArray("x=\\x10040Variant(\\0)\nb=2\n")
                                              << QByteArray("b=2\n");
        QTest::newRow("octal @") << QByteArray("x=\\100Variant(\\0)\nb=2\n") << QByteArray("b=2\n");
        QTest::newRow("escaped letter") << QByteArray("x=@\\x56\\x61riant(\\0)\nb=2\n") << QByteArray("b=2\n");
        QTest::newRow("quoted") << QByteArray("x=\"@Var\"\"iant(\\0)\"\nb=2\n") << QByteArray("b=2\n");
        QTest::newRow("list entry") << QByteArray("x=a, @Variant(\\0)\nb=2\n") << QByteArray("b=2\n");
        // Only the first physical line is removed, so the continuation "ant(\0)" is left standing
        // as a line of its own.
        QTest::newRow("continued line") << QByteArray("x=@Vari\\\nant(\\0)\nb=2\n")
                                        << QByteArray("ant(\\0)\nb=2\n");
        // A typed value in another section is dropped as well, with the section header kept.
        QTest::newRow("other section") << QByteArray("[g]\nk=@Variant(\\0)") << QByteArray("[g]\n");
        QTest::newRow("other forms stay") << QByteArray("s=@Size(1 2)\nb=@ByteArray(x)\nv=@variant(x)\n")
                                          << QByteArray("s=@Size(1 2)\nb=@ByteArray(x)\nv=@variant(x)\n");
    }
    void typedValuesLeftOut()
    {
        QFETCH(QByteArray, ini);
        QFETCH(QByteArray, clean);
        QCOMPARE(ShellRules::withoutTypedValues(ini), clean);
    }

    // A damaged typed value ended the program inside Qt's decoder on the first read of the
    // settings; the file is now written back without it before it is read.
    void aDamagedTypedValueIsLeftOutOfTheFile()
    {
        // Found by the fuzz run: Qt reads this as a polygon of some two billion points.
        const QByteArray damaged("lang=@Variant(\\0\\0\\0\xa8x43\\x1\\xff\\xff"
                                 "\\x1\\x1\\x2\\x2\\x3\\x3\\0\\0)\n");
        // The damaged line is written between two good ones, so the checks below show that only it
        // is lost.
        const QString path = QDir::currentPath() + QStringLiteral("/config.ini");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[General]\nPicPath=/p/\n" + damaged + "ImgQuality=80\n");
        file.close();

        // When the file could be written back, the same path is returned and the caller reads that
        // file directly.
        QCOMPARE(ShellRules::safeSettingsFile(path), path);
        QSettings settings(path, QSettings::IniFormat);
        QCOMPARE(settings.value(QStringLiteral("PicPath")).toString(), QStringLiteral("/p/"));
        QCOMPARE(settings.value(QStringLiteral("ImgQuality")).toInt(), 80);
        QVERIFY(!settings.contains(QStringLiteral("lang")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("[General]\nPicPath=/p/\nImgQuality=80\n"));
        file.close();

        // A file without them is not touched.
        const QDateTime written = QFileInfo(path).lastModified();
        // An unchanged modification time shows the second call did not rewrite a file that has
        // nothing to drop.
        QCOMPARE(ShellRules::safeSettingsFile(path), path);
        QCOMPARE(QFileInfo(path).lastModified(), written);
        // A file that does not exist is not created or reported; its path comes back as given.
        QCOMPARE(ShellRules::safeSettingsFile(path + QStringLiteral(".missing")),
                 path + QStringLiteral(".missing"));
    }

    // Two ways the write back can fail: the folder is made immutable, or a file size limit stops
    // the write part-way.
    void aFileThatCannotBeWrittenBackIsNotRead_data()
    {
        QTest::addColumn<bool>("diskFull");
        QTest::newRow("immutable folder") << false;
        QTest::newRow("disk full half-way") << true;
    }

    // Where the file cannot be written back whole, it keeps its bytes and the settings start
    // empty, in memory only.
    void aFileThatCannotBeWrittenBackIsNotRead()
    {
        QFETCH(bool, diskFull);
        const QString folder = QDir::currentPath() + QStringLiteral("/locked");
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + QStringLiteral("/config.ini");
        // Twenty long ImgPath lines make the cleaned text far larger than the 256-byte limit set
        // below, so the write back must stop in the middle rather than not start.
        QByteArray text("PicPath=@Variant(\\0\\0\\0\\x41)\nlang=de\n");
        for (int i = 0; i < 20; ++i)
            text += "ImgPath=/home/operator/pictures/exported/" + QByteArray::number(i) + "/\n";
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();
        std::unique_ptr<qvtest::LockedFolder> lock;
        std::unique_ptr<qvtest::FileSizeLimit> limit;
        if (diskFull) {
            // Below what the cleaned file needs: the write back fails part-way.
            limit = std::make_unique<qvtest::FileSizeLimit>(256);
            QVERIFY(limit->ok());
        } else {
            lock = std::make_unique<qvtest::LockedFolder>(folder);
            if (!lock->locked())
                QSKIP("chattr +i is not available here");
        }

        const QString opened = ShellRules::safeSettingsFile(path);
        // The limit is lifted right after the call, so the test's own reads and writes below are
        // not cut short.
        limit.reset();
        QVERIFY(opened != path);
        {
            QSettings settings(opened, QSettings::IniFormat);
            QVERIFY(settings.value(QStringLiteral("lang")).toString().isEmpty());
            settings.setValue(QStringLiteral("lang"), QStringLiteral("en"));
            QCOMPARE(settings.value(QStringLiteral("lang")).toString(), QStringLiteral("en"));
            settings.sync();
        }
        // Even after sync and the end of the QSettings object, nothing exists at the returned
        // path, and the real file still holds exactly the bytes written at the start.
        QVERIFY(!QFileInfo::exists(opened));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), text);
        file.close();
        lock.reset();
        // With the folder unlocked, config.ini is its only entry, hidden files included, so the
        // failed write back left no temporary file behind.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("config.ini")});
    }

    // makeFolder succeeds on a folder that already exists and on a nested path with a trailing
    // slash, and fails where a plain file stands in the way.
    void realFolderMaker()
    {
        const QString cwd = QDir::currentPath();
        QVERIFY(ShellRules::makeFolder(cwd));
        QVERIFY(ShellRules::makeFolder(cwd + QStringLiteral("/a/b/c/")));
        QVERIFY(QDir(cwd + QStringLiteral("/a/b/c")).exists());
        QFile plain(QStringLiteral("plain"));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        QVERIFY(!ShellRules::makeFolder(cwd + QStringLiteral("/plain/below/")));

        // Root is stopped only by an immutable folder, not by its mode.
        QVERIFY(QDir().mkpath(cwd + QStringLiteral("/locked")));
        qvtest::LockedFolder lock(cwd + QStringLiteral("/locked"));
        if (!lock.locked())
            QSKIP("chattr +i is not available here");
        // The refused call must also leave no folder behind.
        QVERIFY(!ShellRules::makeFolder(cwd + QStringLiteral("/locked/new/")));
        QVERIFY(!QDir(cwd + QStringLiteral("/locked/new")).exists());
    }
};

QV_TEST_MAIN(TestShellRules)
#include "tst_shellrules.moc"
