// The main window's side of the camera: the device object and its poll, camera selection and
// opening through the camera thread, the option and request controls, and every answer of the
// device library through scannerResultCallback.

#include "frmHighScanner.h"

#include "CameraMainOperation.h"
#include "DeviceRules.h"
#include "DeviceSeams.h"
#include "LoadPicMainOperation.h"
#include "PictureListRules.h"
#include "QorVistolenDev.h"
#include "UiSeams.h"
#include "frmHighScannerForm.h"
#include "frmMessageBox.h"
#include "frmOcrResult.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QPointer>
#include <QScrollBar>
#include <QSettings>
#include <QSignalBlocker>
#include <QStyle>
#include <QTimer>

#include <algorithm>

namespace {

// Settings key for the folder of the last export, stored with a trailing slash. Both export paths
// read it to build the dialog's start folder and write it back after a choice.
const char kLastFilePathKey[] = "LastFilePath";

// Passes the string's size explicitly, so the whole byte run of the library string is read as
// UTF-8.
QString fromUtf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), int(text.size()));
}

// Camera names and the picture path go to the device library in the local 8-bit encoding.
std::string toLocal8Bit(const QString& text)
{
    return text.toLocal8Bit().toStdString();
}

// The controls after a request's answer: back on while the camera is open. An answer that comes
// after the camera went (unplugged or closed while the request ran) leaves the closed look, so
// that a window without a camera never offers a capture from a stale frame nor loses its open
// button.
void settleControlsAfterAnswer(frmHighScanner* window)
{
    QorVistolenDev* device = window->device();
    window->setDeviceControlsEnabled(!device || device->isCameraOpen());
}

// The QPointer turns null if the dialog is destroyed while its modal loop runs, so the delete
// afterwards then does nothing instead of deleting it twice.
void runOcrResult(const QString& text)
{
    QPointer<frmOcrResult> dialog = new frmOcrResult;
    dialog->setText(text);
    UiSeams::execModal(dialog);
    delete dialog.data();
}

} // namespace

// ---- the library's answers ----------------------------------------------------------------------

void scannerResultCallback(ScannerCb* record)
{
    // Answers that arrive while the window closes, or before a main window exists, are dropped
    // without any effect.
    if (!record || g_isClosing || !g_mainWindow)
        return;
    frmHighScanner* window = g_mainWindow;
    const std::string& type = record->type;
    const std::string& command = record->command;
    const QString message = fromUtf8(record->message);

    // A "text" answer is a plain message. When it belongs to an OCR export, it also ends that
    // request's loading state.
    if (type == "text") {
        if (command == "exportocr")
            window->showLoading(false);
        showInfoMessage(message);
    } else if (type == "operate") {
        // "operate" answers report device state. Enabling the controls also disables the open
        // button, because setDeviceControlsEnabled gives that button the opposite state.
        if (command == "opendevice") {
            window->setDeviceControlsEnabled(true);
            window->showLoading(false);
        } else if (command == "closedevice") {
            window->showLoading(false);
            window->setDeviceControlsEnabled(false);
        } else if (command == "setresolutions") {
            // The raw list string goes to applyResolutionList. Filling the size box there may open
            // the camera at the first size, or at a kept one.
            window->applyResolutionList(record->message);
        } else if (command == "devicefailed") {
            window->setDeviceControlsEnabled(false);
            window->showLoading(false);
            showInfoMessage(message);
        }
    } else if (type == "takecapture") {
        // The result is a file path, and takeCaptureSlot chooses by command between capture,
        // exportimg and exportpdf. The controls are settled first, so an empty path still leaves
        // them right.
        window->showLoading(false);
        settleControlsAfterAnswer(window);
        window->takeCaptureSlot(fromUtf8(command), fromUtf8(record->result));
    } else if (type == "barorqrcode") {
        window->showLoading(false);
        settleControlsAfterAnswer(window);
        // A code of 0 counts as a decoded barcode or QR code; any other code shows the "nothing
        // detected" warning.
        window->scannerCallBackSlot(fromUtf8(command), fromUtf8(record->result), record->code == 0);
    } else if (type == "exportocr") {
        window->showLoading(false);
        settleControlsAfterAnswer(window);
        // On code 0 the message is the recognised text, shown in its own modal dialog; otherwise
        // the message is the failure text.
        if (record->code == 0)
            runOcrResult(message);
        else
            showInfoMessage(message);
    } else if (type == "recordtime") {
        // Recording ticks only update the shown time and touch no controls.
        window->setRecordTime(record->recordTime);
    }
}

