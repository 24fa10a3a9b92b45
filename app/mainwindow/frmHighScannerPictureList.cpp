#include "frmHighScanner.h"

#include "ExportFiles.h"
#include "ListWidgetDelegate.h"
#include "LoadPicMainOperation.h"
#include "PictureListRules.h"
#include "PicturePropertiesDialog.h"
#include "PictureRotate.h"
#include "PictureThumbnail.h"
#include "QorVistolenDev.h"
#include "ShellSeams.h"
#include "UiSeams.h"
#include "frmHighScannerForm.h"
#include "frmMessageBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCursor>
#include <QDir>
#include <QFileDialog>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageWriter>
#include <QLabel>
#include <QListWidget>
#include <QListWidgetItem>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QRunnable>
#include <QSettings>
#include <QThreadPool>
#include <QTimer>
#include <QElapsedTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <atomic>

namespace {

// Size of an item and of its widget, pixels.
constexpr int kItemWidth = 260;
constexpr int kItemHeight = 220;

// Dynamic property of an item's thumbnail label: the number of the thumbnail request it waits
// for, so that a reading overtaken by a later one (a turn) is not shown.
const char kThumbnailRequest[] = "qvThumbnailRequest";

QString pathOf(const QListWidgetItem* item)
{
    return item ? item->data(Qt::UserRole).toString() : QString();
}

QCheckBox* checkBoxOf(QWidget* itemWidget)
{
    return itemWidget ? itemWidget->findChild<QCheckBox*>(QStringLiteral("itemchk")) : nullptr;
}

QLabel* thumbnailLabelOf(QWidget* itemWidget)
{
    return itemWidget ? itemWidget->findChild<QLabel*>(QStringLiteral("itemimg")) : nullptr;
}

QPixmap shownThumbnail(QWidget* itemWidget)
{
    QLabel* label = thumbnailLabelOf(itemWidget);
    return label ? label->pixmap(Qt::ReturnByValue) : QPixmap();
}

void removeFileIfPresent(const QString& path)
{
    if (!path.isEmpty() && QFileInfo::exists(path))
        QFile::remove(path);
}

QString lastFilePath(QSettings* settings)
{
    return settings->value(QStringLiteral("LastFilePath")).toString();
}

// The trim walks the heap and hands its free pages back, one system call per run of pages, each
// of which stops the other cores to flush their address caches: tens of milliseconds on a busy
// machine, which the GUI thread does not wait for. Requests made while one waits to run are
// served by it; one made while it runs queues the next.
void trimWorkingSetInBackground()
{
    static std::atomic<bool> queued{false};
    if (queued.exchange(true))
        return;
    QThreadPool::globalInstance()->start(QRunnable::create([] {
        queued = false;
        qv::trimWorkingSet();
    }));
}

} // namespace

// ---- adding --------------------------------------------------------------------------------------

