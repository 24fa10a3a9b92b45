/*
 * A frameless tool window that shows recognised text for editing, copying and export to a .txt
 * file. Maximise switches between the saved restoreGeometry and the primary screen's available
 * area, from the button or from a double-click on the title label through the event filter. The
 * flag, the button's glyph and its tooltip change together. The press, move and release handlers
 * share dragging and dragOffset. They move the window only while the left button is held on the
 * title bar.
 */
#include "frmOcrResult.h"

#include "ui_frmOcrResult.h"

#include "CenterOnDesktop.h"
#include "IconHelper.h"
#include "SettingsFile.h"
#include "Toast.h"
#include "UiSeams.h"

#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QSaveFile>
#include <QScreen>
#include <QSettings>
#include <QTextStream>

namespace {

const QChar kGlyphClose(0xf00d);
const QChar kGlyphMaximize(0xf096);
const QChar kGlyphRestore(0xf079);

} // namespace

frmOcrResult::frmOcrResult(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::frmOcrResult)
{
    ui->setupUi(this);
    centerOnDesktop(this);
    initForm();
}

frmOcrResult::~frmOcrResult()
{
    delete ui;
}

void frmOcrResult::initForm()
{
    // Seeds the restore rectangle so that a restore before any maximise has a geometry to return
    // to.
    restoreGeometry = geometry();
    maximized = false;
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    ui->lab_Title->installEventFilter(this);
    IconHelper::Instance()->setIcon(ui->btnMenu_Close, kGlyphClose, 10);
    IconHelper::Instance()->setIcon(ui->btnMenu_Max, kGlyphMaximize, 10);
}

void frmOcrResult::setText(const QString& text)
{
    ui->txtOcrEdit->setPlainText(text);
}

void frmOcrResult::on_btnMenu_Close_clicked()
{
    close();
}

void frmOcrResult::showMaximizeButton()
{
    IconHelper::Instance()->setIcon(ui->btnMenu_Max, kGlyphMaximize, 10);
    ui->btnMenu_Max->setToolTip(tr("maximize"));
}

void frmOcrResult::on_btnMenu_Max_clicked()
{
    if (maximized) {
        setGeometry(restoreGeometry);
        showMaximizeButton();
    } else {
        restoreGeometry = geometry();
        // Without a primary screen the size stays as it is, yet the state below still flips to
        // maximized.
        if (QScreen* screen = QGuiApplication::primaryScreen())
            setGeometry(screen->availableGeometry());
        IconHelper::Instance()->setIcon(ui->btnMenu_Max, kGlyphRestore, 10);
        ui->btnMenu_Max->setToolTip(tr("restore"));
    }
    maximized = !maximized;
}

bool frmOcrResult::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == ui->lab_Title && e->type() == QEvent::MouseButtonDblClick) {
        on_btnMenu_Max_clicked();
        // Consumes the double-click so the label does not handle it as well.
        return true;
    }
    return QDialog::eventFilter(watched, e);
}

void frmOcrResult::on_scanner_copyword_clicked()
{
    const QString text = ui->txtOcrEdit->toPlainText();
    // Empty text copies nothing and shows no notice.
    if (text.isEmpty())
        return;
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
    Toast::instance().show(0, tr("Has been copied to the clipboard"));
}

void frmOcrResult::on_scanner_exportword_clicked()
{
    const QString text = ui->txtOcrEdit->toPlainText();
    if (text.isEmpty()) {
        Toast::instance().show(2, tr("Export failure!"));
        return;
    }

    QSettings settings(SettingsFile::safeSettingsFile(QStringLiteral("./Setting.ini")), QSettings::IniFormat);
    const QString lastPath = settings.value(QStringLiteral("LastFilePath")).toString();
    const QString defaultName =
        lastPath + QStringLiteral("%1.txt").arg(QTime::currentTime().toString(QStringLiteral("hh_mm_ss_zzz")));
    // The dialog starts at the stored folder plus the time, e.g. "D:/scans/" at 14:05:09.123 gives
    // "D:/scans/14_05_09_123.txt"; with no stored value it is a bare relative name.
    const QString fileName = UiSeams::getSaveFileName(this, tr("export text"), defaultName,
                                                      tr("Text File(*.txt)"));
    QLoggingCategory::setFilterRules(QStringLiteral("qt.qpa.dialogs.debug=false"));
    if (fileName.isEmpty())
        return;

    const int slash = fileName.lastIndexOf(QLatin1Char('/'));
    // Stores the folder with its trailing slash, or empty when the name has no slash. This happens
    // before the write, so a failed export still remembers the folder.
    settings.setValue(QStringLiteral("LastFilePath"),
                      slash < 0 ? QString() : fileName.left(slash) + QLatin1Char('/'));
    settings.sync();

    // Written aside and renamed into place, so that a failed export never leaves a half-written
    // file where an older one stood.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        Toast::instance().show(2, tr("Open File Error!"));
        return;
    }
    QTextStream out(&file);
    out.setCodec("UTF-8");
    out << text;
    out.flush();
    if (out.status() != QTextStream::Ok) {
        // Discards the temporary file so the target is left untouched.
        file.cancelWriting();
        Toast::instance().show(2, tr("Export failure!"));
        return;
    }
    if (!file.commit()) {
        Toast::instance().show(2, tr("Export failure!"));
        return;
    }
    Toast::instance().show(0, tr("Export success!"));
}

bool frmOcrResult::onTitleBar(const QPoint& pos) const
{
    if (!ui->widget_title->geometry().contains(pos))
        return false;
    const QWidget* under = childAt(pos);
    // childAt gives the deepest widget at the point, so a press on either title button is not
    // taken as a drag.
    return under != ui->btnMenu_Max && under != ui->btnMenu_Close;
}

void frmOcrResult::mousePressEvent(QMouseEvent* e)
{
    // Cleared first so that a press outside the title bar ends any drag left over.
    dragging = false;
    if (e->button() != Qt::LeftButton || !onTitleBar(e->pos()))
        return;
    dragging = true;
    dragOffset = e->globalPos() - pos();
    e->accept();
}

void frmOcrResult::mouseMoveEvent(QMouseEvent* e)
{
    if (!dragging || !(e->buttons() & Qt::LeftButton) || !onTitleBar(e->pos()))
        return;
    // Dragging a maximized window first restores its size, then moves it by the offset taken at
    // the press.
    if (maximized) {
        setGeometry(restoreGeometry);
        showMaximizeButton();
        maximized = false;
    }
    move(e->globalPos() - dragOffset);
    e->accept();
}

void frmOcrResult::mouseReleaseEvent(QMouseEvent*)
{
    dragging = false;
}
