/*
 * Builds and runs the main window's shell. The constructor sets export defaults, opens
 * "config.ini" through the settings guard, settles the picture folder and registers two
 * pending-write checks. initForm then builds the busy overlay, the language menu, the tray and the
 * record timer, and defers on_loaded to the event loop. A language change runs through
 * switchLanguage, then loadLanguage, then Qt's LanguageChange event to changeEvent, which re-reads
 * the texts and retranslates the form. Hiding goes through the tray or, without one, through
 * minimising, and each hide or show path closes or reopens the camera; closing waits up to
 * kExitWriteWaitMs for writers and then ends the process directly.
 */
#include "frmHighScanner.h"

#include "CenterOnDesktop.h"
#include "ExportMainOperation.h"
#include "Loading.h"
#include "PendingWrites.h"
#include "QorVistolenDev.h"
#include "ShellRules.h"
#include "ShellSeams.h"
#include "UiSeams.h"
#include "frmHighScannerForm.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QSettings>
#include <QTimer>
#include <QTranslator>
#include <QUrl>

// Set in the constructor; cleared in the destructor only while it still points to that window.
frmHighScanner* g_mainWindow = nullptr;
bool g_isClosing = false;
bool g_isRecording = false;
// Its fields are overwritten each time a window is constructed.
ExportParams currentExportParams;

namespace {

// slot_handleMessage acts only on this exact text; any other message is ignored.
const char kRaiseMessage[] = "raise_window_noop";
// The address of the About page, a setting of "config.ini"; nothing in the window opens it.
const char kAboutUrlKey[] = "AboutUrl";

} // namespace

frmHighScanner::frmHighScanner(QWidget* parent)
    : FramelessMainWindow(parent)
{
    // Made before readMessageTexts but filled by setupUi later; readMessageTexts uses only tr, not
    // the form.
    ui = new Ui::frmHighScanner;
    m_recordInterval = 69;
    m_recordTotal = 0;
    g_mainWindow = this;
    m_device = nullptr;
    m_cameraTimer = nullptr;
    m_cameraOperation = nullptr;
    m_exportOperation = nullptr;
    m_loadPicOperation = nullptr;
    g_isRecording = false;

    currentExportParams.scaledType = 0;
    currentExportParams.scaledWidth = 800;
    currentExportParams.scaledHeight = 600;
    currentExportParams.imgQuality = 100;
    currentExportParams.pdfPageType = 0;
    currentExportParams.pdfPageLayout = 0;

    // Runs before setupUi; m_formReady stays false until the form exists, so changeEvent ignores
    // LanguageChange until then.
    readMessageTexts();

    ui->setupUi(this);
    m_formReady = true;
    centerOnDesktop(this);

    // The path is taken from the process's current working directory.
    m_settings = new QSettings(
        ShellRules::safeSettingsFile(QDir::currentPath() + QStringLiteral("/config.ini")),
        QSettings::IniFormat);

    // Besides returning the folder, this writes PicPath back into config.ini straight away.
    const QString picPath =
        ShellRules::settleStoredPicturePath(*m_settings, QDir::currentPath(), ShellRules::makeFolder);
    m_picPath = picPath;
    ui->editSavePath->setText(picPath);

    // The exit lets a running export, or a running job of the library's capture worker, finish
    // its file. A capture still waiting for the camera's first frame writes nothing yet.
    m_exportWriterCheck = PendingWrites::addCheck(
        QStringLiteral("the export"),
        [this] { return m_exportOperation && m_exportOperation->isRunning(); });
    // Both checks capture this. The destructor removes them first, so PendingWrites never calls
    // into a destroyed window.
    m_captureWorkerCheck = PendingWrites::addCheck(
        QStringLiteral("the capture worker's job"),
        [this] { return m_device && m_device->isCaptureWorkerBusy(); });

    // initForm needs m_settings, which is created above.
    initForm();
}

