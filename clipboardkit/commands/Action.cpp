/*
 * Runs an action's command text as command lines, one after another, each line a pipeline of
 * QProcess objects in which each process's standard output feeds the next. parseCommandLine turns
 * the text into lines. startProcess starts the next line when the previous line's last process
 * finishes, and writeInput feeds the input to each line's first process. readOutput collects the
 * last process's output either as text items split by the separator or as raw bytes, which go out
 * through newItems or newItem. A mutex-guarded registry of live actions, keyed by an id that child
 * processes also get as WEXLO_ACTION_ID, lets actionData and setActionData reach an action's data
 * by id.
 */
#include "commands/Action.h"

#include "clipboard/ClipboardData.h"

#include <QCoreApplication>
#include <QMutex>
#include <QPointer>
#include <QProcessEnvironment>
#include <QTextCodec>
#include <QTextDecoder>

#include <algorithm>
#include <atomic>

namespace {

// Every constructed and not yet destroyed action, in construction order.
std::vector<Action*> s_runningActions;
// Guards s_runningActions; findAction expects the caller to hold it.
QMutex s_runningActionsMutex;

// Pre-incremented in the constructor, so the first id is 1 and 0 never names an action.
std::atomic<quint64> s_lastActionId {0};

constexpr int inputChunkSize = 4096;

// A label prefix and the words put around the script: parseCommandLine builds wordsBefore, the
// script, wordsAfter and then the captured texts after the first.
struct ScriptLabel {
    const char* label;
    QStringList wordsBefore;
    QStringList wordsAfter;
};

// Interpreters that take the rest of the command text as one script.
const std::vector<ScriptLabel>& scriptLabels()
{
    // "bash:echo $1" with captured texts ["all", "x"] becomes ["bash", "-c", "--", "echo $1",
    // "--", "x"]; bash -c makes the word after the script $0, so the captured texts start at $1.
    static const std::vector<ScriptLabel> labels {
        {"wexlo:", {"wexlo", "eval", "--"}, {}},
        {"sh:", {"sh", "-c", "--"}, {"--"}},
        {"bash:", {"bash", "-c", "--"}, {"--"}},
        {"perl:", {"perl", "-e"}, {"--"}},
        {"python:", {"python", "-c"}, {}},
        {"ruby:", {"ruby", "-e"}, {"--"}},
    };
    return labels;
}

// Linear search; the caller must hold s_runningActionsMutex.
Action* findAction(quint64 id)
{
    for (Action* action : s_runningActions) {
        if (action->id() == id)
            return action;
    }
    return nullptr;
}

// Writes the input in slices, keeping the event loop turning while the pipe takes them, and
// closes the write channel after the last one. Touches nothing but the process: the action may
// go away while events are processed.
void writeInputInChunks(const QPointer<QProcess>& process, const QByteArray& input)
{
    if (!process)
        return;
    // Empty input closes the write channel at once, so a program that reads standard input sees
    // end of file instead of waiting.
    if (input.isEmpty()) {
        process->closeWriteChannel();
        return;
    }
    for (int offset = 0; offset < input.size(); offset += inputChunkSize) {
        process->write(input.constData() + offset, qMin(inputChunkSize, input.size() - offset));
        // waitForBytesWritten(0) reports progress without blocking, and events are processed while
        // there is progress; the pointer is checked again because that processing may delete the
        // process.
        while (process && process->waitForBytesWritten(0))
            QCoreApplication::processEvents();
        // A process that went away or ended takes no more input.
        if (!process || process->state() == QProcess::NotRunning)
            return;
    }
    // Once the buffered data has been written, the program sees end of file.
    process->closeWriteChannel();
}

std::unique_ptr<QTextDecoder> newUtf8Decoder()
{
    return std::make_unique<QTextDecoder>(QTextCodec::codecForName("UTF-8"));
}

// What the decoder holds of an unfinished character, when no more bytes will come.
QString finishDecoding(const QTextDecoder& decoder)
{
    // One replacement character stands for the bytes of an incomplete trailing UTF-8 sequence,
    // e.g. output cut after the first byte of "é".
    return decoder.needsMoreData() ? QString(QChar::ReplacementCharacter) : QString();
}

} // namespace