void frmHighScanner::addPictureItem(const QString& path, int row)
{
    if (QFileInfo(path).size() <= 0)
        return;
    QListWidget* list = ui->listwidget_picture;

    auto* widget = new QWidget;
    widget->setFixedSize(kItemWidth, kItemHeight);
    widget->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    // The widget goes into the list before its children are made: moving a finished widget into
    // the list styles each child a second time (the application style sheet), which made up a
    // good part of adding a picture. Hidden while it is filled, shown once when complete.
    auto* item = new QListWidgetItem;
    item->setSizeHint(QSize(kItemWidth, kItemHeight));
    item->setData(Qt::UserRole, path);
    if (row < 0 || row >= list->count())
        list->addItem(item);
    else
        list->insertItem(row, item);
    list->setSizeIncrement(kItemWidth, kItemHeight);
    list->setItemWidget(item, widget);
    widget->hide();
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(6);

    auto* image = new QLabel(widget);
    image->setObjectName(QStringLiteral("itemimg"));
    image->setGeometry(0, 0, PictureListRules::kThumbnailWidth, PictureListRules::kThumbnailHeight);
    image->setMinimumSize(PictureListRules::kThumbnailWidth, PictureListRules::kThumbnailHeight);
    image->setMaximumSize(PictureListRules::kThumbnailWidth, PictureListRules::kThumbnailHeight);
    image->setAlignment(Qt::AlignCenter);
    layout->addWidget(image);

    auto* bar = new QWidget(widget);
    bar->setFixedHeight(35);
    bar->setContentsMargins(0, 6, 0, 0);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(0, 0, 0, 0);
    barLayout->setSpacing(6);
    auto* check = new QCheckBox(bar);
    check->setObjectName(QStringLiteral("itemchk"));
    check->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    barLayout->addWidget(check);
    auto* name = new QLabel(bar);
    name->setTextFormat(Qt::PlainText); // a file name is outside text
    name->setText(PictureListRules::nameLabel(QFileInfo(path).fileName()));
    name->setFixedHeight(28);
    name->setAlignment(Qt::AlignVCenter);
    name->setWordWrap(true);
    name->setStyleSheet(QStringLiteral("padding-left:6px;"));
    barLayout->addWidget(name);
    auto button = [bar, barLayout](const char* objectName) {
        auto* b = new QPushButton(bar);
        b->setObjectName(QLatin1String(objectName));
        b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        barLayout->addWidget(b);
        return b;
    };
    QPushButton* moveUp = button("itemmoveup");
    QPushButton* moveDown = button("itemmovedown");
    QPushButton* rotateLeft = button("itemrotateleftpic");
    QPushButton* rotateRight = button("itemrotaterightpic");
    QPushButton* remove = button("itemdelpic");
    layout->addWidget(bar);

    // Read at thumbnail size, never at full size. One picture (a capture) is read here when its
    // decoder scales while decoding, so that it shows without waiting for a turn of a busy event
    // loop; an import's pictures and other formats are read on the reader pool.
    bool deferred = true;
    if (!m_importRunning) {
        const QImage thumbnail = PictureThumbnail::readIfQuick(path, &deferred);
        if (!thumbnail.isNull())
            image->setPixmap(QPixmap::fromImage(thumbnail));
    }
    if (deferred)
        requestThumbnail(image, path);

    widget->show();
    // Each of these lays out every item again, even when nothing changes: set only what differs.
    if (list->resizeMode() != QListView::Adjust)
        list->setResizeMode(QListView::Adjust);
    if (list->viewMode() != QListView::IconMode)
        list->setViewMode(QListView::IconMode);
    if (list->spacing() != 3)
        list->setSpacing(3);
    // One delegate serves the list for its whole life.
    if (!m_listDelegate) {
        m_listDelegate = new ListWidgetDelegate(this);
        list->setItemDelegate(m_listDelegate);
    }
    m_lastItem = item;

    connect(check, &QCheckBox::stateChanged, this, &frmHighScanner::checkboxStateChanged);
    connect(moveUp, &QPushButton::clicked, this, &frmHighScanner::slot_item_moveup);
    connect(moveDown, &QPushButton::clicked, this, &frmHighScanner::slot_item_movedown);
    connect(rotateLeft, &QPushButton::clicked, this, &frmHighScanner::slot_item_rotateleft_image);
    connect(rotateRight, &QPushButton::clicked, this,
            &frmHighScanner::slot_item_rotateright_image);
    connect(remove, &QPushButton::clicked, this, &frmHighScanner::slot_item_deleteimage);

    // An import updates the select-all box once per share, and scrolls and trims once, when all
    // its pictures are in.
    if (m_importRunning)
        return;
    updateCheckAllState();
    trimWorkingSetInBackground();
    // Scrolling lays the whole list out: once per turn of the event loop for however many
    // pictures were added in it.
    if (!m_pictureListSettlePending) {
        m_pictureListSettlePending = true;
        QTimer::singleShot(0, this, [this] {
            m_pictureListSettlePending = false;
            if (m_lastItem && !m_importRunning)
                ui->listwidget_picture->scrollToItem(m_lastItem);
        });
    }
}

