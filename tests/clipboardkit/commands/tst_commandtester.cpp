// The command tester: verdicts from real match commands, its queue, restarts during a test,
// new commands during a test, and data from a followed action.

#include "KitTest.h"

#include "clipboard/ClipboardData.h"
#include "commands/Action.h"
#include "commands/CommandTester.h"

#include <QSignalSpy>

namespace {

// Milliseconds that each wait for a verdict, a verdict count or idleness may take before the test
// fails.
const int waitLimit = 120000;

// Derives the command text and shortcut from the name: name "a" gives command "unchanged a" and
// shortcut "ctrl+a". A test can then check that the tester passes the record back with these
// fields untouched.
Command command(const QString& name, const QString& matchCommand)
{
    Command c;
    c.name = name;
    c.matchCommand = matchCommand;
    c.command = QStringLiteral("unchanged ") + name;
    c.shortcuts = QStringList {QStringLiteral("ctrl+") + name};
    return c;
}

QString goFile()
{
    // The go file lives in the working directory, and init() removes it before each test. A go
    // file left by an earlier test therefore cannot release a match command early.
    return QDir::currentPath() + QStringLiteral("/go");
}

// A match command that passes once the test creates the go file.
QString waitsForGo()
{
    // The shell polls every 10 ms and exits 0 once the file exists. Until letChildGoOn() runs, the
    // match command keeps running and no verdict can arrive.
    return QStringLiteral("sh -c 'while [ ! -e ") + goFile() + QStringLiteral(" ]; do sleep 0.01; done'");
}

void letChildGoOn()
{
    // Opening for writing creates the empty file that the polling loop waits for. The QFile closes
    // it when it goes out of scope.
    QFile file(goFile());
    QVERIFY(file.open(QIODevice::WriteOnly));
}

QVariantMap text(const QString& value)
{
    // Puts the value under the text format. The %1 rows and the standard-input row read the data
    // from there.
    return createDataMap(mimeText, value);
}

// Records every commandPassed emission from its construction on. It must exist before start(),
// because a blank match command's verdict is emitted before start() returns.
struct Verdicts {
    explicit Verdicts(CommandTester* tester)
        : spy(tester, &CommandTester::commandPassed)
    {
    }
    QStringList list() const
    {
        QStringList verdicts;
        // Each emission carries the command record and a bool. It is rendered as the name plus "+"
        // or "-": command "b" failing gives "b-".
        for (const QList<QVariant>& signal : spy)
            verdicts << signal.at(0).value<Command>().name + (signal.at(1).toBool() ? QStringLiteral("+") : QStringLiteral("-"));
        return verdicts;
    }
    QSignalSpy spy;
};

// Counts only child Action objects whose process is still running, not every child action of the
// tester.
int runningActions(const CommandTester& tester)
{
    int running = 0;
    for (const Action* action : tester.findChildren<Action*>())
        running += action->isRunning() ? 1 : 0;
    return running;
}

} // namespace

class TestCommandTester : public QObject
{
    Q_OBJECT

private slots:
    // Each test's waitsForGo() command then blocks until that test itself calls letChildGoOn().
    void init() { QFile::remove(goFile()); }

    void blankMatchCommandPassesWithoutAProcess()
    {
        CommandTester tester;
        Verdicts verdicts(&tester);
        tester.setCommands({command(QStringLiteral("a"), QString())}, text(QStringLiteral("x")));
        QVERIFY(tester.hasCommands());
        // A blank match command is decided inside start(). The verdict is emitted before start()
        // returns, no Action is created and the queue ends up empty.
        tester.start();
        QCOMPARE(verdicts.list(), QStringList {"a+"});
        QVERIFY(tester.findChildren<Action*>().isEmpty());
        QVERIFY(tester.isIdle());
        QVERIFY(!tester.hasCommands());
        // The record is passed on unchanged.
        const Command passed = verdicts.spy.first().at(0).value<Command>();
        QCOMPARE(passed.command, QStringLiteral("unchanged a"));
        QCOMPARE(passed.shortcuts, QStringList {"ctrl+a"});
    }

