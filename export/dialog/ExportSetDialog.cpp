/*
 * Keeps the export values given by setParams and shows them in the controls through applyType and
 * showScaleRow; the scale buttons reset them to each type's defaults. Ok checks the typed sizes,
 * reads the quality and paper buttons back into the fields, hides the dialog and emits them, while
 * choosing a folder emits the new path at once. The methods share numeric codes: scale 0 original,
 * 1 width, 2 height, 3 both; paper 0 A4, 1 A3, 2 A5; layout 1 landscape.
 */
#include "ExportSetDialog.h"

#include "ui_ExportSetDialog.h"

#include "CenterOnDesktop.h"
#include "UiSeams.h"

#include <QCloseEvent>

namespace {

QString windowText(const char* key)
{
    // Keys are looked up in the "frmHighScanner" translation context, not in this dialog's.
    return QCoreApplication::translate("frmHighScanner", key);
}

// A number the operator typed; text that is no number reads as 0.
int typedNumber(const QLineEdit* edit)
{
    // Text such as "12a" also reads as 0, since toInt rejects the whole text, and Ok then refuses
    // the size.
    return edit->text().toInt();
}

} // namespace

ExportSetDialog::ExportSetDialog(QWidget* parent)
    : FramelessDialog(parent)
    , ui(new Ui::ExportSetDialog)
{
    ui->setupUi(this);
    ui->lab_Title->setText(windowText("EXPORT_PARAMETERS_SET"));
    setWindowTitle(ui->lab_Title->text());
    setTitleBar(ui->lab_Title);
    setResizeEnable(false);
    centerOnDesktop(this);
    ui->btnMenu_Close->setCursor(Qt::PointingHandCursor);
    ui->btnSelectFile->setCursor(Qt::PointingHandCursor);
    ui->btnExport->setCursor(Qt::PointingHandCursor);
}

ExportSetDialog::~ExportSetDialog()
{
    delete ui;
}

void ExportSetDialog::setParams(int exportType, int scaledType, int scaledWidth, int scaledHeight, int imgQuality,
                                int pdfPageType, int pdfPageLayout, const QString& savePath)
{
    this->exportType = exportType;
    this->scaledType = scaledType;
    this->scaledWidth = scaledWidth;
    this->scaledHeight = scaledHeight;
    // For example 20 becomes 100 and the Best button; 30, 50 and 80 stay as they are.
    this->imgQuality = imgQuality < 30 ? 100 : imgQuality;
    this->pdfPageType = pdfPageType;
    this->pdfPageLayout = pdfPageLayout;
    this->savePath = savePath;
}

void ExportSetDialog::applyType()
{
    ui->lab_Title->setText(windowText(exportType == 1 ? "EXPORT_PDF" : "EXPORT_IMAGE"));
    setWindowTitle(ui->lab_Title->text());

    // The paper rows belong to the PDF export; hidden, their buttons keep their state.
    if (exportType == 1) {
        // The paper buttons are set only for a PDF; for an image they keep whatever they last
        // showed, and Ok reads them back either way.
        if (pdfPageType == 2)
            ui->pdfPageTypeA5->setChecked(true);
        else if (pdfPageType == 1)
            ui->pdfPageTypeA3->setChecked(true);
        else
            ui->pdfPageTypeA4->setChecked(true);
        if (pdfPageLayout == 1)
            ui->labPdfPageLayoutLandscape->setChecked(true);
        else
            ui->labPdfPageLayoutPortrait->setChecked(true);
    }
    ui->horizontalPdfPageType->setVisible(exportType == 1);
    ui->horizontalPageLayout->setVisible(exportType == 1);

    ui->txtFilePath->setText(savePath);

    ui->horScaledValueLayout->hide();
    // The unused dimension is zeroed before showScaleRow puts both numbers into the edits: type 1
    // with 1200 × 900 shows 1200 and 0.
    switch (scaledType) {
    case 3:
        ui->scaledtype_define->setChecked(true);
        break;
    case 2:
        ui->scaledtype_height->setChecked(true);
        scaledWidth = 0;
        break;
    case 1:
        ui->scaledtype_width->setChecked(true);
        scaledHeight = 0;
        break;
    default:
        ui->scaledtype_orig->setChecked(true);
        scaledWidth = 0;
        scaledHeight = 0;
        break;
    }
    showScaleRow(scaledType);

    // Only 80, 50 and 30 have their own button; any other value, such as 75, shows as Best and
    // comes back from Ok as 100.
    if (imgQuality == 80)
        ui->radioImgQualityHigh->setChecked(true);
    else if (imgQuality == 50)
        ui->radioImgQualityMedium->setChecked(true);
    else if (imgQuality == 30)
        ui->radioImgQualityLow->setChecked(true);
    else
        ui->radioImgQualityBest->setChecked(true);
}

