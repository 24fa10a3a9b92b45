#pragma once

// Answers every modal box and dialog of the window without a nested event loop and keeps what it
// showed, as "<kind>:<text>": kind is info, copy, warn, error or question for the message box,
// ocr for the text-recognition result; anything else by its class name.

#include "UiSeams.h"

#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>

namespace qvtest {

class BoxRecorder
{
public:
    BoxRecorder()
    {
        UiSeams::setModalHook([this](QDialog* dialog) {
            shown << describe(dialog);
            return answer;
        });
    }
    ~BoxRecorder() { UiSeams::setModalHook({}); }

    static QString describe(QDialog* dialog)
    {
        const QString className = QString::fromLatin1(dialog->metaObject()->className());
        if (className == QLatin1String("frmOcrResult")) {
            auto* edit = dialog->findChild<QPlainTextEdit*>(QStringLiteral("txtOcrEdit"));
            return QStringLiteral("ocr:") + (edit ? edit->toPlainText() : QString());
        }
        if (className != QLatin1String("frmMessageBox"))
            return className;
        auto* icon = dialog->findChild<QLabel*>(QStringLiteral("labIcoMain"));
        auto* info = dialog->findChild<QLabel*>(QStringLiteral("labInfo"));
        auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("btnOk"));
        const QString sheet = icon ? icon->styleSheet() : QString();
        QString kind = sheet.contains(QLatin1String("/info.png"))       ? QStringLiteral("info")
                       : sheet.contains(QLatin1String("/warn.png"))     ? QStringLiteral("warn")
                       : sheet.contains(QLatin1String("/error.png"))    ? QStringLiteral("error")
                       : sheet.contains(QLatin1String("/question.png")) ? QStringLiteral("question")
                                                                        : QStringLiteral("box");
        if (ok && ok->text() == QCoreApplication::translate("frmMessageBox", "MSG_COPY"))
            kind = QStringLiteral("copy");
        return kind + QLatin1Char(':') + (info ? info->text() : QString());
    }

    QStringList shown;
    int answer = 0;
};

} // namespace qvtest
