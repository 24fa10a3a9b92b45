// The main window's shell: first start and "config.ini", languages, the busy overlay, window
// commands with and without a system tray, the single-instance message and the exit path.

#include "PendingWrites.h"
#include "ShellRules.h"
#include "ShellSeams.h"
#include "StartupHelpers.h"
#include "UiSeams.h"
#include "frmHighScanner.h"

#include "InstalledTranslators.h"
#include "LockedFolder.h"
#include "LogCapture.h"
#include "QvTest.h"

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSystemTrayIcon>
#include <QThread>
#include <QTimer>
#include <QTranslator>

#include <atomic>

namespace {

// A key's text in one language's catalogue, read independently of the window.
QString textIn(const QString& code, const char* key)
{
    // The catalogue goes on a translator of its own that is never installed, so the window's
    // installed translators cannot sway the expected text; a catalogue that fails to load gives an
    // empty string.
    QTranslator translator;
    if (!translator.load(ShellRules::catalogueFor(code)))
        return QString();
    // translate() returns an empty string when the catalogue has no entry for the key in the
    // "frmHighScanner" context, which is what sends a lacking key to the English fallback below.
    const QString text = translator.translate("frmHighScanner", key);
    if (!text.isEmpty())
        return text;
    // A key the language lacks shows the English start-up text.
    QTranslator english;
    // The result of this load is not checked; if the English catalogue did not load either,
    // translate() answers with an empty string.
    english.load(ShellRules::catalogueFor(QStringLiteral("en")));
    return english.translate("frmHighScanner", key);
}

// The cancel button as Qt draws it in its own dialogs.
QString cancelButtonText()
{
    // A standard button takes its text from the translators installed at this moment, so this
    // shows whichever Qt catalogue the window has put in force.
    QDialogButtonBox buttons(QDialogButtonBox::Cancel);
    return buttons.button(QDialogButtonBox::Cancel)->text();
}

// Collects every item text in order, so a whole combo can be compared with one expected list.
QStringList itemsOf(const QComboBox* combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

// Reads the config.ini in the current folder, which init() makes the case's own temporary folder;
// callers sync the window's settings first so that what it has set is on disk to be read.
QSettings::SettingsMap readConfig()
{
    QSettings settings(QDir::currentPath() + QStringLiteral("/config.ini"), QSettings::IniFormat);
    QSettings::SettingsMap map;
    for (const QString& key : settings.allKeys())
        map.insert(key, settings.value(key));
    return map;
}

} // namespace

// Each test function gets a fresh working folder and a fresh window, and the shell's seams are set
// before the window starts and reset afterwards, so no function sees another's settings, hooks or
// translators.
class TestFrmHighScanner : public QObject
{
    Q_OBJECT

    QString m_suiteFolder;
    // Recreated by init() for every function; resetting it in cleanup() destroys the
    // QTemporaryDir, which by default removes the folder with its config.ini and pictures.
    QScopedPointer<QTemporaryDir> m_folder;
    // A QPointer turns null once the window deletes itself on close, so cleanup's delete is then a
    // no-op and aFailedEndLetsTheWindowClose can wait for isNull().
    QPointer<frmHighScanner> m_window;
    // Ids returned by PendingWrites::addCheck; their lambdas capture test locals by reference, so
    // cleanup() removes every one before those locals are gone.
    QList<int> m_checks;
    // take() records the translators installed at suite start; restore() in cleanup() reports, as
    // text, any translator that is still installed beyond that baseline.
    qvtest::TranslatorBaseline m_translators;

    // The window is made without a parent and is owned through m_window; cleanup() deletes it
    // unless it already deleted itself.
    frmHighScanner* makeWindow()
    {
        m_window = new frmHighScanner;
        // The catalogue installed by the set-up posts a language change, handled here as on the
        // event loop's first turn.
        QCoreApplication::processEvents();
        return m_window;
    }
    template <class T = QWidget>
    T* child(const char* name) const
    {
        // findChild searches all descendants by default, so widgets inside layouts, the tray icon
        // and the window's actions are all found by their object name.
        return m_window->findChild<T*>(QLatin1String(name));
    }
    QAction* action(const char* name) const { return child<QAction>(name); }

private slots:
    // Runs once, before any function. The suite folder is the base under which every case folder
    // is made; the default translator is installed before the baseline is taken, so it never
    // counts as left behind.
    void initTestCase()
    {
        m_suiteFolder = QDir::currentPath();
        installDefaultTranslator();
        m_translators.take();
        // Pins the "system" locale to US English, so a first start picks English whatever the
        // machine's own locale is.
        ShellSeams::setSystemLocaleHook([] { return QLocale(QStringLiteral("en_US")); });
    }

