/*
 * Builds and runs the program's frameless message box. The constructor wires both close buttons to
 * close(), and setMessage fills in the icon, title, buttons and text. runMessageBox builds a box,
 * fills it and runs it through UiSeams::execModal. The confirm slot either ends the dialog with 1
 * or, in copy mode, copies the text and turns the box into a success notice whose next confirm
 * ends it. Closing by the title button or by cancel gives the dialog's rejected result. The box
 * deletes itself on close, which is why runMessageBox holds it by QPointer.
 */
#include "frmMessageBox.h"

#include "ui_frmMessageBox.h"

#include "CenterOnDesktop.h"
#include "UiSeams.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>

frmMessageBox::frmMessageBox(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::frmMessageBox)
{
    ui->setupUi(this);
    // Without a native frame the system cannot move the box, so the mouse handlers below do the
    // dragging.
    setWindowFlags(Qt::FramelessWindowHint);
    setAttribute(Qt::WA_DeleteOnClose);
    connect(ui->btnMenu_Close, &QPushButton::clicked, this, &QWidget::close);
    connect(ui->btnCancel, &QPushButton::clicked, this, &QWidget::close);
    centerOnDesktop(this);
    ui->labInfo->setWordWrap(true);
}

frmMessageBox::~frmMessageBox()
{
    delete ui;
}

void frmMessageBox::setMessage(const QString& text, int type, bool copyMode)
{
    this->copyMode = copyMode;
    const char* icon = nullptr;
    QString title;
    switch (type) {
    case Info:
        icon = "info";
        title = tr("MSG_INFO");
        break;
    case Question:
        icon = "question";
        title = tr("MSG_QUESTION");
        break;
    case Warning:
        icon = "warn";
        title = tr("MSG_WARNING");
        break;
    case Error:
        icon = "error";
        title = tr("MSG_WRONG");
        break;
    case Success:
        icon = "success";
        title = tr("MSG_INFO");
        break;
    default:
        break;
    }
    if (icon) {
        ui->labIcoMain->setStyleSheet(
            QStringLiteral("border-image: url(:/image/%1.png);").arg(QLatin1String(icon)));
        // Icon, cancel visibility and title change only for a known type; a type such as 7 keeps
        // whatever the form or an earlier call set.
        ui->btnCancel->setVisible(type == Question);
        ui->lab_Title->setText(title);
    }
    ui->btnOk->setText(copyMode ? tr("MSG_COPY") : tr("MSG_CONFIRM"));
    ui->labInfo->setText(text);
}

void frmMessageBox::on_btnOk_clicked()
{
    if (copyMode) {
        const QString text = ui->labInfo->text();
        if (text.isEmpty())
            return;
        QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
        // Copy mode is switched off here, so the button reads confirm again and the next click
        // takes the done(1) path.
        setMessage(tr("MSG_COPYSUCCESS"), Success, false);
        return;
    }
    done(1);
    close();
}

bool frmMessageBox::event(QEvent* e)
{
    if (e->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
    return QDialog::event(e);
}

void frmMessageBox::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    dragging = true;
    // Kept as an offset so that moving to cursor minus offset keeps the grab point under the
    // cursor.
    dragOffset = e->globalPos() - pos();
    e->accept();
}

void frmMessageBox::mouseMoveEvent(QMouseEvent* e)
{
    if (dragging && (e->buttons() & Qt::LeftButton)) {
        move(e->globalPos() - dragOffset);
        e->accept();
    }
}

void frmMessageBox::mouseReleaseEvent(QMouseEvent*)
{
    dragging = false;
}

namespace {

int runMessageBox(const QString& text, int type, bool copyMode)
{
    QPointer<frmMessageBox> box;
    try {
        box = new frmMessageBox;
        box->setMessage(text, type, copyMode);
        return UiSeams::execModal(box);
    } catch (...) {
        // exec() may have taken the delete-on-close flag already, so the box goes explicitly.
        if (box) {
            box->hide();
            box->deleteLater();
        }
        return 0;
    }
}

} // namespace

void showInfoMessage(const QString& text)
{
    runMessageBox(text, frmMessageBox::Info, false);
}

void showCopyMessage(const QString& text)
{
    runMessageBox(text, frmMessageBox::Info, true);
}

void showWarningMessage(const QString& text)
{
    runMessageBox(text, frmMessageBox::Warning, false);
}

void showErrorMessage(const QString& text)
{
    runMessageBox(text, frmMessageBox::Error, false);
}

int showQuestionMessage(const QString& text)
{
    return runMessageBox(text, frmMessageBox::Question, false);
}
