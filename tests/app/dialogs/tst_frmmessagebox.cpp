// The message box and its five free functions: the look of each message type, copy mode and the
// clipboard, the answers of a question, outside text shown as plain text, dragging, and that a
// box is gone once it closed. Modal runs go through the seam, so no test waits on a real exec().

#include "frmMessageBox.h"
#include "UiSeams.h"

#include "QvTest.h"

#include <QClipboard>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTranslator>
#include <QWindow>

#include <functional>
#include <stdexcept>

namespace {

// English text of a key of the box's context: the catalogue's text where the English catalogue
// is among the resources, else the key itself (what an untranslated build shows).
QString english(const char* key, const char* text)
{
    // The "frmMessageBox" context is asked for the key. A result equal to the key means no
    // installed translator had an entry for it.
    const QString translated = QCoreApplication::translate("frmMessageBox", key);
    // The expectation is the key when nothing translated it, and the given English text otherwise.
    // For example, english("MSG_INFO", "Prompt") gives "MSG_INFO" without the catalogue and
    // "Prompt" with it.
    return translated == QLatin1String(key) ? QString::fromLatin1(key) : QString::fromUtf8(text);
}

// Searches every descendant, not just direct children, by object name, and returns null when no
// widget of type T carries that name.
template <class T>
T* child(QWidget* box, const char* name)
{
    return box->findChild<T*>(QLatin1String(name));
}

// The box shows its icon through this label's style sheet, so the style string is how the tests
// tell which image a message type picked.
QString iconStyle(QWidget* box)
{
    return child<QLabel>(box, "labIcoMain")->styleSheet();
}

// QApplication::topLevelWidgets also lists hidden windows, so a box that was closed but not yet
// deleted still counts here. A count of zero therefore means every box was really destroyed.
int openBoxes()
{
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (qobject_cast<frmMessageBox*>(w))
            ++n;
    }
    return n;
}

// What a free function put on screen, read by the modal seam before it answers.
struct Seen
{
    QString title;
    QString text;
    QString icon;
    QString ok;
    bool cancelShown = false;
    bool modal = false;
};

Seen read(QDialog* box)
{
    Seen s;
    s.title = child<QLabel>(box, "lab_Title")->text();
    s.text = child<QLabel>(box, "labInfo")->text();
    s.icon = iconStyle(box);
    s.ok = child<QPushButton>(box, "btnOk")->text();
    // isVisibleTo(box) reports whether setMessage hid the button, independent of whether the box
    // itself is showing at that moment.
    s.cancelShown = child<QPushButton>(box, "btnCancel")->isVisibleTo(box);
    // Counts as modal only if the box is also shown when the hook runs, which proves the free
    // function showed it before handing it to the seam.
    s.modal = box->isModal() && box->isVisible();
    return s;
}

} // namespace

// Each test builds its own boxes. cleanup resets the seam and closes leftovers, so a failing test
// cannot leave a window that the next test's openBoxes() count would see.
class tst_frmMessageBox : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void form();
    void messageTypes_data();
    void messageTypes();
    void outsideTextIsPlain();
    void longTextWraps();
    void freeFunctions_data();
    void freeFunctions();
    void questionAnswers_data();
    void questionAnswers();
    void questionThatThrowsIsNotConfirmed();
    void copyModeCopiesThenConfirms();
    void copyModeWithEmptyText();
    void dragMovesTheBox();
    void languageChangeRetranslates();

private:
    // Stays installed for the whole run once loaded; every english() expectation depends on
    // whether this load succeeded.
    QTranslator m_english;
};

void tst_frmMessageBox::initTestCase()
{
    // If the resource is missing, nothing is installed and all expectations fall back to the bare
    // keys.
    if (m_english.load(QStringLiteral(":/image/qt_en_US.qm")))
        QCoreApplication::installTranslator(&m_english);
}

