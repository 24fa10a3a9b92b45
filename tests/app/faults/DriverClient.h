#pragma once

// The test side of ProgramDriver.cpp, the driver preloaded into the real program: the window
// state it reports and the commands it takes. Every wait is bounded by the caller's `boundMs`.

#include "../startup/ProcessProbe.h"

#include <QtTest>

namespace qvtest {

// The driver's last "state ..." line; empty before the first.
inline QString lastState(const ProcessProbe& program)
{
    const QStringList lines = program.lines();
    for (int i = lines.size() - 1; i >= 0; --i)
        if (lines.at(i).startsWith(QLatin1String("state ")))
            return lines.at(i);
    return QString();
}

// Whether the last state holds every one of `parts` ("open=1", "list=2", ...).
inline bool stateHolds(const ProcessProbe& program, const QStringList& parts)
{
    const QStringList words = lastState(program).split(QLatin1Char(' '));
    for (const QString& part : parts)
        if (!words.contains(part))
            return false;
    return true;
}

// Sends `command` and waits until the driver says it did it once more; false when the program
// ended or the bound passed first.
inline bool sendCommand(ProcessProbe& program, const QByteArray& command, int boundMs)
{
    const QString done = QStringLiteral("did ") + QString::fromUtf8(command);
    const int before = program.lines().count(done);
    program.write(command + '\n');
    return QTest::qWaitFor(
               [&] { return program.lines().count(done) > before || program.state() != QProcess::Running; },
               boundMs)
           && program.state() == QProcess::Running;
}

} // namespace qvtest
