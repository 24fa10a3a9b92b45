#pragma once

// The program's one top-level window. Its code is split by concern, one file each:
//   frmHighScanner.cpp             construction, "config.ini", messages, languages, the busy
//                                  overlay, window commands, the tray and the exit
//   frmHighScannerDevice.cpp       camera control, options, requests and the library's answers
//   frmHighScannerPictureList.cpp  the thumbnail list and the picture folder
//   frmHighScannerRecordBar.cpp    the video-record bar
//   frmHighScannerExport.cpp       the export flow
//
// Threads: GUI thread only. The window owns its form, its settings object, its menus, its timers
// and the language translators it installed; the device object and the worker threads live until
// the process ends.

#include "ExportParams.h"
#include "FramelessMainWindow.h"

#include <QElapsedTimer>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QSystemTrayIcon>

#include <string>

class CameraMainOperation;
class ExportMainOperation;
class ExportSetDialog;
class ListWidgetDelegate;
class ThumbnailLoader;
class LoadPicMainOperation;
class Loading;
class QAction;
class QActionGroup;
class QCloseEvent;
class QEvent;
class QLabel;
class QListWidgetItem;
class QMenu;
class QSettings;
class QTimer;
class QTranslator;
class QorVistolenDev;
struct ScannerCb;

namespace Ui {
class frmHighScanner;
}

class frmHighScanner;

// The one main window; the result callback and the export slots reach the window only through it.
extern frmHighScanner* g_mainWindow;
// Set when the window starts closing: the result callback and the camera poll then do nothing.
extern bool g_isClosing;
// A video recording runs.
extern bool g_isRecording;
// The numbers of the last export (scale type, width, height, quality, page type and layout).
extern ExportParams currentExportParams;
// The one export dialog, made at the first export click and kept.
extern ExportSetDialog* g_exportSetDialog;

// The program's result callback, registered once with the device library; called on the GUI
// thread with a record that is valid only during the call.
void scannerResultCallback(ScannerCb* record);

// Translated texts the window shows in boxes, menus, the overlay and dialogs, one per key of the
// context "frmHighScanner"; read at construction and again at every language change.
struct MessageTexts
{
    QString SCANNER_WINDOWTITLE;
    QString LOADING_DEFAULT;
    QString LOADING_WAITING;
    QString LOADING_NOT_VISTOLEN;
    QString LOADING_OPEN_VISTOLEN;
    QString LOADING_CLOSE_VISTOLEN;
    QString PLEASE_INSERT_VISTOLEN;
    QString NOT_OPEN_VISTOLEN;
    QString FAILED_CLOSE_VISTOLEN;
    QString MENU_COPY_IMAGE;
    QString MENU_PROPERT_IMAGE;
    QString MENU_OPEN_IMAGE;
    QString MENU_OPEN_DIR;
    QString MENU_EXPORT_IMAGE;
    QString MENU_DELETE_IMAGE;
    QString MENU_ALLDEL_IMAGE;
    QString LOADING_OCR_DOC;
    QString LOADING_FAILED_DEVICE;
    QString NO_BARCODE_DETECTED;
    QString NO_QRCODE_DETECTED;
    QString FAILED_VIDEORECORD;
    QString FAILED_OPERATE;
    QString EXPORT_IMAGE;
    QString EXPORT_FAILED;
    QString EXPORT_SUCCESS;
    QString EXPORT_SUCCESS_OPEN;
    QString EXPORT_PDF;
    QString EXPORT;
    QString NO_PICTURES_DELETE;
    QString DOC_RECOGNITION;
    QString STOP_VIDEORECORDING;
    QString DISPLAYWINDOW;
    QString HIDEWINDOW;
    QString EXITAPPLICATION;
    QString EXPORT_DIRECTORY;
    QString SELECT_DIRECTORY;
    QString SELECT_IMAGES;
    QString UNIMPORT_IMAGES;
    QString MSG_WANTREMOVE;
    QString OPERATE_COMPELETE;
    QString QOR_VERSION;
};

class frmHighScanner : public FramelessMainWindow
{
    Q_OBJECT

public:
    // How long the exit lets a running export or job of the capture worker finish its file (ms).
    static constexpr int kExitWriteWaitMs = 5000;
    // The version the status strip shows after the translated word for "Version: ".
    static constexpr const char* kVersion = "V1.1.1";

    explicit frmHighScanner(QWidget* parent = nullptr);
    ~frmHighScanner() override;