void tst_frmMessageBox::cleanup()
{
    // An empty function clears the hook, so a lambda that captured a finished test's locals is
    // never called again.
    UiSeams::setModalHook({});
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (qobject_cast<frmMessageBox*>(w))
            w->close();
    }
    // close() on a delete-on-close widget only schedules the delete, so the count is retried until
    // the event loop has run it.
    QTRY_COMPARE(openBoxes(), 0);
}

void tst_frmMessageBox::form()
{
    QPointer<frmMessageBox> box = new frmMessageBox;
    QCOMPARE(box->objectName(), QStringLiteral("frmMessageBox"));
    QCOMPARE(box->size(), QSize(373, 199));
    // Masking off Qt::Window leaves only the extra flags, so the box must be a plain window whose
    // sole extra hint is frameless.
    QCOMPARE(box->windowFlags() & ~Qt::Window, Qt::WindowFlags(Qt::FramelessWindowHint));
    QVERIFY(box->testAttribute(Qt::WA_DeleteOnClose));
    auto* info = child<QLabel>(box, "labInfo");
    QVERIFY(info->wordWrap());
    QCOMPARE(info->geometry(), QRect(90, 20, 241, 71));
    QCOMPARE(child<QLabel>(box, "labIcoMain")->geometry(), QRect(30, 30, 45, 45));
    QCOMPARE(child<QWidget>(box, "layoutWidget")->geometry(), QRect(10, 110, 341, 36));
    QVERIFY(child<QWidget>(box, "widget_title"));
    QVERIFY(child<QGroupBox>(box, "groupBox"));
    QCOMPARE(child<QPushButton>(box, "btnMenu_Close")->focusPolicy(), Qt::NoFocus);
    QCOMPARE(child<QPushButton>(box, "btnOk")->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(child<QPushButton>(box, "btnOk")->iconSize(), QSize(20, 20));
    // The form's own texts.
    QCOMPARE(box->windowTitle(), english("MSG_INFO", "Prompt"));
    QCOMPARE(info->text(), english("MSG_WANTREMOVE", "Are you sure you want to remove?"));
    QCOMPARE(child<QPushButton>(box, "btnOk")->text(), english("MSG_CONFIRM", "Confirm"));
    QCOMPARE(child<QPushButton>(box, "btnCancel")->text(), english("MSG_CANCAL", "Cancel"));
    box->close();
    // The QPointer becomes null once the object is destroyed, so this waits for the delete that
    // close() scheduled.
    QTRY_VERIFY(box.isNull());
}

void tst_frmMessageBox::messageTypes_data()
{
    // Each row gives a type code, the icon file stem, the expected title label text, and whether
    // Cancel stays visible. Only type 1 keeps Cancel.
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("cancelShown");
    QTest::newRow("0 information") << 0 << "info" << english("MSG_INFO", "Prompt") << false;
    QTest::newRow("1 question") << 1 << "question" << english("MSG_QUESTION", "Question") << true;
    QTest::newRow("2 warning") << 2 << "warn" << english("MSG_WARNING", "Warning") << false;
    QTest::newRow("3 error") << 3 << "error" << english("MSG_WRONG", "Wrong") << false;
    // Success shares the information title but has its own icon.
    QTest::newRow("4 success") << 4 << "success" << english("MSG_INFO", "Prompt") << false;
    // Outside 0 to 4 the form stays as it was built: information icon, title, both buttons.
    QTest::newRow("7 unknown") << 7 << "info" << english("MSG_INFO", "Prompt") << true;
    // Negative codes are also left untouched: the form keeps its built information look and both
    // buttons.
    QTest::newRow("-1 unknown") << -1 << "info" << english("MSG_INFO", "Prompt") << true;
}

void tst_frmMessageBox::messageTypes()
{
    QFETCH(int, type);
    QFETCH(QString, icon);
    QFETCH(QString, title);
    QFETCH(bool, cancelShown);

    auto* box = new frmMessageBox;
    // Saved so the test can check that setMessage changes only the title label, never the window's
    // own title.
    const QString before = box->windowTitle();
    // The last argument false selects normal mode, so OK must keep reading "Confirm" for every
    // type.
    box->setMessage(QStringLiteral("Disk is full"), type, false);
    // Shown first, because a child's isVisible() is false while its window is hidden.
    box->show();
    QCOMPARE(iconStyle(box), QStringLiteral("border-image: url(:/image/%1.png);").arg(icon));
    QCOMPARE(child<QLabel>(box, "lab_Title")->text(), title);
    QCOMPARE(child<QPushButton>(box, "btnCancel")->isVisible(), cancelShown);
    QVERIFY(child<QPushButton>(box, "btnOk")->isVisible());
    QCOMPARE(child<QPushButton>(box, "btnOk")->text(), english("MSG_CONFIRM", "Confirm"));
    QCOMPARE(child<QLabel>(box, "labInfo")->text(), QStringLiteral("Disk is full"));
    QCOMPARE(box->windowTitle(), before);
    box->close();
}

void tst_frmMessageBox::outsideTextIsPlain()
{
    // A decoded code or a service reply may look like markup; it is shown as it is.
    const QString text = QStringLiteral("<b>9787</b> & <a href=\"x\">link</a><img src=\"/etc/x\">");
    auto* box = new frmMessageBox;
    // Copy mode is on here, so the plain-text rule is checked on that path too.
    box->setMessage(text, 0, true);
    auto* info = child<QLabel>(box, "labInfo");
    // Plain text rather than automatic detection makes text() return the string untouched and
    // keeps the label from rendering tags, links or images.
    QCOMPARE(info->textFormat(), Qt::PlainText);
    QCOMPARE(info->text(), text);
    QCOMPARE(child<QLabel>(box, "lab_Title")->textFormat(), Qt::PlainText);
    box->close();
}

void tst_frmMessageBox::longTextWraps()
{
    auto* box = new frmMessageBox;
    // Forty words joined by single spaces make 199 characters, far wider than the 241-pixel label.
    box->setMessage(QStringLiteral("word ").repeated(40).trimmed(), 2, false);
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box, 10000));
    auto* info = child<QLabel>(box, "labInfo");
    // Wrapping must not grow the label; it keeps the form's fixed 241 by 71 size.
    QCOMPARE(info->size(), QSize(241, 71));
    // Wrapped into lines no wider than the text area.
    QVERIFY(info->heightForWidth(241) > info->fontMetrics().height());
    box->close();
}