frmHighScanner::~frmHighScanner()
{
    // The checks go before releaseExport and shutDownDevice tear down the objects their lambdas
    // read.
    PendingWrites::removeCheck(m_exportWriterCheck);
    PendingWrites::removeCheck(m_captureWorkerCheck);
    releaseExport();
    shutDownDevice();
    // Leaves the global alone if another window has since replaced it.
    if (g_mainWindow == this)
        g_mainWindow = nullptr;
    // Removed from the application before they are deleted, so Qt keeps no pointer to a freed
    // translator.
    removeLanguageTranslators();
    // The record timer, both menus and the settings object have no Qt parent, so they are freed
    // here by hand.
    delete m_recordTimer;
    delete m_trayMenu;
    delete m_langMenu;
    delete m_settings;
    delete ui;
}

void frmHighScanner::resetCameraState()
{
    // Also clears the closing flag, so the result callback and camera poll run again for this
    // window.
    g_isClosing = false;
    m_currentCameraName.clear();
    m_cameraWidth = 1920;
    m_cameraHeight = 1080;
    m_cutType = 0;
    m_brightStep = 0;
}

void frmHighScanner::initForm()
{
    setTitleBar(ui->lab_Title);
    // An accepted close therefore deletes the window and runs the destructor.
    setAttribute(Qt::WA_DeleteOnClose);
    connect(this, &FramelessMainWindow::titleDblClick, this, &frmHighScanner::titleDblClick);

    resetCameraState();
    m_translator = nullptr;
    m_qtTranslator = nullptr;

    // The system locale is consulted only when "lang" is empty, and its result is stored at once.
    m_langCode = ShellRules::settleStoredLanguage(*m_settings, ShellSeams::systemLocale());

    ui->scanner_camerasetting->hide();
    ui->scanner_wisecapture->hide();
    ui->scanner_ocr->hide();
    ui->listwidget_picture->setIconSize(QSize(255, 150));
    ui->horVideoRecordLayout->hide();
    ui->btnVideoRecordStop->hide();
    ui->scanner_recordvideo->hide();

    // The busy overlay: spinner and text on a dimmed panel, placed when it is shown.
    auto* loadingLayout = new QHBoxLayout;
    // Its 220-pixel width matches the panel width that showLoading places.
    m_loadingLabel = new QLabel(this);
    m_loadingLabel->setFixedSize(220, 35);
    m_loadingLabel->setStyleSheet(QStringLiteral("color:#c8c8c8; background-color: transparent;"));
    // Plain text, so a message containing markup characters shows as written.
    m_loadingLabel->setTextFormat(Qt::PlainText);
    m_loading = new Loading(this);
    m_loading->setDotCount(10);
    m_loading->setMaxDiameter(10.0f);
    m_loading->setMinDiameter(2.0f);
    m_loading->setFixedSize(50, 50);
    loadingLayout->addWidget(m_loading);
    loadingLayout->addWidget(m_loadingLabel);
    m_loadingPanel = new QWidget(this);
    m_loadingPanel->setObjectName(QStringLiteral("loadingPanel"));
    m_loadingPanel->setLayout(loadingLayout);
    m_loadingPanel->hide();

    ui->btnMenu_More->setCursor(Qt::PointingHandCursor);

    m_langMenu = new QMenu;
    // Exclusive, so checking one language action unchecks the one checked before.
    m_langGroup = new QActionGroup(this);
    m_langGroup->setExclusive(true);
    // Each action gets its text later, in retranslateMessages, not here.
    auto languageAction = [this](const char* name, const char* icon) {
        auto* action = new QAction(this);
        action->setObjectName(QString::fromLatin1(name));
        action->setCheckable(true);
        action->setIcon(QIcon(QString::fromLatin1(icon)));
        m_langGroup->addAction(action);
        m_langMenu->addAction(action);
        return action;
    };
    m_actionLangEn = languageAction("actionLangEn", ":/image/menu/lang_en.png");
    m_actionLangZh = languageAction("actionLangZh", ":/image/menu/lang_zh.png");
    m_actionLangKo = languageAction("actionLangKo", ":/image/menu/lang_ko.png");
    m_actionLangDe = languageAction("actionLangDe", ":/image/menu/lang_de.png");
    m_actionLangJp = languageAction("actionLangJp", ":/image/menu/lang_jp.png");
    m_langMenu->setWindowFlags(m_langMenu->windowFlags() | Qt::FramelessWindowHint);
    m_langMenu->setAttribute(Qt::WA_TranslucentBackground);
    ui->btnMenu_More->setMenu(m_langMenu);
    ui->btnMenu_More->show();

    // Runs after the actions exist because it checks one of them. A missing catalogue file leaves
    // every action unchecked.
    loadLanguage(m_langCode);

    connect(m_actionLangEn, &QAction::triggered, this, &frmHighScanner::slot_ChangeLang_En);
    connect(m_actionLangZh, &QAction::triggered, this, &frmHighScanner::slot_ChangeLang_Zh);
    connect(m_actionLangKo, &QAction::triggered, this, &frmHighScanner::slot_ChangeLang_Ko);
    connect(m_actionLangDe, &QAction::triggered, this, &frmHighScanner::slot_ChangeLang_De);
    connect(m_actionLangJp, &QAction::triggered, this, &frmHighScanner::slot_ChangeLang_Jp);

    using IndexSignal = void (QComboBox::*)(int);
    // Naming the pointer type picks the int overload of currentIndexChanged.
    const IndexSignal indexChanged = &QComboBox::currentIndexChanged;
    connect(ui->scanner_device, indexChanged, this, &frmHighScanner::slot_SetIndexCaptureCamera);
    connect(ui->scanner_imagesize, indexChanged, this, &frmHighScanner::slot_SetIndexImageSize);
    connect(ui->scanner_formattype, indexChanged, this, &frmHighScanner::slot_SetIndexFormatType);
    connect(ui->scanner_colortype, indexChanged, this, &frmHighScanner::slot_SetIndexColorType);
    connect(ui->scanner_dpi, indexChanged, this, &frmHighScanner::slot_SetIndexDpi);

    // Zero delay: on_loaded runs from the event loop after construction has finished.
    QTimer::singleShot(0, this, &frmHighScanner::on_loaded);

    // The icon is made and shown whatever isSystemTrayAvailable says; the close button checks
    // availability on its own.
    m_trayIcon = new QSystemTrayIcon(this);
    m_trayIcon->setIcon(QIcon(QStringLiteral(":/image/logo.ico")));
    m_actionDisplay = new QAction(this);
    m_actionHidden = new QAction(this);
    m_actionExit = new QAction(this);
    m_actionDisplay->setObjectName(QStringLiteral("actionDisplay"));
    m_actionHidden->setObjectName(QStringLiteral("actionHidden"));
    m_actionExit->setObjectName(QStringLiteral("actionExit"));
    m_actionDisplay->setIcon(QIcon(QStringLiteral(":/image/menu/action_display.png")));
    m_actionHidden->setIcon(QIcon(QStringLiteral(":/image/menu/action_hidden.png")));
    m_actionExit->setIcon(QIcon(QStringLiteral(":/image/menu/action_exit.png")));
    connect(m_actionDisplay, &QAction::triggered, this, &frmHighScanner::action_display_triggered);
    connect(m_actionHidden, &QAction::triggered, this, &frmHighScanner::action_hidden_triggered);
    connect(m_actionExit, &QAction::triggered, this, &QWidget::close);
    // Set here because the retranslateMessages inside loadLanguage ran while m_trayIcon was still
    // null and skipped these actions.
    m_actionDisplay->setText(m_texts.DISPLAYWINDOW);
    m_actionHidden->setText(m_texts.HIDEWINDOW);
    m_actionExit->setText(m_texts.EXITAPPLICATION);
    // The window starts shown, so only the hide action is offered.
    m_actionDisplay->setVisible(false);
    m_actionHidden->setVisible(true);

    ui->label_dpi->hide();
    ui->scanner_dpi->hide();

    m_trayMenu = new QMenu;
    m_trayMenu->addAction(m_actionDisplay);
    m_trayMenu->addAction(m_actionHidden);
    m_trayMenu->addAction(m_actionExit);
    m_trayIcon->setContextMenu(m_trayMenu);
    m_trayIcon->setToolTip(m_texts.SCANNER_WINDOWTITLE);
    connect(m_trayIcon, &QSystemTrayIcon::activated, this,
            &frmHighScanner::on_activatedSysTrayIcon);
    m_trayIcon->show();

    // It has no parent and ticks sendTimer every m_recordInterval ms until stopped by closeEvent
    // or the record bar.
    m_recordTimer = new QTimer;
    m_recordTimer->setInterval(m_recordInterval);
    m_recordTimer->setSingleShot(false);
    connect(m_recordTimer, &QTimer::timeout, this, &frmHighScanner::sendTimer);

    // Every device control starts disabled, and the open button takes the opposite state.
    setDeviceControlsEnabled(false);
}