    // The case folder becomes the working folder, so config.ini and data/out/ are made there and
    // every function starts as a first start.
    void init()
    {
        m_folder.reset(new QTemporaryDir(m_suiteFolder + QStringLiteral("/case-XXXXXX")));
        QVERIFY(m_folder->isValid());
        QVERIFY(QDir::setCurrent(m_folder->path()));
        ShellSeams::setTrayAvailableHook([] { return true; });
        // The terminate hook receives the exit code; answering false is the case
        // aFailedEndLetsTheWindowClose checks, where the window still closes.
        ShellSeams::setTerminateHook([](int) { return false; });
        // Showing the window again reopens the camera; with none plugged in that asks for one
        // in a box, answered here.
        UiSeams::setModalHook([](QDialog*) { return 0; });
    }

    // Runs after every function, even a failed one.
    void cleanup()
    {
        delete m_window.data();
        // Handles what the window's deletion posted while the case's hooks and folder still exist.
        QCoreApplication::processEvents();
        for (int id : m_checks)
            PendingWrites::removeCheck(id);
        m_checks.clear();
        ShellSeams::setTerminateHook({});
        ShellSeams::setMenuHook({});
        ShellSeams::setCatalogueHook({});
        ShellSeams::setQtTranslationsHook({});
        UiSeams::setModalHook({});
        // The locale hook goes back to US English rather than to an empty function, keeping the
        // next function's first start in English as initTestCase() set it up.
        ShellSeams::setSystemLocaleHook([] { return QLocale(QStringLiteral("en_US")); });
        // Leaves the case folder before it is removed, so the folder being deleted is not the
        // working folder.
        QDir::setCurrent(m_suiteFolder);
        m_folder.reset();
        // The window took its translators with it; one still installed was left behind, and would
        // answer the next function's texts.
        const QString left = m_translators.restore();
        // A translator left behind fails the function that has just run, not the next one whose
        // texts it would change.
        QVERIFY2(left.isEmpty(), qPrintable(left));
    }

    // Each locale maps to the code the window stores; Japanese is "jp" and Korean "kr", and
    // French, which has no catalogue here, falls back to "en".
    void firstStartTakesTheSystemLanguage_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("code");
        QTest::newRow("English") << "en_US" << "en";
        QTest::newRow("German") << "de_DE" << "de";
        QTest::newRow("Japanese") << "ja_JP" << "jp";
        QTest::newRow("Korean") << "ko_KR" << "kr";
        QTest::newRow("Chinese") << "zh_CN" << "zh";
        QTest::newRow("French") << "fr_FR" << "en";
    }
    void firstStartTakesTheSystemLanguage()
    {
        QFETCH(QString, locale);
        QFETCH(QString, code);
        // The locale is captured by value, because the hook stays set after this function returns,
        // until cleanup() replaces it.
        ShellSeams::setSystemLocaleHook([locale] { return QLocale(locale); });
        makeWindow();

        QCOMPARE(m_window->languageCode(), code);
        // The default picture folder is absolute, under the working folder, and ends in a slash,
        // e.g. "<case folder>/data/out/".
        const QString pictures = QDir::currentPath() + QStringLiteral("/data/out/");
        QCOMPARE(m_window->picturePath(), pictures);
        QVERIFY(QDir(pictures).exists());
        QCOMPARE(child<QLineEdit>("editSavePath")->text(), pictures);
        // Flushes the window's QSettings so readConfig() sees both keys on disk.
        m_window->settings()->sync();
        const QSettings::SettingsMap config = readConfig();
        QCOMPARE(config.value(QStringLiteral("PicPath")).toString(), pictures);
        QCOMPARE(config.value(QStringLiteral("lang")).toString(), code);

        // The language's catalogue is in force: the version label, the combos and the menu.
        QCOMPARE(child<QLabel>("labSoftVersion")->text(),
                 textIn(code, "QOR_VERSION") + QStringLiteral("V1.1.1"));
        // Item 0 of the colour combo carries the catalogue's COLOUR text.
        QCOMPARE(child<QComboBox>("scanner_colortype")->itemText(0), textIn(code, "COLOUR"));
        QCOMPARE(m_window->windowTitle(), textIn(code, "SCANNER_WINDOWTITLE"));
        // Korean's action is "actionLangKo" although its code is "kr"; "en" and French's fallback
        // both fall to the English action.
        const char* actionOf = code == QLatin1String("de")   ? "actionLangDe"
                               : code == QLatin1String("jp") ? "actionLangJp"
                               : code == QLatin1String("kr") ? "actionLangKo"
                               : code == QLatin1String("zh") ? "actionLangZh"
                                                             : "actionLangEn";
        QVERIFY(action(actionOf)->isChecked());
    }