void tst_frmMessageBox::freeFunctions_data()
{
    // "function" indexes the array of calls built in freeFunctions, so row order here must match
    // that array.
    QTest::addColumn<int>("function");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<bool>("cancelShown");
    QTest::addColumn<QString>("ok");
    const QString confirm = english("MSG_CONFIRM", "Confirm");
    QTest::newRow("showInfoMessage") << 0 << "info" << false << confirm;
    // Copy mode relabels OK as "Copy" and, like information, shows no Cancel.
    QTest::newRow("showCopyMessage") << 1 << "info" << false << english("MSG_COPY", "Copy");
    QTest::newRow("showWarningMessage") << 2 << "warn" << false << confirm;
    QTest::newRow("showErrorMessage") << 3 << "error" << false << confirm;
    QTest::newRow("showQuestionMessage") << 4 << "question" << true << confirm;
}

void tst_frmMessageBox::freeFunctions()
{
    QFETCH(int, function);
    QFETCH(QString, icon);
    QFETCH(bool, cancelShown);
    QFETCH(QString, ok);

    Seen seen;
    int calls = 0;
    bool parentless = false;
    // The hook stands in for exec(). It runs once per modal run, records what the box shows, and
    // answers 0 as though the user cancelled.
    UiSeams::setModalHook([&](QDialog* box) {
        ++calls;
        seen = read(box);
        // The free functions are expected to build the box without a parent.
        parentless = box->parentWidget() == nullptr;
        return 0;
    });
    const QString text = QStringLiteral("Export failed!");
    // Indices 0 to 4 here match the "function" column: info, copy, warning, error, question.
    const std::function<void()> calls_[] = {
        [&] { showInfoMessage(text); },    [&] { showCopyMessage(text); },
        [&] { showWarningMessage(text); }, [&] { showErrorMessage(text); },
        [&] { QCOMPARE(showQuestionMessage(text), 0); },
    };
    // The question entry also checks that showQuestionMessage passes the hook's 0 straight back.
    calls_[function]();
    // Exactly one modal run per free-function call.
    QCOMPARE(calls, 1);
    QVERIFY(parentless);
    QVERIFY(seen.modal);
    QCOMPARE(seen.text, text);
    QCOMPARE(seen.icon, QStringLiteral("border-image: url(:/image/%1.png);").arg(icon));
    QCOMPARE(seen.cancelShown, cancelShown);
    QCOMPARE(seen.ok, ok);
    // The box deletes itself once it closed.
    QTRY_COMPARE(openBoxes(), 0);
}