Action::Action(QObject* parent)
    : QObject(parent)
    , m_id(++s_lastActionId)
{
    setProperty("WEXLO_ACTION_ID", QVariant::fromValue<quint64>(m_id));
    // Registration and removal take the mutex, so actionData and setActionData never see a
    // half-updated list.
    QMutexLocker lock(&s_runningActionsMutex);
    s_runningActions.push_back(this);
}

Action::~Action()
{
    // The processes are deleted with this object; what they signal while they die is not heard.
    for (QProcess* process : m_processes)
        process->disconnect(this);
    // Records the last exit code and failure while the processes still exist.
    releaseProcesses();
    QMutexLocker lock(&s_runningActionsMutex);
    const auto it = std::find(s_runningActions.begin(), s_runningActions.end(), this);
    if (it != s_runningActions.end())
        s_runningActions.erase(it);
}

QString Action::commandText() const
{
    QString text;
    for (const CommandLine& line : m_commandLines) {
        for (const Command& command : line) {
            if (!text.isEmpty())
                text.append(QLatin1Char('|'));
            // Words are joined by single spaces with no quotes or escapes restored.
            text.append(command.join(QLatin1Char(' ')));
        }
        text.append(QLatin1Char('\n'));
    }
    return text.trimmed();
}

void Action::setCommandText(const QString& commandText, const QStringList& capturedTexts)
{
    m_commandLines = parseCommandLine(commandText, capturedTexts);
}

void Action::setCommandArguments(const QStringList& arguments)
{
    // One line with one command; the arguments are used as given, with no quoting, substitution or
    // script labels.
    m_commandLines = {CommandLine {arguments}};
}

void Action::setInputFromData(const QVariantMap& data, const QString& inputFormat)
{
    // For whole items only the format list is set; the input bytes stay as they were.
    if (inputFormat == mimeItems) {
        m_inputFormats = data.keys();
    } else {
        // A format missing from the map gives empty input, which closes the first process's write
        // channel at once.
        m_input = data.value(inputFormat).toByteArray();
        m_inputFormats = QStringList {inputFormat};
    }
}

bool Action::hasTextOutput() const
{
    return m_outputFormat == mimeText;
}

void Action::startProcess()
{
    // Releases the previous line first, so m_exitCode and m_failed describe the last line that
    // ran.
    releaseProcesses();

    // With no line left, which includes empty command text, the action finishes here without
    // starting anything.
    if (m_currentLine + 1 >= m_commandLines.size()) {
        emit actionFinished(this);
        return;
    }
    ++m_currentLine;
    const CommandLine commands = m_commandLines.at(m_currentLine);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("WEXLO_ACTION_ID"), QString::number(m_id));

    for (int i = 0; i < commands.size(); ++i) {
        auto* process = new QProcess(this);
        m_processes.push_back(process);
        process->setProcessEnvironment(environment);
        // Error output is read from every process of the pipeline, while only the last process
        // drives start, output and finish.
        connect(process, &QProcess::errorOccurred, this, QOverload<QProcess::ProcessError>::of(&Action::actionError));
        connect(process, &QProcess::readyReadStandardError, this, &Action::actionErrorOutput);
    }

    for (size_t i = 1; i < m_processes.size(); ++i) {
        m_processes[i - 1]->setStandardOutputProcess(m_processes[i]);
        // When a downstream process ends, its upstream neighbour is terminated; for "a | b", b
        // finishing terminates a, so a is not left running with no reader.
        connect(m_processes[i], QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished),
            m_processes[i - 1], &QProcess::terminate);
    }

    QProcess* first = m_processes.front();
    QProcess* last = m_processes.back();
    connect(last, &QProcess::started, this, QOverload<>::of(&Action::actionStarted));
    connect(last, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
        QOverload<>::of(&Action::actionFinished));
    connect(last, &QProcess::readyReadStandardOutput, this, &Action::actionOutput);
    // Queued, so the input is written only after control returns to the event loop, when the whole
    // line has been started.
    connect(first, &QProcess::started, this, &Action::writeInput, Qt::QueuedConnection);

    // With no output format, the last process's output is discarded.
    if (m_outputFormat.isEmpty())
        last->closeReadChannel(QProcess::StandardOutput);

    // Copies of the pointers: a process that fails to start at once may release the line.
    const std::vector<QProcess*> processes = m_processes;
    for (size_t i = 0; i < processes.size(); ++i)
        startCommandProcess(processes[i], commands.at(int(i)));
}