    // ---- shell ---------------------------------------------------------------------------------
    void initForm();
    // Installs the catalogue of a language code ("en", "zh", "kr", "de", "jp"; any other code is
    // English) on top of the English start-up catalogue, with Qt's own catalogue of the language
    // for the texts of Qt's dialogs (English where Qt's translations folder has none).
    void loadLanguage(const QString& code);
    void retranslateMessages();
    // Shows the busy overlay with `text` (the default loading text when empty), or hides it.
    void showLoading(bool show, const QString& text = QString());

    const MessageTexts& texts() const { return m_texts; }
    QString languageCode() const { return m_langCode; }
    // The picture folder as read and settled at start-up, ending in "/".
    QString picturePath() const { return m_picPath; }
    QSettings* settings() const { return m_settings; }

    // ---- device control ------------------------------------------------------------------------
    void initDevice();
    void applyResolutionList(std::string list);
    void openDevice();
    // Switches the device controls together; the open button always takes the opposite state.
    void setDeviceControlsEnabled(bool enabled);
    void enableDeviceControls();
    void disableDeviceControls();
    void dispatchCommand(int code);
    void resetDevice();
    void fillResolutionCombo(const QList<QSize>& sizes);
    // 1.0 when a >= c and b >= d; otherwise b / d or a / c (the side that is short by more), never
    // below 0.1.
    static double fitRatio(int a, int b, int c, int d);

    // What the camera side holds, for the window's tests.
    QorVistolenDev* device() const { return m_device; }
    CameraMainOperation* cameraOperation() const { return m_cameraOperation; }
    QString currentCameraName() const { return m_currentCameraName; }
    QSize chosenCameraSize() const { return QSize(m_cameraWidth, m_cameraHeight); }
    int cutType() const { return m_cutType; }
    int brightnessStep() const { return m_brightStep; }

    // ---- picture list --------------------------------------------------------------------------
    // Adds the picture at `path`; row -1 appends, another row inserts there.
    void addPictureItem(const QString& path, int row = -1);
    void updateCheckAllState();
    void updatePictureCount();
    // Writes the held image to a file with a format name and a quality; true on success.
    bool saveImage(const QString& fileName, const char* format, int quality);

    // ---- export --------------------------------------------------------------------------------
    // List rows whose tick box "itemchk" is checked, in list order.
    QList<QListWidgetItem*> tickedPictureItems() const;
    // The files of the ticked rows that still exist, in list order.
    QStringList tickedPictureFiles() const;
    // The question after a successful export: `text`, or the count and the first names of the
    // pictures that were skipped.
    static QString exportSuccessQuestion(const QString& text, const QStringList& skipped);

signals:
    void onImageCapture(QImage image);
    void updateImage(QImage image);
    void signal_updateImage(QImage image);

public slots:
    // ---- shell ---------------------------------------------------------------------------------
    void on_btnMenu_Min_clicked();
    void on_btnMenu_Max_clicked();
    void on_btnMenu_Close_clicked();
    void titleDblClick();
    void slot_ChangeLang_En();
    void slot_ChangeLang_Zh();
    void slot_ChangeLang_Ko();
    void slot_ChangeLang_De();
    void slot_ChangeLang_Jp();
    void slot_ChangeLang();
    void on_activatedSysTrayIcon(QSystemTrayIcon::ActivationReason reason);
    void action_display_triggered();
    void action_hidden_triggered();
    void action_exit_triggered();
    void slot_handleMessage(const QString& message);
    void slot_AboutUs();

    // ---- device control ------------------------------------------------------------------------
    void on_loaded();
    void timerSlot();
    void slot_SetIndexCaptureCamera(int index);
    void slot_SetIndexImageSize(int index);
    void slot_SetIndexFormatType(int index);
    void slot_SetIndexColorType(int index);
    void slot_SetIndexDpi(int index);
    void on_scanner_opendevice_clicked();
    void on_scanner_closedevice_clicked();
    void on_scanner_manualfocus_clicked();
    void onOperateCameraSlot(QString op, QString message, bool ok);
    void on_scanner_cuttype_no_clicked(bool checked);
    void on_scanner_cuttype_auto_clicked(bool checked);
    void on_scanner_cuttype_manual_clicked(bool checked);
    void on_scanner_delbgcolor_clicked(bool checked);
    void on_scanner_delblackedge_clicked(bool checked);
    void on_scanner_delnoise_clicked(bool checked);
    void on_scanner_filter2d_clicked(bool checked);
    void on_scanner_leftrotate_clicked();
    void on_scanner_rightrotate_clicked();
    void on_scanner_zoomin_clicked();
    void on_scanner_zoomout_clicked();
    void on_scanner_truesize_clicked();
    void on_scanner_bestsize_clicked();
    void on_scanner_bright_clicked();
    void on_scanner_camerasetting_clicked();
    void on_scanner_wisecapture_clicked();
    void on_scanner_capture_clicked();
    void on_scanner_barcode_clicked();
    void on_scanner_qrcode_clicked();
    void on_scanner_ocr_clicked();
    void ocrSeedSlot();
    void takeCaptureSlot(QString op, QString path);
    void scannerCallBackSlot(QString kind, QString text, bool ok);
    void onCameraCloseSlot();
    void onCameraErrorSlot();
    void slot_CameraResolution(QList<QSize> sizes);
    void onResolutionSlot(QList<QSize> sizes, int width, int height);