void frmHighScanner::requestThumbnail(QLabel* label, const QString& path)
{
    if (!m_thumbnailLoader)
        m_thumbnailLoader = new ThumbnailLoader(this);
    const int request = label->property(kThumbnailRequest).toInt() + 1;
    label->setProperty(kThumbnailRequest, request);
    m_thumbnailLoader->request(path, label, [label, request](const QImage& thumbnail) {
        if (label->property(kThumbnailRequest).toInt() != request || thumbnail.isNull())
            return;
        label->setPixmap(QPixmap::fromImage(thumbnail));
    });
}

void frmHighScanner::onLoadPicSlot(QString path)
{
    addPictureItem(path);
}

void frmHighScanner::timer_LoadpicSlot()
{
    if (m_loadPicOperation && !m_loadPicOperation->isRunning())
        m_loadPicOperation->start();
}

bool frmHighScanner::saveImage(const QString& fileName, const char* format, int quality)
{
    QImageWriter writer(fileName, format);
    writer.setQuality(quality);
    return writer.write(m_image);
}

// ---- check marks and the count -------------------------------------------------------------------

void frmHighScanner::checkboxStateChanged(int)
{
    updateCheckAllState();
}

void frmHighScanner::updateCheckAllState()
{
    QListWidget* list = ui->listwidget_picture;
    int checked = 0;
    for (int i = 0; i < list->count(); ++i) {
        QCheckBox* box = checkBoxOf(list->itemWidget(list->item(i)));
        if (!box)
            return;
        if (box->isChecked())
            ++checked;
    }
    const PictureListRules::CheckAllLook look =
        PictureListRules::checkAllLook(checked, list->count());
    // Setting a style sheet polishes the box again even when the text is the same.
    const QString styleSheet = PictureListRules::checkAllStyleSheet(look);
    if (ui->scanner_chkall->styleSheet() != styleSheet)
        ui->scanner_chkall->setStyleSheet(styleSheet);
    if (look == PictureListRules::CheckAllLook::All)
        ui->scanner_chkall->setCheckState(Qt::Checked);
    else if (look == PictureListRules::CheckAllLook::None)
        ui->scanner_chkall->setCheckState(Qt::Unchecked);
    updatePictureCount();
}

void frmHighScanner::on_scanner_chkall_stateChanged(int state)
{
    const bool check = state == Qt::Checked;
    QListWidget* list = ui->listwidget_picture;
    for (int i = 0; i < list->count(); ++i) {
        QCheckBox* box = checkBoxOf(list->itemWidget(list->item(i)));
        if (box && box->isChecked() != check)
            box->setChecked(check);
    }
}

void frmHighScanner::updatePictureCount()
{
    ui->labelNumber->setText(PictureListRules::pictureCountText(
        ui->listwidget_picture->currentRow(), ui->listwidget_picture->count()));
}

void frmHighScanner::on_listwidget_picture_currentRowChanged(int)
{
    updatePictureCount();
}

// ---- opening and the context menu ----------------------------------------------------------------

void frmHighScanner::on_listwidget_picture_itemDoubleClicked(QListWidgetItem* item)
{
    const QString path = pathOf(item);
    if (!path.isEmpty())
        UiSeams::openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
}

void frmHighScanner::on_listwidget_picture_customContextMenuRequested(const QPoint& pos)
{
    if (!ui->listwidget_picture->itemAt(pos))
        return;
    auto* menu = new QMenu(this);
    const struct
    {
        const QString& text;
        void (frmHighScanner::*slot)();
    } entries[] = {
        {m_texts.MENU_OPEN_IMAGE, &frmHighScanner::openSeedSlot},
        {m_texts.MENU_EXPORT_IMAGE, &frmHighScanner::exportSeedSlot},
        {m_texts.MENU_COPY_IMAGE, &frmHighScanner::copySeedSlot},
        {m_texts.MENU_PROPERT_IMAGE, &frmHighScanner::propertSeedSlot},
        {m_texts.MENU_OPEN_DIR, &frmHighScanner::openDirSeedSlot},
        {m_texts.MENU_DELETE_IMAGE, &frmHighScanner::deleteSeedSlot},
        {m_texts.MENU_ALLDEL_IMAGE, &frmHighScanner::clearSeedsSlot},
    };
    for (const auto& entry : entries) {
        QAction* action = menu->addAction(entry.text);
        connect(action, &QAction::triggered, this, entry.slot);
    }
    ShellSeams::execMenu(menu, QCursor::pos());
    delete menu;
}

