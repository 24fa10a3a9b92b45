#include "frmHighScanner.h"

#include "frmHighScannerForm.h"

void frmHighScanner::on_scanner_recordvideo_clicked() {}
void frmHighScanner::on_btnVideoRecordStart_clicked() {}
void frmHighScanner::on_btnVideoRecordStop_clicked() {}
void frmHighScanner::on_btnVideoClose_clicked() {}
void frmHighScanner::sendTimer() {}
void frmHighScanner::setRecordTime(int) {}
