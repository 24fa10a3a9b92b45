#pragma once

// The main window in a test: each case gets a fresh temporary working folder (so a fresh
// "config.ini" and picture folder) and a fresh window; its dialogs, message boxes and desktop
// openings are answered and kept: file dialogs take the queued answers (cancelled when none is
// left), message boxes the queued results (0 when none is left), every URL is taken as opened.

#include "ShellSeams.h"
#include "StartupHelpers.h"
#include "UiSeams.h"
#include "frmHighScanner.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QTemporaryDir>

#include <QDialog>
#include <QLabel>
#include <QList>
#include <QStringList>
#include <QUrl>

namespace qvtest {

struct SeamRecorder
{
    QList<UiSeams::FileDialogRequest> dialogs;
    QList<QStringList> dialogAnswers;
    QStringList boxes; // the text of every message box, in order
    QList<int> boxAnswers;
    QList<QUrl> opened;

    void install()
    {
        *this = SeamRecorder();
        UiSeams::setFileDialogHook([this](const UiSeams::FileDialogRequest& request) {
            dialogs << request;
            return dialogAnswers.isEmpty() ? QStringList() : dialogAnswers.takeFirst();
        });
        UiSeams::setModalHook([this](QDialog* box) {
            auto* text = box->findChild<QLabel*>(QStringLiteral("labInfo"));
            boxes << (text ? text->text() : QString());
            return boxAnswers.isEmpty() ? 0 : boxAnswers.takeFirst();
        });
        UiSeams::setOpenUrlHook([this](const QUrl& url) {
            opened << url;
            return true;
        });
    }
    static void uninstall()
    {
        UiSeams::setFileDialogHook({});
        UiSeams::setModalHook({});
        UiSeams::setOpenUrlHook({});
    }
};

class WindowFixture
{
public:
    SeamRecorder seams;
    QPointer<frmHighScanner> window;

    // Once per test executable: the English start-up catalogue, an English system, a tray, and
    // an exit that does not end the test.
    void initSuite()
    {
        m_suiteFolder = QDir::currentPath();
        installDefaultTranslator();
        ShellSeams::setSystemLocaleHook([] { return QLocale(QStringLiteral("en_US")); });
        ShellSeams::setTrayAvailableHook([] { return true; });
        ShellSeams::setTerminateHook([](int) { return false; });
    }
    // Before each case; false when no working folder could be made.
    bool openCase()
    {
        m_folder.reset(new QTemporaryDir(m_suiteFolder + QStringLiteral("/case-XXXXXX")));
        if (!m_folder->isValid() || !QDir::setCurrent(m_folder->path()))
            return false;
        seams.install();
        g_isRecording = false;
        window = new frmHighScanner;
        // The language change the set-up posts is handled as on the event loop's first turn.
        QCoreApplication::processEvents();
        return true;
    }
    void closeCase()
    {
        delete window.data();
        QCoreApplication::processEvents();
        g_isRecording = false;
        SeamRecorder::uninstall();
        QDir::setCurrent(m_suiteFolder);
        m_folder.reset();
    }

private:
    QString m_suiteFolder;
    QScopedPointer<QTemporaryDir> m_folder;
};

} // namespace qvtest
