/*
 * Drives ExportSetDialog through its public calls and its child widgets, and checks what the
 * window shows and what it emits. Each test builds a dialog, feeds it with setParams and then
 * applyType, and then does one of two things: it reads widgets by object name through child and
 * shown, or it clicks buttons and records signal_export_result and signal_export_changepath with a
 * QSignalSpy. The folder picker is replaced by a hook installed through UiSeams, and cleanup
 * clears that hook after each test function. No translator is installed except in retranslation,
 * so texts compare equal to the untranslated keys such as EXPORT_PDF.
 */
#include "ExportSetDialog.h"

#include "ui_ExportSetDialog.h"

#include "QvTest.h"
#include "UiSeams.h"

#include <QSignalSpy>
#include <QTranslator>

namespace {

// Holds the arguments of one signal_export_result emission in signal order, so a test can name
// fields instead of indexing a QVariant list.
struct Emitted
{
    int exportType, scaledType, scaledWidth, scaledHeight, imgQuality, pdfPageType, pdfPageLayout;
    QString savePath;
};

// Unpacks only the first recorded emission. The spy must hold at least one, because first() on an
// empty list is not allowed, so callers use it only where an emission is expected or already
// counted.
Emitted emitted(const QSignalSpy& spy)
{
    const QList<QVariant> a = spy.first();
    return { a[0].toInt(), a[1].toInt(), a[2].toInt(), a[3].toInt(), a[4].toInt(), a[5].toInt(), a[6].toInt(),
             a[7].toString() };
}

// Finds a descendant widget by object name. qFatal ends the whole run when the name is absent, so
// a widget renamed in the form fails loudly instead of being dereferenced as null.
template <class T>
T* child(QWidget& dialog, const char* name)
{
    T* widget = dialog.findChild<T*>(QString::fromLatin1(name));
    if (!widget)
        qFatal("no child %s", name);
    return widget;
}

// Uses isHidden rather than isVisible. Most tests never show the dialog, and isVisible is false
// for every child of an unshown window, while isHidden reflects only an explicit hide of that
// widget.
bool shown(QWidget& dialog, const char* name)
{
    return !child<QWidget>(dialog, name)->isHidden();
}

} // namespace

class TestExportSetDialog : public QObject
{
    Q_OBJECT
private slots:
    // Runs after every test function. folderChoice installs a lambda that captures its locals by
    // reference, and that lambda would dangle once the test returns if the hook stayed in place.
    void cleanup()
    {
        UiSeams::setFileDialogHook({});
    }

    // The paper rows belong to the PDF export only; the title names the export.
    void layoutPerType_data()
    {
        QTest::addColumn<int>("exportType");
        QTest::addColumn<bool>("pageRows");
        QTest::addColumn<QString>("title");
        QTest::newRow("image") << 0 << false << "EXPORT_IMAGE";
        QTest::newRow("pdf") << 1 << true << "EXPORT_PDF";
        // Type 2 gets the same title as type 0.
        QTest::newRow("ofd") << 2 << false << "EXPORT_IMAGE";
    }
    void layoutPerType()
    {
        QFETCH(int, exportType);
        QFETCH(bool, pageRows);
        QFETCH(QString, title);
        // A fresh dialog's title holds the parameters key; only applyType replaces it with the
        // export's name.
        ExportSetDialog dialog;
        QCOMPARE(child<QLabel>(dialog, "lab_Title")->text(), QStringLiteral("EXPORT_PARAMETERS_SET"));
        // Page type 1 and layout 1 should check the A3 and landscape radios; these are checked
        // only for PDF, where those rows show.
        dialog.setParams(exportType, 0, 800, 600, 100, 1, 1, QStringLiteral("/out/"));
        dialog.applyType();
        QCOMPARE(child<QLabel>(dialog, "lab_Title")->text(), title);
        QCOMPARE(dialog.windowTitle(), title);
        QCOMPARE(shown(dialog, "horizontalPdfPageType"), pageRows);
        QCOMPARE(shown(dialog, "horizontalPageLayout"), pageRows);
        QCOMPARE(child<QLineEdit>(dialog, "txtFilePath")->text(), QStringLiteral("/out/"));
        if (pageRows) {
            QVERIFY(child<QRadioButton>(dialog, "pdfPageTypeA3")->isChecked());
            QVERIFY(child<QRadioButton>(dialog, "labPdfPageLayoutLandscape")->isChecked());
        }
    }