    void verdicts_data()
    {
        // Each row gives the match command, the data it is tested against, and whether it should
        // pass.
        QTest::addColumn<QString>("matchCommand");
        QTest::addColumn<QVariantMap>("data");
        QTest::addColumn<bool>("passed");
        // The tester puts the data's text in place of %1, and sh sees that word as $0. Text
        // "hello" makes test succeed; "world" makes it fail.
        const QString equalsHello = QStringLiteral("sh -c 'test \"$0\" = hello' %1");
        QTest::newRow("exit 0") << "sh -c 'exit 0'" << text("x") << true;
        QTest::newRow("exit 1") << "false" << text("x") << false;
        QTest::newRow("missing program") << "no-such-program-qv" << text("x") << false;
        // A process killed by a signal counts as a failure, just like a nonzero exit or a program
        // that cannot be started.
        QTest::newRow("crash") << "sh -c 'kill -SEGV $$'" << text("x") << false;
        QTest::newRow("%1 is the text") << equalsHello << text("hello") << true;
        QTest::newRow("%1 is not another text") << equalsHello << text("world") << false;
        QTest::newRow("%1 is the uri list") << "sh -c 'test \"$0\" = file:///a' %1"
                                            << createDataMap(mimeUriList, QStringLiteral("file:///a")) << true;
        // When both text and a uri list are present, %1 takes the text.
        QTest::newRow("text wins over the uri list") << equalsHello
                                                     << QVariantMap {{mimeText, QByteArray("hello")}, {mimeUriList, QByteArray("file:///a")}} << true;
        QTest::newRow("text on standard input") << "sh -c 'read line; test \"$line\" = \"a b\"'" << text("a b") << true;
        // A pipeline's exit status is its last command's. Here cat exits 0, so the command passes
        // although false fails.
        QTest::newRow("last process decides") << "false | cat" << text("x") << true;
        // One mebibyte of text is offered on standard input, and the command never reads it. The
        // verdict still depends only on the exit status.
        QTest::newRow("input not read") << "sh -c 'exit 0'" << text(QString(1 << 20, QLatin1Char('t'))) << true;
    }
    void verdicts()
    {
        QFETCH(QString, matchCommand);
        QFETCH(QVariantMap, data);
        QFETCH(bool, passed);
        CommandTester tester;
        Verdicts verdicts(&tester);
        tester.setCommands({command(QStringLiteral("c"), matchCommand)}, data);
        tester.start();
        // A real match command runs as a separate process. Right after start() the tester is busy
        // and no verdict exists yet.
        QVERIFY(!tester.isIdle());
        QVERIFY(verdicts.spy.wait(waitLimit));
        QCOMPARE(verdicts.list(), QStringList {passed ? "c+" : "c-"});
        QVERIFY(tester.isIdle());
    }

    // start() during a test only asks for the next test right after it.
    void startDuringATest()
    {
        CommandTester tester;
        Verdicts verdicts(&tester);
        // "a" blocks until the go file exists, "b" fails and "c" passes, so each verdict is known
        // in advance.
        tester.setCommands({command(QStringLiteral("a"), waitsForGo()), command(QStringLiteral("b"), QStringLiteral("false")),
                               command(QStringLiteral("c"), QStringLiteral("sh -c 'exit 0'"))},
            text(QStringLiteral("x")));
        tester.start();
        // The second start() only asks for one more test. It must not launch "b" alongside "a", so
        // exactly one Action exists.
        tester.start();
        QCOMPARE(tester.findChildren<Action*>().size(), 1);
        QVERIFY(verdicts.list().isEmpty());
        letChildGoOn();
        QVERIFY(verdicts.spy.wait(waitLimit));
        // After "a" passes, the pending start() launches "b" right away. Waiting for two verdicts
        // covers that second run.
        QTRY_COMPARE_WITH_TIMEOUT(verdicts.list().size(), 2, waitLimit);
        QCOMPARE(verdicts.list(), (QStringList {"a+", "b-"}));
        // Without another start() the third command waits.
        QVERIFY(tester.isIdle());
        QVERIFY(tester.hasCommands());
        tester.start();
        QTRY_COMPARE_WITH_TIMEOUT(verdicts.list().size(), 3, waitLimit);
        QCOMPARE(verdicts.list().last(), QStringLiteral("c+"));
    }

    // New commands during a test: the running test's verdict is dropped and the first new
    // command is tested at the next start(), right after the old test when it comes meanwhile.
    void newCommandsDuringATest_data()
    {
        QTest::addColumn<bool>("startWhileRunning");
        QTest::newRow("start while the old test runs") << true;
        QTest::newRow("start after it") << false;
    }
    void newCommandsDuringATest()
    {
        QFETCH(bool, startWhileRunning);
        CommandTester tester;
        Verdicts verdicts(&tester);
        // "old" keeps running until the go file appears, so the new commands arrive while its test
        // is still under way.
        tester.setCommands({command(QStringLiteral("old"), waitsForGo())}, text(QStringLiteral("x")));
        tester.start();
        // "new" passes only when %1 is "y". This shows that the new data, not the old "x", is used
        // for it.
        tester.setCommands({command(QStringLiteral("new"), QStringLiteral("sh -c 'test \"$0\" = y' %1"))}, text(QStringLiteral("y")));
        if (startWhileRunning)
            tester.start();
        // Only the old process runs. Neither new commands nor a start() during the test launches a
        // second one.
        QCOMPARE(runningActions(tester), 1);
        letChildGoOn();
        if (!startWhileRunning) {
            // With no start() during the old test, the tester goes idle when that test ends. No
            // verdict is emitted and "new" stays queued.
            QTRY_VERIFY_WITH_TIMEOUT(tester.isIdle(), waitLimit);
            QVERIFY(verdicts.list().isEmpty());
            QVERIFY(tester.hasCommands());
            tester.start();
        }
        QTRY_COMPARE_WITH_TIMEOUT(verdicts.list().size(), 1, waitLimit);
        QCOMPARE(verdicts.list(), QStringList {"new+"});
        // Waiting for idleness and counting again makes sure no late verdict for "old" follows the
        // one for "new".
        QTRY_VERIFY_WITH_TIMEOUT(tester.isIdle(), waitLimit);
        QCOMPARE(verdicts.list().size(), 1);
    }

