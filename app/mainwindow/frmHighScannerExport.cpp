#include "frmHighScanner.h"

#include "frmHighScannerForm.h"

ExportSetDialog* g_exportSetDialog = nullptr;

void frmHighScanner::retranslateExportDialog() {}

void frmHighScanner::on_scanner_exportimg_clicked() {}
void frmHighScanner::on_scanner_exportpdf_clicked() {}
void frmHighScanner::on_scanner_exportofd_clicked() {}
void frmHighScanner::slot_export_changepath(int, QString) {}
void frmHighScanner::slot_export_result(int, int, int, int, int, int, int, QString) {}
void frmHighScanner::onExportResultSlot(int, QString, QStringList) {}