void tst_frmMessageBox::questionAnswers_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("expected");
    // Only the OK button yields 1. Cancel, the title-bar close and Escape all answer 0.
    QTest::newRow("confirm") << "btnOk" << 1;
    QTest::newRow("cancel") << "btnCancel" << 0;
    // "title-bar close" and "escape key" cover leaving the box without pressing either answer
    // button.
    QTest::newRow("title-bar close") << "btnMenu_Close" << 0;
    QTest::newRow("escape key") << "escape" << 0;
}

void tst_frmMessageBox::questionAnswers()
{
    QFETCH(QString, action);
    QFETCH(int, expected);
    bool closed = false;
    // Acting as the user inside the modal run, the click or key closes the box. Its result() at
    // that point is returned as exec()'s value.
    UiSeams::setModalHook([&](QDialog* box) {
        if (action == QLatin1String("escape"))
            QTest::keyClick(box, Qt::Key_Escape);
        else
            QTest::mouseClick(box->findChild<QPushButton*>(action), Qt::LeftButton);
        // Checked inside the hook, because once the modal run ends the box is deleted.
        closed = !box->isVisible();
        return box->result();
    });
    QCOMPARE(showQuestionMessage(QStringLiteral("Are you sure you want to remove?")), expected);
    QVERIFY(closed);   // every answer closes the box
    QTRY_COMPARE(openBoxes(), 0);
}

void tst_frmMessageBox::questionThatThrowsIsNotConfirmed()
{
    // The hook throws instead of answering. The test expects showQuestionMessage to return 0, not
    // confirmed, and still get rid of the box.
    UiSeams::setModalHook([](QDialog*) -> int { throw std::runtime_error("no display"); });
    QCOMPARE(showQuestionMessage(QStringLiteral("Remove?")), 0);
    QTRY_COMPARE(openBoxes(), 0);
}

void tst_frmMessageBox::copyModeCopiesThenConfirms()
{
    // The clipboard is seeded so a copy shows up as a change.
    QGuiApplication::clipboard()->setText(QStringLiteral("old"));
    Seen afterCopy;
    bool stayedOpen = false;
    int result = -1;
    UiSeams::setModalHook([&](QDialog* box) {
        auto* ok = box->findChild<QPushButton*>(QStringLiteral("btnOk"));
        // The first press copies. The box must stay open and switch to its success look.
        QTest::mouseClick(ok, Qt::LeftButton);
        stayedOpen = box->isVisible();
        // Read between the two presses, while the box shows its post-copy state.
        afterCopy = read(box);
        // The same button now acts as Confirm and closes the box with result 1.
        QTest::mouseClick(ok, Qt::LeftButton);
        result = box->result();
        return result;
    });
    showCopyMessage(QStringLiteral("6901234567892"));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("6901234567892"));
    QVERIFY(stayedOpen);
    QCOMPARE(afterCopy.text, english("MSG_COPYSUCCESS", "Copy successed"));
    QCOMPARE(afterCopy.icon, QStringLiteral("border-image: url(:/image/success.png);"));
    QCOMPARE(afterCopy.title, english("MSG_INFO", "Prompt"));
    QCOMPARE(afterCopy.ok, english("MSG_CONFIRM", "Confirm"));
    QVERIFY(!afterCopy.cancelShown);
    // The second press confirms.
    QCOMPARE(result, 1);
    QTRY_COMPARE(openBoxes(), 0);
}

