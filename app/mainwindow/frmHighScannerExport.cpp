// The export flow of the main window: the three export buttons open the parameter dialog filled
// with the values last used for that type, the dialog's answers are kept in "config.ini", the
// export runs on the worker thread, and its answer is reported here.

#include "frmHighScanner.h"

#include "ExportMainOperation.h"
#include "ExportSetDialog.h"
#include "ExportSettings.h"
#include "Loading.h"
#include "UiSeams.h"
#include "frmHighScannerForm.h"
#include "frmMessageBox.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QListWidget>
#include <QSettings>
#include <QUrl>

ExportSetDialog* g_exportSetDialog = nullptr;

namespace {

// The tick box of a list row, found among all descendants of the row's item widget.
QCheckBox* tickBoxOf(QListWidget* list, QListWidgetItem* item)
{
    QWidget* widget = item ? list->itemWidget(item) : nullptr;
    return widget ? widget->findChild<QCheckBox*>(QStringLiteral("itemchk")) : nullptr;
}

} // namespace

QList<QListWidgetItem*> frmHighScanner::tickedPictureItems() const
{
    QList<QListWidgetItem*> ticked;
    QListWidget* list = ui->listwidget_picture;
    for (int row = 0; row < list->count(); ++row) {
        QListWidgetItem* item = list->item(row);
        const QCheckBox* box = tickBoxOf(list, item);
        if (box && box->isChecked())
            ticked.append(item);
    }
    return ticked;
}

QStringList frmHighScanner::tickedPictureFiles() const
{
    QStringList files;
    for (const QListWidgetItem* item : tickedPictureItems()) {
        const QString path = item->data(Qt::UserRole).toString();
        // A picture whose file is gone is left out without a message.
        if (path.isEmpty())
            continue;
        const QFileInfo info(path);
        if (info.exists() && info.isFile())
            files.append(path);
    }
    return files;
}

ExportMainOperation* frmHighScanner::exportOperation()
{
    if (!m_exportOperation) {
        m_exportOperation = new ExportMainOperation;
        connect(m_exportOperation, &ExportMainOperation::onExportResultSignal, this,
                &frmHighScanner::onExportResultSlot);
    }
    return m_exportOperation;
}

void frmHighScanner::setExportButtonsEnabled(bool enabled)
{
    for (QWidget* button : {static_cast<QWidget*>(ui->scanner_deleteimg),
                            static_cast<QWidget*>(ui->scanner_recordvideo),
                            static_cast<QWidget*>(ui->scanner_exportpdf),
                            static_cast<QWidget*>(ui->scanner_exportofd),
                            static_cast<QWidget*>(ui->scanner_exportimg)})
        button->setEnabled(enabled);
}

void frmHighScanner::openExportDialog(int exportType)
{
    if (tickedPictureItems().isEmpty()) {
        showErrorMessage(tr("EXPORT_UNSELECT_IMAGE"));
        return;
    }
    if (!g_exportSetDialog) {
        g_exportSetDialog = new ExportSetDialog;
        connect(g_exportSetDialog, &ExportSetDialog::signal_export_result, this,
                &frmHighScanner::slot_export_result);
        connect(g_exportSetDialog, &ExportSetDialog::signal_export_changepath, this,
                &frmHighScanner::slot_export_changepath);
    }
    const ExportParams stored = readExportSettings(*m_settings, exportType, m_picPath);
    currentExportParams.scaledType = stored.scaledType;
    currentExportParams.scaledWidth = stored.scaledWidth;
    currentExportParams.scaledHeight = stored.scaledHeight;
    currentExportParams.imgQuality = stored.imgQuality;
    currentExportParams.pdfPageType = stored.pdfPageType;
    currentExportParams.pdfPageLayout = stored.pdfPageLayout;
    g_exportSetDialog->setParams(exportType, stored.scaledType, stored.scaledWidth,
                                 stored.scaledHeight, stored.imgQuality, stored.pdfPageType,
                                 stored.pdfPageLayout, stored.savePath);
    g_exportSetDialog->applyType();
    g_exportSetDialog->setModal(true);
    g_exportSetDialog->show();
}