    // Only checks that the German texts are neither English nor empty, whatever the exact words
    // are.
    void germanTextsAreGerman()
    {
        ShellSeams::setSystemLocaleHook([] { return QLocale(QStringLiteral("de_DE")); });
        makeWindow();
        QVERIFY(child<QLabel>("label_device")->text() != QStringLiteral("Devices"));
        QVERIFY(!child<QLabel>("label_device")->text().isEmpty());
        QVERIFY(m_window->texts().MSG_WANTREMOVE != QStringLiteral("Are you sure you want to remove?"));
    }

    // The inner block destroys the QSettings, writing "lang=xx" to disk before the window reads
    // it.
    void anUnknownLanguageShowsEnglishAndStaysStored()
    {
        {
            QSettings settings(QStringLiteral("config.ini"), QSettings::IniFormat);
            settings.setValue(QStringLiteral("lang"), QStringLiteral("xx"));
        }
        makeWindow();
        QVERIFY(action("actionLangEn")->isChecked());
        // The version label is the QOR_VERSION text followed by "V1.1.1"; in English that text is
        // "Version: ".
        QCOMPARE(child<QLabel>("labSoftVersion")->text(), QStringLiteral("Version: V1.1.1"));
        QCOMPARE(m_window->windowTitle(), QStringLiteral("Vistolen"));
        m_window->settings()->sync();
        // The unknown code shows English but is not rewritten to "en" in config.ini.
        QCOMPARE(readConfig().value(QStringLiteral("lang")).toString(), QStringLiteral("xx"));
    }

    // The state right after construction, before the window is ever shown.
    void initialLook()
    {
        makeWindow();
        for (const char* hidden : {"scanner_camerasetting", "scanner_wisecapture", "scanner_ocr",
                                   "label_dpi", "scanner_dpi", "horVideoRecordLayout",
                                   "btnVideoRecordStop", "scanner_recordvideo"})
            QVERIFY2(child(hidden)->isHidden(), hidden);
        // Thumbnails in the picture list are 255 by 150 pixels.
        QCOMPARE(child<QListWidget>("listwidget_picture")->iconSize(), QSize(255, 150));
        QVERIFY(child("scanner_opendevice")->isEnabled());
        for (const char* off : {"scanner_closedevice", "scanner_capture", "scanner_barcode",
                                "hor_bottom_loayout", "scanner_bright"})
            QVERIFY2(!child(off)->isEnabled(), off);
        QCOMPARE(child<QLabel>("labVideoRecordTime")->text(), QStringLiteral("00:00:00 000"));
        // Closing the window deletes it, which aFailedEndLetsTheWindowClose relies on.
        QVERIFY(m_window->testAttribute(Qt::WA_DeleteOnClose));
        // The constructor publishes itself as g_mainWindow; g_isClosing stays false until the exit
        // path sets it.
        QCOMPARE(g_mainWindow, m_window.data());
        QVERIFY(!g_isClosing);

        // The language menu hangs on the "more" button; every entry is checkable and they come in
        // this fixed order.
        QMenu* languages = child<QPushButton>("btnMenu_More")->menu();
        QVERIFY(languages);
        QStringList names;
        for (QAction* a : languages->actions()) {
            QVERIFY(a->isCheckable());
            names << a->text();
        }
        QCOMPARE(names, QStringList({"English", "Chinese", "Korean", "German", "Japanese"}));

        // A tray icon is made because init() reports a tray as available.
        auto* tray = m_window->findChild<QSystemTrayIcon*>();
        QVERIFY(tray);
        QCOMPARE(tray->toolTip(), QStringLiteral("Vistolen"));
        QVERIFY(tray->contextMenu());
        QStringList trayTexts;
        for (QAction* a : tray->contextMenu()->actions())
            trayTexts << a->text();
        QCOMPARE(trayTexts, QStringList({"Display main interface", "Hide main interface",
                                         "Exit application"}));
        // While the window counts as shown, only the "hide" entry is offered.
        QVERIFY(!action("actionDisplay")->isVisible());
        QVERIFY(action("actionHidden")->isVisible());
    }