void ExportSetDialog::showScaleRow(int scaleType)
{
    // Type 3 shows both edits and the separator; an unknown type such as 4 hides the whole row and
    // clears the hint, though both edits are still filled.
    const bool width = scaleType == 1 || scaleType == 3;
    const bool height = scaleType == 2 || scaleType == 3;
    ui->horScaledValueLayout->setVisible(width || height);
    ui->editscaledwidth->setVisible(width);
    ui->labScaleX->setVisible(scaleType == 3);
    ui->editscaledheight->setVisible(height);
    const char* hint = scaleType == 3 ? "SCALEDWH" : scaleType == 2 ? "SCALEDH" : scaleType == 1 ? "SCALEDW" : nullptr;
    ui->labScaleWidthHeigt->setText(hint ? QCoreApplication::translate("ExportSetDialog", hint) : QString());
    ui->editscaledwidth->setText(QString::number(scaledWidth));
    ui->editscaledheight->setText(QString::number(scaledHeight));
}

void ExportSetDialog::retranslate()
{
    ui->retranslateUi(this);
}

void ExportSetDialog::closeEvent(QCloseEvent* event)
{
    event->accept();
}

void ExportSetDialog::on_btnMenu_Close_clicked()
{
    close();
}

void ExportSetDialog::on_btnExport_clicked()
{
    const int w = typedNumber(ui->editscaledwidth);
    const int h = typedNumber(ui->editscaledheight);
    const bool needsWidth = scaledType == 1 || scaledType == 3;
    const bool needsHeight = scaledType == 2 || scaledType == 3;
    // Only the sizes the scale type uses must be at least 10; otherwise Ok does nothing and the
    // dialog stays open, as with width 5 under type 1.
    if ((needsWidth && w < 10) || (needsHeight && h < 10))
        return;
    // Both values are taken even from a hidden edit, which holds the 0 its scale type set.
    scaledHeight = h;
    scaledWidth = w;
    if (ui->radioImgQualityHigh->isChecked())
        imgQuality = 80;
    else if (ui->radioImgQualityMedium->isChecked())
        imgQuality = 50;
    else if (ui->radioImgQualityLow->isChecked())
        imgQuality = 30;
    else
        imgQuality = 100;
    // Read back from the paper buttons even for an image export, whose rows are hidden.
    pdfPageType = ui->pdfPageTypeA5->isChecked() ? 2 : ui->pdfPageTypeA3->isChecked() ? 1 : 0;
    pdfPageLayout = ui->labPdfPageLayoutLandscape->isChecked() ? 1 : 0;
    // The dialog is hidden before the signal, so receivers run with it already closed.
    close();
    emit signal_export_result(exportType, scaledType, scaledWidth, scaledHeight, imgQuality, pdfPageType,
                              pdfPageLayout, savePath);
}

void ExportSetDialog::on_btnSelectFile_clicked()
{
    // A folder reached through a link is kept under the name the operator chose.
    const QString folder = UiSeams::getExistingDirectory(
        this, QCoreApplication::translate("ExportSetDialog", "SELECT_PATH"), ui->txtFilePath->text(),
        QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    // An empty result means the operator cancelled; the kept path stays.
    if (folder.isEmpty())
        return;
    // The kept path ends in a slash: "/home/scans" becomes "/home/scans/".
    savePath = folder + QLatin1Char('/');
    ui->txtFilePath->setText(savePath);
    emit signal_export_changepath(exportType, savePath);
}

void ExportSetDialog::on_scaledtype_orig_clicked(bool checked)
{
    if (!checked)
        return;
    scaledType = 0;
    scaledWidth = 0;
    scaledHeight = 0;
    showScaleRow(0);
}

void ExportSetDialog::on_scaledtype_width_clicked(bool checked)
{
    if (!checked)
        return;
    scaledType = 1;
    // Choosing a type resets the sizes to its defaults, 800 wide or 600 high, dropping what was
    // typed.
    scaledWidth = 800;
    scaledHeight = 0;
    showScaleRow(1);
}

void ExportSetDialog::on_scaledtype_height_clicked(bool checked)
{
    if (!checked)
        return;
    scaledType = 2;
    scaledWidth = 0;
    scaledHeight = 600;
    showScaleRow(2);
}

void ExportSetDialog::on_scaledtype_define_clicked(bool checked)
{
    if (!checked)
        return;
    scaledType = 3;
    scaledWidth = 800;
    scaledHeight = 600;
    showScaleRow(3);
}