    // applyType by scale type: which row parts show, the hint, and the numbers the edits show.
    void scaleRow_data()
    {
        QTest::addColumn<int>("scaledType");
        QTest::addColumn<QString>("radio");
        QTest::addColumn<bool>("row");
        QTest::addColumn<bool>("widthEdit");
        QTest::addColumn<bool>("x");
        QTest::addColumn<bool>("heightEdit");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QString>("width");
        QTest::addColumn<QString>("height");
        // The source size is 1200 x 900. Custom shows both numbers, and a type that uses one side
        // shows 0 in the other edit.
        QTest::newRow("custom") << 3 << "scaledtype_define" << true << true << true << true << "SCALEDWH" << "1200" << "900";
        QTest::newRow("height") << 2 << "scaledtype_height" << true << false << false << true << "SCALEDH" << "0" << "900";
        QTest::newRow("width") << 1 << "scaledtype_width" << true << true << false << false << "SCALEDW" << "1200" << "0";
        // Types 0 and 7 behave alike: any value outside 1 to 3 checks the as-captured radio, hides
        // the whole row, empties the hint and puts 0 in both edits.
        QTest::newRow("as captured") << 0 << "scaledtype_orig" << false << false << false << false << "" << "0" << "0";
        QTest::newRow("unknown") << 7 << "scaledtype_orig" << false << false << false << false << "" << "0" << "0";
    }
    void scaleRow()
    {
        QFETCH(int, scaledType);
        QFETCH(QString, radio);
        QFETCH(bool, row);
        QFETCH(bool, widthEdit);
        QFETCH(bool, x);
        QFETCH(bool, heightEdit);
        QFETCH(QString, hint);
        QFETCH(QString, width);
        QFETCH(QString, height);
        ExportSetDialog dialog;
        // Quality 80 is passed here, so every row also checks that it selects the High radio.
        dialog.setParams(0, scaledType, 1200, 900, 80, 0, 0, QStringLiteral("/out/"));
        dialog.applyType();
        QVERIFY(child<QRadioButton>(dialog, qPrintable(radio))->isChecked());
        QCOMPARE(shown(dialog, "horScaledValueLayout"), row);
        QCOMPARE(shown(dialog, "editscaledwidth"), widthEdit);
        QCOMPARE(shown(dialog, "labScaleX"), x);
        QCOMPARE(shown(dialog, "editscaledheight"), heightEdit);
        QCOMPARE(child<QLabel>(dialog, "labScaleWidthHeigt")->text(), hint);
        QCOMPARE(child<QLineEdit>(dialog, "editscaledwidth")->text(), width);
        QCOMPARE(child<QLineEdit>(dialog, "editscaledheight")->text(), height);
        QVERIFY(child<QRadioButton>(dialog, "radioImgQualityHigh")->isChecked());
    }