// ---- device start-up ----------------------------------------------------------------------------

void frmHighScanner::on_loaded()
{
    // Goes through g_mainWindow rather than this, and does nothing when no main window is
    // registered.
    if (g_mainWindow)
        g_mainWindow->initDevice();
}

void frmHighScanner::initDevice()
{
    // A second call keeps the existing device and all objects built around it.
    if (m_device)
        return;
    m_device = new QorVistolenDev;
    m_device->setResultCallBack(scannerResultCallback);
    m_device->setVideoView(ui->videoPreviewLayout);
    m_device->setVisible(true);
    // The device is given the picture folder only when one is set; otherwise it keeps its own.
    if (!m_picPath.isEmpty())
        m_device->setPicPath(toLocal8Bit(m_picPath));

    // The camera thread object is handed the device pointer, so it must be stopped before the
    // device is deleted, which shutDownDevice keeps.
    createPictureLoader();
    m_cameraOperation = new CameraMainOperation(m_device);
    exportOperation();

    // The poll repeats every 3000 ms. The single shot at 800 ms gives the first camera list soon
    // after start-up instead of after a full period.
    m_cameraTimer = new QTimer(this);
    m_cameraTimer->start(3000);
    connect(m_cameraTimer, &QTimer::timeout, this, &frmHighScanner::timerSlot);
    QTimer::singleShot(800, this, &frmHighScanner::timerSlot);

    // Each finished camera command comes back here, and that slot is where m_commandsInFlight is
    // counted down again.
    connect(m_cameraOperation, &CameraMainOperation::onOperateCameraSignal, this,
            &frmHighScanner::onOperateCameraSlot);

    updatePictureCount();
}

void frmHighScanner::shutDownDevice()
{
    // Stopping the poll first keeps timerSlot from starting a command while the objects below are
    // torn down.
    if (m_cameraTimer)
        m_cameraTimer->stop();
    if (m_cameraOperation) {
        // Each thread is waited for before it is deleted. The camera thread goes before the device
        // it drives.
        m_cameraOperation->wait();
        delete m_cameraOperation;
        m_cameraOperation = nullptr;
    }
    if (m_loadPicOperation) {
        m_loadPicOperation->wait();
        delete m_loadPicOperation;
        m_loadPicOperation = nullptr;
    }
    if (m_device) {
        // The library's capture outlives this object; a stream left running would feed a preview
        // that goes with this window.
        if (m_device->isCameraOpen())
            m_device->closeCamera();
        delete m_device;
        m_device = nullptr;
    }
}

void frmHighScanner::createPictureLoader()
{
    // Built once; later calls keep the loader and its single connection.
    if (m_loadPicOperation)
        return;
    m_loadPicOperation = new LoadPicMainOperation(m_picPath);
    connect(m_loadPicOperation, &LoadPicMainOperation::onLoadPicSignal, this,
            &frmHighScanner::onLoadPicSlot);
}

// ---- camera poll and selection ------------------------------------------------------------------

void frmHighScanner::timerSlot()
{
    if (g_isClosing || !m_device)
        return;
    // A camera command holds the library's camera lock for the whole open or close; the poll
    // would wait for it on the GUI thread. Until its answer is handled the window's open state is
    // not settled either. The next tick looks again.
    if (m_commandsInFlight > 0 || (m_cameraOperation && m_cameraOperation->isRunning()))
        return;
    // The boxes are rebuilt only when the list differs from the previous poll. An unchanged list
    // leaves the selection and the open camera alone.
    const QStringList list = DeviceSeams::cameraList(m_device);
    if (list != m_lastCameraList) {
        m_lastCameraList = list;
        ui->scanner_device->clear();
        ui->scanner_imagesize->clear();
        // With no camera left, the name is forgotten so that a returning camera counts as a new
        // choice, and the close path runs.
        if (list.isEmpty()) {
            m_currentCameraName.clear();
            on_scanner_closedevice_clicked();
        } else {
            // The first name becomes current as it is added, which sets that camera and opens it
            // at the first size of its list.
            for (const QString& name : list)
                ui->scanner_device->addItem(name, name);
        }
        // Recomputed even for an empty box, which sets the list's minimum width back to 0.
        fitDeviceListToNames();
    }
    // The library rebuilds its list when a camera went or came back as a new device between two
    // polls, which stops the camera that ran, whether or not the names changed. Unless the poll
    // has just chosen and opened a camera, the one this window holds open is opened again.
    if (m_commandsInFlight == 0 && m_cameraHeldOpen && !m_device->isCameraOpen())
        reopenStoppedCamera();
    // Runs on every tick that gets this far, whether or not anything changed.
    qv::trimWorkingSet();
}