void Action::startCommandProcess(QProcess* process, const Command& words)
{
    // An empty command gives an empty program name; start then fails and errorOccurred reports it.
    QString program = words.value(0);
    // "wexlo" runs this application's own executable instead of a program found on PATH.
    if (program == QLatin1String("wexlo"))
        program = QCoreApplication::applicationFilePath();
    process->start(program, words.mid(1), QIODevice::ReadWrite);
}

bool Action::isRunning() const
{
    // Only the last process of the current line counts; after the last line has been released this
    // is false.
    return !m_processes.empty() && m_processes.back()->state() != QProcess::NotRunning;
}

bool Action::waitForStarted(int msecs)
{
    if (m_processes.empty())
        return false;
    return m_processes.back()->waitForStarted(msecs);
}

bool Action::waitForFinished(int msecs)
{
    QPointer<Action> self(this);
    // Pending events are processed first; they may finish the action or delete it, and a deleted
    // action counts as finished.
    QCoreApplication::processEvents();
    if (!self || m_processes.empty())
        return true;
    // Waits on the current line's last process only; later lines are started from its finished
    // signal.
    return m_processes.back()->waitForFinished(msecs);
}

QVariantMap Action::actionData(quint64 id)
{
    // An unknown or already destroyed id gives an empty map.
    QMutexLocker lock(&s_runningActionsMutex);
    const Action* action = findAction(id);
    return action ? action->m_data : QVariantMap();
}

void Action::setActionData(quint64 id, const QVariantMap& data)
{
    QMutexLocker lock(&s_runningActionsMutex);
    Action* action = findAction(id);
    // dataChanged is emitted only on a real change, and while the registry lock is still held.
    if (action && action->m_data != data) {
        action->m_data = data;
        emit action->dataChanged(data);
    }
}

// Splits the text into lines on line feeds and ";", into commands on "|" and into words on
// whitespace, honouring quotes and backslash escapes and replacing %1 to %9 with captured texts:
// "a 'b c' | d; e" gives [[["a", "b c"], ["d"]], [["e"]]].
QList<Action::CommandLine> Action::parseCommandLine(const QString& commandText, const QStringList& capturedTexts)
{
    QList<CommandLine> lines;
    CommandLine line;
    Command command;
    QString word;
    QChar quote;
    bool escape = false;
    bool percent = false;

    // Each end helper drops empty pieces, so repeated separators give no empty words, commands or
    // lines.
    const auto endWord = [&] {
        if (!word.isEmpty()) {
            command.append(word);
            word.clear();
        }
    };
    const auto endCommand = [&] {
        if (!command.isEmpty()) {
            line.append(command);
            command.clear();
        }
    };
    const auto endLine = [&] {
        if (!line.isEmpty()) {
            lines.append(line);
            line.clear();
        }
    };

    for (int i = 0; i < commandText.size(); ++i) {
        const QChar c = commandText.at(i);

        // The "%" already appended to the word is replaced, inside quotes too; a missing captured
        // text gives nothing, so "x%3" with two captured texts becomes "x".
        if (percent && c >= QLatin1Char('1') && c <= QLatin1Char('9')) {
            word.chop(1);
            word.append(capturedTexts.value(c.digitValue() - 1));
            percent = false;
            continue;
        }
        // An escaped "%" written as "\%" does not start a substitution.
        percent = c == QLatin1Char('%') && !escape;

        if (escape) {
            escape = false;
            // "\n" and "\t" give a line feed and a tab; a backslash before a real line feed joins
            // the two lines; any other escaped character is taken literally.
            if (c == QLatin1Char('n'))
                word.append(QLatin1Char('\n'));
            else if (c == QLatin1Char('t'))
                word.append(QLatin1Char('\t'));
            else if (c != QLatin1Char('\n'))
                word.append(c);
        } else if (c == QLatin1Char('\\')) {
            escape = true;
        } else if (!quote.isNull()) {
            if (c == quote) {
                quote = QChar();
                // The closing quote ends the word even when it is empty, so '' gives an empty
                // argument.
                command.append(word);
                word.clear();
            } else {
                word.append(c);
            }
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // Inside quotes the other quote character, spaces, "|" and ";" are literal, while a
            // backslash still escapes.
            quote = c;
        } else if (c == QLatin1Char('|')) {
            endWord();
            endCommand();
        } else if (c == QLatin1Char('\n') || c == QLatin1Char(';')) {
            endWord();
            endCommand();
            endLine();
        } else if (c.isSpace()) {
            endWord();
        } else if (c == QLatin1Char(':') && i + 1 < commandText.size() && commandText.at(i + 1) == QLatin1Char('\n')) {
            endWord();
            // A ":" just before a line feed makes everything after that line feed one last,
            // unparsed word: "python -c:\nprint(1)" gives ["python", "-c", "print(1)"].
            word = commandText.mid(i + 2);
            break;
        } else {
            // Script labels are recognised only where a command begins: at the start of the text,
            // or after whitespace, "|", ";" or a line feed.
            if (word.isEmpty() && command.isEmpty()) {
                const QStringRef rest = commandText.midRef(i);
                for (const ScriptLabel& label : scriptLabels()) {
                    const QLatin1String name(label.label);
                    if (!rest.startsWith(name))
                        continue;
                    const QString script = rest.mid(name.size()).toString();
                    if (!script.isEmpty()) {
                        // The rest of the text, line feeds included, becomes the script, and the
                        // lines are returned at once; commands before it in the same pipeline are
                        // kept, so "cat | sh:tr a b" gives [["cat"], ["sh", "-c", "--", "tr a b",
                        // "--"]].
                        command << label.wordsBefore << script << label.wordsAfter << capturedTexts.mid(1);
                        line.append(command);
                        lines.append(line);
                        return lines;
                    }
                    // A label with nothing after it is not a script; its characters are read as an
                    // ordinary word.
                    break;
                }
            }
            word.append(c);
        }
    }

    // Flushes whatever is left; blank text gives an empty list.
    endWord();
    endCommand();
    endLine();
    return lines;
}

