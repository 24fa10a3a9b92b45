#include "frmHighScanner.h"

#include "frmHighScannerForm.h"

void frmHighScanner::onLoadPicSlot(QString) {}
void frmHighScanner::checkboxStateChanged(int) {}
void frmHighScanner::on_scanner_chkall_stateChanged(int) {}
void frmHighScanner::on_listwidget_picture_currentRowChanged(int) {}
void frmHighScanner::on_listwidget_picture_itemDoubleClicked(QListWidgetItem*) {}
void frmHighScanner::on_listwidget_picture_customContextMenuRequested(const QPoint&) {}
void frmHighScanner::openSeedSlot() {}
void frmHighScanner::exportSeedSlot() {}
void frmHighScanner::copySeedSlot() {}
void frmHighScanner::propertSeedSlot() {}
void frmHighScanner::openDirSeedSlot() {}
void frmHighScanner::deleteSeedSlot() {}
void frmHighScanner::clearSeedsSlot() {}
void frmHighScanner::on_scanner_deleteimg_clicked() {}
void frmHighScanner::slot_item_moveup() {}
void frmHighScanner::slot_item_movedown() {}
void frmHighScanner::slot_item_rotateleft_image() {}
void frmHighScanner::slot_item_rotateright_image() {}
void frmHighScanner::slot_item_deleteimage() {}
void frmHighScanner::on_scanner_importimg_clicked() {}
void frmHighScanner::on_btnChangeDirectory_clicked() {}
void frmHighScanner::on_btnOpenDirectory_clicked() {}
void frmHighScanner::timer_LoadpicSlot() {}