// Re-selecting the camera makes the library send a fresh size list. While m_keepSize is set,
// applyResolutionList picks the old size and openDevice starts an "open" command. m_keepSize is
// cleared right after setCamera, so only a list that comes back during that call keeps the size.
void frmHighScanner::reopenStoppedCamera()
{
    const QString name = ui->scanner_device->currentData().toString();
    if (!name.isEmpty() && name == m_currentCameraName) {
        // It may have come back as another camera of the same name, with other sizes: it is
        // chosen again for its list, and the size chosen before is kept when the list has it.
        m_keepSize = QSize(m_cameraWidth, m_cameraHeight);
        m_device->setCamera(toLocal8Bit(name), ui->scanner_device->currentIndex());
        m_keepSize = QSize();
    }
    // A count above zero here means the answers to setCamera already started an open, so the
    // window waits for its result.
    if (m_commandsInFlight > 0)
        return;
    // Nothing to open it with: the closed look, as after a failed open.
    m_cameraHeldOpen = false;
    setDeviceControlsEnabled(false);
    ui->scanner_device->setEnabled(true);
    ui->scanner_imagesize->setEnabled(true);
    showLoading(false);
}

void frmHighScanner::fitDeviceListToNames()
{
    // The box keeps the form's width; its open list is as wide as the longest name needs. Some
    // styles widen the list themselves, others keep it to the box's width.
    QComboBox* box = ui->scanner_device;
    QAbstractItemView* list = box->view();
    list->ensurePolished();
    int width = 0;
    if (box->count() > 0) {
        const QFontMetrics metrics(list->font());
        int widest = 0;
        // Pixel width of the longest name in the list's font.
        for (int row = 0; row < box->count(); ++row)
            widest = std::max(widest, metrics.horizontalAdvance(box->itemText(row)));
        // The text's margins inside its item, the list's frame, and the scroll bar of a long list.
        const int margin = list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1;
        // Example: widest name 180 px, focus margin 2 so margin 3, frame 1: width = max(hint, 186)
        // + 2 = 188 when the column hint is smaller.
        width = std::max(list->sizeHintForColumn(0), widest + 2 * margin) + 2 * list->frameWidth();
        // The list shows a scroll bar only when it holds more rows than maxVisibleItems, so only
        // then is that bar's width added.
        if (box->count() > box->maxVisibleItems())
            width += list->verticalScrollBar()->sizeHint().width();
    }
    // Only the popup's minimum width is set; the box itself keeps its width from the form.
    list->setMinimumWidth(width);
}

void frmHighScanner::slot_SetIndexCaptureCamera(int index)
{
    // The box may be narrower than the name.
    ui->scanner_device->setToolTip(ui->scanner_device->currentText());
    if (index < 0 || index >= ui->scanner_device->count())
        return;
    const QString name = ui->scanner_device->currentData().toString();
    // Picking the name that is already current does nothing. This keeps a rebuilt list whose first
    // name is unchanged from stopping and reselecting the same camera.
    if (name == m_currentCameraName || !m_device)
        return;
    // Choosing a camera stops the running one and changes the current device: not in the middle
    // of an open or close.
    waitForCameraOperation();
    // The device gets the name together with the box's row. The name is stored only after the
    // library call returns.
    m_device->setCamera(toLocal8Bit(name), index);
    m_currentCameraName = name;
}

