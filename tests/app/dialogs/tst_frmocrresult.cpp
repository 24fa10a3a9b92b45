// The text-recognition result dialog: its form, copying to the clipboard, saving the text (a good
// file, a cancelled choice, an empty text, a folder nobody may write into, a write that fails
// half-way), maximise and restore, and dragging. The save dialog is answered through the seam.

#include "frmOcrResult.h"
#include "Toast.h"
#include "ToastDlg.h"
#include "UiSeams.h"

#include "FileSizeLimit.h"
#include "LockedFolder.h"
#include "QvTest.h"

#include <QClipboard>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QWindow>

namespace {

template <class T>
T* child(QWidget* dialog, const char* name)
{
    return dialog->findChild<T*>(QLatin1String(name));
}

// The toast is one shared instance that outlives each test. Its text counts only while it is
// visible, and init hides it, so an empty result means no toast in this test.
QString toastText()
{
    ToastDlg* dlg = Toast::instance().dialog();
    return dlg->isVisible() ? dlg->label()->text() : QString();
}

bool toastIsRed()
{
    // Tests treat this colour in the label's style sheet as the failure look of the toast.
    return Toast::instance().dialog()->label()->styleSheet().contains(QLatin1String("#fb500f"));
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    // A missing file reads as "<missing>", so it cannot compare equal to an empty or expected
    // file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The full length must be written, leaving the file with exactly `data`.
    QCOMPARE(file.write(data), qint64(data.size()));
}

QString lastFilePath()
{
    // Reads the same Setting.ini in the current directory that init deletes. It is empty when the
    // key is absent.
    return QSettings(QStringLiteral("Setting.ini"), QSettings::IniFormat)
        .value(QStringLiteral("LastFilePath"))
        .toString();
}

// Maximising gives the dialog the screen's available area; the form's 1120-pixel line keeps it
// at least that wide on a smaller screen.
QRect maximisedGeometry(QWidget* dialog)
{
    // expandedTo keeps the larger value in each dimension. For example, an available area 1024
    // wide with a minimum width of 1120 gives a width of 1120 at the area's top-left corner.
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    return QRect(available.topLeft(), available.size().expandedTo(dialog->minimumSize()));
}

} // namespace

// init gives each test a fresh dialog and a file-dialog hook that answers from m_answers.
class tst_frmOcrResult : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void form();
    void copyToClipboard();
    void copyOfEmptyTextDoesNothing();
    void exportWritesTheText();
    void exportReplacesAnOlderFile();
    void exportCancelled();
    void exportWithDamagedSettings();
    void exportOfEmptyText();
    void exportIntoUnwritableFolder();
    void exportWriteFailsHalfway();
    void maximiseAndRestore();
    void doubleClickOnTitleTogglesTwice();
    void draggingMaximisedDialogRestoresIt();
    void closeButtonEndsTheDialog();

private:
    // Becomes null if the dialog is destroyed during a test, and deleting null in cleanup does
    // nothing.
    QPointer<frmOcrResult> m_dialog;
    // Every save-dialog request the dialog made, in order.
    QList<UiSeams::FileDialogRequest> m_requests;
    // Paths queued as the user's choices. When the queue is empty the hook answers with an empty
    // list, which the tests treat as a cancelled dialog.
    QStringList m_answers;
};

void tst_frmOcrResult::init()
{
    m_dialog = new frmOcrResult;
    m_requests.clear();
    m_answers.clear();
    UiSeams::setFileDialogHook([this](const UiSeams::FileDialogRequest& request) {
        m_requests.append(request);
        // Each request consumes one queued answer, so a test with two exports queues two paths.
        return m_answers.isEmpty() ? QStringList() : QStringList(m_answers.takeFirst());
    });
    Toast::instance().dialog()->hide();
    // With no settings file there is no remembered folder, so the first export proposes a bare
    // default name.
    QFile::remove(QStringLiteral("Setting.ini"));
}

void tst_frmOcrResult::cleanup()
{
    // The hook captures this, so it is cleared before the test object's state goes away.
    UiSeams::setFileDialogHook({});
    delete m_dialog;
}

