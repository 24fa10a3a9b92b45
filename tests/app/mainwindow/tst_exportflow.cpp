// The main window's export flow: the three buttons with and without ticked pictures, the dialog
// filled from "config.ini", the folder kept without an export, the keys an export writes, the
// worker's answer (success question with skipped pictures, failure box) and what it opens.

#include "ExportSetDialog.h"
#include "ShellSeams.h"
#include "StartupHelpers.h"
#include "UiSeams.h"
#include "frmHighScanner.h"

#include "DocumentCheck.h"
#include "InstalledTranslators.h"
#include "LockedFolder.h"
#include "QvTest.h"

#include <QCheckBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSettings>
#include <QVBoxLayout>

namespace {

// Upper bound for waiting on the worker's answer box; QTRY_VERIFY_WITH_TIMEOUT polls and processes
// events, so a fast export returns long before this.
constexpr int kBound = 120000; // ms; generous, an export on a loaded machine may be slow

// Creates the folder if needed, fills a solid picture and saves it, with the format taken from the
// name's suffix (e.g. "last.jpg" is written as JPEG); returns the full path, or an empty string
// when saving fails.
QString picture(const QString& folder, const QString& name, const QSize& size, QColor colour)
{
    QDir().mkpath(folder);
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    const QString path = folder + QLatin1Char('/') + name;
    return image.save(path) ? path : QString();
}

// Joins every label's text in the box, each followed by a newline, so the tests look for a
// sentence with contains() instead of comparing the whole box.
QString textOf(const QDialog* box)
{
    QString text;
    for (const QLabel* label : box->findChildren<QLabel*>())
        text += label->text() + QLatin1Char('\n');
    return text;
}

// Reads "config.ini" in the current working folder, which init() points at a fresh folder for each
// function; an empty prefix returns every key, "Pdf" returns only the keys starting with it, so
// "PdfImgQuality" is never counted under "Img".
QSettings::SettingsMap configWith(const QString& prefix)
{
    QSettings settings(QDir::currentPath() + QStringLiteral("/config.ini"), QSettings::IniFormat);
    QSettings::SettingsMap map;
    for (const QString& key : settings.allKeys())
        if (key.startsWith(prefix))
            map.insert(key, settings.value(key));
    return map;
}

} // namespace

// Qt Test class: each private slot is one test function, run between init() and cleanup(), and the
// fields below carry what the hooks record during a function.
class TestExportFlow : public QObject
{
    Q_OBJECT

    QString m_suiteFolder;
    // Baseline of installed translators, taken once in initTestCase() and compared in cleanup() to
    // catch translators a window left installed.
    qvtest::TranslatorBaseline m_translators;
    // Temporary working folder of the current function, under the suite folder; resetting it
    // removes the folder and everything the export wrote.
    QScopedPointer<QTemporaryDir> m_folder;
    // Guarded pointer, so cleanup() can delete it even when a function made no window, or the
    // window is already gone (delete of null does nothing).
    QPointer<frmHighScanner> m_window;
    // What the modal boxes showed, in order, and the answer each question gets.
    QStringList m_boxes;
    // Value the modal hook returns for every box; init() sets 1, and aDeclinedQuestionOpensNothing
    // sets 0 so that nothing gets opened.
    int m_answer = 1;
    // URLs the window asked to open, recorded by the open hook instead of being opened.
    QList<QUrl> m_opened;

    // Builds and shows the window; the processEvents() lets events the constructor posted run
    // before the test clicks anything.
    frmHighScanner* makeWindow()
    {
        m_window = new frmHighScanner;
        QCoreApplication::processEvents();
        m_window->resize(1260, 850);
        m_window->show();
        return m_window;
    }
    template <class T = QWidget>
    T* child(const char* name) const
    {
        // Looks the widget up by object name and type; null when no child matches, and the callers
        // use the result directly.
        return m_window->findChild<T*>(QLatin1String(name));
    }
    template <class T = QWidget>
    static T* dialogChild(const char* name)
    {
        // Goes through the global dialog pointer, which is null until the first export button
        // click creates the dialog.
        return g_exportSetDialog ? g_exportSetDialog->findChild<T*>(QLatin1String(name)) : nullptr;
    }