void frmHighScanner::applyResolutionList(std::string list)
{
    const QStringList entries = DeviceRules::resolutionEntries(list);
    if (entries.isEmpty())
        return;
    // A camera chosen again after the library stopped it opens at the size chosen before, when
    // its list still has it.
    int kept = -1;
    // The search stops at the first matching entry and is skipped when no size is kept. Example:
    // entries 640x480, 1280x720 and 1920x1080 with 1280x720 kept give kept = 1.
    for (int i = 0; i < entries.size() && m_keepSize.isValid() && kept < 0; ++i) {
        int width = 0, height = 0;
        if (DeviceRules::parseResolution(entries.at(i), &width, &height) && QSize(width, height) == m_keepSize)
            kept = i;
    }
    {
        // Adding the first entry makes it current, which opens the camera at that size; a kept
        // later size is filled in quietly and opened once it is chosen.
        const QSignalBlocker quiet(kept > 0 ? ui->scanner_imagesize : nullptr);
        ui->scanner_imagesize->clear();
        for (const QString& part : entries)
            ui->scanner_imagesize->addItem(part, part);
        ui->scanner_imagesize->setCurrentIndex(std::max(kept, 0));
    }
    // With the signals silenced, the open at the kept size is started once by hand instead.
    if (kept > 0)
        slot_SetIndexImageSize(kept);
}

void frmHighScanner::forceNoCut()
{
    // Nothing is sent to the device when "no cut" is already the checked choice.
    if (ui->scanner_cuttype_no->isChecked())
        return;
    m_cutType = 0;
    if (m_device) {
        m_device->SetCutType(0);
        m_device->SetMouseTrack(false);
    }
    // setChecked does not emit clicked, so on_scanner_cuttype_no_clicked does not run here. That
    // is why the cut type and mouse tracking are set directly above.
    ui->scanner_cuttype_no->setChecked(true);
}

void frmHighScanner::slot_SetIndexImageSize(int index)
{
    // Cutting is reset before the index check, so even a cleared box, with index -1, turns cutting
    // off.
    forceNoCut();
    if (index < 0 || index >= ui->scanner_imagesize->count())
        return;
    const QString text = ui->scanner_imagesize->currentText();
    if (text.isEmpty())
        return;
    // A text that parses writes the new size into m_cameraWidth and m_cameraHeight and opens at
    // it. Otherwise nothing is opened.
    if (DeviceRules::parseResolution(text, &m_cameraWidth, &m_cameraHeight))
        openDevice();
}

void frmHighScanner::waitForCameraOperation()
{
    // quit only ends an event loop; wait then blocks the GUI thread until the running command
    // returns. The hook runs just before that block.
    if (m_cameraOperation && m_cameraOperation->isRunning()) {
        DeviceSeams::beforeWaitingForCommand();
        m_cameraOperation->quit();
        m_cameraOperation->wait();
    }
}

void frmHighScanner::openDevice()
{
    // A running recording is stopped before the camera is reopened.
    if (g_isRecording)
        on_btnVideoRecordStop_clicked();
    // The open button and the loading state change before the wait, so they already show during a
    // blocking wait.
    ui->scanner_opendevice->setEnabled(false);
    showLoading(true, m_texts.LOADING_OPEN_VISTOLEN);
    waitForCameraOperation();
    if (!ui->scanner_cuttype_no->isChecked()) {
        m_cutType = 0;
        ui->scanner_cuttype_no->setChecked(true);
    }
    ui->scanner_device->setEnabled(false);
    ui->scanner_imagesize->setEnabled(false);
    const QString name = ui->scanner_device->currentData().toString();
    // Without a selected name, a device or a camera thread, no command is started.
    if (name.isEmpty() || !m_device || !m_cameraOperation)
        return;
    // The library's own index for the name is used, not the row in the box.
    const int index = m_device->getCameraIndex(toLocal8Bit(name));
    m_cameraOperation->setCameraIndex(index);
    m_cameraOperation->setSize(m_cameraWidth, m_cameraHeight);
    startCameraCommand(QStringLiteral("open"));
}

// Every start raises the count by one, and each answer in onOperateCameraSlot lowers it by one.
// timerSlot does not poll while it is above zero.
void frmHighScanner::startCameraCommand(const QString& command)
{
    m_cameraOperation->setCommand(command);
    ++m_commandsInFlight;
    m_cameraOperation->start(QThread::InheritPriority);
}

// ---- opening, refocusing, closing ---------------------------------------------------------------

