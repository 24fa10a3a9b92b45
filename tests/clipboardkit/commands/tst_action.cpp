// Command actions: the parser and its text form, and real processes of the base system (sh,
// printf, cat, tr, false, yes, head) in pipelines and lines, with their input, output, errors,
// registry and signals.

#include "KitTest.h"

#include "clipboard/ClipboardData.h"
#include "commands/Action.h"

#include <QSignalSpy>
#include <QStandardItemModel>

#include <memory>

using CommandLines = QList<Action::CommandLine>;
// Registers the list of command lines as a metatype, which QTest::addColumn and QFETCH need to
// carry it as a data column.
Q_DECLARE_METATYPE(CommandLines)

namespace {

// Upper bound in milliseconds (two minutes) for every signal and thread wait, so a stuck child
// fails a check instead of hanging the test run.
const int waitLimit = 120000;

// An action with every signal recorded.
struct Run {
    // Must be declared before the spies, because their initialisers use action.get(); holding it
    // in a unique_ptr lets a test destroy the action while the Run still exists, as the registry
    // test does.
    std::unique_ptr<Action> action {new Action};
    // QOverload picks the overload taking an Action pointer, and tests read argument 0 back as
    // that pointer.
    QSignalSpy finished {action.get(), QOverload<Action*>::of(&Action::actionFinished)};
    QSignalSpy started {action.get(), QOverload<Action*>::of(&Action::actionStarted)};
    // The two newItems overloads differ only in their last argument, a tab name or a model index,
    // so each needs its own spy to tell where a delivery went.
    QSignalSpy itemsToTab {action.get(), QOverload<const QStringList&, const QString&>::of(&Action::newItems)};
    QSignalSpy itemsToIndex {action.get(), QOverload<const QStringList&, const QModelIndex&>::of(&Action::newItems)};
    // newItem delivers one item as raw bytes; tests read argument 0 as the bytes, argument 1 as
    // the format and argument 2 as the tab or index.
    QSignalSpy itemToTab {action.get(), QOverload<const QByteArray&, const QString&, const QString&>::of(&Action::newItem)};
    QSignalSpy itemToIndex {action.get(), QOverload<const QByteArray&, const QString&, const QModelIndex&>::of(&Action::newItem)};

    // An empty output format or an empty tab is how tests ask for output with no target; the
    // default tab name matches the one tabItems checks for.
    explicit Run(const QString& command, const QString& outputFormat = QString(), const QString& tab = QStringLiteral("tab"))
    {
        action->setCommandText(command);
        action->setOutputFormat(outputFormat);
        action->setOutputTab(tab);
    }

    // Starts the action and waits until it has finished and every process of it is gone, so that
    // nothing more can be signalled.
    bool runToEnd()
    {
        action->startProcess();
        return waitForEnd();
    }
    bool waitForEnd()
    {
        // The finished signal comes only once, so waiting on a spy that already holds it would
        // block until the limit; it waits only while the spy is still empty.
        if (finished.isEmpty() && !finished.wait(waitLimit))
            return false;
        // Polls up to 3000 times at 20 ms, about a minute, for the action's QProcess children to
        // go; upstream processes such as yes in front of head may end after the finished signal.
        for (int i = 0; i < 3000 && !action->findChildren<QProcess*>().isEmpty(); ++i)
            QTest::qWait(20);
        // Fails when any child is left after polling, so late signals cannot slip into later
        // checks.
        return action->findChildren<QProcess*>().isEmpty();
    }