void tst_frmOcrResult::form()
{
    frmOcrResult* d = m_dialog;
    QCOMPARE(d->objectName(), QStringLiteral("frmOcrResult"));
    QCOMPARE(d->size(), QSize(1221, 768));
    // WindowType_Mask strips the window-type bits, leaving only the frameless hint; the type
    // itself is checked on the next line as Tool.
    QCOMPARE(d->windowFlags() & ~Qt::WindowType_Mask, Qt::WindowFlags(Qt::FramelessWindowHint));
    QCOMPARE(d->windowType(), Qt::Tool);
    QCOMPARE(d->font().family(), QStringLiteral("Arial"));
    QCOMPARE(d->windowTitle(), QStringLiteral("ocr result"));
    QCOMPARE(child<QLabel>(d, "lab_Title")->text(), QStringLiteral("ocr result"));
    auto* max = child<QPushButton>(d, "btnMenu_Max");
    auto* close = child<QPushButton>(d, "btnMenu_Close");
    QCOMPARE(max->toolTip(), QStringLiteral("maximize"));
    QCOMPARE(close->toolTip(), QStringLiteral("close"));
    QCOMPARE(child<QPushButton>(d, "scanner_copyword")->toolTip(), QStringLiteral("copy text"));
    QCOMPARE(child<QPushButton>(d, "scanner_exportword")->toolTip(), QStringLiteral("export text"));
    QCOMPARE(child<QPushButton>(d, "scanner_copyword")->size(), QSize(82, 28));
    // Title-bar glyphs of the icon font at 10 points.
    QCOMPARE(close->text(), QString(QChar(0xf00d)));
    QCOMPARE(max->text(), QString(QChar(0xf096)));
    QCOMPARE(close->font().pointSize(), 10);
    auto* edit = child<QPlainTextEdit>(d, "txtOcrEdit");
    QVERIFY(!edit->isReadOnly());
    // Multi-line text in mixed scripts must land in the editor unchanged.
    m_dialog->setText(QStringLiteral("第一行\nsecond line"));
    QCOMPARE(edit->toPlainText(), QStringLiteral("第一行\nsecond line"));
    // Centred on the desktop.
    const QSize desktop = QGuiApplication::primaryScreen()->virtualSize();
    // Half the virtual desktop minus half the dialog size, using integer division. On 1920 by 1080
    // this is (960 - 610, 540 - 384) = (350, 156).
    QCOMPARE(d->pos(), QPoint(desktop.width() / 2 - 1221 / 2, desktop.height() / 2 - 768 / 2));
}

void tst_frmOcrResult::copyToClipboard()
{
    // Markup-like text must be copied verbatim, as plain text.
    m_dialog->setText(QStringLiteral("识别结果 <b>text</b>"));
    QTest::mouseClick(child<QPushButton>(m_dialog, "scanner_copyword"), Qt::LeftButton);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("识别结果 <b>text</b>"));
    QCOMPARE(toastText(), QStringLiteral("Has been copied to the clipboard"));
    QVERIFY(!toastIsRed());
}

void tst_frmOcrResult::copyOfEmptyTextDoesNothing()
{
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    // The editor is empty because setText was never called. The clipboard must stay as seeded and
    // no toast may appear.
    QTest::mouseClick(child<QPushButton>(m_dialog, "scanner_copyword"), Qt::LeftButton);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
    QCOMPARE(toastText(), QString());
}