void frmHighScanner::on_scanner_opendevice_clicked()
{
    // With a camera already open, the click starts no command and shows the closed state of the
    // controls.
    if (m_device && m_device->isCameraOpen()) {
        setDeviceControlsEnabled(false);
        ui->scanner_wisecapture->setEnabled(false);
        showLoading(false);
        return;
    }
    if (ui->scanner_device->currentIndex() >= 0) {
        // The size box is read only when it has text. A text that does not parse leaves the
        // previous width and height in place.
        if (ui->scanner_imagesize->count() > 0 && !ui->scanner_imagesize->currentText().isEmpty())
            DeviceRules::parseResolution(ui->scanner_imagesize->currentText(), &m_cameraWidth,
                                         &m_cameraHeight);
        openDevice();
        return;
    }
    // With no camera in the box, the user is asked to plug one in.
    setDeviceControlsEnabled(false);
    showWarningMessage(m_texts.PLEASE_INSERT_VISTOLEN);
    showLoading(false);
}

void frmHighScanner::on_scanner_closedevice_clicked()
{
    forceNoCut();
    // The close button is disabled at once, so a second click cannot queue another close.
    ui->scanner_closedevice->setEnabled(false);
    if (g_isRecording)
        on_btnVideoRecordStop_clicked();
    showLoading(true, m_texts.LOADING_CLOSE_VISTOLEN);
    if (!m_cameraOperation)
        return;
    waitForCameraOperation();
    // Both boxes stay disabled until the "close" answer turns them back on.
    ui->scanner_device->setEnabled(false);
    ui->scanner_imagesize->setEnabled(false);
    startCameraCommand(QStringLiteral("close"));
}

void frmHighScanner::on_scanner_manualfocus_clicked()
{
    // Every device control, including the open button, is disabled until the "focus" answer turns
    // them back on.
    for (QWidget* control : deviceControls())
        control->setEnabled(false);
    if (g_isRecording)
        on_btnVideoRecordStop_clicked();
    if (!m_cameraOperation)
        return;
    waitForCameraOperation();
    startCameraCommand(QStringLiteral("focus"));
}

void frmHighScanner::onOperateCameraSlot(QString op, QString message, bool ok)
{
    // Only the command name and its success flag matter here.
    Q_UNUSED(message);
    if (m_commandsInFlight > 0)
        --m_commandsInFlight;
    // After "open", the success flag decides whether the poll later reopens the camera. The boxes
    // come back on either way, so a failed open can be retried with another choice.
    if (op == QLatin1String("open")) {
        m_cameraHeldOpen = ok;
        setDeviceControlsEnabled(ok);
        ui->scanner_device->setEnabled(true);
        ui->scanner_imagesize->setEnabled(true);
        showLoading(false);
    } else if (op == QLatin1String("focus")) {
        // A finished focus always counts as an open camera, whatever its flag says.
        m_cameraHeldOpen = true;
        setDeviceControlsEnabled(true);
        showLoading(false);
    } else if (op == QLatin1String("close")) {
        m_cameraHeldOpen = false;
        setDeviceControlsEnabled(false);
        showLoading(false);
        ui->scanner_device->setEnabled(true);
        ui->scanner_imagesize->setEnabled(true);
    }
}

QList<QWidget*> frmHighScanner::deviceControls() const
{
    // 17 widgets that change state together; setDeviceControlsEnabled treats only the open button
    // differently.
    return {ui->scanner_opendevice, ui->scanner_closedevice,  ui->scanner_barcode,
            ui->scanner_qrcode,     ui->scanner_recordvideo,  ui->scanner_leftrotate,
            ui->scanner_rightrotate, ui->scanner_zoomin,      ui->scanner_zoomout,
            ui->scanner_bestsize,   ui->scanner_truesize,     ui->scanner_manualfocus,
            ui->scanner_camerasetting, ui->scanner_capture,   ui->scanner_wisecapture,
            ui->hor_bottom_loayout, ui->scanner_bright};
}

void frmHighScanner::setDeviceControlsEnabled(bool enabled)
{
    // The preview's visibility follows the enabled state, and focus moves to the preview or away
    // from it.
    if (m_device) {
        m_device->setVisible(enabled);
        if (enabled)
            ui->videoPreviewWidget->setFocus();
        else
            ui->videoPreviewWidget->clearFocus();
    }
    for (QWidget* control : deviceControls())
        control->setEnabled(control == ui->scanner_opendevice ? !enabled : enabled);
}

void frmHighScanner::enableDeviceControls()
{
    setDeviceControlsEnabled(true);
}

void frmHighScanner::disableDeviceControls()
{
    setDeviceControlsEnabled(false);
}

// ---- options ------------------------------------------------------------------------------------