    // Ok checks the numbers the chosen scale type needs; a refused click emits nothing and keeps
    // the dialog open.
    void validation_data()
    {
        QTest::addColumn<int>("scaledType");
        QTest::addColumn<QString>("width");
        QTest::addColumn<QString>("height");
        QTest::addColumn<bool>("accepted");
        // A side needed by the type must be at least 10: 5 and 9 are refused and 10 is accepted.
        // Custom needs both sides, and as captured ignores the edits.
        QTest::newRow("width 5") << 1 << "5" << "0" << false;
        QTest::newRow("width 10") << 1 << "10" << "0" << true;
        QTest::newRow("height 9") << 2 << "0" << "9" << false;
        QTest::newRow("height 10") << 2 << "0" << "10" << true;
        QTest::newRow("custom, width not a number") << 3 << "abc" << "600" << false;
        QTest::newRow("custom, height 9") << 3 << "800" << "9" << false;
        QTest::newRow("custom 10 x 10") << 3 << "10" << "10" << true;
        QTest::newRow("as captured, anything") << 0 << "x" << "-3" << true;
    }
    void validation()
    {
        QFETCH(int, scaledType);
        QFETCH(QString, width);
        QFETCH(QString, height);
        QFETCH(bool, accepted);
        ExportSetDialog dialog;
        QSignalSpy results(&dialog, &ExportSetDialog::signal_export_result);
        // Export type 1 with page type 2 and layout 1, so the emission can be checked field by
        // field.
        dialog.setParams(1, scaledType, 800, 600, 100, 2, 1, QStringLiteral("/out/"));
        dialog.applyType();
        // The dialog is shown so that isVisible can tell a refused click, which leaves the dialog
        // up, from an accepted one, which hides it.
        dialog.show();
        child<QLineEdit>(dialog, "editscaledwidth")->setText(width);
        child<QLineEdit>(dialog, "editscaledheight")->setText(height);
        QTest::mouseClick(child<QPushButton>(dialog, "btnExport"), Qt::LeftButton);
        QCOMPARE(results.count(), accepted ? 1 : 0);
        QCOMPARE(dialog.isVisible(), !accepted);
        if (accepted) {
            const Emitted e = emitted(results);
            QCOMPARE(e.exportType, 1);
            QCOMPARE(e.scaledType, scaledType);
            // The emitted sizes are the edits' text read as integers. In the as-captured row "x"
            // becomes 0 and "-3" stays -3, so no range check applies to that type.
            QCOMPARE(e.scaledWidth, width.toInt());
            QCOMPARE(e.scaledHeight, height.toInt());
            QCOMPARE(e.imgQuality, 100);
            QCOMPARE(e.pdfPageType, 2);
            QCOMPARE(e.pdfPageLayout, 1);
            QCOMPARE(e.savePath, QStringLiteral("/out/"));
        }
    }