    // Moves three refilled combos off their first item and gives the image-size combo two entries
    // by hand, so what a switch resets and what it keeps can both be seen.
    void languageSwitchRefillsTheCombosAndTheVersion()
    {
        makeWindow();
        auto* format = child<QComboBox>("scanner_formattype");
        auto* colour = child<QComboBox>("scanner_colortype");
        auto* dpi = child<QComboBox>("scanner_dpi");
        format->setCurrentIndex(2);
        colour->setCurrentIndex(1);
        dpi->setCurrentIndex(4);
        auto* sizes = child<QComboBox>("scanner_imagesize");
        sizes->addItems({QStringLiteral("640x480"), QStringLiteral("320x240")});
        sizes->setCurrentIndex(1);

        action("actionLangDe")->trigger();
        // QTRY_COMPARE, because the new texts arrive with the language-change event delivered
        // through the event loop.
        QTRY_COMPARE(colour->itemText(0), textIn(QStringLiteral("de"), "COLOUR"));
        // Format, colour and dpi are refilled, so each is back on item 0, while the image-size
        // combo, not refilled, keeps index 1.
        QCOMPARE(format->currentIndex(), 0);
        QCOMPARE(colour->currentIndex(), 0);
        QCOMPARE(dpi->currentIndex(), 0);
        // The format names are the same in every language.
        QCOMPARE(itemsOf(format), QStringList({"jpg", "bmp", "png"}));
        QCOMPARE(dpi->count(), 6);
        QCOMPARE(sizes->currentIndex(), 1);
        QCOMPARE(child<QLabel>("labSoftVersion")->text(),
                 textIn(QStringLiteral("de"), "QOR_VERSION") + QStringLiteral("V1.1.1"));
        QCOMPARE(m_window->texts().MSG_WANTREMOVE, textIn(QStringLiteral("de"), "MSG_WANTREMOVE"));
        QVERIFY(action("actionLangDe")->isChecked());
        QCOMPARE(m_window->languageCode(), QStringLiteral("de"));
        m_window->settings()->sync();
        QCOMPARE(readConfig().value(QStringLiteral("lang")).toString(), QStringLiteral("de"));

        // Every switch replaces the language catalogue; back to English shows English again.
        action("actionLangJp")->trigger();
        action("actionLangZh")->trigger();
        action("actionLangEn")->trigger();
        QTRY_COMPARE(colour->itemText(0), QStringLiteral("Colour"));
        QCOMPARE(child<QLabel>("labSoftVersion")->text(), QStringLiteral("Version: V1.1.1"));
        QCOMPARE(m_window->texts().MSG_WANTREMOVE,
                 QStringLiteral("Are you sure you want to remove?"));
    }

    // A catalogue that is there but does not load: the language it replaces is removed and freed
    // (the sanitizer build's leak check sees a translator left behind), the one that failed is
    // freed too, and the English start-up texts show. The check mark stays where it was.
    void aCatalogueThatDoesNotLoadLeavesEnglish()
    {
        // The file is in the case folder and holds bytes that are no catalogue, so
        // QTranslator::load fails on it although the file exists.
        const QString broken = QDir::currentPath() + QStringLiteral("/broken.qm");
        QFile file(broken);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("this is no catalogue");
        file.close();
        // Only "zh" is sent to the broken file; every other code keeps its real catalogue.
        ShellSeams::setCatalogueHook([broken](const QString& code) {
            return code == QLatin1String("zh") ? broken : ShellRules::catalogueFor(code);
        });
        // Starts in German so a non-English catalogue is installed when the Chinese load fails.
        ShellSeams::setSystemLocaleHook([] { return QLocale(QStringLiteral("de_DE")); });
        makeWindow();
        auto* colour = child<QComboBox>("scanner_colortype");
        const QString german = textIn(QStringLiteral("de"), "COLOUR");
        QCOMPARE(colour->itemText(0), german);
        // Without this guard the test would pass even if nothing changed, whenever German and
        // English had the same COLOUR text.
        QVERIFY(german != QStringLiteral("Colour"));

        m_window->slot_ChangeLang_Zh();
        QTRY_COMPARE(colour->itemText(0), QStringLiteral("Colour"));
        QCOMPARE(child<QLabel>("labSoftVersion")->text(), QStringLiteral("Version: V1.1.1"));
        QCOMPARE(m_window->windowTitle(), QStringLiteral("Vistolen"));
        QCOMPARE(m_window->texts().MSG_WANTREMOVE,
                 QStringLiteral("Are you sure you want to remove?"));
        QVERIFY(action("actionLangDe")->isChecked());
        // The code and config.ini follow the request to "zh" although its catalogue failed, so
        // they and the German check mark now disagree.
        QCOMPARE(m_window->languageCode(), QStringLiteral("zh"));
        m_window->settings()->sync();
        QCOMPARE(readConfig().value(QStringLiteral("lang")).toString(), QStringLiteral("zh"));

        // The next language installs as usual.
        m_window->slot_ChangeLang_De();
        QTRY_COMPARE(colour->itemText(0), german);
        QVERIFY(action("actionLangDe")->isChecked());
    }