void frmHighScanner::setCutType(int type, bool mouseTrack)
{
    // The choice is remembered even without a device. Mouse tracking is on only for the manual
    // cut.
    m_cutType = type;
    if (m_device) {
        m_device->SetCutType(type);
        m_device->SetMouseTrack(mouseTrack);
    }
}

void frmHighScanner::on_scanner_cuttype_no_clicked(bool checked)
{
    // Only a click that checks the radio applies its cut type, which is 0 for no cut here, 1 for
    // auto and 2 for manual.
    if (checked)
        setCutType(0, false);
}

void frmHighScanner::on_scanner_cuttype_auto_clicked(bool checked)
{
    if (checked)
        setCutType(1, false);
}

void frmHighScanner::on_scanner_cuttype_manual_clicked(bool checked)
{
    if (checked)
        setCutType(2, true);
}

void frmHighScanner::on_scanner_delbgcolor_clicked(bool checked)
{
    // Each check box is sent as 1 when checked and 0 when not.
    if (m_device)
        m_device->SetDelBgColor(checked ? 1 : 0);
}

void frmHighScanner::on_scanner_delblackedge_clicked(bool checked)
{
    if (m_device)
        m_device->SetDelBlackEdge(checked ? 1 : 0);
}

void frmHighScanner::on_scanner_delnoise_clicked(bool checked)
{
    if (m_device)
        m_device->SetDelNoise(checked ? 1 : 0);
}

void frmHighScanner::on_scanner_filter2d_clicked(bool checked)
{
    if (m_device)
        m_device->SetDelFilter2d(checked ? 1 : 0);
}

void frmHighScanner::slot_SetIndexFormatType(int index)
{
    // The row is passed as the device's value. The range check keeps out the -1 that a cleared box
    // reports.
    if (m_device && index >= 0 && index < ui->scanner_formattype->count())
        m_device->SetFormatType(index);
}

void frmHighScanner::slot_SetIndexColorType(int index)
{
    if (m_device && index >= 0 && index < ui->scanner_colortype->count())
        m_device->SetColorType(index);
}

void frmHighScanner::slot_SetIndexDpi(int index)
{
    if (m_device && index >= 0 && index < ui->scanner_dpi->count())
        m_device->SetDpi(index);
}

bool frmHighScanner::cameraOpen() const
{
    // False whenever there is no device, so the handlers below never dereference a null m_device.
    return m_device && m_device->isCameraOpen();
}

void frmHighScanner::on_scanner_leftrotate_clicked()
{
    if (cameraOpen())
        m_device->OnLeftRotate();
}

void frmHighScanner::on_scanner_rightrotate_clicked()
{
    if (cameraOpen())
        m_device->OnRightRotate();
}

void frmHighScanner::on_scanner_zoomin_clicked()
{
    if (cameraOpen())
        m_device->OnZoomInImage();
}

void frmHighScanner::on_scanner_zoomout_clicked()
{
    if (cameraOpen())
        m_device->OnZoomOutImage();
}

void frmHighScanner::on_scanner_truesize_clicked()
{
    if (cameraOpen())
        m_device->OnTrueSize();
}

void frmHighScanner::on_scanner_bestsize_clicked()
{
    if (cameraOpen())
        m_device->OnBestSize();
}

void frmHighScanner::on_scanner_bright_clicked()
{
    if (!cameraOpen())
        return;
    // The step goes through nextBrightStep before it is sent, and the new value is kept for the
    // next click.
    m_brightStep = DeviceRules::nextBrightStep(m_brightStep);
    m_device->SetBright(m_brightStep);
}

void frmHighScanner::on_scanner_camerasetting_clicked() {}

void frmHighScanner::on_scanner_wisecapture_clicked() {}

// ---- requests -----------------------------------------------------------------------------------

void frmHighScanner::on_scanner_capture_clicked()
{
    // The capture button stays off until the "takecapture" answer settles the controls again.
    showLoading(true, m_texts.LOADING_WAITING);
    ui->scanner_capture->setEnabled(false);
    if (m_device)
        m_device->SetCapture();
}

void frmHighScanner::on_scanner_barcode_clicked()
{
    showLoading(true, m_texts.LOADING_WAITING);
    ui->scanner_barcode->setEnabled(false);
    if (m_device)
        m_device->SetBarcode();
}