void frmHighScanner::retranslateExportDialog()
{
    if (g_exportSetDialog)
        g_exportSetDialog->retranslate();
}

void frmHighScanner::releaseExport()
{
    // The program ends its process without this; a window destroyed while the process goes on
    // lets a running export finish before its worker goes.
    delete m_exportOperation;
    m_exportOperation = nullptr;
    delete g_exportSetDialog;
    g_exportSetDialog = nullptr;
}

void frmHighScanner::on_scanner_exportimg_clicked()
{
    openExportDialog(0);
}

void frmHighScanner::on_scanner_exportpdf_clicked()
{
    openExportDialog(1);
}

void frmHighScanner::on_scanner_exportofd_clicked()
{
    openExportDialog(2);
}

void frmHighScanner::slot_export_changepath(int exportType, QString savePath)
{
    writeExportFolder(*m_settings, exportType, savePath);
}

void frmHighScanner::slot_export_result(int exportType, int scaledType, int scaledWidth,
                                        int scaledHeight, int imgQuality, int pdfPageType,
                                        int pdfPageLayout, QString savePath)
{
    currentExportParams.scaledType = scaledType;
    currentExportParams.scaledWidth = scaledWidth;
    currentExportParams.scaledHeight = scaledHeight;
    currentExportParams.imgQuality = imgQuality;
    currentExportParams.pdfPageType = pdfPageType;
    currentExportParams.pdfPageLayout = pdfPageLayout;

    ExportParams params = currentExportParams;
    params.exportType = exportType == 1 || exportType == 2 ? exportType : 0;
    params.savePath = savePath;
    writeExportSettings(*m_settings, params);

    const QStringList files = tickedPictureFiles();
    showLoading(true, m_texts.LOADING_WAITING);

    ExportMainOperation* worker = exportOperation();
    if (worker->isRunning()) {
        worker->exit(0);
        worker->wait();
    }
    const QString command = params.exportType == 2   ? QStringLiteral("ExportOfd")
                            : params.exportType == 1 ? QStringLiteral("ExportPdf")
                                                     : QStringLiteral("ExportImg");
    setExportButtonsEnabled(false);
    worker->setCommand(command);
    worker->setFileList(files);
    // A folder kept by hand in "config.ini" may lack its "/": the names are appended to it.
    params.savePath = withTrailingSlash(savePath);
    worker->setParams(params);
    worker->start(QThread::InheritPriority);
}

QString frmHighScanner::exportSuccessQuestion(const QString& text, const QStringList& skipped)
{
    if (skipped.isEmpty())
        return text;
    // The box has room for a few names only.
    constexpr int kNamesShown = 3;
    QStringList names;
    for (int i = 0; i < skipped.size() && i < kNamesShown; ++i)
        names.append(QFileInfo(skipped.at(i)).fileName());
    // A cut list has a sentence of its own in each language, so that its "..." (or the
    // language's word for it) is not followed by the sentence's full stop.
    const QString sentence = skipped.size() > kNamesShown ? tr("EXPORT_SUCCESS_SKIPPED_MORE")
                                                          : tr("EXPORT_SUCCESS_SKIPPED");
    return sentence.arg(skipped.size()).arg(names.join(QStringLiteral(", ")));
}

void frmHighScanner::onExportResultSlot(int exportType, QString path, QStringList skipped)
{
    Q_UNUSED(exportType);
    m_loading->stop();
    showLoading(false);

    if (path.isEmpty()) {
        showErrorMessage(m_texts.EXPORT_FAILED);
        setExportButtonsEnabled(true);
        return;
    }
    setExportButtonsEnabled(true);
    if (showQuestionMessage(exportSuccessQuestion(m_texts.EXPORT_SUCCESS_OPEN, skipped)) == 1)
        UiSeams::openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
}