void tst_frmMessageBox::copyModeWithEmptyText()
{
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    auto* box = new frmMessageBox;
    // An empty text in copy mode, shown directly without the modal seam.
    box->setMessage(QString(), 0, true);
    box->show();
    QTest::mouseClick(child<QPushButton>(box, "btnOk"), Qt::LeftButton);
    // Copying nothing leaves the box open, the clipboard unchanged and the button still reading
    // "Copy".
    QVERIFY(box->isVisible());
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
    QCOMPARE(child<QPushButton>(box, "btnOk")->text(), english("MSG_COPY", "Copy"));
    // Only the title bar's close button ends it.
    QTest::mouseClick(child<QPushButton>(box, "btnMenu_Close"), Qt::LeftButton);
    QVERIFY(!box->isVisible());
}

void tst_frmMessageBox::dragMovesTheBox()
{
    auto* box = new frmMessageBox;
    box->move(200, 200);
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box, 10000));
    // The window manager may place the window elsewhere at first, so the test waits until it sits
    // at 200,200 before measuring offsets.
    QTRY_COMPARE_WITH_TIMEOUT(box->pos(), QPoint(200, 200), 10000);
    QWindow* handle = box->windowHandle();

    // Anywhere on the box, here on the group box beside the text.
    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(20, 120));
    // Moving from (20,120) to (60,150) is a delta of (40,30), so the box starting at (200,200)
    // should end at (240,230).
    QTest::mouseMove(handle, QPoint(60, 150));
    QTRY_COMPARE_WITH_TIMEOUT(box->pos(), QPoint(240, 230), 10000);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(20, 120));
    // Released: moving the mouse moves nothing.
    QTest::mouseMove(handle, QPoint(100, 100));
    // qWait(0) processes pending events, so any late move would show before the compare.
    QTest::qWait(0);
    QCOMPARE(box->pos(), QPoint(240, 230));
    // Only the left button drags.
    QTest::mousePress(handle, Qt::RightButton, {}, QPoint(20, 120));
    QTest::mouseMove(handle, QPoint(60, 150));
    QTest::qWait(0);
    QCOMPARE(box->pos(), QPoint(240, 230));
    // Releases the right button so no button stays pressed for later events.
    QTest::mouseRelease(handle, Qt::RightButton, {}, QPoint(60, 150));
    box->close();
}

void tst_frmMessageBox::languageChangeRetranslates()
{
    auto* box = new frmMessageBox;
    // Type 3 sets the error title and text "x" before the language change.
    box->setMessage(QStringLiteral("x"), 3, false);
    QEvent change(QEvent::LanguageChange);
    // sendEvent delivers synchronously, so the checks below need no wait.
    QCoreApplication::sendEvent(box, &change);
    // The form's texts come back, as after building it.
    QCOMPARE(child<QLabel>(box, "lab_Title")->text(), english("MSG_INFO", "Prompt"));
    QCOMPARE(child<QLabel>(box, "labInfo")->text(), english("MSG_WANTREMOVE", "Are you sure you want to remove?"));
    box->close();
}

QV_TEST_MAIN(tst_frmMessageBox)

#include "tst_frmmessagebox.moc"