    // A list row as the picture list builds it: the path as user data, an item widget whose tick
    // box "itemchk" sits in a bottom bar.
    void addRow(const QString& path, bool ticked, bool withBox = true)
    {
        QListWidget* list = child<QListWidget>("listwidget_picture");
        auto* item = new QListWidgetItem(list);
        // The row's path lives in Qt::UserRole data, next to the item widget that holds the tick
        // box.
        item->setData(Qt::UserRole, path);
        item->setSizeHint(QSize(260, 220));
        auto* widget = new QWidget;
        auto* layout = new QVBoxLayout(widget);
        layout->addWidget(new QLabel);
        auto* bar = new QWidget;
        auto* barLayout = new QHBoxLayout(bar);
        // With withBox false the row has no "itemchk" box at all, which
        // nothingTickedShowsAnErrorAndNoDialog uses as its third case.
        if (withBox) {
            auto* box = new QCheckBox;
            box->setObjectName(QStringLiteral("itemchk"));
            box->setChecked(ticked);
            barLayout->addWidget(box);
        }
        // Caption is the name without folder and last suffix, e.g. "/x/last.jpg" shows "last".
        barLayout->addWidget(new QLabel(QFileInfo(path).completeBaseName()));
        layout->addWidget(bar);
        // The list takes ownership of the widget, so deleting the window removes the rows too.
        list->setItemWidget(item, widget);
    }

    // Writes the keys into the working folder's "config.ini"; the QSettings object saves when it
    // goes out of scope, so the window reads them on its next click.
    void writeConfig(const QVariantMap& values)
    {
        QSettings settings(QDir::currentPath() + QStringLiteral("/config.ini"), QSettings::IniFormat);
        for (auto it = values.begin(); it != values.end(); ++it)
            settings.setValue(it.key(), it.value());
    }

    QPushButton* exportButton(int type) const
    {
        // 1 is PDF, 2 is OFD, and any other value, 0 in the tests, is the picture export.
        return child<QPushButton>(type == 1   ? "scanner_exportpdf"
                                  : type == 2 ? "scanner_exportofd"
                                              : "scanner_exportimg");
    }

    // True only when all five buttons match `enabled`; deleting and recording are checked too
    // because they must not run while an export does.
    bool exportButtonsEnabled(bool enabled) const
    {
        for (const char* name : {"scanner_deleteimg", "scanner_recordvideo", "scanner_exportpdf",
                                 "scanner_exportofd", "scanner_exportimg"})
            if (child(name)->isEnabled() != enabled)
                return false;
        return true;
    }

    bool overlayShown() const
    {
        // The overlay counts as shown only when the panel exists and is visible.
        const QWidget* panel = child("loadingPanel");
        return panel && panel->isVisible();
    }

    // Runs an export of `type` through the dialog as it was filled, and waits for its answer box.
    void exportThroughDialog(int type)
    {
        // The click fills the dialog from "config.ini"; the test relies on that dialog being
        // visible before pressing Ok.
        exportButton(type)->click();
        QVERIFY(g_exportSetDialog && g_exportSetDialog->isVisible());
        // Box count before Ok, so the wait below looks for the export's own answer box and not an
        // earlier one.
        const int before = m_boxes.size();
        dialogChild<QPushButton>("btnExport")->click();
        QVERIFY(!g_exportSetDialog->isVisible());
        // The export runs on its thread; the window waits for it with the overlay and the
        // buttons that must not start another one switched off.
        if (m_boxes.size() == before) {
            QVERIFY(overlayShown());
            QVERIFY(exportButtonsEnabled(false));
        }
        // The answer arrives through the event loop from the worker thread, so the wait keeps
        // processing events until the modal hook records a new box.
        QTRY_VERIFY_WITH_TIMEOUT(m_boxes.size() > before, kBound);
        // Once answered, the overlay must be gone and all five buttons usable again.
        QVERIFY(!overlayShown());
        QVERIFY(exportButtonsEnabled(true));
    }

private slots:
    void initTestCase()
    {
        // Suite folder, kept so cleanup() can leave each function's temporary folder before it is
        // removed.
        m_suiteFolder = QDir::currentPath();
        // The default translator is installed before the baseline, so it counts as expected and is
        // not reported by cleanup().
        installDefaultTranslator();
        m_translators.take();
        // The system locale reads as en_US, which the English texts expected below depend on.
        ShellSeams::setSystemLocaleHook([] { return QLocale(QStringLiteral("en_US")); });
        ShellSeams::setTrayAvailableHook([] { return true; });
        ShellSeams::setTerminateHook([](int) { return false; });
    }