void frmHighScanner::readMessageTexts()
{
    // Each key is looked up in the context frmHighScanner; where no installed catalogue has it, tr
    // returns the key itself.
    m_texts.SCANNER_WINDOWTITLE = tr("SCANNER_WINDOWTITLE");
    m_texts.LOADING_DEFAULT = tr("LOADING_DEFAULT");
    m_texts.LOADING_WAITING = tr("LOADING_WAITING");
    m_texts.LOADING_NOT_VISTOLEN = tr("LOADING_NOT_VISTOLEN");
    m_texts.LOADING_OPEN_VISTOLEN = tr("LOADING_OPEN_VISTOLEN");
    m_texts.LOADING_CLOSE_VISTOLEN = tr("LOADING_CLOSE_VISTOLEN");
    m_texts.PLEASE_INSERT_VISTOLEN = tr("PLEASE_INSERT_VISTOLEN");
    m_texts.NOT_OPEN_VISTOLEN = tr("NOT_OPEN_VISTOLEN");
    m_texts.FAILED_CLOSE_VISTOLEN = tr("FAILED_CLOSE_VISTOLEN");
    m_texts.MENU_COPY_IMAGE = tr("MENU_COPY_IMAGE");
    m_texts.MENU_PROPERT_IMAGE = tr("MENU_PROPERT_IMAGE");
    m_texts.MENU_OPEN_IMAGE = tr("MENU_OPEN_IMAGE");
    m_texts.MENU_OPEN_DIR = tr("MENU_OPEN_DIR");
    m_texts.MENU_EXPORT_IMAGE = tr("MENU_EXPORT_IMAGE");
    m_texts.MENU_DELETE_IMAGE = tr("MENU_DELETE_IMAGE");
    m_texts.MENU_ALLDEL_IMAGE = tr("MENU_ALLDEL_IMAGE");
    m_texts.LOADING_OCR_DOC = tr("LOADING_OCR_DOC");
    m_texts.LOADING_FAILED_DEVICE = tr("LOADING_FAILED_DEVICE");
    m_texts.NO_BARCODE_DETECTED = tr("NO_BARCODE_DETECTED");
    m_texts.NO_QRCODE_DETECTED = tr("NO_QRCODE_DETECTED");
    m_texts.FAILED_VIDEORECORD = tr("FAILED_VIDEORECORD");
    m_texts.FAILED_OPERATE = tr("FAILED_OPERATE");
    m_texts.EXPORT_IMAGE = tr("EXPORT_IMAGE");
    m_texts.EXPORT_FAILED = tr("EXPORT_FAILED");
    m_texts.EXPORT_SUCCESS = tr("EXPORT_SUCCESS");
    m_texts.EXPORT_SUCCESS_OPEN = tr("EXPORT_SUCCESS_OPEN");
    m_texts.EXPORT_PDF = tr("EXPORT_PDF");
    m_texts.EXPORT = tr("EXPORT");
    m_texts.NO_PICTURES_DELETE = tr("NO_PICTURES_DELETE");
    m_texts.DOC_RECOGNITION = tr("DOC_RECOGNITION");
    m_texts.STOP_VIDEORECORDING = tr("STOP_VIDEORECORDING");
    m_texts.DISPLAYWINDOW = tr("DISPLAYWINDOW");
    m_texts.HIDEWINDOW = tr("HIDEWINDOW");
    m_texts.EXITAPPLICATION = tr("EXITAPPLICATION");
    m_texts.EXPORT_DIRECTORY = tr("EXPORT_DIRECTORY");
    m_texts.SELECT_DIRECTORY = tr("SELECT_DIRECTORY");
    m_texts.SELECT_IMAGES = tr("SELECT_IMAGES");
    m_texts.UNIMPORT_IMAGES = tr("UNIMPORT_IMAGES");
    m_texts.MSG_WANTREMOVE = tr("MSG_WANTREMOVE");
    m_texts.OPERATE_COMPELETE = tr("OPERATE_COMPELETE");
    m_texts.QOR_VERSION = tr("QOR_VERSION");
}