void Action::terminate()
{
    if (m_processes.empty())
        return;
    // Copied because the wait below may release the line and clear m_processes.
    const std::vector<QProcess*> processes = m_processes;
    for (QProcess* process : processes)
        process->terminate();
    // Waiting delivers the last process's end, which may release the line and start the next.
    const QPointer<QProcess> last(processes.back());
    // QPointer tells whether the wait deleted the process; kill follows only if it still exists
    // and has not finished within five seconds.
    if (!last->waitForFinished(5000) && last)
        last->kill();
}

bool Action::isInRunningLine(const QObject* process) const
{
    // Processes of a released line are no longer in m_processes, so their late signals are
    // ignored.
    return std::find(m_processes.begin(), m_processes.end(), process) != m_processes.end();
}

void Action::actionError(QProcess::ProcessError error)
{
    auto* process = qobject_cast<QProcess*>(sender());
    // A process of a line that has already ended (terminated by the one behind it, or killed
    // when released) has nothing more to say about this action, which may have finished.
    if (!process || !isInRunningLine(process))
        return;
    // A program may end without reading its input ("test", "true"); whether the input could
    // still be written depends only on timing, and the program's own exit says how it went.
    if (error == QProcess::WriteError)
        return;

    // Messages from several failing processes are kept, one per line.
    if (!m_errorString.isEmpty())
        m_errorString.append(QLatin1Char('\n'));
    m_errorString.append(process->errorString());
    m_failed = true;

    // While the last process runs, its finished signal ends the line; otherwise the action
    // finishes here, since a process that failed to start emits no finished signal.
    if (m_processes.back()->state() != QProcess::NotRunning)
        return;
    releaseProcesses();
    emit actionFinished(this);
}

void Action::actionStarted()
{
    // Only the first line's start is reported, so an action with several lines signals its start
    // once.
    if (m_currentLine == 0)
        emit actionStarted(this);
}

