#pragma once

#include <QMetaType>
#include <QRegExp>
#include <QString>
#include <QStringList>

// One user command of the toolkit. The command tester reads only matchCommand and passes the
// record on unchanged; the other fields are kept for the code that defines commands.
struct Command {
    QString name;
    QRegExp textPattern;
    QRegExp windowPattern;
    // Run to decide whether the command applies; "%1" stands for the data's text.
    QString matchCommand;
    QString command;
    QString separator;
    QString inputFormat;
    QString outputFormat;
    bool wait = false;
    bool automatic = false;
    bool display = false;
    bool inMenu = false;
    bool transform = false;
    bool remove = false;
    bool hideWindow = false;
    QString icon;
    QStringList shortcuts;
    QStringList globalShortcuts;
    QString tab;
    QString outputTab;
};

Q_DECLARE_METATYPE(Command)
