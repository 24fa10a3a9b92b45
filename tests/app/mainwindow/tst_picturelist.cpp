// The main window's picture list, offscreen: items and their thumbnails, the select-all box and
// the count, moving, turning, deleting (one, checked, all) with the question answered either way,
// importing, the export copy, the clipboard, opening pictures and folders, the properties dialog
// and the picture folder. Every dialog answers through the seams.

#include "ListWidgetDelegate.h"
#include "ShellSeams.h"

#include "FileSizeLimit.h"
#include "LockedFolder.h"
#include "QvTest.h"
#include "WindowFixture.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QImageReader>
#include <QImageWriter>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>

#include <memory>

namespace {

// A picture with enough detail that a decoded and re-encoded turn differs from a lossless one.
QImage page(const QSize& size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(235, 230, 220));
    QPainter painter(&image);
    for (int i = 0; i < 16; ++i) {
        // Pen width scales as width / 150, at least 1, so the lines survive a thumbnail and a
        // lossy re-encode.
        painter.setPen(QPen(QColor(15 * i, 200 - 10 * i, 90), std::max(1, size.width() / 150)));
        painter.drawLine(size.width() * i / 16, 0, size.width() - size.width() * i / 32,
                         size.height());
    }
    // One black block gives a hard edge that makes a re-encoded turn differ from a lossless one.
    painter.fillRect(QRect(size.width() / 3, size.height() / 4, size.width() / 5, size.height() / 6),
                     Qt::black);
    return image;
}

// QImageWriter picks the format from the file's suffix; dpi 0 leaves Qt's default density in
// place.
bool writePicture(const QString& path, const QSize& size, int dpi = 0)
{
    QImage image = page(size);
    if (dpi > 0) {
        image.setDotsPerMeterX(int(dpi / 0.0254 + 0.5));
        image.setDotsPerMeterY(int(dpi / 0.0254 + 0.5));
    }
    // The parent folder is created first, so names such as "pics/a.jpg" or "one/b.jpg" can be
    // written.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImageWriter writer(path);
    writer.setQuality(90);
    return writer.write(image);
}

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The density a JPEG's JFIF header stores, in dots per inch (0 without one).
int jfifDpi(const QString& path)
{
    const QByteArray data = bytesOf(path);
    // The JFIF header holds the five-byte identifier, two version bytes, the units byte, then
    // two-byte X and Y densities, so 12 bytes from the identifier must exist; only units 1 (dots
    // per inch) give a value.
    const int at = data.indexOf(QByteArray("JFIF\0", 5));
    if (at < 0 || at + 12 > data.size() || data[at + 7] != 1)
        return 0;
    // X density is big-endian: bytes 0x01 0x2C give 300.
    return (uchar(data[at + 8]) << 8) | uchar(data[at + 9]);
}

} // namespace

class TestPictureList : public QObject
{
    Q_OBJECT


    qvtest::WindowFixture m_fx;