void frmHighScanner::on_scanner_qrcode_clicked()
{
    showLoading(true, m_texts.LOADING_WAITING);
    ui->scanner_qrcode->setEnabled(false);
    if (m_device)
        m_device->SetQrcode();
}

void frmHighScanner::on_scanner_ocr_clicked()
{
    // The OCR button is disabled here and the loading state is shown while the export runs.
    ui->scanner_ocr->setEnabled(false);
    showLoading(true, m_texts.LOADING_OCR_DOC);
    if (m_device)
        m_device->SetExportOcr();
}

void frmHighScanner::ocrSeedSlot()
{
    // Takes the same path as a click on the OCR button.
    on_scanner_ocr_clicked();
}

// ---- answers ------------------------------------------------------------------------------------

void frmHighScanner::takeCaptureSlot(QString op, QString path)
{
    // An empty path means the request failed. Loading and controls were already settled by the
    // callback, so only a warning remains.
    if (path.isEmpty()) {
        showWarningMessage(m_texts.FAILED_OPERATE);
        return;
    }
    if (op == QLatin1String("capture")) {
        showLoading(false);
        // The capture button comes back only while the camera is still open, or when there is no
        // device at all.
        ui->scanner_capture->setEnabled(!m_device || m_device->isCameraOpen());
        addPictureItem(path);
    } else if (op == QLatin1String("exportimg")) {
        exportCapturedImage(path);
    } else if (op == QLatin1String("exportpdf")) {
        exportCapturedPdf(path);
    }
}

void frmHighScanner::exportCapturedImage(const QString& path)
{
    if (!QFile::exists(path))
        return;
    const QFileInfo picture(path);
    // The start folder is derived from the stored last folder and the captured file. The suggested
    // name keeps the picture's file name, and the filter uses its suffix, for example "*.jpg".
    const QString start = DeviceRules::saveStartFolder(
        m_settings->value(QLatin1String(kLastFilePathKey)).toString(), path);
    const QString chosen = UiSeams::getSaveFileName(
        this, m_texts.EXPORT_IMAGE, start + picture.fileName(),
        QStringLiteral("*.%1").arg(picture.suffix()));
    if (chosen.isEmpty())
        return;
    m_settings->setValue(QLatin1String(kLastFilePathKey),
                         QFileInfo(chosen).absolutePath() + QLatin1Char('/'));
    // The export moves the file: copy, then remove the original. When the chosen file is the
    // picture itself, nothing is copied and the file stays.
    if (!PictureListRules::isSameFile(chosen, path)) {
        // QFile::copy does not overwrite an existing file, so an existing target other than the
        // source ends in the failure message.
        if (!QFile::copy(path, chosen)) {
            showErrorMessage(m_texts.EXPORT_FAILED);
            return;
        }
        QFile::remove(path);
    }
    showInfoMessage(m_texts.EXPORT_SUCCESS);
}

void frmHighScanner::exportCapturedPdf(const QString& path)
{
    if (!QFile::exists(path))
        return;
    const QFileInfo picture(path);
    const QString start = DeviceRules::saveStartFolder(
        m_settings->value(QLatin1String(kLastFilePathKey)).toString(), path);
    QString name = picture.fileName();
    // Each occurrence of the suffix text is replaced; for example, scan.jpg is proposed as
    // scan.pdf.
    if (!picture.suffix().isEmpty())
        name.replace(picture.suffix(), QStringLiteral("pdf"));
    const QString chosen = UiSeams::getSaveFileName(this, m_texts.EXPORT_PDF, start + name,
                                                    QStringLiteral("*.pdf"));
    if (chosen.isEmpty())
        return;
    m_settings->setValue(QLatin1String(kLastFilePathKey),
                         QFileInfo(chosen).absolutePath() + QLatin1Char('/'));
    // Writing over the picture itself would destroy the page it is made from.
    if (PictureListRules::isSameFile(chosen, path))
        return;
    // The picture goes only once its document is complete.
    if (!DeviceRules::writeOnePagePdf(path, chosen)) {
        showErrorMessage(m_texts.EXPORT_FAILED);
        return;
    }
    // The source picture is removed only after the PDF is written, so a failed write keeps it.
    QFile::remove(path);
    showInfoMessage(m_texts.EXPORT_SUCCESS);
}

