#pragma once

// Decides, for a queue of commands, which match a clipboard data map: a command matches when it
// has no match command, or when its match command, run as an Action with the data's text as
// input and as "%1", ends without failure and with exit code 0. One command is tested per start;
// each verdict is reported with commandPassed(). GUI thread (or any one thread with an event loop).

#include "commands/Command.h"

#include <QObject>
#include <QVariantMap>

class Action;

class CommandTester final : public QObject
{
    Q_OBJECT

public:
    explicit CommandTester(QObject* parent = nullptr);
    ~CommandTester() override;

    // Drops the queue and the data (a running test's verdict included), then takes new ones.
    void setCommands(const QList<Command>& commands, const QVariantMap& data);
    // Empties the queue and the data; a running test goes on but its verdict is dropped.
    void abort();
    bool hasCommands() const;
    bool isIdle() const;
    // A test run starts when the action goes away, with the data it last set.
    void followAction(Action* action);
    // Reports the first queued command with the given verdict, without testing it.
    void passFirst(bool passed);

public slots:
    // Tests the next command now, or right after the running test ends.
    void start();

signals:
    void commandPassed(const Command& command, bool passed);

private slots:
    void actionFinished();
    void setData(const QVariantMap& data);

private:
    void startNext();

    QList<Command> m_commands;
    QVariantMap m_data;
    Action* m_action = nullptr;
    bool m_abort = false;
    bool m_restart = false;
};