void frmHighScanner::openSeedSlot()
{
    if (QListWidgetItem* item = ui->listwidget_picture->currentItem())
        on_listwidget_picture_itemDoubleClicked(item);
}

void frmHighScanner::exportSeedSlot()
{
    const QString path = pathOf(ui->listwidget_picture->currentItem());
    if (path.isEmpty() || !QFileInfo::exists(path))
        return;
    const QFileInfo picture(path);
    const QString start = PictureListRules::exportStartFolder(lastFilePath(m_settings), path);
    const QString chosen =
        UiSeams::getSaveFileName(this, m_texts.EXPORT, start + picture.fileName(),
                                 QStringLiteral("*.%1").arg(picture.suffix()));
    if (chosen.isEmpty())
        return;
    m_settings->setValue(QStringLiteral("LastFilePath"), PictureListRules::folderOf(chosen));
    // The picture itself, under any spelling ("./", "//", a link), is left alone.
    if (PictureListRules::isSameFile(chosen, path))
        return;
    // A file already at the chosen name gives way only to a complete copy: a copy that fails
    // (a full disk) leaves it as it was.
    if (ExportFiles::copyFile(path, chosen, ExportFiles::Existing::Replace)
        != ExportFiles::WriteResult::Written)
        showWarningMessage(m_texts.EXPORT_FAILED);
}

void frmHighScanner::copySeedSlot()
{
    const QString path = pathOf(ui->listwidget_picture->currentItem());
    if (path.isEmpty() || !QFileInfo::exists(path))
        return;
    const QUrl url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    if (!url.isValid())
        return;
    auto* data = new QMimeData;
    data->setUrls({url});
    // The form file managers read to paste a copy of the file.
    data->setData(QStringLiteral("x-special/gnome-copied-files"),
                  QByteArray("copy\n") + url.toEncoded());
    QApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
}

void frmHighScanner::propertSeedSlot()
{
    const QString path = pathOf(ui->listwidget_picture->currentItem());
    if (path.isEmpty() || !QFileInfo::exists(path))
        return;
    auto* dialog = new PicturePropertiesDialog(path, m_texts.MENU_PROPERT_IMAGE, this);
    dialog->setWindowFlag(Qt::Window);
    dialog->show();
}

void frmHighScanner::openDirSeedSlot()
{
    const QString path = pathOf(ui->listwidget_picture->currentItem());
    if (path.isEmpty() || !QFileInfo::exists(path))
        return;
    // From the local path, not from its text: "#", "%" and blanks stay part of the name.
    UiSeams::openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteDir().absolutePath()));
}

// ---- deleting ------------------------------------------------------------------------------------

void frmHighScanner::removePictures(const QList<QListWidgetItem*>& items)
{
    QListWidget* list = ui->listwidget_picture;
    for (QListWidgetItem* item : items) {
        removeFileIfPresent(pathOf(item));
        if (item == m_lastItem)
            m_lastItem = nullptr;
        delete list->takeItem(list->row(item));
    }
}

void frmHighScanner::deleteSeedSlot()
{
    if (showQuestionMessage(m_texts.MSG_WANTREMOVE) != 1)
        return;
    if (QListWidgetItem* item = ui->listwidget_picture->currentItem()) {
        if (!pathOf(item).isEmpty())
            removePictures({item});
    }
    updateCheckAllState();
}