    // Flattens every list sent to a tab, in arrival order; a delivery to any tab other than "tab"
    // adds a marker, so comparisons fail visibly.
    QStringList tabItems() const
    {
        QStringList items;
        for (const QList<QVariant>& signal : itemsToTab) {
            items << signal.at(0).toStringList();
            if (signal.at(1).toString() != QLatin1String("tab"))
                items << QStringLiteral("<wrong tab>");
        }
        return items;
    }
};

// Waits for a file that a child process waits for, so that the test decides when it goes on.
QString goFile()
{
    // init removes this file before each test, so a file left by an earlier test cannot release a
    // child early.
    return QDir::currentPath() + QStringLiteral("/go");
}

void letChildGoOn()
{
    // Opening for writing creates the file, and the QFile closes it when it goes out of scope; a
    // failed open fails the running test.
    QFile file(goFile());
    QVERIFY(file.open(QIODevice::WriteOnly));
}

// A shell snippet that waits until the test creates the go file.
QString waitForGo()
{
    // The loop polls every 10 ms, so the child pauses between two writes and the test can make
    // sure they reach the action in separate reads.
    return QStringLiteral("while [ ! -e ") + goFile() + QStringLiteral(" ]; do sleep 0.01; done");
}

} // namespace

class TestAction : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test function.
    void init() { QFile::remove(goFile()); }

    void parser_data()
    {
        // Each row gives the text, the captured texts used for %N, and the expected lines: a list
        // of lines, each a pipeline of commands, each a list of words.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("captured");
        QTest::addColumn<CommandLines>("lines");
        const QStringList none;
        // '|' splits commands within a line and ';' starts a new line, so "a b|c d;e" gives the
        // pipeline {a b},{c d} and then a line {e}.
        QTest::newRow("pipe and second line") << "a b|c d;e" << none
                                              << CommandLines {{{"a", "b"}, {"c", "d"}}, {{"e"}}};
        QTest::newRow("quotes and an empty quoted word") << "'x y' \"\" z" << none << CommandLines {{{"x y", "", "z"}}};
        QTest::newRow("closing quote ends the word") << "a'b'c" << none << CommandLines {{{"ab", "c"}}};
        QTest::newRow("separators inside quotes") << "'a|b;c\nd e'" << none << CommandLines {{{"a|b;c\nd e"}}};
        QTest::newRow("escaped blank and n") << "a\\ b c\\nd" << none << CommandLines {{{"a b", "c\nd"}}};
        QTest::newRow("escaped tab and quote") << "\\t\\'x" << none << CommandLines {{{"\t'x"}}};
        QTest::newRow("backslash inside quotes") << "\"a\\\"b\"" << none << CommandLines {{{"a\"b"}}};
        QTest::newRow("backslash at the end of a line") << "a \\\nb" << none << CommandLines {{{"a", "b"}}};
        // Line feeds also end a line; empty lines and empty commands between separators are
        // dropped.
        QTest::newRow("line feeds and empty lines") << "a\n\n;b |  | c" << none << CommandLines {{{"a"}}, {{"b"}, {"c"}}};
        // %N takes the captured text at position N, here %1 gives "A" and %2 gives "B".
        QTest::newRow("captured texts") << "%1-%2" << QStringList {"A", "B"} << CommandLines {{{"A-B"}}};
        QTest::newRow("escaped percent") << "\\%1" << QStringList {"A"} << CommandLines {{{"%1"}}};
        // Only one digit after the percent names a capture: "%12" is capture 1, which is "A",
        // followed by a literal "2".
        QTest::newRow("digit after a capture") << "%12" << QStringList {"A"} << CommandLines {{{"A2"}}};
        // A capture past the end of the list becomes empty text, leaving "xy".
        QTest::newRow("missing capture") << "x%9y" << QStringList {"A"} << CommandLines {{{"xy"}}};
        QTest::newRow("capture inside quotes") << "'%1 b'" << QStringList {"a"} << CommandLines {{{"a b"}}};
        QTest::newRow("capture with blanks is one word") << "echo %1" << QStringList {"a b"} << CommandLines {{{"echo", "a b"}}};
        QTest::newRow("percent and a letter") << "%s" << QStringList {"A"} << CommandLines {{{"%s"}}};
        // Everything after the label, line feeds included, is one script argument; captured texts
        // from position 1 on follow as further arguments, so "y" is added and "x" is not.
        QTest::newRow("python label") << "python:print(1)\nprint(2)" << QStringList {"x", "y"}
                                      << CommandLines {{{"python", "-c", "print(1)\nprint(2)", "y"}}};
        QTest::newRow("bash label after a pipe") << "ls|bash:echo a | tr a b\necho c" << none
                                                 << CommandLines {{{"ls"}, {"bash", "-c", "--", "echo a | tr a b\necho c", "--"}}};
        // With captures "0","1","2" the sh line gets "1" and "2" after the closing "--"; the
        // earlier "a" line is untouched.
        QTest::newRow("sh label on a second line") << "a;sh:x" << QStringList {"0", "1", "2"}
                                                   << CommandLines {{{"a"}}, {{"sh", "-c", "--", "x", "--", "1", "2"}}};
        QTest::newRow("perl label") << "perl:p" << none << CommandLines {{{"perl", "-e", "p", "--"}}};
        QTest::newRow("ruby label") << "ruby:r" << none << CommandLines {{{"ruby", "-e", "r", "--"}}};
        QTest::newRow("own label") << "wexlo:show" << none << CommandLines {{{"wexlo", "eval", "--", "show"}}};
        // A label only counts when it starts a command and is followed by a script; otherwise the
        // word stays as written.
        QTest::newRow("label without a script") << "bash:" << none << CommandLines {{{"bash:"}}};
        QTest::newRow("label in a word") << "xsh:y" << none << CommandLines {{{"xsh:y"}}};
        QTest::newRow("label after a word") << "a sh:y" << none << CommandLines {{{"a", "sh:y"}}};
        // A word ending in a colon, followed by a line feed, takes the rest of the text,
        // separators and the final line feed included, as one argument.
        QTest::newRow("colon and line feed") << "run:\nall | the; rest\n" << none << CommandLines {{{"run", "all | the; rest\n"}}};
        // Empty text and text made only of separators both give no lines.
        QTest::newRow("empty") << "" << none << CommandLines {};
        QTest::newRow("blanks only") << " \t\n ; | " << none << CommandLines {};
    }
    void parser()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, captured);
        QFETCH(CommandLines, lines);
        // parseCommandLine is static, so no Action is needed to test it.
        QCOMPARE(Action::parseCommandLine(text, captured), lines);
    }

    // The text form reads back to the same lines (a second line begins with '|').
    void commandText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("commandText");
        // Commands of a line are joined by '|' and each further line begins with a line feed and
        // '|'.
        QTest::newRow("pipe and line") << "a b|c d;e" << "a b|c d\n|e";
        // Blanks around a command are not kept in the text form.
        QTest::newRow("one command") << "  cat  " << "cat";
        QTest::newRow("three lines") << "a;b;c" << "a\n|b\n|c";
        QTest::newRow("empty") << "" << "";
    }
    void commandText()
    {
        QFETCH(QString, text);
        QFETCH(QString, commandText);
        Action action;
        action.setCommandText(text);
        QCOMPARE(action.commandText(), commandText);
        Action again;
        again.setCommandText(action.commandText());
        // The round trip compares parsed lines, not text, since only the lines have to survive.
        QCOMPARE(again.commandLines(), action.commandLines());
    }

    void commandArguments()
    {
        Action action;
        // The words are taken as given, so "a b" stays one word without quotes, in one line with
        // one command.
        action.setCommandArguments({QStringLiteral("a b"), QStringLiteral("c")});
        QCOMPARE(action.commandLines(), (CommandLines {{{"a b", "c"}}}));
    }

    void inputFromData()
    {
        const QVariantMap data {{mimeText, QByteArray("text")}, {mimeHtml, QByteArray("<b>x</b>")}};
        Action action;
        // The input is the data stored under the chosen format, and that format is the only input
        // format.
        action.setInputFromData(data, mimeHtml);
        QCOMPARE(action.input(), QByteArray("<b>x</b>"));
        QCOMPARE(action.inputFormats(), QStringList {mimeHtml});
        // A format missing from the data leaves the input empty.
        action.setInputFromData(data, QStringLiteral("image/png"));
        QVERIFY(action.input().isEmpty());
        // With mimeItems the input formats list every format of the data.
        action.setInputFromData(data, mimeItems);
        QCOMPARE(action.inputFormats(), (QStringList {mimeHtml, mimeText}));
    }

    void pipelineOfThree()
    {
        // The first tr turns the blanks into line feeds and the second upper-cases, so the last
        // process prints three lines.
        Run run(QStringLiteral("printf 'one two three' | tr ' ' '\\n' | tr a-z A-Z"), mimeText);
        // Without a separator each line's output is one item, as in linesInTurn; with "\n" the
        // text ONE\nTWO\nTHREE becomes three items.
        run.action->setItemSeparator(QRegExp(QStringLiteral("\n")));
        QVERIFY(run.runToEnd());
        QCOMPARE(run.tabItems(), (QStringList {"ONE", "TWO", "THREE"}));
        QCOMPARE(run.finished.count(), 1);
        QCOMPARE(run.started.count(), 1);
        QVERIFY(!run.action->actionFailed());
        QCOMPARE(run.action->exitCode(), 0);
    }

    // Lines run one after another, each delivering its own output; the start is reported once.
    void linesInTurn()
    {
        // Three lines, since both ';' and a line feed end one: "printf first", "printf second |
        // cat" and "printf third", each giving one item.
        Run run(QStringLiteral("printf first; printf second | cat\nprintf third"), mimeText);
        QVERIFY(run.runToEnd());
        QCOMPARE(run.itemsToTab.count(), 3);
        QCOMPARE(run.tabItems(), (QStringList {"first", "second", "third"}));
        QCOMPARE(run.started.count(), 1);
        QCOMPARE(run.finished.count(), 1);
    }

    // The input goes to the first process of every line, in slices, through pipes far smaller
    // than the input.
    void largeInput()
    {
        QByteArray input;
        // About 3 MiB of numbered lines, far more than a pipe holds, so writing and reading must
        // overlap.
        for (int i = 0; input.size() < 3 * 1024 * 1024; ++i)
            input += QByteArray::number(i) + '\n';
        // Both lines begin with cat, so the whole input has to reach each; this output format
        // arrives through newItem as bytes.
        Run run(QStringLiteral("cat | cat; cat"), QStringLiteral("application/octet-stream"));
        run.action->setInput(input);
        QVERIFY(run.runToEnd());
        QCOMPARE(run.itemToTab.count(), 2);
        QCOMPARE(run.itemToTab.at(0).at(0).toByteArray().size(), input.size());
        QCOMPARE(run.itemToTab.at(0).at(0).toByteArray(), input);
        QCOMPARE(run.itemToTab.at(1).at(0).toByteArray(), input);
        QCOMPARE(run.itemToTab.at(0).at(1).toString(), QStringLiteral("application/octet-stream"));
    }

    // A program that ends without reading its input has not failed, however much input was
    // left unwritten.
    void inputNotRead()
    {
        // The first line ends without reading its 4 MiB input, and the second closes its standard
        // input before printing.
        Run run(QStringLiteral("sh -c 'exit 0'; sh -c 'exec <&-; printf x'"), mimeText);
        run.action->setInput(QByteArray(4 * 1024 * 1024, 'i'));
        QVERIFY(run.runToEnd());
        QVERIFY2(!run.action->actionFailed(), qPrintable(run.action->errorString()));
        QCOMPARE(run.action->exitCode(), 0);
        // Only the second line prints, so exactly one item "x" is expected.
        QCOMPARE(run.tabItems(), QStringList {"x"});
    }

    void emptyInputClosesTheInput()
    {
        // No input is set; cat ends only if its standard input is closed, otherwise runToEnd would
        // hit the limit.
        Run run(QStringLiteral("cat"), mimeText);
        QVERIFY(run.runToEnd());
        QCOMPARE(run.itemsToTab.count(), 0);
        QCOMPARE(run.action->exitCode(), 0);
    }

    // Items are delivered as soon as a separator has been read; the rest at the end of the line.
    void itemsSplitAcrossReads()
    {
        // The child prints "a\nb", waits for the go file, then prints "c\n\nd".
        Run run(QStringLiteral("sh -c 'printf \"a\\nb\"; ") + waitForGo() + QStringLiteral("; printf \"c\\n\\nd\"'"), mimeText);
        run.action->setItemSeparator(QRegExp(QStringLiteral("\n")));
        run.action->startProcess();
        QVERIFY(run.itemsToTab.wait(waitLimit));
        // After the first read only "a" is complete; "b" has no separator yet and is held while
        // the action runs.
        QCOMPARE(run.tabItems(), QStringList {"a"});
        QVERIFY(run.action->isRunning());
        letChildGoOn();
        QVERIFY(run.waitForEnd());
        // The held "b" joins "c", two separators in a row give an empty item, and the trailing "d"
        // comes when the line ends.
        QCOMPARE(run.tabItems(), (QStringList {"a", "bc", "", "d"}));
    }

    // A character split between two reads of the same channel survives whole; an unfinished one
    // at the end becomes one replacement character.
    void characterSplitBetweenReads_data()
    {
        QTest::addColumn<QString>("redirect");
        QTest::newRow("standard output") << "";
        QTest::newRow("standard error") << " >&2";
    }
    void characterSplitBetweenReads()
    {
        QFETCH(QString, redirect);
        // Backslashes are doubled: the command parser resolves escapes inside quotes too.
        Run run(QStringLiteral("sh -c 'printf \"\\\\303\"") + redirect + QStringLiteral("; ") + waitForGo()
                + QStringLiteral("; printf \"\\\\251 \\\\342\\\\202\"") + redirect
                + QStringLiteral("; printf \"\\\\254\\\\342\"") + redirect + QStringLiteral("'"),
            mimeText);
        run.action->startProcess();
        // Just after startProcess the single command is the action's only QProcess child; the spy
        // on it shows when the first chunk has been read.
        const auto processes = run.action->findChildren<QProcess*>();
        QCOMPARE(processes.size(), 1);
        const bool toError = !redirect.isEmpty();
        QSignalSpy firstRead(processes.first(), toError ? &QProcess::readyReadStandardError : &QProcess::readyReadStandardOutput);
        // The child is released only after its first write has been signalled, so the later bytes
        // come in a separate read.
        QVERIFY(firstRead.wait(waitLimit));
        letChildGoOn();
        QVERIFY(run.waitForEnd());
        // The expected text holds the split first character whole and ends in U+FFFD for the
        // unfinished sequence.
        const QString expected = QStringLiteral("\u00e9 \u20ac\ufffd");
        if (toError) {
            // Error output has no replacement character at its end, and nothing on standard error
            // becomes an item.
            QCOMPARE(run.action->errorOutput(), QStringLiteral("\u00e9 \u20ac"));
            QVERIFY(run.tabItems().isEmpty());
        } else {
            QCOMPARE(run.tabItems(), QStringList {expected});
        }
    }

    void rawOutput()
    {
        // Escapes are doubled for the parser; the raw format passes the bytes on unchanged,
        // including zero bytes.
        Run run(QStringLiteral("printf '\\\\000\\\\001\\\\377'"), QStringLiteral("application/x-raw"));
        QVERIFY(run.runToEnd());
        QCOMPARE(run.itemToTab.count(), 1);
        // The explicit size keeps the leading zero byte in the expected array.
        QCOMPARE(run.itemToTab.first().at(0).toByteArray(), QByteArray("\0\1\xff", 3));
        QCOMPARE(run.itemToTab.first().at(1).toString(), QStringLiteral("application/x-raw"));
        QCOMPARE(run.itemToTab.first().at(2).toString(), QStringLiteral("tab"));
    }

    // Items go to the model index when it is valid, over the tab.
    void outputToAnIndex()
    {
        QStandardItemModel model;
        model.appendRow(new QStandardItem(QStringLiteral("row")));
        Run run(QStringLiteral("printf 'x\\ny'; printf z"), mimeText);
        run.action->setItemSeparator(QRegExp(QStringLiteral("\n")));
        // A valid index from a real model makes the action send items there instead of to the tab.
        run.action->setIndex(model.index(0, 0));
        QVERIFY(run.runToEnd());
        QCOMPARE(run.itemsToTab.count(), 0);
        // Three deliveries: x and y from the separator in the first line, z from the second line.
        QCOMPARE(run.itemsToIndex.count(), 3);
        QCOMPARE(run.itemsToIndex.at(0).at(0).toStringList(), QStringList {"x"});
        QCOMPARE(run.itemsToIndex.at(1).at(0).toStringList(), QStringList {"y"});
        QCOMPARE(run.itemsToIndex.at(2).at(0).toStringList(), QStringList {"z"});
        QCOMPARE(run.itemsToIndex.at(0).at(1).value<QModelIndex>(), model.index(0, 0));

        // Raw output goes to the index through the single-item signal as well.
        Run raw(QStringLiteral("printf r"), QStringLiteral("application/x-raw"));
        raw.action->setIndex(model.index(0, 0));
        QVERIFY(raw.runToEnd());
        QCOMPARE(raw.itemToTab.count(), 0);
        QCOMPARE(raw.itemToIndex.count(), 1);
    }

    void noTargetNoItems_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("tab");
        QTest::newRow("text, no target") << mimeText << "";
        QTest::newRow("raw, no target") << "application/x-raw" << "";
        // An empty format with a tab means the output is never read.
        QTest::newRow("output not read") << "" << "tab";
    }
    void noTargetNoItems()
    {
        QFETCH(QString, format);
        QFETCH(QString, tab);
        Run run(QStringLiteral("printf 'a\\nb\\nc'"), format, tab);
        run.action->setItemSeparator(QRegExp(QStringLiteral("\n")));
        QVERIFY(run.runToEnd());
        // No spy of the four may record anything, and the run still counts as a success.
        QCOMPARE(run.itemsToTab.count() + run.itemsToIndex.count() + run.itemToTab.count() + run.itemToIndex.count(), 0);
        QVERIFY(!run.action->actionFailed());
        QCOMPARE(run.action->exitCode(), 0);
    }

    // A program may print much more than a pipe holds while its output is not read.
    void outputNotReadDoesNotBlockOrBreakTheProgram()
    {
        // With no output format the action does not read standard output, yet 3,000,000 bytes from
        // head must not block the child, and its error output is still collected.
        Run run(QStringLiteral("sh -c 'yes | head -c 3000000; printf end >&2'"), QString());
        QVERIFY(run.runToEnd());
        QVERIFY(!run.action->actionFailed());
        QCOMPARE(run.action->exitCode(), 0);
        QCOMPARE(run.action->errorOutput(), QStringLiteral("end"));
    }

    // Failures: each ends the action exactly once, with its failure and exit code as the rules say.
    void failures_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<int>("exitCode"); // -1: not a normal exit, no code to compare
        QTest::addColumn<bool>("errorText");
        // A program that cannot start fails the action with an error text, while the exit code
        // stays 0.
        QTest::newRow("missing program") << "no-such-program-qv" << true << 0 << true;
        QTest::newRow("missing program first in a pipe") << "no-such-program-qv | cat" << true << 0 << true;
        QTest::newRow("missing program last in a pipe") << "printf x | no-such-program-qv" << true << 0 << true;
        QTest::newRow("missing program stops the next line") << "no-such-program-qv; printf x" << true << 0 << true;
        // The shell kills itself with SIGSEGV, an abnormal exit, so the exit code is not compared.
        QTest::newRow("crash") << "sh -c 'kill -SEGV $$'" << true << -1 << true;
        // A nonzero exit code alone is reported but is not a failure.
        QTest::newRow("exit code") << "sh -c 'exit 3'" << false << 3 << false;
        QTest::newRow("false") << "false" << false << 1 << false;
        // Only the last line's exit code counts: false gives 1, then printf gives 0.
        QTest::newRow("last line counts") << "false; printf x" << false << 0 << false;
        QTest::newRow("last process counts") << "false | cat" << false << 0 << false;
    }
    void failures()
    {
        QFETCH(QString, command);
        QFETCH(bool, failed);
        QFETCH(int, exitCode);
        QFETCH(bool, errorText);
        Run run(command, mimeText);
        QVERIFY(run.runToEnd());
        QCOMPARE(run.finished.count(), 1);
        QCOMPARE(run.action->actionFailed(), failed);
        if (exitCode >= 0)
            QCOMPARE(run.action->exitCode(), exitCode);
        QCOMPARE(!run.action->errorString().isEmpty(), errorText);
        // Only for this row: the failed start stops the next line, so printf never delivers an
        // item.
        if (QByteArray(QTest::currentDataTag()) == "missing program stops the next line")
            QCOMPARE(run.itemsToTab.count(), 0);
    }

    // Upstream processes that end after the line (terminated by the one behind them, or killed
    // when the line is released) report nothing to the action.
    void finishedExactlyOnce_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("items");
        // Without a separator head's output keeps its line feed, so the item is "y\n"; the yes in
        // front of it ends after the line.
        QTest::newRow("yes | head as the last line") << "printf a; yes | head -1" << QStringList {"a", "y\n"};
        QTest::newRow("yes | head alone") << "yes | head -2" << QStringList {"y\ny\n"};
        QTest::newRow("yes | head | cat") << "yes | head -1 | cat" << QStringList {"y\n"};
        QTest::newRow("two lines of yes | head") << "yes | head -1; yes n | head -1" << QStringList {"y\n", "n\n"};
    }
    void finishedExactlyOnce()
    {
        QFETCH(QString, command);
        QFETCH(QStringList, items);
        Run run(command, mimeText);
        QVERIFY(run.runToEnd());
        QCOMPARE(run.finished.count(), 1);
        // The finished signal carries the action itself.
        QCOMPARE(run.finished.first().at(0).value<Action*>(), run.action.get());
        QCOMPARE(run.tabItems(), items);
    }

    void standardErrorCollected()
    {
        // Error output of the first and last process of the pipeline and of a second line is
        // joined in that order, while standard output passes through cat.
        Run run(QStringLiteral("sh -c 'printf one >&2; printf out' | sh -c 'cat; printf \" two\" >&2'; sh -c 'printf \" three\" >&2'"), mimeText);
        QVERIFY(run.runToEnd());
        QCOMPARE(run.action->errorOutput(), QStringLiteral("one two three"));
        QCOMPARE(run.tabItems(), QStringList {"out"});
    }

    // The id reaches every child as WEXLO_ACTION_ID, 64-bit and decimal, and finds the action's
    // data through the registry; a destroyed action's id finds nothing and is never given again.
    void registryThroughTheEnvironment()
    {
        // The parser leaves "%s" alone, since only a digit after a percent names a capture.
        Run run(QStringLiteral("sh -c 'printf %s \"$WEXLO_ACTION_ID\"'"), mimeText);
        // The id is also a dynamic property of type ULongLong on the action.
        const QVariant property = run.action->property("WEXLO_ACTION_ID");
        QCOMPARE(property.userType(), int(QMetaType::ULongLong));
        QCOMPARE(property.toULongLong(), run.action->id());
        // The data is set before the run, so the registry holds it under the id the child prints.
        run.action->setData({{QStringLiteral("k"), QStringLiteral("v")}});
        QVERIFY(run.runToEnd());
        QCOMPARE(run.tabItems().size(), 1);
        bool ok = false;
        const quint64 id = run.tabItems().first().toULongLong(&ok);
        QVERIFY(ok);
        QCOMPARE(id, run.action->id());
        QCOMPARE(Action::actionData(id), (QVariantMap {{QStringLiteral("k"), QStringLiteral("v")}}));

        QSignalSpy changed(run.action.get(), &Action::dataChanged);
        // A change made through the registry emits dataChanged once; setting the same map again
        // emits nothing.
        Action::setActionData(id, {{QStringLiteral("k"), QStringLiteral("w")}});
        QCOMPARE(changed.count(), 1);
        QCOMPARE(run.action->data(), (QVariantMap {{QStringLiteral("k"), QStringLiteral("w")}}));
        Action::setActionData(id, {{QStringLiteral("k"), QStringLiteral("w")}});
        QCOMPARE(changed.count(), 1);

        // Destroying the action removes its entry; a new action gets a larger id, and writing to
        // the old id does not reach it.
        run.action.reset();
        QVERIFY(Action::actionData(id).isEmpty());
        Action later;
        QVERIFY(later.id() > id);
        Action::setActionData(id, {{QStringLiteral("k"), QStringLiteral("x")}});
        QVERIFY(later.data().isEmpty());
    }

    void registryFromThreads()
    {
        Action action;
        action.setData({{QStringLiteral("n"), 0}});
        QSignalSpy changed(&action, &Action::dataChanged);
        std::vector<std::unique_ptr<QThread>> threads;
        for (int t = 0; t < 4; ++t) {
            // Four threads each do 200 rounds of writing, reading and creating a short-lived
            // Action, so registry changes and id assignment run at the same time; each thread
            // writes its own values, t*1000 + i.
            threads.emplace_back(QThread::create([id = action.id(), t] {
                for (int i = 0; i < 200; ++i) {
                    Action::setActionData(id, {{QStringLiteral("n"), t * 1000 + i}});
                    Action::actionData(id);
                    Action local;
                }
            }));
            threads.back()->start();
        }
        for (auto& thread : threads)
            QVERIFY(thread->wait(waitLimit));
        // At least one change must reach the action, and at the end the registry and the action
        // hold the same data.
        QVERIFY(changed.count() > 0);
        QCOMPARE(Action::actionData(action.id()), action.data());
    }

    void ownProgram()
    {
        Run run(QStringLiteral("wexlo -functions"), mimeText);
        QVERIFY(run.runToEnd());
        // On failure the message joins the items with '|' and adds the error string.
        QVERIFY2(!run.tabItems().isEmpty() && run.tabItems().first().contains(QStringLiteral("ownProgram()")),
            qPrintable(run.tabItems().join(QLatin1Char('|')) + run.action->errorString()));
    }

    void noLinesFinishesAtOnce()
    {
        // Only separators give no lines, so startProcess finishes before it returns: finished once
        // and started never.
        Run run(QStringLiteral(" ; "), mimeText);
        run.action->startProcess();
        QCOMPARE(run.finished.count(), 1);
        QCOMPARE(run.started.count(), 0);
        QVERIFY(!run.action->isRunning());
        // With nothing run, waiting for a start fails and waiting for the end succeeds at once.
        QVERIFY(!run.action->waitForStarted(10));
        QVERIFY(run.action->waitForFinished(10));
    }

    void waitsAndTermination()
    {
        // yes never ends on its own, and printf next is a second line.
        Run run(QStringLiteral("yes; printf next"), mimeText);
        run.action->startProcess();
        QVERIFY(run.action->waitForStarted(waitLimit));
        QVERIFY(run.action->isRunning());
        // While yes runs, a 10 ms wait for the end must fail.
        QVERIFY(!run.action->waitForFinished(10));
        // Terminating ends only the line that is running; the action counts as failed, yet the
        // next line still runs.
        run.action->terminate();
        // The terminated line ends; the next one runs.
        QVERIFY(run.waitForEnd());
        QVERIFY(run.action->actionFailed());
        // The items from yes come first, so the last item is the output of the next line.
        QCOMPARE(run.tabItems().last(), QStringLiteral("next"));
        QCOMPARE(run.finished.count(), 1);
    }
};

KIT_TEST_MAIN(TestAction)
#include "tst_action.moc"