void frmHighScanner::loadLanguage(const QString& code)
{
    // Goes through ShellSeams, so a hook can supply the path; without one, unknown codes get the
    // English resource.
    const QString catalogue = ShellSeams::catalogueFor(code);
    // A missing file changes nothing: the current translators and the checked action stay as they
    // are.
    if (!QFile::exists(catalogue))
        return;
    // The old translators go before the new load, so a failed load leaves none of this window's
    // translators installed.
    removeLanguageTranslators();
    auto* translator = new QTranslator;
    if (!translator->load(catalogue)) {
        // The previous language is already gone, so the English start-up catalogue shows, and
        // Qt's own dialogs are English too.
        delete translator;
        return;
    }
    // Qt's own catalogue goes in first, so that the program's wins where both know a text.
    m_qtTranslator = loadQtCatalogue(code);
    if (m_qtTranslator)
        QCoreApplication::installTranslator(m_qtTranslator);
    m_translator = translator;
    QCoreApplication::installTranslator(m_translator);

    // The default covers "en" and every unknown code, matching how catalogueFor treats them.
    QAction* checked = m_actionLangEn;
    if (code == QLatin1String("zh"))
        checked = m_actionLangZh;
    else if (code == QLatin1String("kr"))
        checked = m_actionLangKo;
    else if (code == QLatin1String("de"))
        checked = m_actionLangDe;
    else if (code == QLatin1String("jp"))
        checked = m_actionLangJp;
    if (checked)
        checked->setChecked(true);
    // Called directly here; installTranslator also sends LanguageChange, which reaches changeEvent
    // as well.
    retranslateMessages();
}