void frmHighScanner::clearSeedsSlot()
{
    if (showQuestionMessage(m_texts.MSG_WANTREMOVE) != 1)
        return;
    QListWidget* list = ui->listwidget_picture;
    if (list->count() == 0) {
        showWarningMessage(m_texts.NO_PICTURES_DELETE);
        return;
    }
    for (int i = 0; i < list->count(); ++i)
        removeFileIfPresent(pathOf(list->item(i)));
    list->clear();
    m_lastItem = nullptr;
    updateCheckAllState();
}

void frmHighScanner::on_scanner_deleteimg_clicked()
{
    QListWidget* list = ui->listwidget_picture;
    QList<QListWidgetItem*> checked;
    for (int i = 0; i < list->count(); ++i) {
        QCheckBox* box = checkBoxOf(list->itemWidget(list->item(i)));
        if (box && box->isChecked())
            checked << list->item(i);
    }
    if (checked.isEmpty()) {
        showErrorMessage(tr("EXPORT_UNSELECT_IMAGE"));
        return;
    }
    if (showQuestionMessage(m_texts.MSG_WANTREMOVE) != 1)
        return;
    removePictures(checked);
    updateCheckAllState();
}

// ---- item buttons --------------------------------------------------------------------------------

QListWidgetItem* frmHighScanner::itemOfButton(QObject* button) const
{
    auto* pushButton = qobject_cast<QPushButton*>(button);
    if (!pushButton || !pushButton->parentWidget())
        return nullptr;
    QWidget* itemWidget = pushButton->parentWidget()->parentWidget();
    // By the widget itself rather than by its position, which holds only for items laid out in
    // the visible part of the list.
    QListWidget* list = ui->listwidget_picture;
    for (int i = 0; i < list->count(); ++i) {
        if (list->itemWidget(list->item(i)) == itemWidget)
            return list->item(i);
    }
    return nullptr;
}

void frmHighScanner::movePictureOf(QObject* button, int step)
{
    QListWidget* list = ui->listwidget_picture;
    QListWidgetItem* item = itemOfButton(button);
    if (!item)
        return;
    const int row = list->row(item);
    if (row + step < 0)
        return;
    const QPixmap shown = shownThumbnail(list->itemWidget(item));
    if (item == m_lastItem)
        m_lastItem = nullptr;
    // The item is built afresh at its new row (its check mark is gone, a file gone empty or
    // missing drops out); a row past the end appends, so the last item stays last.
    QListWidgetItem* taken = list->takeItem(row);
    const int countBefore = list->count();
    addPictureItem(pathOf(taken), row + step);
    delete taken;
    if (list->count() == countBefore) {
        // The file is gone: the item dropped out, and the box and the count follow.
        updateCheckAllState();
        return;
    }
    if (shown.isNull())
        return;
    // Show the picture at once; the new item's own reading replaces it with the same thumbnail.
    QWidget* fresh = list->itemWidget(list->item(std::min(row + step, list->count() - 1)));
    if (QLabel* label = thumbnailLabelOf(fresh); label && shownThumbnail(fresh).isNull())
        label->setPixmap(shown);
}

void frmHighScanner::slot_item_moveup()
{
    movePictureOf(sender(), -1);
}

void frmHighScanner::slot_item_movedown()
{
    movePictureOf(sender(), 1);
}

void frmHighScanner::rotatePictureOf(QObject* button, bool right)
{
    QListWidgetItem* item = itemOfButton(button);
    if (!item)
        return;
    QLabel* label = thumbnailLabelOf(ui->listwidget_picture->itemWidget(item));
    if (!label)
        return;
    const QString path = pathOf(item);
    if (path.isEmpty())
        return;
    const PictureRotate::Result result = PictureRotate::turnFile(
        path, right ? PictureRotate::Turn::Right : PictureRotate::Turn::Left);
    if (result == PictureRotate::Result::Unreadable)
        return;
    ui->listwidget_picture->setCurrentItem(item);
    // The thumbnail changes only when the file holds the turned picture.
    if (result != PictureRotate::Result::Turned)
        return;
    // A reading still under way shows the picture before the turn: it is dropped.
    label->setProperty(kThumbnailRequest, label->property(kThumbnailRequest).toInt() + 1);
    const QImage thumbnail = PictureThumbnail::read(path);
    if (!thumbnail.isNull())
        label->setPixmap(QPixmap::fromImage(thumbnail));
}