    void init()
    {
        // Pattern "case-XXXXXX" gives each function its own folder; the working folder is switched
        // to it so "config.ini" and the pictures start empty.
        m_folder.reset(new QTemporaryDir(m_suiteFolder + QStringLiteral("/case-XXXXXX")));
        QVERIFY(m_folder->isValid());
        QVERIFY(QDir::setCurrent(m_folder->path()));
        m_boxes.clear();
        m_opened.clear();
        // Back to answering 1, since one function changes it.
        m_answer = 1;
        // Every modal box goes through this hook: its label text is recorded in order and m_answer
        // is its answer.
        UiSeams::setModalHook([this](QDialog* box) {
            m_boxes.append(textOf(box));
            return m_answer;
        });
        // Opening a URL is recorded and reported as successful.
        UiSeams::setOpenUrlHook([this](const QUrl& url) {
            m_opened.append(url);
            return true;
        });
    }

    void cleanup()
    {
        // Deletes the window if there is one; the QPointer makes this a no-op otherwise.
        delete m_window.data();
        // Lets deletions posted during teardown run, after which the dialog's global pointer must
        // be null.
        QCoreApplication::processEvents();
        QVERIFY(!g_exportSetDialog);
        UiSeams::setModalHook({});
        UiSeams::setOpenUrlHook({});
        // Cleared too because aChosenFolderIsKeptWithoutAnExport installs a file dialog hook.
        UiSeams::setFileDialogHook({});
        // Leaves the temporary folder before resetting m_folder removes it.
        QDir::setCurrent(m_suiteFolder);
        m_folder.reset();
        // The window took its translators with it; one still installed was left behind, and would
        // answer the next function's texts.
        const QString left = m_translators.restore();
        QVERIFY2(left.isEmpty(), qPrintable(left));
    }

    void nothingTickedShowsAnErrorAndNoDialog_data()
    {
        // The type is the export button's number, as in exportButton().
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("rows"); // 0 none, 1 unticked, 2 without a tick box
        QTest::newRow("image, empty list") << 0 << 0;
        QTest::newRow("PDF, nothing ticked") << 1 << 1;
        QTest::newRow("OFD, rows without a tick box") << 2 << 2;
    }
    void nothingTickedShowsAnErrorAndNoDialog()
    {
        QFETCH(int, type);
        QFETCH(int, rows);
        makeWindow();
        const QString path = picture(QDir::currentPath(), QStringLiteral("a.png"), QSize(40, 30), Qt::red);
        // Adds two rows when rows is 1 or 2: unticked boxes for 1, no box for 2; for 0 the list
        // stays empty.
        for (int i = 0; i < 2 && rows > 0; ++i)
            addRow(path, false, rows == 1);
        exportButton(type)->click();
        // Exactly one box, the error; the dialog is never created and no export key reaches the
        // file.
        QCOMPARE(m_boxes.size(), 1);
        QVERIFY2(m_boxes.first().contains(QStringLiteral("Please select a picture first!")),
                 qPrintable(m_boxes.first()));
        QVERIFY(!g_exportSetDialog);
        QVERIFY(configWith(QString()).value(QStringLiteral("ImgPath")).isNull());
    }

    // The dialog shows what "config.ini" holds for the type; missing numbers read as 0, a missing
    // folder as the picture folder, a hand-written folder without "/" gets one.
    void theDialogShowsTheStoredValues_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QVariantMap>("config");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("folder"); // relative to the working folder; "" the pictures
        QTest::addColumn<QString>("scaleButton");
        QTest::addColumn<QString>("width");
        QTest::addColumn<QString>("height");
        QTest::addColumn<QString>("qualityButton");
        QTest::addColumn<QString>("pageButton");   // "" when the page rows are hidden
        QTest::addColumn<QString>("layoutButton");