void frmHighScanner::removeLanguageTranslators()
{
    // Iterates over the members' addresses so that each one can be reset to nullptr after
    // deletion.
    for (QTranslator** installed : {&m_translator, &m_qtTranslator}) {
        if (!*installed)
            continue;
        QCoreApplication::removeTranslator(*installed);
        delete *installed;
        *installed = nullptr;
    }
}

QTranslator* frmHighScanner::loadQtCatalogue(const QString& code)
{
    const QString name = ShellRules::qtCatalogueFor(code);
    if (name.isEmpty())
        return nullptr;
    auto* translator = new QTranslator;
    // QTranslator::load tries the name with suffixes inside the folder, for example "qt_de" finds
    // "qt_de.qm".
    if (translator->load(name, ShellSeams::qtTranslationsFolder()))
        return translator;
    // Without Qt's catalogue for the language its dialogs stay English.
    delete translator;
    return nullptr;
}

void frmHighScanner::retranslateMessages()
{
    // Refreshed on every language change so the menu entries follow the installed catalogue.
    m_actionLangEn->setIconText(tr("MENU_LANG_EN"));
    m_actionLangZh->setIconText(tr("MENU_LANG_ZH"));
    m_actionLangKo->setIconText(tr("MENU_LANG_KO"));
    m_actionLangDe->setIconText(tr("MENU_LANG_DE"));
    m_actionLangJp->setIconText(tr("MENU_LANG_JP"));

    readMessageTexts();

    setWindowTitle(m_texts.SCANNER_WINDOWTITLE);
    // Null during the first loadLanguage in initForm, which runs before the tray is built.
    if (m_trayIcon) {
        m_trayIcon->setToolTip(m_texts.SCANNER_WINDOWTITLE);
        m_actionDisplay->setText(m_texts.DISPLAYWINDOW);
        m_actionHidden->setText(m_texts.HIDEWINDOW);
        m_actionExit->setText(m_texts.EXITAPPLICATION);
    }
    // The translated version word is followed directly by kVersion, for example "…V1.1.1".
    ui->labSoftVersion->setText(
        QStringLiteral("%1%2").arg(m_texts.QOR_VERSION, QString::fromLatin1(kVersion)));
}