void frmHighScanner::slot_item_rotateleft_image()
{
    rotatePictureOf(sender(), false);
}

void frmHighScanner::slot_item_rotateright_image()
{
    rotatePictureOf(sender(), true);
}

void frmHighScanner::slot_item_deleteimage()
{
    QListWidgetItem* item = itemOfButton(sender());
    if (!item)
        return;
    if (showQuestionMessage(m_texts.MSG_WANTREMOVE) != 1)
        return;
    // The box ran an event loop: the item may be gone meanwhile.
    QListWidget* list = ui->listwidget_picture;
    if (list->row(item) >= 0 && !pathOf(item).isEmpty())
        removePictures({item});
    updateCheckAllState();
}

// ---- import and the picture folder ---------------------------------------------------------------

void frmHighScanner::on_scanner_importimg_clicked()
{
    // The pictures of an import under way are still being added.
    if (m_importRunning)
        return;
    QListWidget* list = ui->listwidget_picture;
    QStringList listedNames;
    for (int i = 0; i < list->count(); ++i) {
        const QFileInfo info(pathOf(list->item(i)));
        if (info.exists())
            listedNames << info.fileName();
    }
    const QString start =
        ui->editSavePath->text().isEmpty() ? m_picPath : ui->editSavePath->text();

    showLoading(true, QString());
    const QStringList chosen = UiSeams::getOpenFileNames(
        this, m_texts.SELECT_IMAGES, start, QStringLiteral("Images(*.jpg *.png *.bmp)"));
    const PictureListRules::ImportSplit split = PictureListRules::splitImport(listedNames, chosen);
    m_importQueue = split.toAdd;
    m_importRefused = split.refusedBaseNames;
    m_importRunning = true;
    // Every share added lays the list out and paints it again; it is painted once, at the end.
    // The busy overlay shows meanwhile.
    list->setUpdatesEnabled(false);
    importNextPictures();
}

void frmHighScanner::importNextPictures()
{
    // A share of the pictures per turn of the event loop, so that the window keeps answering
    // while many are added; the rest follow on the next turn.
    constexpr qint64 kTurnBudgetMs = 20;
    QElapsedTimer turn;
    turn.start();
    while (!m_importQueue.isEmpty() && turn.elapsed() < kTurnBudgetMs)
        addPictureItem(m_importQueue.takeFirst());
    updateCheckAllState();
    if (!m_importQueue.isEmpty()) {
        QTimer::singleShot(0, this, &frmHighScanner::importNextPictures);
        return;
    }
    m_importRunning = false;
    ui->listwidget_picture->setUpdatesEnabled(true);
    if (m_lastItem)
        ui->listwidget_picture->scrollToItem(m_lastItem);
    trimWorkingSetInBackground();
    if (!m_importRefused.isEmpty()) {
        showWarningMessage(QStringLiteral("%1: %2").arg(
            m_texts.UNIMPORT_IMAGES, m_importRefused.join(QStringLiteral(", "))));
        m_importRefused.clear();
    }
    showLoading(false, QString());
}

void frmHighScanner::on_btnChangeDirectory_clicked()
{
    const QString folder = UiSeams::getExistingDirectory(
        this, m_texts.SELECT_DIRECTORY, ui->editSavePath->text(),
        QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    if (folder.isEmpty())
        return;
    const QString chosen = folder + QLatin1Char('/');
    ui->editSavePath->setText(chosen);
    m_settings->setValue(QStringLiteral("PicPath"), chosen);
    if (m_device)
        m_device->setPicPath(chosen.toUtf8().toStdString());
}

void frmHighScanner::on_btnOpenDirectory_clicked()
{
    const QString folder = ui->editSavePath->text();
    if (!folder.isEmpty())
        UiSeams::openUrl(QUrl::fromLocalFile(QFileInfo(folder).absoluteFilePath()));
}
