// Options bound to widget properties, and the choice of the paste keystroke for a window.

#include "KitTest.h"

#include "common/BoundOption.h"
#include "common/Log.h"
#include "common/PasteWithCtrlV.h"
#include "platform/PlatformWindow.h"

#include <QSettings>
#include <QSpinBox>

namespace {

// A PlatformWindow whose title is set at construction and whose raise and key calls do nothing, so
// each test row controls only the title that pasteWithCtrlV is given.
class TitledWindow : public PlatformWindow
{
public:
    explicit TitledWindow(const QString& title)
        : m_title(title)
    {
    }
    QString windowTitle() override { return m_title; }
    bool bringToFront() override { return true; }
    void sendPasteKeys() override {}
    void sendCopyKeys() override {}

private:
    QString m_title;
};

} // namespace

class TestKitOptions : public QObject
{
    Q_OBJECT

private slots:
    // With no property or widget, the option holds the value itself: it takes any type (an int
    // default, then a string), and reset brings back the default 5. A default-constructed option
    // holds an invalid value and has no tooltip.
    void unboundOption()
    {
        BoundOption option(5);
        QCOMPARE(option.value(), QVariant(5));
        QVERIFY(option.setValue(QStringLiteral("text")));
        QCOMPARE(option.value(), QVariant(QStringLiteral("text")));
        QVERIFY(option.reset());
        QCOMPARE(option.value(), QVariant(5));
        QVERIFY(option.tooltip().isEmpty());

        const BoundOption none;
        QVERIFY(!none.value().isValid());
        QVERIFY(none.tooltip().isEmpty());
    }

    // Bound, the widget holds the value; a value the widget refuses is reported.
    void boundToWidget()
    {
        QWidget parent;
        parent.setToolTip(QStringLiteral("from the parent"));
        auto* spin = new QSpinBox(&parent);
        spin->setRange(0, 99);
        spin->setValue(42);

        // Binding writes the default 7 into the spin box at once, replacing the 42 set before.
        BoundOption option(7, "value", spin);
        QCOMPARE(spin->value(), 7);
        QCOMPARE(option.value(), QVariant(7));
        QVERIFY(option.setValue(12));
        QCOMPARE(spin->value(), 12);
        // 500 is outside the spin box's 0..99 range, so the box clamps it to 99, setValue returns
        // false, and value() reads back 99.
        QVERIFY(!option.setValue(500));
        QCOMPARE(option.value(), QVariant(99));
        QVERIFY(option.reset());
        QCOMPARE(spin->value(), 7);

        // The tooltip comes from the parent while the spin box has none of its own, and from the
        // spin box once it has one.
        QCOMPARE(option.tooltip(), QStringLiteral("from the parent"));
        spin->setToolTip(QStringLiteral("own"));
        QCOMPARE(option.tooltip(), QStringLiteral("own"));
    }

    // The pattern is matched anywhere in the title and is case-sensitive. A missing option and an
    // empty pattern both mean Ctrl+V is not used. The invalid pattern "(" gives false even for the
    // title "(".
    void pasteKeystroke_data()
    {
        QTest::addColumn<QVariant>("pattern");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("ctrlV");
        QTest::newRow("no option") << QVariant() << "Terminal" << false;
        QTest::newRow("empty pattern") << QVariant(QString()) << "Terminal" << false;
        QTest::newRow("match inside the title") << QVariant("erm") << "Terminal - x" << true;
        QTest::newRow("alternatives") << QVariant("^(xterm|Console)") << "Console 2" << true;
        QTest::newRow("case counts") << QVariant("terminal") << "Terminal" << false;
        QTest::newRow("no match") << QVariant("Editor") << "Terminal" << false;
        QTest::newRow("invalid pattern") << QVariant("(") << "(" << false;
    }
    void pasteKeystroke()
    {
        QFETCH(QVariant, pattern);
        QFETCH(QString, title);
        QFETCH(bool, ctrlV);
        // Each row logs to a new file through WEXLO_LOG_FILE. The file is removed first, so a
        // warning from an earlier row is not read again.
        const QString logFile = QDir::currentPath() + QStringLiteral("/options.log");
        QFile::remove(logFile);
        qputenv("WEXLO_LOG_FILE", QFile::encodeName(logFile));
        {
            // Clearing first keeps a pattern from an earlier row from carrying over. The block
            // ends before pasteWithCtrlV, so this QSettings object is destroyed and its values are
            // written before they are read.
            QSettings settings;
            settings.clear();
            // "no option" leaves the key unset, while "empty pattern" stores an empty string.
            if (pattern.isValid())
                settings.setValue(QStringLiteral("paste_with_ctrl_v_windows"), pattern);
        }
        TitledWindow window(title);
        QCOMPARE(pasteWithCtrlV(window), ctrlV);

        QFile log(logFile);
        const QString logged = log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
        // Only the invalid pattern may log. The text between the brackets is not checked. For
        // every other row the log must be empty or missing, since a failed open gives an empty
        // string.
        if (QByteArray(QTest::currentDataTag()) == "invalid pattern") {
            QVERIFY2(logged.contains(QStringLiteral(
                         "Wexlo Warning [")) && logged.contains(QStringLiteral(
                         "]: Invalid regular expression in option \"paste_with_ctrl_v_windows\": ")),
                qPrintable(logged));
        } else {
            QVERIFY2(logged.isEmpty(), qPrintable(logged));
        }
        // Unset so later tests do not log into this file.
        qunsetenv("WEXLO_LOG_FILE");
    }
};

KIT_TEST_MAIN(TestKitOptions)
#include "tst_kitoptions.moc"