    // A catalogue that is missing changes nothing: the language in force stays.
    void aMissingCatalogueKeepsTheLanguage()
    {
        // The "jp" path points into the case folder at a file that is never made.
        ShellSeams::setCatalogueHook([](const QString& code) {
            return code == QLatin1String("jp") ? QDir::currentPath() + QStringLiteral("/none.qm")
                                               : ShellRules::catalogueFor(code);
        });
        ShellSeams::setSystemLocaleHook([] { return QLocale(QStringLiteral("de_DE")); });
        makeWindow();
        const QString german = m_window->texts().MSG_WANTREMOVE;
        QCOMPARE(german, textIn(QStringLiteral("de"), "MSG_WANTREMOVE"));
        m_window->slot_ChangeLang_Jp();
        // Gives any language-change event a chance to arrive; none should, since nothing was
        // replaced.
        QCoreApplication::processEvents();
        QCOMPARE(m_window->texts().MSG_WANTREMOVE, german);
        QCOMPARE(child<QComboBox>("scanner_colortype")->itemText(0),
                 textIn(QStringLiteral("de"), "COLOUR"));
        QVERIFY(action("actionLangDe")->isChecked());
    }

    // Qt's own dialogs speak the chosen language where Qt's translations folder has its
    // catalogue: from the start, after a switch, and back in English after the switch to English.
    void qtOwnTextsFollowTheLanguage_data()
    {
        QTest::addColumn<QString>("start");  // the system locale of the first start
        QTest::addColumn<QString>("chosen"); // the language action then triggered, or none
        QTest::addColumn<bool>("qtFolder");  // Qt's translations folder holds its catalogues
        QTest::addColumn<QString>("cancel"); // Qt's "Cancel" button
        QTest::addColumn<QString>("folder"); // the folder chooser's "Directory:" label
        QTest::newRow("English") << "en_US" << "actionLangEn" << true << "Cancel" << "Directory:";
        QTest::newRow("Chinese") << "en_US" << "actionLangZh" << true << "取消" << "目录：";
        QTest::newRow("Korean") << "en_US" << "actionLangKo" << true << "취소" << "디렉터리:";
        QTest::newRow("German") << "en_US" << "actionLangDe" << true << "Abbrechen"
                                << "Verzeichnis:";
        QTest::newRow("Japanese") << "en_US" << "actionLangJp" << true << "キャンセル"
                                  << "ディレクトリ:";
        QTest::newRow("German from the start") << "de_DE" << "" << true << "Abbrechen"
                                               << "Verzeichnis:";
        QTest::newRow("German without Qt's catalogue")
            << "en_US" << "actionLangDe" << false << "Cancel" << "Directory:";
    }
    void qtOwnTextsFollowTheLanguage()
    {
        QFETCH(QString, start);
        QFETCH(QString, chosen);
        QFETCH(bool, qtFolder);
        QFETCH(QString, cancel);
        QFETCH(QString, folder);
        // The empty folder is made in every row but only becomes Qt's translations folder where
        // qtFolder is false.
        const QString empty = QDir::currentPath() + QStringLiteral("/no-qt-catalogues");
        QVERIFY(QDir().mkpath(empty));
        if (!qtFolder)
            ShellSeams::setQtTranslationsHook([empty] { return empty; });
        ShellSeams::setSystemLocaleHook([start] { return QLocale(start); });
        makeWindow();
        if (!chosen.isEmpty())
            action(chosen.toLatin1().constData())->trigger();
        QCoreApplication::processEvents();

        QCOMPARE(cancelButtonText(), cancel);
        // A second Qt text, read through the application's installed translators in QFileDialog's
        // context.
        QCOMPARE(QCoreApplication::translate("QFileDialog", "Directory:"), folder);
        // The program's own texts are in the language either way.
        QCOMPARE(m_window->texts().MSG_WANTREMOVE, textIn(m_window->languageCode(), "MSG_WANTREMOVE"));

        // No event processing before these checks: the switch to English has taken Qt's
        // translation out by the time trigger() returns.
        action("actionLangEn")->trigger();
        QCOMPARE(cancelButtonText(), QStringLiteral("Cancel"));
        QCOMPARE(QCoreApplication::translate("QFileDialog", "Directory:"),
                 QStringLiteral("Directory:"));
    }

