#pragma once

// The program's one Qt message handler: every debug, warning, critical, fatal and info message of
// the program and of the device library becomes one line of a daily log file
// "<working folder>/data/log/yyyy_MM_dd.log":
//
//     <level word> File:(<file>) Line:(<line>) Fun:(<function>) (yyyy-MM-dd hh:mm:ss) <message>\r\n
//
// Threads: called by Qt on whatever thread logs. One process-wide lock serialises the lines, so
// each reaches the file whole; the file is opened, written, flushed and closed for every line, so a
// line is on disk when the call returns, also if the process ends abruptly right after.
// A message raised while the handler itself holds the lock (by the file layer, or by anything the
// handler calls) is dropped on the spot, never waited for.

#include <QDateTime>
#include <QString>
#include <QtGlobal>

void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message);

// True when the folder exists or could be made with all its missing parents.
bool makePath(const QString& path);

namespace LogHandler {

// The local date and time that stamps a line and names its file. Tests put their own clock in;
// nullptr restores the system's. Set it while nothing logs.
using Clock = QDateTime (*)();
void setClock(Clock clock);

// The level word of a message type ("Debug:", "Warning:", "Critical:", "Fatal:", "QtInfoMsg").
QString levelWord(QtMsgType type);

// True for the messages that never reach the file.
bool isFiltered(const QMessageLogContext& context, const QString& message);

// One line without its CR LF.
QString formatLine(QtMsgType type, const QMessageLogContext& context, const QDateTime& stamp,
                   const QString& message);

// "<working folder>/data/log/", and the day's file in it with every "//" made "/" (a working
// folder at the root of a drive already ends in "/").
QString logFolder(const QString& workingFolder);
QString logFilePath(const QString& folder, const QDateTime& stamp);

} // namespace LogHandler