void frmHighScanner::changeEvent(QEvent* event)
{
    // m_formReady keeps LanguageChange away from ui until setupUi has run.
    if (m_formReady && event->type() == QEvent::LanguageChange) {
        retranslateMessages();
        ui->retranslateUi(this);
        retranslateExportDialog();
    } else if (event->type() == QEvent::WindowStateChange && m_minimisedForTray
               && !(windowState() & Qt::WindowMinimized)) {
        // The tray-less stand-in for showing the window from the tray: back from the
        // minimised state the close button left it in. Deferred, so that a second start, whose
        // message un-minimises the window and then reopens the camera itself, opens it once.
        m_minimisedForTray = false;
        QTimer::singleShot(0, this, [this] {
            setTrayActionsShown(true);
            // An enabled open button means no camera is held open, so reopenClosedCamera runs,
            // which checks the device again.
            if (ui->scanner_opendevice->isEnabled())
                reopenClosedCamera();
        });
    }
    // The base class sees every event, whichever branch ran.
    FramelessMainWindow::changeEvent(event);
}

void frmHighScanner::showLoading(bool show, const QString& text)
{
    if (show) {
        m_loadingLabel->setText(text.isEmpty() ? m_texts.LOADING_DEFAULT : text);
        m_loading->start();
        // Centred in the window: for example, a 1000x700 window places the 220x80 panel at (390,
        // 310).
        m_loadingPanel->setGeometry((width() - 220) / 2, (height() - 80) / 2, 220, 80);
        m_loadingPanel->setStyleSheet(
            QStringLiteral("border-radius:6px;background-color: rgba(0, 0, 0, 80);"));
        // Raised above the form's widgets, which share the window as parent.
        m_loadingPanel->raise();
        m_loadingPanel->show();
    } else {
        m_loading->stop();
        m_loadingPanel->hide();
    }
}

// ---- window commands ----------------------------------------------------------------------------

void frmHighScanner::on_btnMenu_Min_clicked()
{
    showMinimized();
}

void frmHighScanner::setMaximiseImages(bool maximised)
{
    // The "restore" images show while maximised and "max" otherwise; %1 fills all three button
    // states.
    const QString set = maximised ? QStringLiteral("restore") : QStringLiteral("max");
    ui->btnMenu_Max->setStyleSheet(
        QStringLiteral("QPushButton#btnMenu_Max{background-image:url(:/image/public/"
                       "btn_wnd_white_%1.png);} QPushButton#btnMenu_Max:hover{background-image:"
                       "url(:/image/public/btn_wnd_white_%1_hovered.png);} "
                       "QPushButton#btnMenu_Max:pressed{background-image:url(:/image/public/"
                       "btn_wnd_white_%1_pushed.png);}")
            .arg(set));
}

void frmHighScanner::on_btnMenu_Max_clicked()
{
    // Shared by the button and the title double-click, so both toggle the same way.
    if (isMaximized()) {
        showNormal();
        setMaximiseImages(false);
    } else {
        showMaximized();
        setMaximiseImages(true);
    }
}

void frmHighScanner::titleDblClick()
{
    on_btnMenu_Max_clicked();
}

void frmHighScanner::setTrayActionsShown(bool windowShown)
{
    m_actionDisplay->setVisible(!windowShown);
    m_actionHidden->setVisible(windowShown);
}

void frmHighScanner::closeCameraForHiding()
{
    // An enabled close button counts as an open or opening camera even before the device reports
    // it open.
    if (ui->scanner_closedevice->isEnabled() || (m_device && m_device->isCameraOpen()))
        on_scanner_closedevice_clicked();
}

void frmHighScanner::reopenClosedCamera()
{
    if (m_device && !m_device->isCameraOpen())
        on_scanner_opendevice_clicked();
}

void frmHighScanner::on_btnMenu_Close_clicked()
{
    // With a tray the window can be hidden, because the icon can bring it back.
    if (ShellSeams::isSystemTrayAvailable()) {
        hide();
    } else {
        // Hidden with no tray to show it from, the window would be out of reach.
        m_minimisedForTray = true;
        showMinimized();
    }
    // The camera closes on either path; the display paths reopen it.
    closeCameraForHiding();
    setTrayActionsShown(false);
}

void frmHighScanner::action_hidden_triggered()
{
    hide();
    setTrayActionsShown(false);
    closeCameraForHiding();
}

void frmHighScanner::bringToFront()
{
    raise();
    activateWindow();
    // showNormal is needed for a minimised window; show alone would leave it minimised.
    if (isMinimized())
        showNormal();
    else
        show();
    reopenClosedCamera();
}

void frmHighScanner::action_display_triggered()
{
    bringToFront();
    setTrayActionsShown(true);
}