void tst_frmOcrResult::exportWritesTheText()
{
    const QString text = QStringLiteral("Überschrift 标题\nzweite Zeile\n");
    m_dialog->setText(text);
    const QString folder = QDir::currentPath() + QStringLiteral("/texts");
    // The chosen path must lie in an existing folder for the write to succeed.
    QVERIFY(QDir().mkpath(folder));
    m_answers << folder + QStringLiteral("/page.txt");
    QTest::mouseClick(child<QPushButton>(m_dialog, "scanner_exportword"), Qt::LeftButton);

    QCOMPARE(m_requests.size(), 1);
    const UiSeams::FileDialogRequest& request = m_requests.first();
    QCOMPARE(request.kind, UiSeams::FileDialogRequest::SaveFile);
    // The save dialog is parented to the result dialog.
    QCOMPARE(request.parent, m_dialog.data());
    QCOMPARE(request.caption, QStringLiteral("export text"));
    QCOMPARE(request.filter, QStringLiteral("Text File(*.txt)"));
    // No folder chosen yet: the default name is the time of the click with milliseconds.
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d\\d_\\d\\d_\\d\\d_\\d\\d\\d\\.txt$"))
                 .match(request.dir)
                 .hasMatch(),
             qPrintable(request.dir));

    // UTF-8 without a byte-order mark, line ends as they are.
    QCOMPARE(contents(folder + QStringLiteral("/page.txt")), text.toUtf8());
    QCOMPARE(toastText(), QStringLiteral("Export success!"));
    QVERIFY(!toastIsRed());
    // The remembered path is the folder with a trailing slash, not the file.
    QCOMPARE(lastFilePath(), folder + QLatin1Char('/'));

    // The next export starts in that folder.
    m_answers << folder + QStringLiteral("/page2.txt");
    QTest::mouseClick(child<QPushButton>(m_dialog, "scanner_exportword"), Qt::LeftButton);
    QCOMPARE(m_requests.size(), 2);
    // The proposed path is the remembered folder followed by the default name.
    QVERIFY2(m_requests.last().dir.startsWith(folder + QLatin1Char('/')), qPrintable(m_requests.last().dir));
    QCOMPARE(contents(folder + QStringLiteral("/page2.txt")), text.toUtf8());
}

void tst_frmOcrResult::exportReplacesAnOlderFile()
{
    const QString path = QDir::currentPath() + QStringLiteral("/old.txt");
    // A 5000-byte file is replaced by 5 bytes. The compare below shows it was truncated, with no
    // leftover tail.
    writeFile(path, QByteArray(5000, 'x'));
    m_dialog->setText(QStringLiteral("short"));
    m_answers << path;
    QTest::mouseClick(child<QPushButton>(m_dialog, "scanner_exportword"), Qt::LeftButton);
    QCOMPARE(contents(path), QByteArray("short"));
    QCOMPARE(toastText(), QStringLiteral("Export success!"));
}

// A typed value in "Setting.ini" (here one Qt would read as a polygon of some two billion
// points) is left out of the file before it is read; the other keys stay.
void tst_frmOcrResult::exportWithDamagedSettings()
{
    const QString folder = QDir::currentPath() + QStringLiteral("/texts");
    QVERIFY(QDir().mkpath(folder));
    writeFile(QStringLiteral("Setting.ini"),
              "[General]\nLastFilePath=@Variant(\\0\\0\\0\xa8x43\\x1\\xff\\xff"
              "\\x1\\x1\\x2\\x2\\x3\\x3\\0\\0)\nOther=kept\n");
    m_dialog->setText(QStringLiteral("text"));
    m_answers << folder + QStringLiteral("/page.txt");
    QTest::mouseClick(child<QPushButton>(m_dialog, "scanner_exportword"), Qt::LeftButton);

    // The damaged value is ignored, so the request proposes only the default name.
    QCOMPARE(m_requests.size(), 1);
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d\\d_\\d\\d_\\d\\d_\\d\\d\\d\\.txt$"))
                 .match(m_requests.first().dir)
                 .hasMatch(),
             qPrintable(m_requests.first().dir));
    QCOMPARE(contents(folder + QStringLiteral("/page.txt")), QByteArray("text"));
    QCOMPARE(lastFilePath(), folder + QLatin1Char('/'));
    // The damaged entry must be gone from the file itself, not just skipped while reading.
    QVERIFY(!contents(QStringLiteral("Setting.ini")).contains("Variant"));
    // Other keys survive the cleanup of the file.
    QCOMPARE(QSettings(QStringLiteral("Setting.ini"), QSettings::IniFormat).value(QStringLiteral("Other")).toString(),
             QStringLiteral("kept"));
}

