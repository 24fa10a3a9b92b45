#pragma once

// The export-parameter dialog: how the ticked pictures are scaled, their quality, for PDF the
// paper size and orientation, and the target folder. The main window fills it with the values
// last used for the export type (setParams, applyType) and shows it; Ok hands the values back
// through signal_export_result. Closing it any other way emits nothing.
//
// GUI thread only.

#include "FramelessDialog.h"

#include <QString>

namespace Ui {
class ExportSetDialog;
}

class ExportSetDialog : public FramelessDialog
{
    Q_OBJECT

public:
    explicit ExportSetDialog(QWidget* parent = nullptr);
    ~ExportSetDialog() override;

    // Keeps the values; a quality below 30 (a key missing from "config.ini") becomes 100.
    void setParams(int exportType, int scaledType, int scaledWidth, int scaledHeight, int imgQuality,
                   int pdfPageType, int pdfPageLayout, const QString& savePath);
    // Shows the kept values in the controls: the title, the paper rows (PDF only), the folder,
    // the scale row and the quality.
    void applyType();
    // Sets the form's texts again in the current language; the title waits for applyType.
    void retranslate();

signals:
    void signal_export_result(int exportType, int scaledType, int scaledWidth, int scaledHeight, int imgQuality,
                              int pdfPageType, int pdfPageLayout, QString savePath);
    void signal_export_changepath(int exportType, QString savePath);

protected:
    // Closing only hides the dialog: no rejection, no finished signal.
    void closeEvent(QCloseEvent* event) override;

private slots:
    void on_btnMenu_Close_clicked();
    void on_btnExport_clicked();
    void on_btnSelectFile_clicked();
    void on_scaledtype_orig_clicked(bool checked);
    void on_scaledtype_width_clicked(bool checked);
    void on_scaledtype_height_clicked(bool checked);
    void on_scaledtype_define_clicked(bool checked);

private:
    // Shows the scale row for `scaleType` with both numbers in the edits.
    void showScaleRow(int scaleType);

    Ui::ExportSetDialog* ui;
    int exportType = 0;
    QString savePath;
    int scaledType = 0;
    int scaledWidth = 800;
    int scaledHeight = 600;
    int imgQuality = 100;
    int pdfPageType = 1;
    int pdfPageLayout = 0;
};