    QString path(const QString& name) const
    {
        return QDir::currentPath() + QLatin1Char('/') + name;
    }
    QListWidget* list() const
    {
        // The list and every widget below are found by object name, so renaming one in the window
        // breaks these helpers.
        return m_fx.window->findChild<QListWidget*>(QStringLiteral("listwidget_picture"));
    }
    // Each row shows a widget of its own, holding the check box, thumbnail label and buttons.
    QWidget* itemWidget(int row) const { return list()->itemWidget(list()->item(row)); }
    QCheckBox* check(int row) const
    {
        return itemWidget(row)->findChild<QCheckBox*>(QStringLiteral("itemchk"));
    }
    QLabel* thumbnail(int row) const
    {
        return itemWidget(row)->findChild<QLabel*>(QStringLiteral("itemimg"));
    }
    QPushButton* button(int row, const char* name) const
    {
        return itemWidget(row)->findChild<QPushButton*>(QLatin1String(name));
    }
    QCheckBox* checkAll() const
    {
        return m_fx.window->findChild<QCheckBox*>(QStringLiteral("scanner_chkall"));
    }
    QString countText() const
    {
        // The label reads "Num:current/total", where current is the current row plus one, or 0
        // when no row is current.
        return m_fx.window->findChild<QLabel*>(QStringLiteral("labelNumber"))->text();
    }
    QStringList listedPaths() const
    {
        QStringList paths;
        for (int i = 0; i < list()->count(); ++i)
            paths << list()->item(i)->data(Qt::UserRole).toString();
        return paths;
    }
    QSize thumbnailSize(int row) const
    {
        return thumbnail(row)->pixmap(Qt::ReturnByValue).size();
    }
    // True for an empty list; otherwise false while any row's thumbnail label has no pixmap yet.
    bool thumbnailsShown() const
    {
        for (int i = 0; i < list()->count(); ++i) {
            if (thumbnail(i)->pixmap(Qt::ReturnByValue).isNull())
                return false;
        }
        return true;
    }
    // Adds pictures written at the given names and waits for their thumbnails.
    void addPictures(const QStringList& names, const QSize& size = QSize(320, 240))
    {
        for (const QString& name : names) {
            QVERIFY(writePicture(path(name), size));
            m_fx.window->addPictureItem(path(name));
        }
        // Thumbnails arrive asynchronously; the wait polls the event loop for up to 30 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(thumbnailsShown(), 30000);
    }
    // Runs the context menu on a row and triggers the action with `text`; returns the texts.
    QStringList runMenu(int row, const QString& text)
    {
        list()->setCurrentRow(row);
        QStringList texts;
        // The hook replaces showing the menu: it records every action text in order and triggers
        // the one matching `text`, so an empty text triggers nothing.
        ShellSeams::setMenuHook([&](QMenu* menu, const QPoint&) -> QAction* {
            QAction* chosen = nullptr;
            for (QAction* action : menu->actions()) {
                texts << action->text();
                if (action->text() == text)
                    chosen = action;
            }
            // Triggering inside the hook runs the action before the slot returns, so the caller
            // sees its effects at once.
            if (chosen)
                chosen->trigger();
            return chosen;
        });
        // The row's centre, so the slot finds that item at the point it is given.
        const QRect rect = list()->visualItemRect(list()->item(row));
        // The slot is called by name, as the window's own context-menu signal would call it.
        QMetaObject::invokeMethod(m_fx.window, "on_listwidget_picture_customContextMenuRequested",
                                  Q_ARG(QPoint, rect.center()));
        // The hook is cleared so later tests and menus are not answered by this one.
        ShellSeams::setMenuHook({});
        return texts;
    }

private slots:
    void initTestCase() { m_fx.initSuite(); }
    void init()
    {
        // Each test gets a freshly opened case; the window size fixes the icon layout that
        // visualItemRect depends on.
        QVERIFY(m_fx.openCase());
        m_fx.window->resize(1280, 800);
    }
    void cleanup() { m_fx.closeCase(); }