void tst_frmOcrResult::exportCancelled()
{
    const QStringList before = QDir::current().entryList(QDir::Files);
    m_dialog->setText(QStringLiteral("text"));
    // Nothing is queued, so the hook answers empty, as a cancelled choice.
    QTest::mouseClick(child<QPushButton>(m_dialog, "scanner_exportword"), Qt::LeftButton);
    QCOMPARE(m_requests.size(), 1);
    QCOMPARE(toastText(), QString());
    QCOMPARE(lastFilePath(), QString());
    // The current directory's file list is unchanged, so no file was written.
    QCOMPARE(QDir::current().entryList(QDir::Files), before);
}

void tst_frmOcrResult::exportOfEmptyText()
{
    // The editor is empty, so the export is refused before any save dialog is asked for, with a
    // red failure toast.
    QTest::mouseClick(child<QPushButton>(m_dialog, "scanner_exportword"), Qt::LeftButton);
    QCOMPARE(m_requests.size(), 0);   // no save dialog
    QCOMPARE(toastText(), QStringLiteral("Export failure!"));
    QVERIFY(toastIsRed());
}

void tst_frmOcrResult::exportIntoUnwritableFolder()
{
    const QString folder = QDir::currentPath() + QStringLiteral("/locked");
    // The lock object is kept until the end of the test, so the folder stays locked through the
    // click.
    qvtest::LockedFolder lock(folder);
    if (!lock.locked())
        QSKIP("this file system cannot make a folder unwritable for this user (chattr +i failed)");
    m_dialog->setText(QStringLiteral("text"));
    m_answers << folder + QStringLiteral("/page.txt");
    QTest::mouseClick(child<QPushButton>(m_dialog, "scanner_exportword"), Qt::LeftButton);
    // Failing to open the file gives this red toast, and no file appears.
    QCOMPARE(toastText(), QStringLiteral("Open File Error!"));
    QVERIFY(toastIsRed());
    QVERIFY(!QFile::exists(folder + QStringLiteral("/page.txt")));
    // The folder was chosen, so the next export starts there.
    QCOMPARE(lastFilePath(), folder + QLatin1Char('/'));
}

void tst_frmOcrResult::exportWriteFailsHalfway()
{
    // The file opens, then the disk "fills up": a file-size limit makes the write fail.
    const QString folder = QDir::currentPath() + QStringLiteral("/full");
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/page.txt");
    writeFile(path, "the earlier export");
    // "line of recognised text\n" is 24 bytes, so 4000 copies make 96000 bytes, far past the
    // 16384-byte limit.
    m_dialog->setText(QStringLiteral("line of recognised text\n").repeated(4000));
    m_answers << path;
    {
        // The limit object lives only for this block around the click, so the reads and checks
        // after it are not constrained.
        qvtest::FileSizeLimit limit(16 * 1024);
        if (!limit.ok())
            QSKIP("cannot set a file-size limit here");
        QTest::mouseClick(child<QPushButton>(m_dialog, "scanner_exportword"), Qt::LeftButton);
    }
    QCOMPARE(toastText(), QStringLiteral("Export failure!"));
    QVERIFY(toastIsRed());
    // The earlier file stands whole and nothing half-written is left beside it.
    QCOMPARE(contents(path), QByteArray("the earlier export"));
    // Hidden files are listed too, so any temporary file left behind would show up here.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("page.txt")});
}

void tst_frmOcrResult::maximiseAndRestore()
{
    m_dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_dialog, 10000));
    const QRect before = m_dialog->geometry();
    auto* max = child<QPushButton>(m_dialog, "btnMenu_Max");

    QTest::mouseClick(max, Qt::LeftButton);
    // The first click maximises and switches the button's tooltip and glyph to "restore".
    QTRY_COMPARE_WITH_TIMEOUT(m_dialog->geometry(), maximisedGeometry(m_dialog), 10000);
    QCOMPARE(max->toolTip(), QStringLiteral("restore"));
    QCOMPARE(max->text(), QString(QChar(0xf079)));

    QTest::mouseClick(max, Qt::LeftButton);
    // The second click must return exactly to the geometry saved before maximising.
    QTRY_COMPARE_WITH_TIMEOUT(m_dialog->geometry(), before, 10000);
    QCOMPARE(max->toolTip(), QStringLiteral("maximize"));
    QCOMPARE(max->text(), QString(QChar(0xf096)));
}

