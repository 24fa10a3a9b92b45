/*
 * Tests queued commands one at a time against a data map by running each match command as a child
 * Action. startNext builds the action from the data's text, and actionFinished turns its failure
 * flag and exit code into a verdict. m_abort drops the verdict of a test already running when
 * abort() or setCommands() came in between. m_restart remembers a start() made during a test, so
 * the next test begins only after the running one has finished.
 */
#include "commands/CommandTester.h"

#include "clipboard/ClipboardData.h"
#include "commands/Action.h"

namespace {
// Registering at static initialisation lets Command go through queued signals; the constant only
// exists to run the call.
const int s_commandTypeId = qRegisterMetaType<Command>("Command");
}

CommandTester::CommandTester(QObject* parent)
    : QObject(parent)
{
    Q_UNUSED(s_commandTypeId)
}

CommandTester::~CommandTester() = default;

void CommandTester::setCommands(const QList<Command>& commands, const QVariantMap& data)
{
    abort();
    m_commands = commands;
    m_data = data;
}

void CommandTester::abort()
{
    m_commands.clear();
    m_data.clear();
    m_abort = true;
    m_restart = false;
}

bool CommandTester::hasCommands() const
{
    return !m_commands.isEmpty();
}

bool CommandTester::isIdle() const
{
    return !m_action;
}

void CommandTester::followAction(Action* action)
{
    connect(action, &QObject::destroyed, this, &CommandTester::start);
    connect(action, &Action::dataChanged, this, &CommandTester::setData);
}

void CommandTester::passFirst(bool passed)
{
    if (!m_commands.isEmpty())
        emit commandPassed(m_commands.takeFirst(), passed);
}

void CommandTester::start()
{
    if (m_action)
        m_restart = true;
    else
        startNext();
}

void CommandTester::startNext()
{
    m_abort = false;
    m_restart = false;

    if (m_commands.isEmpty())
        return;

    // Such a command passes without a process, and nothing further starts, so the caller must call
    // start() again for the next one.
    if (m_commands.first().matchCommand.isEmpty()) {
        emit commandPassed(m_commands.takeFirst(), true);
        return;
    }

    m_action = new Action(this);
    const QString text = textFromData(m_data);
    m_action->setInput(text.toUtf8());
    m_action->setData(m_data);
    // The text is both the process input and the captured text that replaces "%1" in the match
    // command.
    m_action->setCommandText(m_commands.first().matchCommand, QStringList {text});
    connect(m_action, QOverload<Action*>::of(&Action::actionFinished), this, &CommandTester::actionFinished);
    m_action->startProcess();
}

void CommandTester::actionFinished()
{
    // Only the current action's finish counts; a stale or replaced action is ignored.
    if (!m_action || sender() != m_action)
        return;

    const bool passed = !m_action->actionFailed() && m_action->exitCode() == 0;
    m_action->deleteLater();
    m_action = nullptr;

    // m_abort stays set until startNext, so a verdict for a queue replaced mid-test is never
    // reported.
    if (!m_abort && !m_commands.isEmpty())
        emit commandPassed(m_commands.takeFirst(), passed);
    // Without a start() during the test, the tester stays idle here; abort() also clears this
    // request.
    if (m_restart)
        startNext();
}

void CommandTester::setData(const QVariantMap& data)
{
    if (!m_abort)
        m_data = data;
}
