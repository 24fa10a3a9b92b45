#include "frmHighScanner.h"

#include "QorVistolenDev.h"
#include "frmHighScannerForm.h"

void scannerResultCallback(ScannerCb* record)
{
    Q_UNUSED(record);
}

void frmHighScanner::on_loaded()
{
    if (g_mainWindow)
        g_mainWindow->initDevice();
}

void frmHighScanner::initDevice() {}

void frmHighScanner::setDeviceControlsEnabled(bool enabled)
{
    if (m_device) {
        m_device->setVisible(enabled);
        if (enabled)
            ui->videoPreviewWidget->setFocus();
        else
            ui->videoPreviewWidget->clearFocus();
    }
    ui->scanner_opendevice->setEnabled(!enabled);
    const QList<QWidget*> others = {
        ui->scanner_closedevice, ui->scanner_barcode,     ui->scanner_qrcode,
        ui->scanner_recordvideo, ui->scanner_leftrotate,  ui->scanner_rightrotate,
        ui->scanner_zoomin,      ui->scanner_zoomout,     ui->scanner_bestsize,
        ui->scanner_truesize,    ui->scanner_manualfocus, ui->scanner_camerasetting,
        ui->scanner_capture,     ui->scanner_wisecapture, ui->hor_bottom_loayout,
        ui->scanner_bright};
    for (QWidget* control : others)
        control->setEnabled(enabled);
}

void frmHighScanner::timerSlot() {}
void frmHighScanner::slot_SetIndexCaptureCamera(int) {}
void frmHighScanner::slot_SetIndexImageSize(int) {}
void frmHighScanner::slot_SetIndexFormatType(int) {}
void frmHighScanner::slot_SetIndexColorType(int) {}
void frmHighScanner::slot_SetIndexDpi(int) {}
void frmHighScanner::on_scanner_opendevice_clicked() {}
void frmHighScanner::on_scanner_closedevice_clicked() {}
void frmHighScanner::on_scanner_manualfocus_clicked() {}
void frmHighScanner::onOperateCameraSlot(QString, QString, bool) {}
void frmHighScanner::on_scanner_cuttype_no_clicked(bool) {}
void frmHighScanner::on_scanner_cuttype_auto_clicked(bool) {}
void frmHighScanner::on_scanner_cuttype_manual_clicked(bool) {}
void frmHighScanner::on_scanner_delbgcolor_clicked(bool) {}
void frmHighScanner::on_scanner_delblackedge_clicked(bool) {}
void frmHighScanner::on_scanner_delnoise_clicked(bool) {}
void frmHighScanner::on_scanner_filter2d_clicked(bool) {}
void frmHighScanner::on_scanner_leftrotate_clicked() {}
void frmHighScanner::on_scanner_rightrotate_clicked() {}
void frmHighScanner::on_scanner_zoomin_clicked() {}
void frmHighScanner::on_scanner_zoomout_clicked() {}
void frmHighScanner::on_scanner_truesize_clicked() {}
void frmHighScanner::on_scanner_bestsize_clicked() {}
void frmHighScanner::on_scanner_bright_clicked() {}
void frmHighScanner::on_scanner_camerasetting_clicked() {}
void frmHighScanner::on_scanner_wisecapture_clicked() {}
void frmHighScanner::on_scanner_capture_clicked() {}
void frmHighScanner::on_scanner_barcode_clicked() {}
void frmHighScanner::on_scanner_qrcode_clicked() {}
void frmHighScanner::on_scanner_ocr_clicked() {}
void frmHighScanner::ocrSeedSlot() {}
void frmHighScanner::takeCaptureSlot(QString, QString) {}
void frmHighScanner::scannerCallBackSlot(QString, QString, bool) {}
void frmHighScanner::onCameraCloseSlot() {}
void frmHighScanner::onCameraErrorSlot() {}
void frmHighScanner::slot_CameraResolution(QList<QSize>) {}
void frmHighScanner::onResolutionSlot(QList<QSize>, int, int) {}