void tst_frmOcrResult::doubleClickOnTitleTogglesTwice()
{
    // Size and position are set before showing, so the restore target is known.
    m_dialog->resize(1200, 650);
    m_dialog->move(120, 90);
    m_dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_dialog, 10000));
    // The test waits until the window manager has placed the dialog where it was asked.
    QTRY_COMPARE_WITH_TIMEOUT(m_dialog->geometry(), QRect(120, 90, 1200, 650), 10000);
    auto* title = child<QLabel>(m_dialog, "lab_Title");

    // A double-click on the title toggles like the maximise button; a second double-click
    // restores.
    QTest::mouseDClick(title, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(m_dialog->geometry(), maximisedGeometry(m_dialog), 10000);
    QTest::mouseDClick(title, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(m_dialog->geometry(), QRect(120, 90, 1200, 650), 10000);
}

void tst_frmOcrResult::draggingMaximisedDialogRestoresIt()
{
    m_dialog->resize(1200, 650);
    m_dialog->move(120, 90);
    m_dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_dialog, 10000));
    QTRY_COMPARE_WITH_TIMEOUT(m_dialog->geometry(), QRect(120, 90, 1200, 650), 10000);
    auto* max = child<QPushButton>(m_dialog, "btnMenu_Max");
    QTest::mouseClick(max, Qt::LeftButton);
    const QRect maximised = maximisedGeometry(m_dialog);
    QTRY_COMPARE_WITH_TIMEOUT(m_dialog->geometry(), maximised, 10000);

    // Press on the title label, move by 30, 20.
    QWindow* handle = m_dialog->windowHandle();
    auto* title = child<QLabel>(m_dialog, "lab_Title");
    // The press point is 20 pixels into the title label at half its height, mapped to dialog
    // coordinates because QTest events on a QWindow use window coordinates.
    const QPoint press = title->mapTo(m_dialog, QPoint(20, title->height() / 2));
    QTest::mousePress(handle, Qt::LeftButton, {}, press);
    QTest::mouseMove(handle, press + QPoint(30, 20));
    // Dragging from maximised restores the 1200 by 650 size. The new top-left is the maximised
    // top-left moved by (30,20), not the old (120,90).
    QTRY_COMPARE_WITH_TIMEOUT(m_dialog->geometry(), QRect(maximised.topLeft() + QPoint(30, 20), QSize(1200, 650)), 10000);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, press + QPoint(30, 20));
    // After the restore the button is back in its maximise state.
    QCOMPARE(max->toolTip(), QStringLiteral("maximize"));
    QCOMPARE(max->text(), QString(QChar(0xf096)));

    // Outside the title bar nothing drags.
    const QPoint below(400, 300);
    const QPoint at = m_dialog->pos();
    QTest::mousePress(handle, Qt::LeftButton, {}, below);
    QTest::mouseMove(handle, below + QPoint(50, 50));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, below + QPoint(50, 50));
    QCOMPARE(m_dialog->pos(), at);
}

void tst_frmOcrResult::closeButtonEndsTheDialog()
{
    int result = -1;
    UiSeams::setModalHook([&](QDialog* dialog) {
        QTest::mouseClick(child<QPushButton>(dialog, "btnMenu_Close"), Qt::LeftButton);
        // -2 marks a dialog still visible after the click, so that case fails the compare
        // distinctly.
        result = dialog->isVisible() ? -2 : dialog->result();
        return result;
    });
    // execModal hands back the hook's value. Closing from the title bar must give result 0.
    QCOMPARE(UiSeams::execModal(m_dialog), 0);
    QCOMPARE(result, 0);
    // Cleared here because cleanup resets only the file-dialog hook.
    UiSeams::setModalHook({});
}

QV_TEST_MAIN(tst_frmOcrResult)

#include "tst_frmocrresult.moc"