    // ---- video-record bar ----------------------------------------------------------------------
    void on_scanner_recordvideo_clicked();
    void on_btnVideoRecordStart_clicked();
    void on_btnVideoRecordStop_clicked();
    void on_btnVideoClose_clicked();
    void sendTimer();
    void setRecordTime(int milliseconds);

    // ---- picture list --------------------------------------------------------------------------
    void onLoadPicSlot(QString path);
    void checkboxStateChanged(int state);
    void on_scanner_chkall_stateChanged(int state);
    void on_listwidget_picture_currentRowChanged(int row);
    void on_listwidget_picture_itemDoubleClicked(QListWidgetItem* item);
    void on_listwidget_picture_customContextMenuRequested(const QPoint& pos);
    void openSeedSlot();
    void exportSeedSlot();
    void copySeedSlot();
    void propertSeedSlot();
    void openDirSeedSlot();
    void deleteSeedSlot();
    void clearSeedsSlot();
    void on_scanner_deleteimg_clicked();
    void slot_item_moveup();
    void slot_item_movedown();
    void slot_item_rotateleft_image();
    void slot_item_rotateright_image();
    void slot_item_deleteimage();
    void on_scanner_importimg_clicked();
    void on_btnChangeDirectory_clicked();
    void on_btnOpenDirectory_clicked();
    void timer_LoadpicSlot();

    // ---- export --------------------------------------------------------------------------------
    void on_scanner_exportimg_clicked();
    void on_scanner_exportpdf_clicked();
    void on_scanner_exportofd_clicked();
    void slot_export_changepath(int exportType, QString savePath);
    void slot_export_result(int exportType, int scaledType, int scaledWidth, int scaledHeight,
                            int imgQuality, int pdfPageType, int pdfPageLayout, QString savePath);
    void onExportResultSlot(int exportType, QString path, QStringList skipped);

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void readMessageTexts();
    // The camera choice and its options as a fresh start has them.
    void resetCameraState();
    // Removes and frees the program's and Qt's language catalogues.
    void removeLanguageTranslators();
    // Qt's own catalogue of a language code, loaded from Qt's translations folder; none for
    // English or where the folder lacks it.
    static QTranslator* loadQtCatalogue(const QString& code);
    // Installs the language and keeps the choice in "lang".
    void switchLanguage(const QString& code);
    void setMaximiseImages(bool maximised);
    void setTrayActionsShown(bool windowShown);
    // Closes the camera when one is open or opening (the hide paths).
    void closeCameraForHiding();
    // Opens the camera again when it was closed (the display paths).
    void reopenClosedCamera();
    // Raises and activates the window, shows it (normal when minimised) and reopens the camera.
    void bringToFront();
    void retranslateExportDialog();
    // Fills the export dialog with the stored values of the type and shows it.
    void openExportDialog(int exportType);
    // The export worker, made at its first use when the device start has not made it.
    ExportMainOperation* exportOperation();
    // The buttons that must wait while an export runs.
    void setExportButtonsEnabled(bool enabled);
    // Lets a running export finish and frees the worker and the dialog.
    void releaseExport();
    // Lets running writers finish (bounded by kExitWriteWaitMs), then ends the process.
    bool finishWritesAndTerminate();