void frmHighScanner::scannerCallBackSlot(QString kind, QString text, bool ok)
{
    // Kinds other than "barcode" and "qrcode" only end the loading state.
    showLoading(false);
    if (kind == QLatin1String("barcode")) {
        if (ok)
            showCopyMessage(text);
        else
            showWarningMessage(m_texts.NO_BARCODE_DETECTED);
    } else if (kind == QLatin1String("qrcode")) {
        if (ok)
            showCopyMessage(text);
        else
            showWarningMessage(m_texts.NO_QRCODE_DETECTED);
    }
}

// ---- operations nothing calls -------------------------------------------------------------------

void frmHighScanner::dispatchCommand(int code)
{
    // activateWindow brings up the window that holds the given option control, then a capture is
    // requested. The option itself is not toggled.
    auto activateThenCapture = [this](QWidget* control) {
        control->activateWindow();
        on_scanner_capture_clicked();
    };
    switch (code) {
    case 1: on_scanner_capture_clicked(); break;
    case 2: on_scanner_leftrotate_clicked(); break;
    case 3: on_scanner_rightrotate_clicked(); break;
    case 4: on_scanner_ocr_clicked(); break;
    case 5: on_scanner_zoomin_clicked(); break;
    case 6: on_scanner_zoomout_clicked(); break;
    case 7: activateThenCapture(ui->scanner_cuttype_no); break;
    case 8: activateThenCapture(ui->scanner_cuttype_auto); break;
    case 9: activateThenCapture(ui->scanner_cuttype_manual); break;
    case 10: activateThenCapture(ui->scanner_delbgcolor); break;
    case 11: activateThenCapture(ui->scanner_delblackedge); break;
    case 12: activateThenCapture(ui->scanner_delnoise); break;
    case 13: on_scanner_barcode_clicked(); break;
    case 14: on_scanner_qrcode_clicked(); break;
    case 15: activateThenCapture(ui->scanner_filter2d); break;
    case 16: on_scanner_closedevice_clicked(); break;
    // Codes outside 1 to 16 are ignored.
    default: break;
    }
}

void frmHighScanner::resetDevice()
{
    // The geometry is saved before the camera state is reset. The poll then restarts at its 3000
    // ms period, and the open-button path runs.
    m_restoreGeometry = geometry();
    resetCameraState();
    if (m_cameraTimer)
        m_cameraTimer->start(3000);
    on_scanner_opendevice_clicked();
}

void frmHighScanner::onCameraCloseSlot()
{
    // Unconditionally shows the open state of the controls and the preview.
    setDeviceControlsEnabled(true);
}

void frmHighScanner::onCameraErrorSlot() {}

void frmHighScanner::fillResolutionCombo(const QList<QSize>& sizes)
{
    ui->scanner_imagesize->clear();
    // Items show "widthxheight", such as "1280x720", and carry the QSize itself as data. The list
    // in applyResolutionList carries its text instead.
    for (const QSize& size : sizes)
        ui->scanner_imagesize->addItem(
            QStringLiteral("%1x%2").arg(size.width()).arg(size.height()), size);
}

void frmHighScanner::slot_CameraResolution(QList<QSize> sizes)
{
    fillResolutionCombo(sizes);
}

void frmHighScanner::onResolutionSlot(QList<QSize> sizes, int width, int height)
{
    fillResolutionCombo(sizes);
    const QSize wanted(width, height);
    // The search runs from the end, so with duplicate sizes the last match is chosen. Without a
    // match the box stays on its first item, which Qt makes current when it is added.
    for (int i = sizes.size() - 1; i >= 0; --i) {
        if (sizes.at(i) == wanted) {
            ui->scanner_imagesize->setCurrentIndex(i);
            break;
        }
    }
}

double frmHighScanner::fitRatio(int a, int b, int c, int d)
{
    double ratio = 1.0;
    // When neither a < c nor b < d, the ratio stays 1.0. Otherwise the pair with the larger
    // shortfall decides. Example: a = 900, b = 500, c = 1000, d = 1000 gives a - c = -100 >= b - d
    // = -500, so the ratio is 500 / 1000 = 0.5.
    if (a < c || b < d) {
        const bool byHeight = a - c >= b - d;
        const int part = byHeight ? b : a;
        const int whole = byHeight ? d : c;
        // A side of no length has nothing to fit into.
        if (whole != 0)
            ratio = double(part) / double(whole);
    }
    // Never below 0.1, even for a zero or negative part.
    return std::max(ratio, 0.1);
}
