// The seams' real branches, with no hook set: what the operator is actually shown. The callers'
// own tests read the requests through the hooks; here the real dialog must get them.

#include "UiSeams.h"

#include "QvTest.h"

#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QTimer>

namespace {

// Ends every dialog still up, so that a check that failed inside one cannot leave the test
// waiting in its event loop. Rejecting a QFileDialog also ends a desktop's own dialog behind it.
void closeOpenDialogs()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QDialog*>(window))
            dialog->reject();
    }
    if (QWidget* modal = QApplication::activeModalWidget())
        modal->close();
}

} // namespace

class TestUiSeams : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // A desktop theme in the environment (QT_QPA_PLATFORMTHEME) could put its own dialog in
        // place of Qt's, which this test cannot see or answer.
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    }

    // The folder chooser is a directory chooser that keeps a folder reached through a link under
    // the link's name: the options reach the dialog itself.
    void theFolderChooserGetsItsOptions()
    {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString base = root.path();
        QVERIFY(QDir(base).mkpath(QStringLiteral("real/scans")));
        QVERIFY(QFile::link(base + QStringLiteral("/real"), base + QStringLiteral("/link")));
        const QString throughLink = base + QStringLiteral("/link/scans");
        QVERIFY(QFileInfo(throughLink).canonicalFilePath() != throughLink);

        // The chooser runs its own event loop; a timer on this stack answers it from there, and
        // goes with the stack when no chooser ever came.
        QString problem;
        bool answered = false;
        QTimer answer;
        answer.setSingleShot(true);
        connect(&answer, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            if (!dialog) {
                problem = QStringLiteral("no folder chooser was shown, but %1")
                              .arg(modal ? QString::fromLatin1(modal->metaObject()->className())
                                         : QStringLiteral("nothing modal"));
                closeOpenDialogs();
                return;
            }
            QStringList wrong;
            if (!dialog->testOption(QFileDialog::ShowDirsOnly))
                wrong << QStringLiteral("files shown (no ShowDirsOnly)");
            if (!dialog->testOption(QFileDialog::DontResolveSymlinks))
                wrong << QStringLiteral("links resolved (no DontResolveSymlinks)");
            const QFileDialog::FileMode mode = dialog->fileMode();
            if (mode == QFileDialog::AnyFile || mode == QFileDialog::ExistingFile || mode == QFileDialog::ExistingFiles)
                wrong << QStringLiteral("file mode %1, a file chooser").arg(mode);
            if (dialog->windowTitle() != QLatin1String("Pick a folder"))
                wrong << QStringLiteral("caption \"%1\"").arg(dialog->windowTitle());
            if (dialog->directory().absolutePath() != base)
                wrong << QStringLiteral("starts in %1").arg(dialog->directory().absolutePath());
            problem = wrong.join(QStringLiteral("; "));
            dialog->selectFile(throughLink);
            QMetaObject::invokeMethod(dialog, "accept");
            answered = !dialog->isVisible();
            // A chooser that refused the folder would otherwise wait for an operator.
            if (!answered)
                closeOpenDialogs();
        });
        answer.start(0);
        const QString chosen = UiSeams::getExistingDirectory(
            nullptr, QStringLiteral("Pick a folder"), base,
            QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QVERIFY2(answered, "the folder chooser was not answered: none was shown, or it kept "
                           "itself open on the folder reached through the link");
        QCOMPARE(chosen, throughLink);
    }
};

QV_TEST_MAIN(TestUiSeams)
#include "tst_uiseams.moc"