    void addedPictures_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QSize>("thumbnail");
        QTest::newRow("camera page") << "page.jpg" << QSize(2592, 1944) << QSize(239, 180);
        QTest::newRow("large page") << "big.jpg" << QSize(4000, 3000) << QSize(240, 180);
        QTest::newRow("wide") << "wide.png" << QSize(1920, 1080) << QSize(240, 135);
        QTest::newRow("small, unscaled") << "small.bmp" << QSize(100, 50) << QSize(100, 50);
        // 300 x 200 scales by 0.8 to fit 240 wide, giving 240 x 160.
        QTest::newRow("two dots in the name") << "scan.2024.01.jpg" << QSize(300, 200)
                                              << QSize(240, 160);
    }
    void addedPictures()
    {
        QFETCH(QString, name);
        QFETCH(QSize, size);
        QFETCH(QSize, thumbnail);
        QVERIFY(writePicture(path(name), size));
        m_fx.window->addPictureItem(path(name));

        QCOMPARE(list()->count(), 1);
        QListWidgetItem* item = list()->item(0);
        QCOMPARE(item->data(Qt::UserRole).toString(), path(name));
        // Every row is a fixed 260 x 220 cell, in icon mode.
        QCOMPARE(item->sizeHint(), QSize(260, 220));
        QCOMPARE(itemWidget(0)->size(), QSize(260, 220));
        QCOMPARE(list()->viewMode(), QListView::IconMode);
        // The name without its last suffix, shown as plain text.
        const auto labels = itemWidget(0)->findChildren<QLabel*>();
        QStringList texts;
        for (QLabel* label : labels)
            texts << label->text();
        // The label shows the name up to its last dot only: "page.jpg" shows "page", and earlier
        // dots stay.
        QVERIFY2(texts.contains(name.left(name.lastIndexOf(QLatin1Char('.')))),
                 qPrintable(texts.join(QLatin1Char('|'))));
        for (const char* buttonName : {"itemmoveup", "itemmovedown", "itemrotateleftpic",
                                       "itemrotaterightpic", "itemdelpic"})
            QVERIFY(button(0, buttonName));
        QTRY_COMPARE_WITH_TIMEOUT(thumbnailSize(0), thumbnail, 30000);
        // No row is current after adding, so the count starts at 0.
        QCOMPARE(countText(), QStringLiteral("Num:0/1"));
    }

    void missingAndEmptyFilesAreNotListed()
    {
        // Opening for writing creates a zero-byte file, which must not be listed.
        QFile(path(QStringLiteral("empty.jpg"))).open(QIODevice::WriteOnly);
        m_fx.window->addPictureItem(path(QStringLiteral("empty.jpg")));
        m_fx.window->addPictureItem(path(QStringLiteral("missing.jpg")));
        QCOMPARE(list()->count(), 0);
        // A file that is no picture is listed all the same, without a thumbnail.
        QFile text(path(QStringLiteral("notes.jpg")));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("not a picture");
        text.close();
        // A file with a picture suffix but no picture inside still gets an item.
        m_fx.window->addPictureItem(path(QStringLiteral("notes.jpg")));
        QCOMPARE(list()->count(), 1);
    }

    void rowsAndOneDelegate()
    {
        addPictures({QStringLiteral("a.jpg"), QStringLiteral("b.jpg")});
        QAbstractItemDelegate* delegate = list()->itemDelegate();
        QVERIFY(writePicture(path(QStringLiteral("c.jpg")), QSize(64, 48)));
        QVERIFY(writePicture(path(QStringLiteral("d.jpg")), QSize(64, 48)));
        // Row 0 puts an item first; a row past the end, here 99, appends it.
        m_fx.window->addPictureItem(path(QStringLiteral("c.jpg")), 0);
        m_fx.window->addPictureItem(path(QStringLiteral("d.jpg")), 99);
        QCOMPARE(listedPaths(), QStringList({path(QStringLiteral("c.jpg")),
                                             path(QStringLiteral("a.jpg")),
                                             path(QStringLiteral("b.jpg")),
                                             path(QStringLiteral("d.jpg"))}));
        // Inserting rows keeps the one delegate the list already had, and the window owns exactly
        // one.
        QCOMPARE(list()->itemDelegate(), delegate);
        QCOMPARE(m_fx.window->findChildren<ListWidgetDelegate*>().size(), 1);
    }

    void selectAllAndCount()
    {
        addPictures({QStringLiteral("1.jpg"), QStringLiteral("2.jpg"), QStringLiteral("3.jpg"),
                     QStringLiteral("4.jpg"), QStringLiteral("5.jpg")});
        list()->setCurrentRow(2);
        // Row 2 is current, so the count reads 3 of 5.
        QCOMPARE(countText(), QStringLiteral("Num:3/5"));

        // One by one to all: the box ends checked with the full look.
        for (int i = 0; i < 5; ++i) {
            // The box stays unchecked until the last of the five items is checked.
            QVERIFY(!checkAll()->isChecked());
            check(i)->setChecked(true);
        }
        QVERIFY(checkAll()->isChecked());
        // The box's state shows through the image its style sheet names.
        QVERIFY(checkAll()->styleSheet().contains(QLatin1String("checkbox_checked.png")));
        // One unchecked: the partial look, the box still checked.
        check(1)->setChecked(false);
        // With one item unchecked again the box stays checked but takes the partial look.
        QVERIFY(checkAll()->isChecked());
        QVERIFY(checkAll()->styleSheet().contains(QLatin1String("checkbox_indeter_nor.png")));
        // Clicking the box then unchecks every item.
        checkAll()->click();
        for (int i = 0; i < 5; ++i)
            QVERIFY(!check(i)->isChecked());
        QVERIFY(checkAll()->styleSheet().contains(QLatin1String("checkbox_unchecked.png")));
        // And checking it checks every item.
        checkAll()->click();
        for (int i = 0; i < 5; ++i)
            QVERIFY(check(i)->isChecked());
        // Checking items leaves the current-row count alone.
        QCOMPARE(countText(), QStringLiteral("Num:3/5"));
    }

    void moveAtTheEnds()
    {
        addPictures({QStringLiteral("a.jpg"), QStringLiteral("b.jpg"), QStringLiteral("c.jpg")});
        const QStringList order = listedPaths();
        check(0)->setChecked(true);
        // Moving the first item up changes nothing and keeps its check.
        button(0, "itemmoveup")->click();
        QCOMPARE(listedPaths(), order);
        QVERIFY(check(0)->isChecked());

        check(2)->setChecked(true);
        // Moving the last item down leaves the order alone, but the item is rebuilt and loses its
        // check.
        button(2, "itemmovedown")->click();
        QCOMPARE(listedPaths(), order);
        QVERIFY(!check(2)->isChecked()); // rebuilt at the end

        // Row 1 up swaps the first two; then the same row down moves that item to the end.
        button(1, "itemmoveup")->click();
        QCOMPARE(listedPaths(), QStringList({order[1], order[0], order[2]}));
        button(1, "itemmovedown")->click();
        QCOMPARE(listedPaths(), QStringList({order[1], order[2], order[0]}));
        QTRY_VERIFY(thumbnailsShown());

        // A file gone meanwhile drops out when its item moves.
        QVERIFY(QFile::remove(order[2]));
        button(1, "itemmoveup")->click();
        QCOMPARE(listedPaths(), QStringList({order[1], order[0]}));
        QCOMPARE(countText(), QStringLiteral("Num:0/2"));
    }

    void rotate_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("right");
        QTest::addColumn<QSize>("thumbnail");
        QTest::newRow("png left") << "small.png" << QSize(100, 50) << false << QSize(50, 100);
        // 1024 x 768 turns to 768 x 1024, which fits 180 high at 135 wide.
        QTest::newRow("jpeg whole blocks right") << "page.jpg" << QSize(1024, 768) << true
                                                 << QSize(135, 180);
        // 750 x 1001 fits 180 high at 134.87 wide, expected here as 134.
        QTest::newRow("jpeg partial blocks left") << "odd.jpg" << QSize(1001, 750) << false
                                                  << QSize(134, 180);
        QTest::newRow("large jpeg right") << "large.jpg" << QSize(4000, 3000) << true
                                          << QSize(135, 180);
    }
    void rotate()
    {
        QFETCH(QString, name);
        QFETCH(QSize, size);
        QFETCH(bool, right);
        QFETCH(QSize, thumbnail);
        const QString file = path(name);
        QVERIFY(writePicture(file, size, 300));
        m_fx.window->addPictureItem(file);
        QTRY_VERIFY_WITH_TIMEOUT(thumbnailsShown(), 30000);
        // Selection is cleared first, so the check below proves the turn itself selects the item.
        list()->clearSelection();

        button(0, right ? "itemrotaterightpic" : "itemrotateleftpic")->click();
        QCOMPARE(QImageReader(file).size(), size.transposed());
        // The thumbnail is rebuilt at once for the turned dimensions, without waiting.
        QCOMPARE(thumbnailSize(0), thumbnail);
        QVERIFY(list()->item(0)->isSelected());
        // The turned file still holds 300 dpi, 11811 dots per metre in Qt's terms.
        QCOMPARE(QImage(file).dotsPerMeterX(), int(300 / 0.0254 + 0.5));
        if (name.endsWith(QLatin1String(".jpg"))) {
            // For JPEG the JFIF header itself must also hold 300 dpi.
            QCOMPARE(jfifDpi(file), 300);
        }
    }

    void losslessTurnIsJpegtrans()
    {
        const QString jpegtran = QStandardPaths::findExecutable(QStringLiteral("jpegtran"));
        if (jpegtran.isEmpty())
            QSKIP("jpegtran (Debian package libjpeg-turbo-progs) is not installed");
        const QString file = path(QStringLiteral("page.jpg"));
        QVERIFY(writePicture(file, QSize(1280, 960), 200));
        QProcess process;
        // jpegtran writes to standard output here, so its output goes straight into expected.jpg.
        process.setStandardOutputFile(path(QStringLiteral("expected.jpg")));
        // -copy all keeps every marker of the source, density included.
        process.start(jpegtran, {QStringLiteral("-rotate"), QStringLiteral("90"),
                                 QStringLiteral("-perfect"), QStringLiteral("-copy"),
                                 QStringLiteral("all"), file});
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitCode(), 0);
        m_fx.window->addPictureItem(file);
        // The click comes without waiting for the thumbnail; the file turn does not depend on it.
        button(0, "itemrotaterightpic")->click();
        // The list's turn must be byte-for-byte jpegtran's lossless one.
        QCOMPARE(bytesOf(file), bytesOf(path(QStringLiteral("expected.jpg"))));
        QCOMPARE(jfifDpi(file), 200);
    }

    void unwritablePictureStaysAsItIs()
    {
        const QString file = path(QStringLiteral("locked.jpg"));
        QVERIFY(writePicture(file, QSize(640, 480), 300));
        m_fx.window->addPictureItem(file);
        QTRY_VERIFY_WITH_TIMEOUT(thumbnailsShown(), 30000);
        // The thumbnail before the turn, to show a failed turn leaves it unchanged.
        const QImage before = thumbnail(0)->pixmap(Qt::ReturnByValue).toImage();
        const QByteArray bytes = bytesOf(file);
        qvtest::LockedFile lock(file);
        if (!lock.locked())
            QSKIP("chattr +i is not supported here (needs root and a file system with the "
                  "immutable attribute)");
        button(0, "itemrotaterightpic")->click();
        // The locked file keeps its bytes and thumbnail, and no message box is shown.
        QCOMPARE(bytesOf(file), bytes);
        QCOMPARE(thumbnail(0)->pixmap(Qt::ReturnByValue).toImage(), before);
        QCOMPARE(m_fx.seams.boxes, QStringList()); // no message
    }

    void deleteOne_data()
    {
        QTest::addColumn<int>("answer");
        // 1 answers the question as confirmed, 0 as cancelled.
        QTest::newRow("confirmed") << 1;
        QTest::newRow("cancelled") << 0;
    }
    void deleteOne()
    {
        QFETCH(int, answer);
        addPictures({QStringLiteral("a.jpg"), QStringLiteral("b.jpg")});
        const QStringList before = listedPaths();
        // Each queued answer is used by the next message box that asks.
        m_fx.seams.boxAnswers << answer;
        button(0, "itemdelpic")->click();
        QCOMPARE(m_fx.seams.boxes, QStringList({QStringLiteral("Are you sure you want to remove?")}));
        if (answer == 1) {
            QCOMPARE(listedPaths(), QStringList({before[1]}));
            QVERIFY(!QFileInfo::exists(before[0]));
            QCOMPARE(countText(), QStringLiteral("Num:0/1"));
        } else {
            QCOMPARE(listedPaths(), before);
            QVERIFY(QFileInfo::exists(before[0]));
        }
        // From the context menu the current item goes; a file already gone still loses its item.
        QVERIFY(QFile::remove(listedPaths().last()));
        m_fx.seams.boxAnswers << 1;
        runMenu(list()->count() - 1, QStringLiteral("Remove the picture"));
        QCOMPARE(list()->count(), before.size() - answer - 1);
    }

    void deleteChecked()
    {
        addPictures({QStringLiteral("a.jpg"), QStringLiteral("b.jpg"), QStringLiteral("c.jpg")});
        const QStringList paths = listedPaths();
        auto* deleteButton = m_fx.window->findChild<QPushButton*>(QStringLiteral("scanner_deleteimg"));

        // Nothing checked: an error, no question.
        deleteButton->click();
        QCOMPARE(m_fx.seams.boxes, QStringList({QStringLiteral("Please select a picture first!")}));

        check(0)->setChecked(true);
        check(2)->setChecked(true);
        m_fx.seams.boxes.clear();
        // Cancelling keeps every item and file.
        m_fx.seams.boxAnswers << 0;
        deleteButton->click();
        QCOMPARE(m_fx.seams.boxes, QStringList({QStringLiteral("Are you sure you want to remove?")}));
        QCOMPARE(listedPaths(), paths);

        // Confirming deletes the checked files, rows 0 and 2, and leaves the box unchecked.
        m_fx.seams.boxAnswers << 1;
        deleteButton->click();
        QCOMPARE(listedPaths(), QStringList({paths[1]}));
        QVERIFY(!QFileInfo::exists(paths[0]));
        QVERIFY(QFileInfo::exists(paths[1]));
        QVERIFY(!QFileInfo::exists(paths[2]));
        QVERIFY(!checkAll()->isChecked());
        QCOMPARE(countText(), QStringLiteral("Num:0/1"));
    }

    void removeAll()
    {
        const QStringList names = {QStringLiteral("1.jpg"), QStringLiteral("2.jpg"),
                                   QStringLiteral("3.jpg"), QStringLiteral("4.jpg"),
                                   QStringLiteral("5.jpg")};
        addPictures(names);
        const QStringList paths = listedPaths();
        m_fx.seams.boxAnswers << 0;
        // A cancelled "Remove all" keeps every item.
        runMenu(0, QStringLiteral("Remove all"));
        QCOMPARE(listedPaths(), paths);

        m_fx.seams.boxAnswers << 1;
        // Confirmed, every item goes and every file is deleted.
        runMenu(0, QStringLiteral("Remove all"));
        QCOMPARE(list()->count(), 0);
        for (const QString& file : paths)
            QVERIFY(!QFileInfo::exists(file));
        QCOMPARE(countText(), QStringLiteral("Num:0/0"));

        // On an empty list: the question, then the warning.
        m_fx.seams.boxes.clear();
        m_fx.seams.boxAnswers << 1;
        // On an empty list the question still comes first, then the warning.
        QMetaObject::invokeMethod(m_fx.window, "clearSeedsSlot");
        QCOMPARE(m_fx.seams.boxes, QStringList({QStringLiteral("Are you sure you want to remove?"),
                                       QStringLiteral("There are currently no pictures to delete")}));
    }

    void contextMenu()
    {
        addPictures({QStringLiteral("a.jpg")});
        // An empty text triggers nothing, so this only collects the seven entries in order.
        const QStringList texts = runMenu(0, QString());
        QCOMPARE(texts, QStringList({QStringLiteral("Open this picture"),
                                     QStringLiteral("Export the picture"),
                                     QStringLiteral("Copy this picture"),
                                     QStringLiteral("Picture properties"),
                                     QStringLiteral("Open Directory"),
                                     QStringLiteral("Remove the picture"),
                                     QStringLiteral("Remove all")}));
        // No menu away from the items.
        bool shown = false;
        ShellSeams::setMenuHook([&](QMenu*, const QPoint&) -> QAction* {
            shown = true;
            return nullptr;
        });
        // A point away from every item shows no menu at all.
        QMetaObject::invokeMethod(m_fx.window, "on_listwidget_picture_customContextMenuRequested",
                                  Q_ARG(QPoint, QPoint(-50, -50)));
        ShellSeams::setMenuHook({});
        QVERIFY(!shown);
    }

    void openingPicturesAndFolders()
    {
        // Characters that a URL made from the path text would break on.
        const QString folder = path(QStringLiteral("scans #1 100%"));
        const QString file = folder + QStringLiteral("/page one.jpg");
        QVERIFY(writePicture(file, QSize(64, 48)));
        m_fx.window->addPictureItem(file);
        runMenu(0, QStringLiteral("Open this picture"));
        runMenu(0, QStringLiteral("Open Directory"));
        // A double click opens the picture, as "Open this picture" does.
        QMetaObject::invokeMethod(m_fx.window, "on_listwidget_picture_itemDoubleClicked",
                                  Q_ARG(QListWidgetItem*, list()->item(0)));
        QCOMPARE(m_fx.seams.opened.size(), 3);
        QCOMPARE(m_fx.seams.opened[0].toLocalFile(), file);
        QCOMPARE(m_fx.seams.opened[1].toLocalFile(), folder);
        QCOMPARE(m_fx.seams.opened[2].toLocalFile(), file);

        auto* edit = m_fx.window->findChild<QLineEdit*>(QStringLiteral("editSavePath"));
        m_fx.window->findChild<QPushButton*>(QStringLiteral("btnOpenDirectory"))->click();
        QCOMPARE(m_fx.seams.opened.size(), 4);
        // QDir comparison ignores a trailing slash that the save path text may carry.
        QCOMPARE(QDir(m_fx.seams.opened[3].toLocalFile()), QDir(edit->text()));

        // A picture gone meanwhile opens no folder.
        QVERIFY(QFile::remove(file));
        // The picture's file is gone, so "Open Directory" opens nothing.
        runMenu(0, QStringLiteral("Open Directory"));
        QCOMPARE(m_fx.seams.opened.size(), 4);
    }

    void copyPutsTheFileOnTheClipboard()
    {
        const QString file = path(QStringLiteral("page #2.jpg"));
        QVERIFY(writePicture(file, QSize(64, 48)));
        m_fx.window->addPictureItem(file);
        // Plain text is placed first, so the test sees the copy replace it.
        QGuiApplication::clipboard()->setText(QStringLiteral("old"));
        runMenu(0, QStringLiteral("Copy this picture"));
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        QVERIFY(data);
        QCOMPARE(data->urls(), QList<QUrl>({QUrl::fromLocalFile(file)}));
        QVERIFY(data->hasFormat(QStringLiteral("text/uri-list")));
        // The file is also offered as a GNOME file-manager copy: "copy", a newline, then the
        // encoded file URL.
        QCOMPARE(data->data(QStringLiteral("x-special/gnome-copied-files")),
                 QByteArray("copy\n") + QUrl::fromLocalFile(file).toEncoded());
    }

    void properties()
    {
        // A file name full of markup, to show the dialog prints it literally.
        const QString file = path(QStringLiteral("<i>page &amp; 1<br>.jpg"));
        QVERIFY(writePicture(file, QSize(640, 480), 300));
        m_fx.window->addPictureItem(file);
        runMenu(0, QStringLiteral("Picture properties"));
        QDialog* dialog = nullptr;
        // The dialog is found as a visible top-level widget with the expected object name.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() == QLatin1String("PicturePropertiesDialog") && w->isVisible())
                dialog = qobject_cast<QDialog*>(w);
        }
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Picture properties"));
        auto* name = dialog->findChild<QLabel*>(QStringLiteral("propertyName"));
        QCOMPARE(name->text(), QStringLiteral("<i>page &amp; 1<br>.jpg"));
        // PlainText keeps the markup in the name from being rendered.
        QCOMPARE(name->textFormat(), Qt::PlainText);
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("propertyDpi"))->text(),
                 QStringLiteral("300"));
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("propertySize"))->text(),
                 QStringLiteral("%1 bytes").arg(QFileInfo(file).size()));
        dialog->close();
    }

    void exportCopy_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("copied");
        QTest::newRow("another folder") << "out/copy.jpg" << true;
        QTest::newRow("over an older copy") << "old.jpg" << true;
        QTest::newRow("the picture itself") << "pics/a.jpg" << false;
        // The same file reached through ".." and "." must be recognised as the picture itself and
        // not copied.
        QTest::newRow("the picture, spelled otherwise") << "pics/../pics/./a.jpg" << false;
    }
    void exportCopy()
    {
        QFETCH(QString, target);
        QFETCH(bool, copied);
        const QString file = path(QStringLiteral("pics/a.jpg"));
        QVERIFY(writePicture(file, QSize(320, 240)));
        QVERIFY(QDir().mkpath(path(QStringLiteral("out"))));
        QFile old(path(QStringLiteral("old.jpg")));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("an older copy");
        old.close();
        const QByteArray bytes = bytesOf(file);
        m_fx.window->addPictureItem(file);

        // The queued answer becomes the save dialog's chosen path.
        m_fx.seams.dialogAnswers << QStringList({path(target)});
        runMenu(0, QStringLiteral("Export the picture"));
        QCOMPARE(m_fx.seams.dialogs.size(), 1);
        QCOMPARE(m_fx.seams.dialogs[0].kind, UiSeams::FileDialogRequest::SaveFile);
        QCOMPARE(m_fx.seams.dialogs[0].caption, QStringLiteral("Export"));
        // Without LastFilePath the picture's own folder is offered.
        QCOMPARE(m_fx.seams.dialogs[0].dir, file);
        QCOMPARE(m_fx.seams.dialogs[0].filter, QStringLiteral("*.jpg"));
        // The picture itself is never altered, even when the target names it.
        QCOMPARE(bytesOf(file), bytes);
        if (copied)
            QCOMPARE(bytesOf(path(target)), bytes);
        // No message box for any row, including the rows where nothing is copied.
        QCOMPARE(m_fx.seams.boxes, QStringList());
        QCOMPARE(listedPaths(), QStringList({file}));
        const QString written =
            QSettings(path(QStringLiteral("config.ini")), QSettings::IniFormat)
                .value(QStringLiteral("LastFilePath"))
                .toString();
        // LastFilePath holds the target up to and including its last slash, kept as typed:
        // "pics/../pics/./a.jpg" stores the folder ".../pics/../pics/./".
        QCOMPARE(written, path(target).left(path(target).lastIndexOf(QLatin1Char('/')) + 1));
    }

    // A copy that cannot be written says so; a file of the operator's at the chosen name keeps
    // its bytes, and nothing half-written is left beside it.
    void exportCopyThatFails_data()
    {
        QTest::addColumn<bool>("overExisting");
        QTest::newRow("folder nobody may write") << false;
        QTest::newRow("disk full, over an existing file") << true;
    }
    void exportCopyThatFails()
    {
        QFETCH(bool, overExisting);
        const QString file = path(QStringLiteral("a.jpg"));
        QVERIFY(writePicture(file, QSize(640, 480)));
        m_fx.window->addPictureItem(file);
        const QString folder = path(QStringLiteral("out"));
        const QString target = folder + QStringLiteral("/a.jpg");
        const QByteArray older("an older copy");
        {
            std::unique_ptr<qvtest::LockedFolder> locked;
            std::unique_ptr<qvtest::FileSizeLimit> limit;
            if (overExisting) {
                QVERIFY(QDir().mkpath(folder));
                QFile old(target);
                QVERIFY(old.open(QIODevice::WriteOnly));
                QCOMPARE(old.write(older), qint64(older.size()));
                old.close();
                const qint64 pictureSize = QFileInfo(file).size();
                // The picture must dwarf the 13-byte older file so that half its size still lets
                // that file exist while the copy is cut short.
                QVERIFY(pictureSize > 8 * older.size());
                // Half the picture's size: the copy cannot be written whole.
                limit = std::make_unique<qvtest::FileSizeLimit>(rlim_t(pictureSize / 2));
                QVERIFY(limit->ok());
            } else {
                locked = std::make_unique<qvtest::LockedFolder>(folder);
                if (!locked->locked())
                    QSKIP("the folder cannot be locked here (chattr +i unsupported)");
            }
            m_fx.seams.dialogAnswers << QStringList({target});
            runMenu(0, QStringLiteral("Export the picture"));
        }
        // Either fault gives a single "Export failed" box.
        QCOMPARE(m_fx.seams.boxes, QStringList({QStringLiteral("Export failed")}));
        const QStringList left =
            QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
        if (overExisting) {
            // The older file keeps its bytes and no temporary file remains beside it.
            QCOMPARE(left, QStringList({QStringLiteral("a.jpg")}));
            QCOMPARE(bytesOf(target), older);
        } else {
            // The locked folder stays empty.
            QCOMPARE(left, QStringList());
        }
        QCOMPARE(listedPaths(), QStringList({file}));
        // Cancelled: nothing happens at all.
        m_fx.seams.boxes.clear();
        // No answer is queued, so the dialog comes back cancelled and no box appears.
        runMenu(0, QStringLiteral("Export the picture"));
        QCOMPARE(m_fx.seams.boxes, QStringList());
    }

    void import()
    {
        addPictures({QStringLiteral("a.jpg")});
        const QString other = path(QStringLiteral("other/a.jpg"));
        const QString b1 = path(QStringLiteral("one/b.jpg"));
        const QString b2 = path(QStringLiteral("two/b.jpg"));
        const QString c = path(QStringLiteral("c.v2.png"));
        for (const QString& file : {other, b1, b2, c})
            QVERIFY(writePicture(file, QSize(320, 240)));
        auto* edit = m_fx.window->findChild<QLineEdit*>(QStringLiteral("editSavePath"));

        bool overlayShown = false;
        // The hook records the request and whether the loading panel was already visible when the
        // dialog was asked for.
        UiSeams::setFileDialogHook([&](const UiSeams::FileDialogRequest& request) {
            m_fx.seams.dialogs << request;
            auto* panel = m_fx.window->findChild<QWidget*>(QStringLiteral("loadingPanel"));
            overlayShown = panel && panel->isVisible();
            return QStringList({other, b1, b2, c});
        });
        // Shown, so isVisible() reflects the panel's own state.
        m_fx.window->show();
        m_fx.window->findChild<QPushButton*>(QStringLiteral("scanner_importimg"))->click();
        QVERIFY(overlayShown);
        QCOMPARE(m_fx.seams.dialogs.size(), 1);
        QCOMPARE(m_fx.seams.dialogs[0].kind, UiSeams::FileDialogRequest::OpenFiles);
        QCOMPARE(m_fx.seams.dialogs[0].caption, QStringLiteral("Import picture"));
        QCOMPARE(m_fx.seams.dialogs[0].dir, edit->text());
        QCOMPARE(m_fx.seams.dialogs[0].filter, QStringLiteral("Images(*.jpg *.png *.bmp)"));
        // Two chosen files of one name are both listed; the one named like a listed picture is not.
        // The report and the end of the overlay come once every picture is in.
        auto* panel = m_fx.window->findChild<QWidget*>(QStringLiteral("loadingPanel"));
        QTRY_VERIFY_WITH_TIMEOUT(!panel->isVisible(), 30000);
        // other/a.jpg is refused because a listed picture already has its name "a"; both b.jpg
        // files from different folders are listed, and c.v2.png too.
        QCOMPARE(listedPaths(), QStringList({path(QStringLiteral("a.jpg")), b1, b2, c}));
        // The report names each refused picture without its suffix.
        QCOMPARE(m_fx.seams.boxes, QStringList({QStringLiteral("Not imported: a")}));
        QTRY_VERIFY_WITH_TIMEOUT(thumbnailsShown(), 30000);
        QCOMPARE(countText(), QStringLiteral("Num:0/4"));
    }

    void changeFolder()
    {
        auto* edit = m_fx.window->findChild<QLineEdit*>(QStringLiteral("editSavePath"));
        const QString before = edit->text();
        auto* change = m_fx.window->findChild<QPushButton*>(QStringLiteral("btnChangeDirectory"));
        // No answer is queued, so this dialog is cancelled and the path stays; it is still
        // recorded, which is why the next dialog is index 1.
        change->click(); // cancelled
        QCOMPARE(edit->text(), before);

        const QString chosen = path(QStringLiteral("new folder #1"));
        QVERIFY(QDir().mkpath(chosen));
        m_fx.seams.dialogAnswers << QStringList({chosen});
        change->click();
        QCOMPARE(m_fx.seams.dialogs.size(), 2);
        QCOMPARE(m_fx.seams.dialogs[1].kind, UiSeams::FileDialogRequest::ExistingDirectory);
        QCOMPARE(m_fx.seams.dialogs[1].caption, QStringLiteral("Select path"));
        QCOMPARE(m_fx.seams.dialogs[1].dir, before);
        QCOMPARE(m_fx.seams.dialogs[1].options,
                 QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
        // The chosen folder gains a trailing slash, both in the edit and in PicPath.
        QCOMPARE(edit->text(), chosen + QLatin1Char('/'));
        QCOMPARE(QSettings(path(QStringLiteral("config.ini")), QSettings::IniFormat)
                     .value(QStringLiteral("PicPath"))
                     .toString(),
                 chosen + QLatin1Char('/'));
        // The start-up copy stays.
        QCOMPARE(m_fx.window->picturePath(), before);
    }
};

QV_TEST_MAIN(TestPictureList)
#include "tst_picturelist.moc"