void frmHighScanner::on_activatedSysTrayIcon(QSystemTrayIcon::ActivationReason reason)
{
    switch (reason) {
    case QSystemTrayIcon::Context:
        // execMenu blocks until the menu closes; the chosen action's triggered signal does the
        // work.
        if (m_trayMenu)
            ShellSeams::execMenu(m_trayMenu, QCursor::pos());
        break;
    case QSystemTrayIcon::DoubleClick:
    case QSystemTrayIcon::Trigger:
        // Only shows the window; unlike bringToFront it neither raises it nor restores it from
        // minimised.
        show();
        setTrayActionsShown(true);
        reopenClosedCamera();
        break;
    default:
        break;
    }
}

void frmHighScanner::action_exit_triggered()
{
    close();
}

void frmHighScanner::slot_handleMessage(const QString& message)
{
    // Also ignored while no main window is registered.
    if (message != QLatin1String(kRaiseMessage) || !g_mainWindow)
        return;
    bringToFront();
}

void frmHighScanner::slot_AboutUs()
{
    const QString address = m_settings->value(QLatin1String(kAboutUrlKey)).toString();
    // When the key is empty or missing, nothing opens.
    if (!address.isEmpty())
        UiSeams::openUrl(QUrl(address));
}

// ---- languages ------------------------------------------------------------------------------------

void frmHighScanner::switchLanguage(const QString& code)
{
    // The code is stored and written to "lang" even when loadLanguage returned early for a missing
    // catalogue file.
    m_langCode = code;
    loadLanguage(m_langCode);
    m_settings->setValue(QStringLiteral("lang"), m_langCode);
}

void frmHighScanner::slot_ChangeLang_En()
{
    switchLanguage(QStringLiteral("en"));
}

void frmHighScanner::slot_ChangeLang_Zh()
{
    switchLanguage(QStringLiteral("zh"));
}

void frmHighScanner::slot_ChangeLang_Ko()
{
    // Korean uses the code "kr", as in the catalogue table.
    switchLanguage(QStringLiteral("kr"));
}

void frmHighScanner::slot_ChangeLang_De()
{
    switchLanguage(QStringLiteral("de"));
}

void frmHighScanner::slot_ChangeLang_Jp()
{
    switchLanguage(QStringLiteral("jp"));
}

void frmHighScanner::slot_ChangeLang()
{
    // "en" switches to "zh", and every other code, for example "de", switches to "en".
    switchLanguage(m_langCode == QLatin1String("en") ? QStringLiteral("zh") : QStringLiteral("en"));
}

// ---- exit -----------------------------------------------------------------------------------------

bool frmHighScanner::finishWritesAndTerminate()
{
    // Synced first so settings reach config.ini before the process ends without running
    // destructors.
    m_settings->sync();
    // Waits at most kExitWriteWaitMs (5000 ms); on timeout each still-busy writer is logged and
    // the exit goes ahead anyway.
    if (!PendingWrites::waitUntilIdle(kExitWriteWaitMs)) {
        for (const QString& what : PendingWrites::busyWrites())
            qWarning("frmHighScanner: the program ended before %s had finished", qPrintable(what));
    }
    // Normally does not return; it returns only under a terminate hook, passing on the hook's
    // answer.
    return terminateCurrentProcess();
}

void frmHighScanner::closeEvent(QCloseEvent* event)
{
    // A close arriving after one has already started also asks the event loop to quit, then runs
    // the same steps.
    if (g_isClosing)
        QCoreApplication::quit();
    g_isClosing = true;
    // The window and the tray icon vanish at once, before the wait for writers.
    hide();
    if (m_trayIcon)
        m_trayIcon->hide();
    // Both timers stop, so no camera poll or record tick runs during the wait.
    if (m_cameraTimer && m_cameraTimer->isActive())
        m_cameraTimer->stop();
    if (m_recordTimer->isActive()) {
        m_recordTimer->stop();
        m_recordTotal = 0;
    }
    // True only when a terminate hook reports the process as ended; then the event is not passed
    // on.
    if (finishWritesAndTerminate())
        return;
    // The process goes on: the close stays accepted and Qt closes (and deletes) the window.
    FramelessMainWindow::closeEvent(event);
}
