#pragma once

// The translators installed in the application, so that a test function starts with only what the
// suite installed at its start. Qt offers no public list of them; its own list is read.
//
// The main window removes the translators it installed when it is deleted, so after the window is
// gone whatever a test function added and did not take away was left behind by the program (or by
// the test). Left behind, a language's catalogue would answer the next function's texts.
//
// Threads: GUI thread.

#include <QCoreApplication>
#include <QList>
#include <QReadLocker>
#include <QString>
#include <QTranslator>

#include <QtCore/private/qcoreapplication_p.h>

namespace qvtest {

// Newest first, as Qt asks them.
inline QList<QTranslator*> installedTranslators()
{
    auto* app = static_cast<QCoreApplicationPrivate*>(
        QObjectPrivate::get(QCoreApplication::instance()));
    QReadLocker lock(&app->translateMutex);
    return app->translators;
}

class TranslatorBaseline
{
public:
    // Remembers what is installed now (in initTestCase, after the suite's own translators).
    void take() { m_baseline = installedTranslators(); }

    // Removes every translator installed since take(). Returns what was found, for a check to
    // show, or an empty text when nothing was. They are not deleted: they belong to whoever
    // installed them.
    QString restore() const
    {
        int removed = 0;
        for (QTranslator* translator : installedTranslators()) {
            if (m_baseline.contains(translator))
                continue;
            QCoreApplication::removeTranslator(translator);
            ++removed;
        }
        if (removed == 0)
            return QString();
        return QStringLiteral("%1 translator(s) left installed after the window was deleted")
            .arg(removed);
    }

private:
    QList<QTranslator*> m_baseline;
};

} // namespace qvtest