    void abortDropsTheVerdict()
    {
        CommandTester tester;
        Verdicts verdicts(&tester);
        // "a" blocks on the go file. "b" has a blank match command and would pass at once if it
        // were reached.
        tester.setCommands({command(QStringLiteral("a"), waitsForGo()), command(QStringLiteral("b"), QString())}, text(QStringLiteral("x")));
        tester.start();
        // abort() empties the queue at once, while the running match command keeps going until the
        // go file lets it end.
        tester.abort();
        QVERIFY(!tester.hasCommands());
        letChildGoOn();
        // After "a" finishes, the tester becomes idle without a verdict for "a" and without
        // testing "b".
        QTRY_VERIFY_WITH_TIMEOUT(tester.isIdle(), waitLimit);
        QVERIFY(verdicts.list().isEmpty());
    }

    // A followed action's data reaches the tests that start after it, and its end starts them.
    void dataFromAFollowedAction()
    {
        CommandTester tester;
        Verdicts verdicts(&tester);
        const QString isNew = QStringLiteral("sh -c 'test \"$0\" = new' %1");
        // "first" has a blank match command. "second" passes only if %1 is "new", while the data
        // given here is "old".
        tester.setCommands({command(QStringLiteral("first"), QString()), command(QStringLiteral("second"), isNew)},
            text(QStringLiteral("old")));
        auto* followed = new Action;
        tester.followAction(followed);

        // Right after new commands, data is not taken until a test has started.
        Action::setActionData(followed->id(), text(QStringLiteral("ignored")));
        // "first" is decided inside start(). "second" is not started yet, because it waits for the
        // followed action to end.
        tester.start();
        QCOMPARE(verdicts.list(), QStringList {"first+"});

        // This data is set after a test has started, so the tester takes it. "new" replaces "old"
        // for "second".
        Action::setActionData(followed->id(), text(QStringLiteral("new")));
        // Deleting the followed action counts as its end. That starts "second" without another
        // start() call, and its pass proves that "new" was used.
        delete followed;
        QTRY_COMPARE_WITH_TIMEOUT(verdicts.list().size(), 2, waitLimit);
        QCOMPARE(verdicts.list(), (QStringList {"first+", "second+"}));
    }

    void passFirst()
    {
        CommandTester tester;
        Verdicts verdicts(&tester);
        // Both commands are decided without running them: a's "false" would fail and b's blank
        // command would pass, yet the verdicts follow passFirst's arguments.
        tester.setCommands({command(QStringLiteral("a"), QStringLiteral("false")), command(QStringLiteral("b"), QString())}, {});
        // Each call emits the front command with the given verdict and drops it: true for "a"
        // gives "a+" and false for "b" gives "b-". The third call finds an empty queue and adds
        // nothing.
        tester.passFirst(true);
        tester.passFirst(false);
        tester.passFirst(true);
        QCOMPARE(verdicts.list(), (QStringList {"a+", "b-"}));
    }

    // The record crosses queued connections (registered as "Command").
    void verdictThroughAQueuedConnection()
    {
        // A queued connection has to copy its arguments, so Command must be known to the meta-type
        // system by name.
        QVERIFY(QMetaType::type("Command") != QMetaType::UnknownType);
        CommandTester tester;
        QStringList received;
        QObject receiver;
        connect(&tester, &CommandTester::commandPassed, &receiver,
            [&received](const Command& c, bool passed) { received << c.name + (passed ? QStringLiteral("+") : QStringLiteral("-")); },
            Qt::QueuedConnection);
        tester.setCommands({command(QStringLiteral("q"), QString())}, {});
        tester.start();
        // The verdict was emitted inside start(), but the queued lambda runs only when the event
        // loop processes events. Nothing has arrived yet at this point.
        QVERIFY(received.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(received, QStringList {"q+"}, waitLimit);
    }
};

KIT_TEST_MAIN(TestCommandTester)
#include "tst_commandtester.moc"