void Action::actionFinished()
{
    auto* process = qobject_cast<QProcess*>(sender());
    // Only the current line's last process ends the line; an earlier process of the pipeline
    // finishing does not.
    if (!process || m_processes.empty() || process != m_processes.back())
        return;

    // The final read empties both the pipe and the decoder.
    readOutput(process, true);

    if (m_outputFormat == mimeText) {
        if (hasOutputToDeliver()) {
            // The piece after the last separator, or the whole output when there is no separator,
            // becomes the last item.
            m_pendingItems.append(m_lastOutput);
            deliverItems(m_pendingItems);
        }
        // Cleared even when nothing was delivered, so no text carries over into the next line.
        m_lastOutput.clear();
        m_pendingItems.clear();
    } else if (hasOutputToDeliver()) {
        if (m_index.isValid())
            emit newItem(m_outputData, m_outputFormat, QModelIndex(m_index));
        else
            emit newItem(m_outputData, m_outputFormat, m_outputTab);
        // Reset to a null array, so hasOutputToDeliver stays false until the next line produces
        // bytes.
        m_outputData = QByteArray();
    }

    // Each line's output is delivered before the next line starts; after the last line,
    // startProcess emits the finish.
    startProcess();
}

void Action::actionOutput()
{
    if (auto* process = qobject_cast<QProcess*>(sender()))
        readOutput(process, false);
}

void Action::actionErrorOutput()
{
    auto* process = qobject_cast<QProcess*>(sender());
    if (!process)
        return;
    // Each process has its own error decoder, so a character split between two reads is decoded
    // whole.
    m_errorOutput.append(decodersFor(process).error->toUnicode(process->readAllStandardError()));
}

void Action::writeInput()
{
    // Each line's first process triggers this, so every line gets the same input bytes.
    if (m_processes.empty() || sender() != m_processes.front())
        return;
    writeInputInChunks(QPointer<QProcess>(m_processes.front()), m_input);
}

void Action::readOutput(QProcess* process, bool lastRead)
{
    const QByteArray bytes = process->readAllStandardOutput();

    if (m_outputFormat == mimeText) {
        QTextDecoder& decoder = *decodersFor(process).output;
        // Decoded incrementally per process, so a UTF-8 sequence split across reads stays whole.
        m_lastOutput.append(decoder.toUnicode(bytes));
        if (lastRead)
            m_lastOutput.append(finishDecoding(decoder));
        if (!m_lastOutput.isEmpty() && !m_itemSeparator.isEmpty()) {
            // The last piece may be incomplete and waits for more output: with separator "\n",
            // "a\nb\nc" delivers "a" and "b" and keeps "c"; "a\n" delivers "a" and keeps an empty
            // rest, so nothing more comes at the finish.
            QStringList items = m_lastOutput.split(m_itemSeparator);
            m_lastOutput = items.takeLast();
            if (!items.isEmpty())
                deliverItems(items);
        }
    } else if (!m_outputFormat.isEmpty() && !bytes.isEmpty()) {
        // Output that is not text accumulates until the line finishes; with no output format
        // nothing is kept.
        m_outputData.append(bytes);
    }
}

void Action::deliverItems(const QStringList& items)
{
    // A model index takes precedence over a tab name; with neither, the items are dropped.
    if (m_index.isValid())
        emit newItems(items, QModelIndex(m_index));
    else if (!m_outputTab.isEmpty())
        emit newItems(items, m_outputTab);
}

bool Action::hasOutputToDeliver() const
{
    if (!m_index.isValid() && m_outputTab.isEmpty())
        return false;
    if (m_outputFormat == mimeText)
        return !m_lastOutput.isEmpty();
    // Raw output counts once any bytes have been appended, which makes the array non-null.
    return !m_outputFormat.isEmpty() && !m_outputData.isNull();
}

void Action::releaseProcesses()
{
    if (m_processes.empty())
        return;
    // Only the last process's exit code and exit status describe the line.
    const QProcess* last = m_processes.back();
    m_exitCode = last->exitCode();
    m_failed = m_failed || last->exitStatus() != QProcess::NormalExit;
    // deleteLater, because this runs from slots that the processes' own signals call.
    for (QProcess* process : m_processes)
        process->deleteLater();
    m_processes.clear();
}

Action::Decoders& Action::decodersFor(QProcess* process)
{
    auto it = m_decoders.find(process);
    if (it == m_decoders.end()) {
        // Created on first use: one decoder for standard output and one for standard error.
        it = m_decoders.emplace(process, Decoders {newUtf8Decoder(), newUtf8Decoder()}).first;
        // A new process may later be given the same address.
        connect(process, &QObject::destroyed, this, [this](QObject* gone) { m_decoders.erase(gone); });
    }
    return it->second;
}
