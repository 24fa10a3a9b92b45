/*
 * Runs the scanner window's video-recording bar: it shows the bar, starts a recording into a file
 * the user picks, keeps an elapsed-time label current and stops the recording. Starting sets
 * g_isRecording, zeroes m_recordTotal and starts m_recordClock and then m_recordTimer. sendTimer
 * turns the clock's reading into milliseconds for setRecordTime, which stops the recording once
 * PictureListRules reports the limit. Stopping can come from its button, from the close button
 * after a confirmation, or from the limit; it ends the device recording and the timer, and then
 * resets the buttons and the flag.
 */
#include "frmHighScanner.h"

#include "ExportNaming.h"
#include "PictureListRules.h"
#include "QorVistolenDev.h"
#include "UiSeams.h"
#include "frmHighScannerForm.h"
#include "frmMessageBox.h"

#include <QSettings>
#include <QTimer>

#include <algorithm>
#include <limits>

void frmHighScanner::on_scanner_recordvideo_clicked()
{
    // The bar appears only while a device is open. With no device, the bar is hidden.
    ui->horVideoRecordLayout->setVisible(m_device != nullptr);
}

void frmHighScanner::on_btnVideoRecordStart_clicked()
{
    if (!m_device) {
        showErrorMessage(m_texts.FAILED_VIDEORECORD);
        return;
    }
    ui->labVideoRecordTime->setText(PictureListRules::recordTimeText(0));

    // The starting folder comes from the last saved path in the settings, together with m_picPath.
    const QString folder = PictureListRules::recordStartFolder(
        m_settings->value(QStringLiteral("LastFilePath")).toString(), m_picPath);
    const QString proposed = QStringLiteral("%1/video_%2.avi").arg(folder, makeUniqueName());
    const QString chosen =
        UiSeams::getSaveFileName(this, m_texts.EXPORT_IMAGE, proposed, QStringLiteral("*.avi"));
    // A cancelled dialog leaves the settings, the buttons and the recording state as they were.
    if (chosen.isEmpty())
        return;
    // The folder is remembered even when the device then fails to start recording.
    m_settings->setValue(QStringLiteral("LastFilePath"), PictureListRules::folderOf(chosen));

    // The device reports success only with 1, and any other value counts as failure. The path goes
    // to the device as UTF-8 bytes.
    if (m_device->StartVideoRecord(chosen.toUtf8().toStdString()) != 1) {
        showWarningMessage(m_texts.FAILED_VIDEORECORD);
        return;
    }
    ui->btnVideoRecordStart->hide();
    ui->btnVideoRecordStop->show();
    g_isRecording = true;
    m_recordTotal = 0;
    m_recordClock.start();
    m_recordTimer->start();
}

void frmHighScanner::on_btnVideoRecordStop_clicked()
{
    // With no device the result is 0, so the failure branch runs. The timer stops in every case,
    // but a failed stop leaves g_isRecording true and the buttons unchanged.
    const int result = m_device ? m_device->StopVideoRecord() : 0;
    if (m_recordTimer->isActive())
        m_recordTimer->stop();
    if (result != 1) {
        showErrorMessage(m_texts.FAILED_OPERATE);
        return;
    }
    ui->horVideoRecordLayout->hide();
    ui->btnVideoRecordStart->show();
    ui->btnVideoRecordStop->hide();
    g_isRecording = false;
}

void frmHighScanner::on_btnVideoClose_clicked()
{
    if (g_isRecording) {
        // An answer of 1 stops the recording, which also hides the bar when the stop succeeds. Any
        // other answer keeps both the recording and the bar.
        if (showQuestionMessage(m_texts.STOP_VIDEORECORDING) == 1)
            on_btnVideoRecordStop_clicked();
        return;
    }
    ui->horVideoRecordLayout->hide();
    ui->btnVideoRecordStop->hide();
}

void frmHighScanner::sendTimer()
{
    // The real time since the start, from a monotonic clock: ticks arrive late or not at all
    // while the GUI thread is busy, so adding up intervals would run slow.
    m_recordTotal = int(std::min<qint64>(m_recordClock.elapsed(), std::numeric_limits<int>::max()));
    setRecordTime(m_recordTotal);
}

void frmHighScanner::setRecordTime(int milliseconds)
{
    // The limit is checked before the label is updated, so at the limit the label keeps its
    // previous value.
    if (PictureListRules::recordTimeAtLimit(milliseconds)) {
        on_btnVideoRecordStop_clicked();
        return;
    }
    ui->labVideoRecordTime->setText(PictureListRules::recordTimeText(milliseconds));
}