    // Row "below a file": "plain" is an ordinary file, so "plain/sub/" can never be made and the
    // folder falls back to "<cwd>/data/".
    void thePictureFolderIsSettled_data()
    {
        QTest::addColumn<QString>("stored");   // "<cwd>" stands for the working folder
        QTest::addColumn<QString>("settled");
        QTest::newRow("missing") << "" << "<cwd>/data/out/";
        QTest::newRow("made when missing") << "<cwd>/my pictures/" << "<cwd>/my pictures/";
        QTest::newRow("no closing slash") << "<cwd>/scans" << "<cwd>/scans/";
        QTest::newRow("below a file") << "<cwd>/plain/sub/" << "<cwd>/data/";
    }
    // A row with no closing slash gains one, e.g. "<cwd>/scans" settles as "<cwd>/scans/".
    void thePictureFolderIsSettled()
    {
        QFETCH(QString, stored);
        QFETCH(QString, settled);
        const QString cwd = QDir::currentPath();
        stored.replace(QStringLiteral("<cwd>"), cwd);
        settled.replace(QStringLiteral("<cwd>"), cwd);
        // Made in every row; only the "below a file" row points below it.
        QFile plain(QStringLiteral("plain"));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        // The "missing" row writes no PicPath key at all.
        if (!stored.isEmpty()) {
            QSettings settings(QStringLiteral("config.ini"), QSettings::IniFormat);
            settings.setValue(QStringLiteral("PicPath"), stored);
        }
        // Not made through makeWindow(), so the data/out check below runs before any event is
        // processed.
        m_window = new frmHighScanner;
        // Looked at before the device starts: the library makes its own default folder then.
        const bool outMade = QDir(cwd + QStringLiteral("/data/out")).exists();
        QCoreApplication::processEvents();
        QCOMPARE(m_window->picturePath(), settled);
        QCOMPARE(child<QLineEdit>("editSavePath")->text(), settled);
        m_window->settings()->sync();
        QCOMPARE(readConfig().value(QStringLiteral("PicPath")).toString(), settled);
        // The fallback "data/" path is settled without data/out being made; every other row's
        // folder must exist on disk.
        if (settled.endsWith(QStringLiteral("/data/")))
            QVERIFY(!outMade);
        else
            QVERIFY(QDir(settled).exists());
    }

    // Where nothing can be made (a locked working folder: immutable as root, whom modes do not
    // stop), the window still starts, on the data folder that it does not make.
    void anUnwritableWorkingFolder()
    {
        // The lock lives in the inner block, and the window is deleted while it still holds; the
        // lock ends with the block, before cleanup() removes the case folder.
        const QString cwd = QDir::currentPath();
        QString settled;
        bool madeData = true;
        {
            qvtest::LockedFolder lock(cwd);
            if (!lock.locked())
                QSKIP("the working folder cannot be locked here (chattr +i unsupported); "
                      "thePictureFolderIsSettled covers a folder that cannot be made");
            makeWindow();
            settled = m_window->picturePath();
            madeData = QDir(cwd + QStringLiteral("/data")).exists();
            delete m_window.data();
        }
        // The fallback path is settled even though the data folder itself could not be made.
        QCOMPARE(settled, cwd + QStringLiteral("/data/"));
        QVERIFY(!madeData);
    }