        // Values starting with "@" are turned into folders under the working folder below; the
        // width row shows the width and expects height "0" although 900 is stored.
        QTest::newRow("PDF, A3 landscape, high")
            << 1
            << QVariantMap{{"PdfPath", "@/pdfs/"}, {"PdfScaledType", 1}, {"PdfScaledWidth", 1200},
                           {"PdfScaledHeight", 900}, {"PdfImgQuality", 80}, {"PdfPageType", 1},
                           {"PdfPageLayout", 1}}
            << "Export PDF" << "/pdfs/" << "scaledtype_width" << "1200" << "0"
            << "radioImgQualityHigh" << "pdfPageTypeA3" << "labPdfPageLayoutLandscape";
        // With an empty file: picture folder, original size, both fields "0", best quality, A4
        // portrait.
        QTest::newRow("PDF, nothing stored")
            << 1 << QVariantMap{} << "Export PDF" << "" << "scaledtype_orig" << "0" << "0"
            << "radioImgQualityBest" << "pdfPageTypeA4" << "labPdfPageLayoutPortrait";
        // Page type and layout are stored, yet the picture export hides those rows, so both button
        // columns are empty.
        QTest::newRow("image, folder without slash, custom size, low")
            << 0
            << QVariantMap{{"ImgPath", "@/copies"}, {"ImgScaledType", 3}, {"ImgScaledWidth", 640},
                           {"ImgScaledHeight", 480}, {"ImgQuality", 30}, {"ImgPageType", 2},
                           {"ImgPageLayout", 1}}
            << "Export the picture" << "/copies/" << "scaledtype_define" << "640" << "480"
            << "radioImgQualityLow" << "" << "";
        // The OFD row must not read "PdfImgQuality" or "ImgPath"; with height scaling the width
        // field reads "0" although 10 is stored.
        QTest::newRow("OFD, height, medium, other type's keys ignored")
            << 2
            << QVariantMap{{"OfdScaledType", 2}, {"OfdScaledWidth", 10}, {"OfdScaledHeight", 700},
                           {"OfdImgQuality", 50}, {"PdfImgQuality", 30}, {"ImgPath", "@/other/"}}
            << "Export the picture" << "" << "scaledtype_height" << "0" << "700"
            << "radioImgQualityMedium" << "" << "";
    }
    void theDialogShowsTheStoredValues()
    {
        QFETCH(int, type);
        QFETCH(QVariantMap, config);
        QFETCH(QString, title);
        QFETCH(QString, folder);
        QFETCH(QString, scaleButton);
        QFETCH(QString, width);
        QFETCH(QString, height);
        QFETCH(QString, qualityButton);
        QFETCH(QString, pageButton);
        QFETCH(QString, layoutButton);
        // Replaces the "@" with the working folder, which is only known once init() has run; e.g.
        // "@/pdfs/" becomes "<working folder>/pdfs/".
        for (auto it = config.begin(); it != config.end(); ++it)
            if (it.value().toString().startsWith(QLatin1Char('@')))
                it.value() = QDir::currentPath() + it.value().toString().mid(1);
        writeConfig(config);
        makeWindow();
        addRow(picture(QDir::currentPath(), QStringLiteral("a.png"), QSize(40, 30), Qt::red), true);

        exportButton(type)->click();
        QVERIFY(m_boxes.isEmpty());
        QVERIFY(g_exportSetDialog);
        QVERIFY(g_exportSetDialog->isVisible());
        QVERIFY(g_exportSetDialog->isModal());
        QCOMPARE(dialogChild<QLabel>("lab_Title")->text(), title);
        // An empty folder column means the window's own picture folder.
        const QString expectedFolder =
            folder.isEmpty() ? m_window->picturePath() : QDir::currentPath() + folder;
        QCOMPARE(dialogChild<QLineEdit>("txtFilePath")->text(), expectedFolder);
        QVERIFY(dialogChild<QRadioButton>(qPrintable(scaleButton))->isChecked());
        QCOMPARE(dialogChild<QLineEdit>("editscaledwidth")->text(), width);
        QCOMPARE(dialogChild<QLineEdit>("editscaledheight")->text(), height);
        QVERIFY(dialogChild<QRadioButton>(qPrintable(qualityButton))->isChecked());
        // isVisibleTo() checks visibility relative to the dialog, so hidden page rows are caught
        // however the dialog itself is shown.
        QCOMPARE(dialogChild("horizontalPdfPageType")->isVisibleTo(g_exportSetDialog),
                 !pageButton.isEmpty());
        if (!pageButton.isEmpty()) {
            QVERIFY(dialogChild<QRadioButton>(qPrintable(pageButton))->isChecked());
            QVERIFY(dialogChild<QRadioButton>(qPrintable(layoutButton))->isChecked());
        }
        // Showing the dialog writes nothing.
        QCOMPARE(configWith(QString()).size(), config.size() + 2); // + PicPath and lang

        // Closed without Ok: nothing starts; the next click shows it again from the file.
        dialogChild<QPushButton>("btnMenu_Close")->click();
        // Closing only hides the dialog; no export starts and no box appears.
        QVERIFY(!g_exportSetDialog->isVisible());
        QVERIFY(m_boxes.isEmpty());
        // Kept to prove that the next click reuses the same dialog instead of building a new one.
        ExportSetDialog* first = g_exportSetDialog;
        exportButton(type)->click();
        QCOMPARE(g_exportSetDialog, first);
        QVERIFY(g_exportSetDialog->isVisible());
        // The reopened dialog shows the same folder, read again from the file that closing left
        // unchanged.
        QCOMPARE(dialogChild<QLineEdit>("txtFilePath")->text(), expectedFolder);
    }

    void aChosenFolderIsKeptWithoutAnExport_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("key");
        QTest::newRow("image") << 0 << "ImgPath";
        QTest::newRow("PDF") << 1 << "PdfPath";
        QTest::newRow("OFD") << 2 << "OfdPath";
    }
    void aChosenFolderIsKeptWithoutAnExport()
    {
        QFETCH(int, type);
        QFETCH(QString, key);
        makeWindow();
        addRow(picture(QDir::currentPath(), QStringLiteral("a.png"), QSize(40, 30), Qt::red), true);
        const QString chosen = QDir::currentPath() + QStringLiteral("/chosen");
        QDir().mkpath(chosen);
        // The file dialog hook answers with the chosen folder as if the user had picked it; the
        // lambda holds its own copy of the path.
        UiSeams::setFileDialogHook([chosen](const UiSeams::FileDialogRequest&) {
            return QStringList{chosen};
        });
        exportButton(type)->click();
        // Picking a folder stores it at once, with a "/" added, even though the dialog is then
        // closed without Ok.
        dialogChild<QPushButton>("btnSelectFile")->click();
        dialogChild<QPushButton>("btnMenu_Close")->click();

        const QSettings::SettingsMap stored = configWith(QString());
        // Stored as "<working folder>/chosen/".
        QCOMPARE(stored.value(key).toString(), chosen + QLatin1Char('/'));
        QCOMPARE(stored.size(), 3); // PicPath, lang and the folder alone
        // Opening the dialog again shows the stored folder.
        exportButton(type)->click();
        QCOMPARE(dialogChild<QLineEdit>("txtFilePath")->text(), chosen + QLatin1Char('/'));
    }

    // An export from the dialog writes the type's seven keys, hands the ticked pictures whose
    // files exist to the worker, and offers to open what it wrote.
    void anExportRunsAndOffersItsResult_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("image") << 0 << "Img";
        QTest::newRow("PDF") << 1 << "Pdf";
        QTest::newRow("OFD") << 2 << "Ofd";
    }
    void anExportRunsAndOffersItsResult()
    {
        QFETCH(int, type);
        QFETCH(QString, prefix);
        // Output folder; its path is stored below without the trailing "/".
        const QString target = QDir::currentPath() + QStringLiteral("/target");
        QDir().mkpath(target);
        // Written by hand without its "/": the names must not be glued to the folder's name.
        const QString pathKey = prefix == QLatin1String("Pdf") ? QStringLiteral("PdfPath")
                                : prefix == QLatin1String("Ofd") ? QStringLiteral("OfdPath")
                                                                 : QStringLiteral("ImgPath");
        // Only the path key is written before the export, so the other six keys counted below come
        // from the export itself.
        writeConfig({{pathKey, target}});
        makeWindow();
        const QString pictures = QDir::currentPath() + QStringLiteral("/pictures");
        // The sizes differ so the copy's size shows whether any scaling was applied.
        const QString first = picture(pictures, QStringLiteral("first.png"), QSize(400, 300), Qt::red);
        const QString unticked = picture(pictures, QStringLiteral("unticked.png"), QSize(40, 30), Qt::blue);
        const QString gone = picture(pictures, QStringLiteral("gone.png"), QSize(40, 30), Qt::blue);
        const QString last = picture(pictures, QStringLiteral("last.jpg"), QSize(300, 400), Qt::green);
        addRow(first, true);
        addRow(unticked, false);
        addRow(gone, true);
        addRow(last, true);
        // Removed after its row was added: the row stays ticked but the file is missing, so only
        // "first" and "last" reach the worker, and the plain success sentence shows that the
        // missing file is not counted as skipped.
        QVERIFY(QFile::remove(gone));

        exportThroughDialog(type);
        QCOMPARE(m_boxes.size(), 1);
        QVERIFY2(m_boxes.first().contains(
                     QStringLiteral("Export succeeded. Are you sure you want to open it?")),
                 qPrintable(m_boxes.first()));

        const QSettings::SettingsMap stored = configWith(prefix);
        // Seven keys carry the prefix: the type's path, scaling, width, height, quality, page type
        // and layout.
        QCOMPARE(stored.size(), 7);
        QCOMPARE(stored.value(pathKey).toString(), target + QLatin1Char('/'));
        // Nothing was changed in the dialog, so the stored defaults are original size and quality
        // 100.
        QCOMPARE(stored.value(prefix + QStringLiteral("ScaledType")).toInt(), 0);
        // The picture export's quality key has no "Img" added in front of "Quality" a second time,
        // unlike "PdfImgQuality" and "OfdImgQuality".
        QCOMPARE(stored.value(type == 0 ? QStringLiteral("ImgQuality")
                                        : prefix + QStringLiteral("ImgQuality"))
                     .toInt(),
                 100);
        QVERIFY(stored.contains(prefix + QStringLiteral("PageLayout")));

        QCOMPARE(m_opened.size(), 1);
        const QString opened = m_opened.first().toLocalFile();
        // Hidden files are listed too, so a leftover hidden temporary file would break the
        // comparison.
        const QStringList written = QDir(target).entryList(QDir::Files | QDir::Hidden);
        if (type == 0) {
            // For pictures the folder itself is opened.
            QCOMPARE(QDir::cleanPath(opened), QDir::cleanPath(target));
            // The QDir sorts by name, so the copies come in name order under their own names.
            QCOMPARE(written, (QStringList{"first.png", "last.jpg"}));
            // Scale type 0 keeps the picture at its 400x300 size.
            QCOMPARE(QImage(target + QStringLiteral("/first.png")).size(), QSize(400, 300));
        } else {
            // PDF and OFD write a single file, and that file is what gets opened.
            QCOMPARE(written.size(), 1);
            QCOMPARE(opened, target + QLatin1Char('/') + written.first());
            // The PDF name carries the default page type and layout, A4 and portrait.
            QVERIFY(written.first().endsWith(type == 1 ? QStringLiteral("_A4_Portrait.pdf")
                                                       : QStringLiteral(".ofd")));
            // Runs only when pdfinfo is installed; its output must report one page.
            if (type == 1 && qvtest::haveTool(QStringLiteral("pdfinfo"))) {
                const qvtest::ToolRun info = qvtest::runTool(QStringLiteral("pdfinfo"), {opened});
                QVERIFY2(info.ok, info.err.constData());
                QVERIFY2(QRegularExpression(QStringLiteral("Pages:\\s+1\\n"))
                             .match(QString::fromUtf8(info.out))
                             .hasMatch(),
                         info.out.constData());
            }
            if (type == 2) {
                // The OFD file is read as a zip; each entry ending in "/Content.xml" counts as a
                // page, one for each picture handed over.
                const QVector<qvtest::ZipEntry> entries = qvtest::readZip(opened);
                int pages = 0;
                for (const qvtest::ZipEntry& entry : entries)
                    pages += entry.name.endsWith(QLatin1String("/Content.xml")) ? 1 : 0;
                QCOMPARE(pages, 2);
            }
        }
    }

    void aDeclinedQuestionOpensNothing()
    {
        makeWindow();
        const QString target = QDir::currentPath() + QStringLiteral("/target/");
        // Written after the window exists, which works because the dialog reads the file on each
        // click.
        writeConfig({{"PdfPath", target}});
        QDir().mkpath(target);
        addRow(picture(QDir::currentPath(), QStringLiteral("a.png"), QSize(40, 30), Qt::red), true);
        // The success question gets answer 0.
        m_answer = 0;
        exportThroughDialog(1);
        QCOMPARE(m_boxes.size(), 1);
        QVERIFY(m_opened.isEmpty());
        // Declining opens nothing, but the PDF is still written and stays in the folder.
        QCOMPARE(QDir(target).entryList(QDir::Files).size(), 1);
    }

    // Nothing written is a failure: the error box, nothing opened, nothing left behind.
    void aFailedExportSaysSo_data()
    {
        QTest::addColumn<int>("type");
        // A locked row keeps the picture and makes the target folder unwritable; the other rows
        // delete the only ticked file.
        QTest::addColumn<bool>("locked"); // else every ticked file is gone
        QTest::newRow("image, files gone") << 0 << false;
        QTest::newRow("PDF, files gone") << 1 << false;
        QTest::newRow("OFD, files gone") << 2 << false;
        QTest::newRow("image, folder not writable") << 0 << true;
        QTest::newRow("PDF, folder not writable") << 1 << true;
        QTest::newRow("OFD, folder not writable") << 2 << true;
    }
    void aFailedExportSaysSo()
    {
        QFETCH(int, type);
        QFETCH(bool, locked);
        const QString target = QDir::currentPath() + QStringLiteral("/target/");
        QDir().mkpath(target);
        writeConfig({{"ImgPath", target}, {"PdfPath", target}, {"OfdPath", target}});
        makeWindow();
        const QString path = picture(QDir::currentPath(), QStringLiteral("a.png"), QSize(40, 30), Qt::red);
        addRow(path, true);
        if (!locked)
            QVERIFY(QFile::remove(path));
        // The lock is built in every row so the skip check below applies alike; in the files-gone
        // rows it points at a folder the export does not use.
        qvtest::LockedFolder lock(locked ? target : QDir::currentPath() + QStringLiteral("/unused"));
        if (!lock.locked())
            QSKIP("the folder cannot be locked here (chattr +i unsupported)");

        exportThroughDialog(type);
        QCOMPARE(m_boxes.size(), 1);
        QVERIFY2(m_boxes.first().contains(QStringLiteral("Export failed")), qPrintable(m_boxes.first()));
        QVERIFY(!m_boxes.first().contains(QStringLiteral("succeeded")));
        QVERIFY(m_opened.isEmpty());
        // The target folder must stay completely empty, with no partial or hidden file.
        QCOMPARE(QDir(target).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
    }

    // Some pictures written, some not: success, with the count and the first names.
    void skippedPicturesAreNamed()
    {
        const QString target = QDir::currentPath() + QStringLiteral("/target/");
        QDir().mkpath(target);
        writeConfig({{"OfdPath", target}});
        makeWindow();
        addRow(picture(QDir::currentPath(), QStringLiteral("good.png"), QSize(60, 40), Qt::red), true);
        // A file that exists but holds text, so it reaches the worker and cannot be read as a
        // picture.
        QFile broken(QDir::currentPath() + QStringLiteral("/broken.jpg"));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("this is no picture");
        broken.close();
        addRow(broken.fileName(), true);

        exportThroughDialog(2);
        QCOMPARE(m_boxes.size(), 1);
        // One picture written and one skipped still counts as success; the sentence gives the
        // count and the skipped file's name.
        QVERIFY2(m_boxes.first().contains(QStringLiteral("Export succeeded, 1 skipped: broken.jpg. Open it?")),
                 qPrintable(m_boxes.first()));
        QCOMPARE(m_opened.size(), 1);
    }

    // Three names at most; a cut list ends in the language's own way, never in "...." (the
    // sentence's full stop after the list's dots).
    void theSkippedListIsShort_data()
    {
        // Holds a slot name; the test calls it by name to switch the window's language.
        QTest::addColumn<QByteArray>("language"); // the window's slot that switches to it
        QTest::addColumn<QStringList>("skipped");
        QTest::addColumn<QString>("text");
        // Paths with folders: the sentence shows only the file names, e.g. "/a/1.jpg" becomes
        // "1.jpg".
        const QStringList three{"/a/1.jpg", "/b/2.png", "3.bmp"};
        const QStringList five{"/a/1.jpg", "/b/2.png", "3.bmp", "4.jpg", "5.jpg"};
        // With nothing skipped the plain question is used.
        QTest::newRow("none") << QByteArray("slot_ChangeLang_En") << QStringList()
                              << "Export succeeded. Are you sure you want to open it?";
        QTest::newRow("three") << QByteArray("slot_ChangeLang_En") << three
                               << "Export succeeded, 3 skipped: 1.jpg, 2.png, 3.bmp. Open it?";
        // Five skipped: the count stays 5, only the first three are named, and the dots are
        // followed directly by the question.
        QTest::newRow("five") << QByteArray("slot_ChangeLang_En") << five
                              << "Export succeeded, 5 skipped: 1.jpg, 2.png, 3.bmp, ... Open it?";
        QTest::newRow("German three")
            << QByteArray("slot_ChangeLang_De") << three
            << "Export erfolgreich, 3 übersprungen: 1.jpg, 2.png, 3.bmp. Öffnen?";
        QTest::newRow("German five")
            << QByteArray("slot_ChangeLang_De") << five
            << "Export erfolgreich, 5 übersprungen: 1.jpg, 2.png, 3.bmp, ... Öffnen?";
        // The remaining rows compare the whole sentence for their language, so any change to a
        // translation has to be made here as well.
        QTest::newRow("Korean five")
            << QByteArray("slot_ChangeLang_Ko") << five
            << "내보냈습니다. 5개 건너뜀: 1.jpg, 2.png, 3.bmp 등. 여시겠습니까?";
        QTest::newRow("Japanese five")
            << QByteArray("slot_ChangeLang_Jp") << five
            << "エクスポートしました。5 件スキップ：1.jpg, 2.png, 3.bmp など。開きますか？";
        QTest::newRow("Chinese five")
            << QByteArray("slot_ChangeLang_Zh") << five
            << "导出成功，跳过 5 张：1.jpg, 2.png, 3.bmp 等。是否打开？";
    }
    void theSkippedListIsShort()
    {
        QFETCH(QByteArray, language);
        QFETCH(QStringList, skipped);
        QFETCH(QString, text);
        makeWindow();
        // invokeMethod() returns false when no invokable slot has that name, which QVERIFY
        // reports.
        QVERIFY(QMetaObject::invokeMethod(m_window, language.constData()));
        // The static function builds the sentence from the window's current template and the list,
        // without running an export.
        QCOMPARE(frmHighScanner::exportSuccessQuestion(m_window->texts().EXPORT_SUCCESS_OPEN, skipped),
                 text);
    }

    void aLanguageChangeReachesTheOpenDialog()
    {
        makeWindow();
        addRow(picture(QDir::currentPath(), QStringLiteral("a.png"), QSize(40, 30), Qt::red), true);
        // Opens the PDF dialog, which is still open when the language changes.
        exportButton(1)->click();
        // In English the dialog's Ok button reads "Ok".
        QCOMPARE(dialogChild<QPushButton>("btnExport")->text(), QStringLiteral("Ok"));
        m_window->slot_ChangeLang_De();
        // Polled, because the open dialog may take the new texts only after pending events run.
        QTRY_VERIFY(dialogChild<QPushButton>("btnExport")->text() != QLatin1String("Ok"));
        // A blank button text would also differ from "Ok", so it is ruled out separately.
        QVERIFY(!dialogChild<QPushButton>("btnExport")->text().isEmpty());
    }
};

QV_TEST_MAIN(TestExportFlow)
#include "tst_exportflow.moc"