    // Picture list.
    // The item whose widget holds `button` (an item button's signal sender), or none.
    QListWidgetItem* itemOfButton(QObject* button) const;
    // Moves the item holding `button` by `step` rows (-1 up, 1 down).
    void movePictureOf(QObject* button, int step);
    // Turns the picture of the item holding `button` a quarter left or right, in its file.
    void rotatePictureOf(QObject* button, bool right);
    // Shows the thumbnail of `path` on `label` once it is read (off the GUI thread); an answer
    // that a later request for the same label overtook is dropped.
    void requestThumbnail(QLabel* label, const QString& path);
    // Adds the next share of an import's pictures, then reports the refused ones and hides the
    // busy overlay once all are in.
    void importNextPictures();
    // Deletes the file of every item in `items` (where it exists) and the items themselves.
    void removePictures(const QList<QListWidgetItem*>& items);
    // Device control.
    void createPictureLoader();
    // Lets the camera box's open list show whole names, however narrow the box.
    void fitDeviceListToNames();
    // Waits for the camera thread, closes an open camera and releases the device
    // object: the library's capture outlives the window, its preview does not.
    void shutDownDevice();
    // Back to no cut: the radio button, the chosen type and the library.
    void forceNoCut();
    void setCutType(int type, bool mouseTrack);
    // Asks a running camera command to end and waits for it, without a limit.
    void waitForCameraOperation();
    // Starts a camera command ("open", "focus" or "close") on the camera thread; its answer is
    // counted until onOperateCameraSlot handles it.
    void startCameraCommand(const QString& command);
    // The camera this window holds open was stopped by the library (its list rebuilt after the
    // camera went or came back as a new device): the camera is chosen and opened again.
    void reopenStoppedCamera();
    // The seventeen controls switched together, the open button first.
    QList<QWidget*> deviceControls() const;
    bool cameraOpen() const;
    // The "exportimg" and "exportpdf" answers for a saved picture.
    void exportCapturedImage(const QString& path);
    void exportCapturedPdf(const QString& path);

    Ui::frmHighScanner* ui = nullptr;
    bool m_formReady = false;
    MessageTexts m_texts;
    QSettings* m_settings = nullptr;
    QString m_picPath;

    // Languages.
    QString m_langCode;
    QTranslator* m_translator = nullptr;
    // Qt's own catalogue of the language, installed beneath m_translator.
    QTranslator* m_qtTranslator = nullptr;
    QActionGroup* m_langGroup = nullptr;
    QAction* m_actionLangEn = nullptr;
    QAction* m_actionLangZh = nullptr;
    QAction* m_actionLangKo = nullptr;
    QAction* m_actionLangDe = nullptr;
    QAction* m_actionLangJp = nullptr;
    QMenu* m_langMenu = nullptr;

    // Busy overlay.
    QWidget* m_loadingPanel = nullptr;
    Loading* m_loading = nullptr;
    QLabel* m_loadingLabel = nullptr;

    // Tray.
    QSystemTrayIcon* m_trayIcon = nullptr;
    QAction* m_actionDisplay = nullptr;
    QAction* m_actionHidden = nullptr;
    QAction* m_actionExit = nullptr;
    QMenu* m_trayMenu = nullptr;
    // Without a tray the close button minimises instead of hiding; un-minimising then reopens
    // the camera as the tray's display action would.
    bool m_minimisedForTray = false;

    // Record bar.
    QTimer* m_recordTimer = nullptr;
    int m_recordInterval = 69; // ms added per tick
    int m_recordTotal = 0;     // ms
    // Runs from a successful start; the shown time is read from it, not added up from ticks.
    QElapsedTimer m_recordClock;

    // Device control.
    QorVistolenDev* m_device = nullptr;
    CameraMainOperation* m_cameraOperation = nullptr;
    QTimer* m_cameraTimer = nullptr;
    QString m_currentCameraName;
    QStringList m_lastCameraList;
    // The window shows the camera open: the last camera answer was a successful open or a
    // refocus, not a close.
    bool m_cameraHeldOpen = false;
    // Camera commands started whose answer has not been handled yet. The poll runs only when
    // there are none, so one counted after its own work is one it started.
    int m_commandsInFlight = 0;
    // While a stopped camera is chosen again: the size to open it at when its list still has it.
    QSize m_keepSize;
    int m_cameraWidth = 1920;
    int m_cameraHeight = 1080;
    int m_cutType = 0;
    int m_brightStep = 0;
    QRect m_restoreGeometry;

    // Picture list.
    LoadPicMainOperation* m_loadPicOperation = nullptr;
    QListWidgetItem* m_lastItem = nullptr;
    ListWidgetDelegate* m_listDelegate = nullptr;
    ThumbnailLoader* m_thumbnailLoader = nullptr;
    // A scroll to the last added item and a working-set trim wait for the next turn.
    bool m_pictureListSettlePending = false;
    // An import under way: the pictures still to add and the names refused as duplicates.
    bool m_importRunning = false;
    QStringList m_importQueue;
    QStringList m_importRefused;
    QImage m_image;

    // Export.
    ExportMainOperation* m_exportOperation = nullptr;
    int m_exportWriterCheck = 0;
    int m_captureWorkerCheck = 0;
};