    void quality_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<QString>("radio");
        QTest::addColumn<int>("emittedQuality");
        // Only 30, 50 and 80 map to their own radios. The values 0, 29, 64 and any other select
        // Best, which emits 100.
        QTest::newRow("missing key") << 0 << "radioImgQualityBest" << 100;
        QTest::newRow("29") << 29 << "radioImgQualityBest" << 100;
        QTest::newRow("low") << 30 << "radioImgQualityLow" << 30;
        QTest::newRow("medium") << 50 << "radioImgQualityMedium" << 50;
        QTest::newRow("high") << 80 << "radioImgQualityHigh" << 80;
        QTest::newRow("odd value") << 64 << "radioImgQualityBest" << 100;
    }
    void quality()
    {
        QFETCH(int, stored);
        QFETCH(QString, radio);
        QFETCH(int, emittedQuality);
        ExportSetDialog dialog;
        QSignalSpy results(&dialog, &ExportSetDialog::signal_export_result);
        // Export type 2 with scaled type 0 and zero sizes passes validation, so only the quality
        // varies between rows.
        dialog.setParams(2, 0, 0, 0, stored, 0, 0, QStringLiteral("/out/"));
        dialog.applyType();
        QVERIFY(child<QRadioButton>(dialog, qPrintable(radio))->isChecked());
        QTest::mouseClick(child<QPushButton>(dialog, "btnExport"), Qt::LeftButton);
        QCOMPARE(results.count(), 1);
        QCOMPARE(emitted(results).imgQuality, emittedQuality);
    }

    // Choosing a scale type always writes its own numbers over what was typed.
    void scaleButtons()
    {
        ExportSetDialog dialog;
        QSignalSpy results(&dialog, &ExportSetDialog::signal_export_result);
        // The stored sizes are 0 x 0, so the 800 and 600 checked below come from the dialog
        // itself, not from setParams.
        dialog.setParams(0, 0, 0, 0, 100, 0, 0, QStringLiteral("/out/"));
        dialog.applyType();
        dialog.show();
        auto* define = child<QRadioButton>(dialog, "scaledtype_define");
        auto* width = child<QLineEdit>(dialog, "editscaledwidth");
        auto* height = child<QLineEdit>(dialog, "editscaledheight");
        // There are two rounds because the second click lands on an already checked radio, and it
        // must still overwrite the typed 1234.
        for (int round = 0; round < 2; ++round) {
            QTest::mouseClick(define, Qt::LeftButton);
            QCOMPARE(width->text(), QStringLiteral("800"));
            QCOMPARE(height->text(), QStringLiteral("600"));
            QVERIFY(!width->isHidden() && !height->isHidden());
            width->setText(QStringLiteral("1234"));
        }
        QTest::mouseClick(child<QRadioButton>(dialog, "scaledtype_height"), Qt::LeftButton);
        QCOMPARE(width->text(), QStringLiteral("0"));
        QCOMPARE(height->text(), QStringLiteral("600"));
        QTest::mouseClick(child<QRadioButton>(dialog, "scaledtype_width"), Qt::LeftButton);
        QCOMPARE(width->text(), QStringLiteral("800"));
        QCOMPARE(height->text(), QStringLiteral("0"));
        // After the switch to width, the export carries type 1 with 800 by 0, the values the last
        // radio wrote.
        QTest::mouseClick(child<QPushButton>(dialog, "btnExport"), Qt::LeftButton);
        const Emitted e = emitted(results);
        QCOMPARE(e.scaledType, 1);
        QCOMPARE(e.scaledWidth, 800);
        QCOMPARE(e.scaledHeight, 0);
    }

    // An image export hands on the paper settings of the hidden rows as they were left.
    void hiddenPageRowsAreRead()
    {
        ExportSetDialog dialog;
        // The first round leaves the paper radios at type 2 and layout 1. The second setParams
        // passes 0 for both, yet the emission keeps 2 and 1, so neither setParams nor applyType
        // resets those radios for an image export.
        dialog.setParams(1, 0, 0, 0, 100, 2, 1, QStringLiteral("/pdf/"));
        dialog.applyType();
        // The spy starts after the first round, so the only emission it can record is the image
        // export's.
        QSignalSpy results(&dialog, &ExportSetDialog::signal_export_result);
        dialog.setParams(0, 0, 0, 0, 100, 0, 0, QStringLiteral("/img/"));
        dialog.applyType();
        QTest::mouseClick(child<QPushButton>(dialog, "btnExport"), Qt::LeftButton);
        const Emitted e = emitted(results);
        QCOMPARE(e.exportType, 0);
        QCOMPARE(e.pdfPageType, 2);
        QCOMPARE(e.pdfPageLayout, 1);
        QCOMPARE(e.savePath, QStringLiteral("/img/"));
    }

    // A chosen folder is announced at once (the main window stores it), also when the dialog is
    // then closed without exporting; a cancelled choice changes nothing.
    void folderChoice()
    {
        ExportSetDialog dialog;
        QSignalSpy changes(&dialog, &ExportSetDialog::signal_export_changepath);
        QSignalSpy results(&dialog, &ExportSetDialog::signal_export_result);
        dialog.setParams(2, 0, 0, 0, 100, 0, 0, QStringLiteral("/old/"));
        dialog.applyType();
        dialog.show();
        QStringList answer { QStringLiteral("/home/me/scans") };
        UiSeams::FileDialogRequest asked;
        // The hook records the request and returns answer by reference, so clearing answer later
        // makes the next pick look cancelled.
        UiSeams::setFileDialogHook([&](const UiSeams::FileDialogRequest& request) {
            asked = request;
            return answer;
        });
        QTest::mouseClick(child<QPushButton>(dialog, "btnSelectFile"), Qt::LeftButton);
        QCOMPARE(asked.kind, UiSeams::FileDialogRequest::ExistingDirectory);
        QCOMPARE(asked.dir, QStringLiteral("/old/"));
        QCOMPARE(asked.caption, QStringLiteral("SELECT_PATH"));
        QCOMPARE(asked.parent, &dialog);
        // The chosen folder keeps the name it was reached by, also through a link.
        QCOMPARE(asked.options, QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
        // The change signal carries the export type and the chosen folder with a slash appended.
        QCOMPARE(changes.count(), 1);
        QCOMPARE(changes.first().at(0).toInt(), 2);
        QCOMPARE(changes.first().at(1).toString(), QStringLiteral("/home/me/scans/"));
        QCOMPARE(child<QLineEdit>(dialog, "txtFilePath")->text(), QStringLiteral("/home/me/scans/"));

        // An empty answer acts as a cancelled dialog: no signal is emitted, and the path field
        // keeps the last choice.
        answer.clear();
        QTest::mouseClick(child<QPushButton>(dialog, "btnSelectFile"), Qt::LeftButton);
        QCOMPARE(changes.count(), 1);
        QCOMPARE(child<QLineEdit>(dialog, "txtFilePath")->text(), QStringLiteral("/home/me/scans/"));

        QTest::mouseClick(child<QPushButton>(dialog, "btnMenu_Close"), Qt::LeftButton);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(results.count(), 0);
    }

    // Closing by the title bar's button or by the window system only hides the dialog.
    void closingEmitsNothing()
    {
        ExportSetDialog dialog;
        QSignalSpy results(&dialog, &ExportSetDialog::signal_export_result);
        // finished is watched as well, because neither way of closing may end the dialog with a
        // result code.
        QSignalSpy finished(&dialog, &QDialog::finished);
        dialog.setParams(1, 0, 0, 0, 100, 0, 0, QStringLiteral("/out/"));
        dialog.applyType();
        dialog.show();
        // close() returns true, so the close event is accepted and the dialog hides.
        QVERIFY(dialog.close());
        QVERIFY(!dialog.isVisible());
        dialog.show();
        QTest::mouseClick(child<QPushButton>(dialog, "btnMenu_Close"), Qt::LeftButton);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(results.count(), 0);
        QCOMPARE(finished.count(), 0);
    }

    // A language change renames the labels and buttons at once; the title follows at the next
    // applyType.
    void retranslation()
    {
        // Loads the program's German catalogue from resources. Without it there is nothing to
        // compare, so the test is skipped.
        QTranslator german;
        if (!german.load(QStringLiteral(":/image/qt_de_DE.qm")))
            QSKIP("the program's catalogues are not in this test's resources");
        ExportSetDialog dialog;
        // Scaled type 3 makes the hint label hold SCALEDWH, which is checked once the translator
        // is removed.
        dialog.setParams(1, 3, 800, 600, 100, 0, 0, QStringLiteral("/out/"));
        dialog.applyType();
        QCoreApplication::installTranslator(&german);
        // retranslate has to be called explicitly after the translator is installed. It updates
        // labels and buttons but leaves lab_Title as applyType last set it.
        dialog.retranslate();
        const QString scaleType = child<QLabel>(dialog, "labScaleType")->text();
        QVERIFY2(scaleType != QLatin1String("SCALEDTYPE") && !scaleType.isEmpty(), qPrintable(scaleType));
        QVERIFY(child<QPushButton>(dialog, "btnExport")->text() != QLatin1String("EXPORT"));
        QCOMPARE(child<QLabel>(dialog, "lab_Title")->text(), QStringLiteral("EXPORT_PDF"));
        dialog.applyType();
        QVERIFY(child<QLabel>(dialog, "lab_Title")->text() != QLatin1String("EXPORT_PDF"));
        QCoreApplication::removeTranslator(&german);
        // Removing the translator and retranslating again brings back the plain keys, including
        // the hint picked by scale type.
        dialog.retranslate();
        QCOMPARE(child<QLabel>(dialog, "labScaleType")->text(), QStringLiteral("SCALEDTYPE"));
        QCOMPARE(child<QLabel>(dialog, "labScaleWidthHeigt")->text(), QStringLiteral("SCALEDWH"));
    }
};

QV_TEST_MAIN(TestExportSetDialog)
#include "tst_exportsetdialog.moc"
