#pragma once

// Runs one user command text as external processes and turns what they print into items.
// The text is parsed into lines, each a pipeline of commands; the lines run one after another,
// each as a chain of processes whose standard output feeds the next. The input bytes go to the
// first process of every line; the last process's output becomes text items (cut by a separator)
// or the bytes of one MIME format.
//
// Threads: an Action lives on one thread; every slot runs there from its processes' signals.
// Only the registry of live actions (actionData, setActionData) may be used from any thread.

#include <QByteArray>
#include <QModelIndex>
#include <QObject>
#include <QPersistentModelIndex>
#include <QProcess>
#include <QRegExp>
#include <QStringList>
#include <QVariantMap>

#include <map>
#include <memory>
#include <vector>

class QTextDecoder;

class Action final : public QObject
{
    Q_OBJECT

public:
    // Words of one program; a line is a pipeline of commands.
    using Command = QStringList;
    using CommandLine = QList<Command>;

    explicit Action(QObject* parent = nullptr);
    ~Action() override;

    // Unique for the life of the process, never reused; every child process gets it as
    // WEXLO_ACTION_ID (decimal).
    quint64 id() const { return m_id; }

    QString commandText() const;
    void setCommandText(const QString& commandText, const QStringList& capturedTexts = QStringList());
    void setCommandArguments(const QStringList& arguments);
    const QList<CommandLine>& commandLines() const { return m_commandLines; }

    const QByteArray& input() const { return m_input; }
    void setInput(const QByteArray& input) { m_input = input; }
    // With "application/x-wexlo-item" the map's keys become the input formats; with any other
    // format the map's value for it becomes the input.
    void setInputFromData(const QVariantMap& data, const QString& inputFormat);
    const QStringList& inputFormats() const { return m_inputFormats; }
    void setInputFormats(const QStringList& formats) { m_inputFormats = formats; }

    // Empty: the output is not read; "text/plain": text items.
    const QString& outputFormat() const { return m_outputFormat; }
    void setOutputFormat(const QString& format) { m_outputFormat = format; }
    bool hasTextOutput() const;

    const QRegExp& itemSeparator() const { return m_itemSeparator; }
    void setItemSeparator(const QRegExp& separator) { m_itemSeparator = separator; }

    const QString& outputTab() const { return m_outputTab; }
    void setOutputTab(const QString& tab) { m_outputTab = tab; }
    QModelIndex index() const { return m_index; }
    void setIndex(const QModelIndex& index) { m_index = index; }

    const QString& name() const { return m_name; }
    void setName(const QString& name) { m_name = name; }

    const QVariantMap& data() const { return m_data; }
    void setData(const QVariantMap& data) { m_data = data; }

    // Standard error of all processes, decoded as UTF-8.
    const QString& errorOutput() const { return m_errorOutput; }
    // Process error messages, one a line.
    const QString& errorString() const { return m_errorString; }
    // A process error or an abnormal exit; never cleared.
    bool actionFailed() const { return m_failed; }
    // Exit code of the last process of the last finished line.
    int exitCode() const { return m_exitCode; }

    // Starts the next line, or emits actionFinished() after the last one.
    void startProcess();
    bool isRunning() const;
    bool waitForStarted(int msecs);
    // Processes pending events first, so that other slots of the action can run.
    bool waitForFinished(int msecs);

    static QVariantMap actionData(quint64 id);
    // Emits dataChanged() of that action, while the registry is locked, when the map differs.
    static void setActionData(quint64 id, const QVariantMap& data);

    static QList<CommandLine> parseCommandLine(const QString& commandText,
        const QStringList& capturedTexts = QStringList());

public slots:
    void terminate();

signals:
    void actionError(Action* act);
    void actionFinished(Action* act);
    void actionStarted(Action* act);
    void newItems(const QStringList& items, const QString& outputTabName);
    void newItems(const QStringList& items, const QModelIndex& index);
    void newItem(const QByteArray& data, const QString& format, const QString& outputTabName);
    void newItem(const QByteArray& data, const QString& format, const QModelIndex& index);
    void dataChanged(const QVariantMap& data);

private slots:
    void actionError(QProcess::ProcessError error);
    void actionStarted();
    void actionFinished();
    void actionOutput();
    void actionErrorOutput();
    void writeInput();

private:
    // One UTF-8 decoder per process and channel, so that a character split between two reads
    // survives.
    struct Decoders {
        std::unique_ptr<QTextDecoder> output;
        std::unique_ptr<QTextDecoder> error;
    };

    void readOutput(QProcess* process, bool lastRead);
    void deliverItems(const QStringList& items);
    bool hasOutputToDeliver() const;
    bool isInRunningLine(const QObject* process) const;
    void releaseProcesses();
    void startCommandProcess(QProcess* process, const Command& words);
    Decoders& decodersFor(QProcess* process);

    QByteArray m_input;
    QRegExp m_itemSeparator;
    QList<CommandLine> m_commandLines;
    QString m_outputTab;
    QStringList m_inputFormats;
    QString m_outputFormat;
    QPersistentModelIndex m_index;
    QString m_errorOutput;
    QString m_lastOutput;
    QByteArray m_outputData;
    bool m_failed = false;
    int m_currentLine = -1;
    QString m_name;
    QStringList m_pendingItems;
    QVariantMap m_data;
    std::vector<QProcess*> m_processes;
    int m_exitCode = 0;
    QString m_errorString;
    quint64 m_id = 0;
    std::map<const QObject*, Decoders> m_decoders;
};