    // The overlay is 220 by 80 and placed at ((width-220)/2, (height-80)/2): 1260x850 gives (520,
    // 385), 1601x999 gives (690, 459) after integer division.
    void theBusyOverlay_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("default text") << QSize(1260, 850) << "" << "Loading...";
        QTest::newRow("given text") << QSize(1601, 999) << "Openning the Scanner!"
                                    << "Openning the Scanner!";
        // Narrower than the overlay: placed with a negative x, as the integer formula gives.
        QTest::newRow("narrow window") << QSize(200, 300) << "" << "Loading...";
    }
    void theBusyOverlay()
    {
        QFETCH(QSize, size);
        QFETCH(QString, text);
        QFETCH(QString, shown);
        makeWindow();
        // The form's layout would keep the window wider than the overlay.
        m_window->setMinimumSize(1, 1);
        m_window->resize(size);
        m_window->show();
        const QSize actual = m_window->size();
        // Guards against the window system refusing the size, which would make the expected
        // geometry wrong.
        QCOMPARE(actual, size);
        // An empty text shows "Loading...".
        m_window->showLoading(true, text);
        auto* panel = child("loadingPanel");
        QVERIFY(panel && panel->isVisible());
        QCOMPARE(panel->geometry(),
                 QRect((actual.width() - 220) / 2, (actual.height() - 80) / 2, 220, 80));
        QCOMPARE(panel->styleSheet(),
                 QStringLiteral("border-radius:6px;background-color: rgba(0, 0, 0, 80);"));
        QLabel* label = panel->findChild<QLabel*>();
        QVERIFY(label);
        QCOMPARE(label->text(), shown);
        QCOMPARE(label->size(), QSize(220, 35));
        // With an empty name, findChild matches any direct child widget: the spinner, whatever its
        // name.
        auto* spinner = panel->findChild<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
        QVERIFY(spinner);

        // It stays where it was placed when the window changes size.
        const QRect placed = panel->geometry();
        // Growing by 100 in each direction leaves the overlay where it is: it is placed only when
        // it is shown.
        m_window->resize(actual + QSize(100, 100));
        QCOMPARE(panel->geometry(), placed);

        m_window->showLoading(false);
        QVERIFY(panel->isHidden());
    }

    void maximiseAndRestoreSwitchTheImages()
    {
        makeWindow();
        m_window->show();
        auto* max = child<QPushButton>("btnMenu_Max");
        // Maximising swaps all three of the button's images, normal, hovered and pushed, for the
        // restore images.
        max->click();
        QVERIFY(m_window->isMaximized());
        QVERIFY(max->styleSheet().contains(QStringLiteral("btn_wnd_white_restore.png")));
        QVERIFY(max->styleSheet().contains(QStringLiteral("btn_wnd_white_restore_hovered.png")));
        QVERIFY(max->styleSheet().contains(QStringLiteral("btn_wnd_white_restore_pushed.png")));
        m_window->titleDblClick();
        QVERIFY(!m_window->isMaximized());
        // Restoring brings back exactly the stylesheet with the maximise images.
        QCOMPARE(max->styleSheet(),
                 QStringLiteral("QPushButton#btnMenu_Max{background-image:url(:/image/public/"
                                "btn_wnd_white_max.png);} QPushButton#btnMenu_Max:hover{"
                                "background-image:url(:/image/public/btn_wnd_white_max_hovered."
                                "png);} QPushButton#btnMenu_Max:pressed{background-image:url(:/"
                                "image/public/btn_wnd_white_max_pushed.png);}"));
        child<QPushButton>("btnMenu_Min")->click();
        QVERIFY(m_window->isMinimized());
    }

    // With a tray, the close button hides the window instead of closing it, and the tray menu's
    // two entries swap visibility.
    void closeButtonAndTrayWithATray()
    {
        ShellSeams::setTrayAvailableHook([] { return true; });
        makeWindow();
        m_window->show();
        child<QPushButton>("btnMenu_Close")->click();
        QVERIFY(m_window->isHidden());
        QVERIFY(action("actionDisplay")->isVisible());
        QVERIFY(!action("actionHidden")->isVisible());
        QVERIFY(!g_isClosing);

        action("actionDisplay")->trigger();
        QVERIFY(m_window->isVisible());
        QVERIFY(!action("actionDisplay")->isVisible());
        QVERIFY(action("actionHidden")->isVisible());

        action("actionHidden")->trigger();
        QVERIFY(m_window->isHidden());
        QVERIFY(action("actionDisplay")->isVisible());

        auto* tray = m_window->findChild<QSystemTrayIcon*>();
        // The signal is emitted directly, as the system tray would emit it on a click.
        emit tray->activated(QSystemTrayIcon::Trigger);
        QVERIFY(m_window->isVisible());
        QVERIFY(action("actionHidden")->isVisible());

        QMenu* shownMenu = nullptr;
        // The hook receives the menu in place of showing it, so the test does not block in a
        // popup.
        ShellSeams::setMenuHook([&](QMenu* menu, const QPoint&) {
            shownMenu = menu;
            return nullptr;
        });
        emit tray->activated(QSystemTrayIcon::Context);
        QCOMPARE(shownMenu, tray->contextMenu());
        // A middle click leaves the shown window shown.
        emit tray->activated(QSystemTrayIcon::MiddleClick);
        QVERIFY(m_window->isVisible());
    }

    // With no tray to come back from, the close button minimises: the window stays reachable.
    void closeButtonWithoutATray()
    {
        // No tray available: no window is hidden, so the "display" entry is offered for a
        // minimised window instead.
        ShellSeams::setTrayAvailableHook([] { return false; });
        makeWindow();
        m_window->show();
        child<QPushButton>("btnMenu_Close")->click();
        QVERIFY(m_window->isVisible());
        QVERIFY(m_window->isMinimized());
        QVERIFY(action("actionDisplay")->isVisible());

        m_window->showNormal();
        // QTRY_VERIFY, because the entries change when the window-state change is handled, not
        // inside showNormal().
        QTRY_VERIFY(!action("actionDisplay")->isVisible());
        QVERIFY(action("actionHidden")->isVisible());
        QVERIFY(!g_isClosing);

        // A plain minimise is no hiding: un-minimising it changes nothing.
        child<QPushButton>("btnMenu_Min")->click();
        // The entry is forced visible so that any change made on un-minimising would show.
        action("actionDisplay")->setVisible(true);
        m_window->showNormal();
        QCoreApplication::processEvents();
        QVERIFY(action("actionDisplay")->isVisible());
    }

    // Only the exact lowercase message "raise_window_noop" restores the window; the comparison is
    // case-sensitive, and other messages are ignored.
    void theSingleInstanceMessage()
    {
        makeWindow();
        m_window->show();
        m_window->showMinimized();
        m_window->slot_handleMessage(QStringLiteral("something else"));
        QVERIFY(m_window->isMinimized());
        m_window->slot_handleMessage(QStringLiteral("RAISE_WINDOW_NOOP"));
        QVERIFY(m_window->isMinimized());
        m_window->slot_handleMessage(QStringLiteral("raise_window_noop"));
        QVERIFY(!m_window->isMinimized());
        QVERIFY(m_window->isVisible());

        // Hidden to the tray: the message shows it and leaves the tray's actions as they were.
        child<QPushButton>("btnMenu_Close")->click();
        QVERIFY(m_window->isHidden());
        m_window->slot_handleMessage(QStringLiteral("raise_window_noop"));
        QVERIFY(m_window->isVisible());
        QVERIFY(action("actionDisplay")->isVisible());
    }

    // Two pending writes hold the exit: one that a thread ends after 300 ms, and one that only a
    // zero-delay timer on the GUI thread ends, which can fire only if the exit's wait keeps
    // handling events.
    void theExitPathWaitsForARunningWriter()
    {
        makeWindow();
        m_window->show();
        std::atomic<bool> writing{true};
        std::atomic<bool> writerDoneAtExit{false};
        int exitCode = -1;
        QByteArray configAtExit;
        QThread* writer = QThread::create([&] {
            // Long enough that the exit reaches its wait first.
            QThread::msleep(300);
            writing = false;
        });
        m_checks << PendingWrites::addCheck(QStringLiteral("a test file"), [&] { return writing.load(); });
        // A write that an answer ends, coming back through the GUI thread's queue while the exit
        // waits.
        QObject context;
        std::atomic<bool> answered{false};
        m_checks << PendingWrites::addCheck(QStringLiteral("a queued answer"),
                                            [&] { return !answered.load(); });
        QTimer::singleShot(0, &context, [&] { answered = true; });
        // Records the exit code, whether both writes had ended and PendingWrites was idle at that
        // moment, and config.ini as it was on disk just then; answering true lets the exit go
        // ahead.
        ShellSeams::setTerminateHook([&](int code) {
            exitCode = code;
            writerDoneAtExit = !writing.load() && answered.load() && !PendingWrites::isBusy();
            QFile config(QStringLiteral("config.ini"));
            if (config.open(QIODevice::ReadOnly))
                configAtExit = config.readAll();
            return true;
        });
        qvtest::LogCapture log;
        writer->start();
        QVERIFY(m_window->close());
        // Waits up to 60 seconds for the writer thread before it is deleted.
        QVERIFY(writer->wait(60000));
        delete writer;

        QCOMPARE(exitCode, 0);
        QVERIFY(writerDoneAtExit);
        // Nothing was cut short, so nothing is logged as such.
        QCOMPARE(log.messages().filter(QStringLiteral("the program ended before")), QStringList());
        QVERIFY(g_isClosing);
        // Both keys are already on disk when the end comes.
        QVERIFY(configAtExit.contains("lang=en"));
        QVERIFY(configAtExit.contains("PicPath="));
        // The window is by then either deleted or hidden, and its tray icon is no longer shown.
        QVERIFY(!m_window || m_window->isHidden());
        QVERIFY(!m_window->findChild<QSystemTrayIcon*>()->isVisible());
    }

    // A write that never ends holds the exit for the bound and no longer; the log names that
    // write and no other.
    void theExitPathWaitsNoLongerThanItsBound()
    {
        makeWindow();
        m_window->show();
        // The idle check never reports busy; the stuck one always does, so only it keeps the exit
        // waiting.
        m_checks << PendingWrites::addCheck(QStringLiteral("an idle write"), [] { return false; });
        m_checks << PendingWrites::addCheck(QStringLiteral("a stuck write"), [] { return true; });
        qint64 waited = -1;
        QElapsedTimer clock;
        ShellSeams::setTerminateHook([&](int) {
            waited = clock.elapsed();
            return true;
        });
        qvtest::LogCapture log;
        clock.start();
        QVERIFY(m_window->close());
        // The whole bound is waited out, no less.
        QVERIFY(waited >= frmHighScanner::kExitWriteWaitMs);
        // The bound is the code's; the slack only absorbs a busy machine.
        QVERIFY2(waited < frmHighScanner::kExitWriteWaitMs + 10000,
                 qPrintable(QString::number(waited)));
        // The log line carries the name given to addCheck, and the idle write is never named.
        QCOMPARE(log.messages().filter(QStringLiteral("the program ended before")),
                 QStringList({"frmHighScanner: the program ended before a stuck write had finished"}));
    }

    // The terminate hook answers false here, and the close still succeeds.
    void aFailedEndLetsTheWindowClose()
    {
        makeWindow();
        m_window->show();
        ShellSeams::setTerminateHook([](int) { return false; });
        QVERIFY(m_window->close());
        // QTRY_VERIFY, because the deletion that WA_DeleteOnClose asks for happens later through
        // the event loop.
        QTRY_VERIFY(m_window.isNull()); // deleted on close
        QVERIFY(g_isClosing);
        // The global pointer is cleared on the way out.
        QVERIFY(g_mainWindow == nullptr);
    }
};

QV_TEST_MAIN(TestFrmHighScanner)
#include "tst_frmhighscanner.moc"
