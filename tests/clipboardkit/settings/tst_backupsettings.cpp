// The settings store with its backup: what counts as a change, the copy into the main store by
// the server process only, the repair and refresh at the server's start (also across real
// processes, one of them ended in the middle of a copy), and temporary settings.

#include "KitTest.h"

#include "settings/BackupSettings.h"
#include "settings/TemporarySettings.h"

#include <QDateTime>
#include <QFile>
#include <QSettings>

namespace {

// Returns an empty string when the file cannot be opened, so a log file that was never written
// reads as empty; repairAtStart relies on this when it expects no log for a process that is not
// the server.
QString readText(const QString& fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A default QSettings follows the application name, which init sets for each test, so every test
// and data row gets a main store of its own. Each call builds a fresh object.
std::unique_ptr<QSettings> mainStore()
{
    return std::make_unique<QSettings>();
}

// Same organisation and format as the main store, with "-bak" added to the application name;
// fileNames checks that BackupSettings uses this same "-bak.conf" file.
std::unique_ptr<QSettings> backupStore()
{
    return std::make_unique<QSettings>(QSettings::defaultFormat(), QSettings::UserScope,
        QCoreApplication::organizationName(), QCoreApplication::applicationName() + QStringLiteral("-bak"));
}

void fillStore(QSettings& store, const QVariantMap& values)
{
    // Clearing first makes the store hold exactly the given values, so nothing from an earlier
    // fill stays behind.
    store.clear();
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        store.setValue(it.key(), it.value());
    // Writes the file at once, so other QSettings objects and helper processes read these values.
    // It also gives the file the modification time that refreshAtStart then shifts.
    store.sync();
}

QVariantMap contents(QSettings& store)
{
    QVariantMap values;
    for (const QString& key : store.allKeys())
        values.insert(key, store.value(key).toString());
    return values;
}

// Moves a file's modification time by the given number of seconds.
void shiftModificationTime(const QString& fileName, int seconds)
{
    // Opening for Append keeps the content, since QIODevice::Truncate is not set. setFileTime
    // needs an open file.
    QFile file(fileName);
    QVERIFY(file.open(QIODevice::Append));
    const QDateTime modified = QFileInfo(fileName).lastModified();
    // The shift is relative to the current time stamp. For example, refreshAtStart passes -3600
    // for an age of 3600, which makes the backup one hour older.
    QVERIFY(file.setFileTime(modified.addSecs(seconds), QFileDevice::FileModificationTime));
}

// A global, because the copy observer is a plain function with no room for state. It is reset
// before the copy that is being watched.
bool s_markerSeenDuringCopy = false;

// Installed with setSettingsCopyObserver. serverPublishesChanges expects it to find the repair
// marker present, which shows the marker exists while the copy runs. The arguments are not used.
void noteMarker(QSettings&, int)
{
    s_markerSeenDuringCopy = QFile::exists(settingsRepairMarkerFileName());
}

} // namespace

class TestBackupSettings : public QObject
{
    Q_OBJECT

private:
    // Set in init for each test. Helper processes get it through WEXLO_LOG_FILE, so their log
    // lines land in the same file the test reads.
    QString m_logFile;

    // Keys and values of a store as a fresh process reads them (no cache of this process).
    QVariantMap dumpedStore(const QString& which)
    {
        QProcess helper;
        // If the helper fails, the result is a one-entry map instead of an empty one. This way a
        // failed run cannot match an expected empty store, and the failure message shows the
        // cause.
        if (!kittest::runHelper(helper, {QStringLiteral("settings-dump"), which}, helperEnvironment()))
            return {{QStringLiteral("helper"), QStringLiteral("did not finish")}};
        QVariantMap values;
        // Each line is split at its first '=' only, so "Options/k=a=b" gives the key "Options/k"
        // and the value "a=b". SkipEmptyParts drops the empty piece after the last newline.
        for (const QString& line : QString::fromUtf8(helper.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            values.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1));
        return values;
    }

    QProcessEnvironment helperEnvironment() const
    {
        // systemEnvironment also carries what init set with qputenv, such as KIT_TEST_APPLICATION,
        // so the helpers see the same per-test names.
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("WEXLO_LOG_FILE"), m_logFile);
        return environment;
    }

    int runHelper(const QStringList& arguments)
    {
        QProcess helper;
        if (!kittest::runHelper(helper, arguments, helperEnvironment()))
            return -1;
        // Returns -1 when kittest::runHelper fails and -2 when the helper crashed. So the 3
        // expected from settings-crash must come from a normal exit with that code.
        return helper.exitStatus() == QProcess::NormalExit ? helper.exitCode() : -2;
    }

private slots:
    // Each test (and data row) has stores of its own: QSettings keeps what it read per process.
    void init()
    {
        // Built from the test function and data tag, for example
        // "store_refreshAtStart_backup_missing" after spaces become underscores. Both stores, the
        // marker and the log file take their names from it.
        QByteArray name = QByteArray("store_") + QTest::currentTestFunction();
        if (QTest::currentDataTag())
            name += QByteArray("_") + QByteArray(QTest::currentDataTag()).replace(' ', '_');
        QCoreApplication::setApplicationName(QString::fromUtf8(name));
        qputenv("KIT_TEST_APPLICATION", name);
        m_logFile = QDir::currentPath() + QLatin1Char('/') + QString::fromUtf8(name) + QStringLiteral(".log");
        qputenv("WEXLO_LOG_FILE", QFile::encodeName(m_logFile));
        // Each test starts as a process that is not the server; tests that need the server set the
        // property themselves.
        qApp->setProperty("Wexlo_server", QVariant());
    }

    void cleanup()
    {
        qApp->setProperty("Wexlo_server", QVariant());
        // Removes noteMarker so that copies in later tests call no observer.
        setSettingsCopyObserver(nullptr);
        qunsetenv("WEXLO_LOG_FILE");
    }

    void fileNames()
    {
        const QString config = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"));
        const QString base = config + QStringLiteral("/QorVistolenTest/") + QCoreApplication::applicationName();
        // The paths depend on XDG_CONFIG_HOME. The main store, the backup ("-bak.conf") and the
        // marker (".bad") all share one base name.
        QCOMPARE(storeFileName(BackupSettings()), base + QStringLiteral("-bak.conf"));
        QCOMPARE(storeFileName(QSettings()), base + QStringLiteral(".conf"));
        QCOMPARE(settingsRepairMarkerFileName(), base + QStringLiteral(".bad"));
    }

    // An equal value is no change; a removal always is.
    void whatCountsAsAChange()
    {
        {
            BackupSettings settings;
            QVERIFY(!settings.isChanged());
            settings.setValue(QStringLiteral("Options/k"), QStringLiteral("v"));
            QVERIFY(settings.isChanged());
            QCOMPARE(settings.value(QStringLiteral("Options/k")), QVariant(QStringLiteral("v")));
            QVERIFY(!settings.value(QStringLiteral("Options/missing")).isValid());
        }
        {
            // A new object finds the value stored by the previous block's object, so setting it
            // again counts as no change.
            BackupSettings settings;
            settings.setValue(QStringLiteral("Options/k"), QStringLiteral("v"));
            QVERIFY(!settings.isChanged());
        }
        {
            BackupSettings settings;
            // Removing a key that does not exist still counts as a change.
            settings.remove(QStringLiteral("Options/missing"));
            QVERIFY(settings.isChanged());
        }
        {
            BackupSettings settings;
            settings.markChanged();
            QVERIFY(settings.isChanged());
        }
    }

    void categories_data()
    {
        QTest::addColumn<int>("category");
        QTest::addColumn<QString>("key");
        QTest::newRow("options") << 0 << "Options/k";
        QTest::newRow("theme") << 1 << "Theme/k";
        // Every category other than 0 and 1 is expected to file its keys under Theme as well.
        QTest::newRow("any other") << 7 << "Theme/k";
    }
    void categories()
    {
        QFETCH(int, category);
        QFETCH(QString, key);
        {
            BackupSettings settings(category);
            settings.setValue(QStringLiteral("k"), QStringLiteral("v"));
        }
        // contents lists full key paths, so the key shows which group the category's object wrote
        // into.
        QCOMPARE(contents(*backupStore()), (QVariantMap {{key, QStringLiteral("v")}}));
    }

    // A process that is not the server leaves the main store alone.
    void changesOutsideTheServerStayInTheBackup()
    {
        fillStore(*mainStore(), {{QStringLiteral("Options/old"), QStringLiteral("1")}});
        {
            BackupSettings settings(BackupSettings::OptionsCategory);
            settings.setValue(QStringLiteral("new"), QStringLiteral("2"));
        }
        // Only the server copies into the main store, so the main store keeps its own key and does
        // not gain the new one.
        QCOMPARE(contents(*mainStore()), (QVariantMap {{QStringLiteral("Options/old"), QStringLiteral("1")}}));
        QCOMPARE(contents(*backupStore()), (QVariantMap {{QStringLiteral("Options/new"), QStringLiteral("2")}}));
        QVERIFY(!QFile::exists(settingsRepairMarkerFileName()));
    }

    // The server copies the whole backup over the main store, from the top even when the object
    // has a group open, with the marker standing during the copy.
    void serverPublishesChanges()
    {
        qApp->setProperty("Wexlo_server", true);
        QVERIFY(isServerProcess());
        fillStore(*mainStore(), {{QStringLiteral("Options/stale"), QStringLiteral("1")}});
        // The backup holds a key that this test never sets. Because the whole backup is copied,
        // the main store gains Theme/colour and loses Options/stale.
        fillStore(*backupStore(), {{QStringLiteral("Theme/colour"), QStringLiteral("red")}});
        setSettingsCopyObserver(&noteMarker);
        s_markerSeenDuringCopy = false;
        {
            // The object has the Options group open, yet the copy writes full paths such as
            // "Options/k".
            BackupSettings settings(BackupSettings::OptionsCategory);
            settings.setValue(QStringLiteral("k"), QStringLiteral("v"));
        }
        QVERIFY(s_markerSeenDuringCopy);
        QVERIFY(!QFile::exists(settingsRepairMarkerFileName()));
        const QVariantMap expected {{QStringLiteral("Options/k"), QStringLiteral("v")},
            {QStringLiteral("Theme/colour"), QStringLiteral("red")}};
        QCOMPARE(contents(*mainStore()), expected);
        // A fresh process reads the same keys, so the copy reached the file and not only this
        // process's cache.
        QCOMPARE(dumpedStore(QStringLiteral("main")), expected);

        // Unchanged, nothing is copied.
        fillStore(*mainStore(), {{QStringLiteral("Options/edited"), QStringLiteral("by hand")}});
        {
            BackupSettings settings(BackupSettings::OptionsCategory);
            settings.setValue(QStringLiteral("k"), QStringLiteral("v"));
        }
        QCOMPARE(contents(*mainStore()), (QVariantMap {{QStringLiteral("Options/edited"), QStringLiteral("by hand")}}));

        // Keys written through the QSettings interface count once the store is marked.
        {
            BackupSettings settings;
            // QSettings::setValue is not virtual, so this cast bypasses BackupSettings::setValue
            // and the write is not tracked. Only markChanged makes it count.
            static_cast<QSettings&>(settings).setValue(QStringLiteral("Options/copied"), QStringLiteral("3"));
            settings.markChanged();
        }
        QCOMPARE(contents(*mainStore()).value(QStringLiteral("Options/copied")), QVariant(QStringLiteral("3")));
    }

    // What the server's start does with the two stores (no marker): the backup is refreshed from
    // the main store only when it is missing, has no groups or is older; a newer backup holds
    // changes of other processes and is kept, whatever the sizes.
    void refreshAtStart_data()
    {
        QTest::addColumn<QVariantMap>("main");
        QTest::addColumn<QVariantMap>("backup");
        QTest::addColumn<int>("backupAgeSeconds"); // > 0: the backup is that much older
        QTest::addColumn<bool>("refreshed");
        const QVariantMap main {{QStringLiteral("Options/k"), QStringLiteral("main")}};
        const QVariantMap sameSize {{QStringLiteral("Options/k"), QStringLiteral("back")}};
        const QVariantMap larger {{QStringLiteral("Options/k"), QStringLiteral("main")},
            {QStringLiteral("Options/added"), QStringLiteral("elsewhere")}};
        const QVariantMap noGroups {{QStringLiteral("k"), QStringLiteral("top")}};
        QTest::newRow("backup missing") << main << QVariantMap() << 0 << true;
        QTest::newRow("backup without groups") << main << noGroups << 0 << true;
        // Same keys and content size as the main store, but one hour older, so it is replaced.
        QTest::newRow("backup older") << main << sameSize << 3600 << true;
        QTest::newRow("same size, not older") << main << sameSize << 0 << false;
        QTest::newRow("backup newer and larger") << main << larger << -3600 << false;
        QTest::newRow("backup as new, larger") << main << larger << 0 << false;
        // The main store has no groups, so even an older backup is not refreshed from it.
        QTest::newRow("main without groups") << noGroups << sameSize << 3600 << false;
    }
    void refreshAtStart()
    {
        QFETCH(QVariantMap, main);
        QFETCH(QVariantMap, backup);
        QFETCH(int, backupAgeSeconds);
        QFETCH(bool, refreshed);
        fillStore(*mainStore(), main);
        // An empty map stands for the "backup missing" row, so the file is removed instead of
        // filled.
        if (!backup.isEmpty())
            fillStore(*backupStore(), backup);
        else
            QFile::remove(storeFileName(*backupStore()));
        // The shift is negated, so -3600 in the table moves the backup one hour into the future.
        if (backupAgeSeconds != 0)
            shiftModificationTime(storeFileName(*backupStore()), -backupAgeSeconds);

        qApp->setProperty("Wexlo_server", true);
        restoreSettingsAtStart();

        // When the backup is refreshed it ends up equal to the main store. Without a marker the
        // main store is never changed here.
        QCOMPARE(contents(*backupStore()), refreshed ? main : backup);
        QCOMPARE(contents(*mainStore()), main);
    }

    void repairAtStart_data()
    {
        QTest::addColumn<bool>("server");
        QTest::addColumn<QVariantMap>("backup");
        QTest::addColumn<bool>("repaired");
        QTest::addColumn<QString>("logged");
        const QVariantMap backup {{QStringLiteral("Options/a"), QStringLiteral("1")},
            {QStringLiteral("Theme/b"), QStringLiteral("2")}};
        QTest::newRow("marker") << true << backup << true << "Warning";
        // fillStore with an empty map leaves the backup with no groups, so the repair is refused
        // and an ERROR line is logged.
        QTest::newRow("marker, backup without groups") << true << QVariantMap() << false << "ERROR";
        QTest::newRow("not the server") << false << backup << false << "";
    }
    void repairAtStart()
    {
        QFETCH(bool, server);
        QFETCH(QVariantMap, backup);
        QFETCH(bool, repaired);
        QFETCH(QString, logged);
        // Stands for a copy cut short: one key still has its old value and one key does not exist
        // in the backup.
        const QVariantMap half {{QStringLiteral("Options/a"), QStringLiteral("0")},
            {QStringLiteral("Options/gone"), QStringLiteral("x")}};
        fillStore(*mainStore(), half);
        fillStore(*backupStore(), backup);
        QFile marker(settingsRepairMarkerFileName());
        // An empty marker file is enough to make the start treat the main store as needing repair.
        QVERIFY(marker.open(QIODevice::WriteOnly));
        marker.close();

        qApp->setProperty("Wexlo_server", server);
        restoreSettingsAtStart();

        // A repaired main store equals the backup exactly, which also drops Options/gone.
        QCOMPARE(contents(*mainStore()), repaired ? backup : half);
        QCOMPARE(contents(*backupStore()), backup);
        // The server removes the marker even when the repair fails, as in the row whose backup has
        // no groups. A process that is not the server leaves it in place.
        QCOMPARE(QFile::exists(settingsRepairMarkerFileName()), !server);
        const QString log = readText(m_logFile);
        if (server) {
            // The server logs the warning first, even in the row where the repair then fails.
            QVERIFY2(log.startsWith(QStringLiteral("Wexlo Warning [")), qPrintable(log));
            QVERIFY(log.contains(QStringLiteral("]: Restoring application settings\n")));
        }
        if (logged == QLatin1String("ERROR"))
            QVERIFY2(log.contains(QRegularExpression(QStringLiteral("Wexlo ERROR \\[[^\\]]+\\]: Cannot restore application settings\n"))), qPrintable(log));
        else
            QVERIFY(!log.contains(QStringLiteral("Cannot restore")));
        // A process that is not the server writes nothing at all to the log.
        if (logged.isEmpty())
            QVERIFY(log.isEmpty());
    }

    // Real processes: a change made outside the server reaches the main store at the server's
    // next copy, across a server start in between.
    void changeOutsideTheServerSurvivesAServerStart()
    {
        QCOMPARE(runHelper({QStringLiteral("settings-set"), QStringLiteral("1"), QStringLiteral("Options/a"), QStringLiteral("1")}), 0);
        // As the next check shows, the process given 1 copies into the main store and the one
        // given 0 does not, so Options/b stays only in the backup.
        QCOMPARE(runHelper({QStringLiteral("settings-set"), QStringLiteral("0"), QStringLiteral("Options/b"), QStringLiteral("2")}), 0);
        QCOMPARE(dumpedStore(QStringLiteral("main")), (QVariantMap {{QStringLiteral("Options/a"), QStringLiteral("1")}}));

        // The backup was written after the main store, so the start keeps it instead of refreshing
        // it.
        QCOMPARE(runHelper({QStringLiteral("settings-start")}), 0);
        const QVariantMap both {{QStringLiteral("Options/a"), QStringLiteral("1")}, {QStringLiteral("Options/b"), QStringLiteral("2")}};
        QCOMPARE(dumpedStore(QStringLiteral("backup")), both);

        // This server write copies the whole backup, so Options/b reaches the main store along
        // with Options/c.
        QCOMPARE(runHelper({QStringLiteral("settings-set"), QStringLiteral("1"), QStringLiteral("Options/c"), QStringLiteral("3")}), 0);
        QVariantMap all = both;
        all.insert(QStringLiteral("Options/c"), QStringLiteral("3"));
        QCOMPARE(dumpedStore(QStringLiteral("main")), all);
        QCOMPARE(dumpedStore(QStringLiteral("backup")), all);
    }

    // Real processes: the server ends in the middle of its copy into the main store (two of five
    // keys on disk); its next start repairs the main store from the backup.
    void copyCutShortIsRepairedAtTheNextStart()
    {
        QCOMPARE(runHelper({QStringLiteral("settings-set"), QStringLiteral("1"), QStringLiteral("Options/a"), QStringLiteral("old"),
                     QStringLiteral("Options/b"), QStringLiteral("old"), QStringLiteral("Options/c"), QStringLiteral("old")}),
            0);
        QCOMPARE(runHelper({QStringLiteral("settings-crash"), QStringLiteral("2"), QStringLiteral("Options/a"), QStringLiteral("new"),
                     QStringLiteral("Options/b"), QStringLiteral("new"), QStringLiteral("Options/c"), QStringLiteral("new"),
                     QStringLiteral("Options/d"), QStringLiteral("new"), QStringLiteral("Theme/e"), QStringLiteral("new")}),
            3);
        // The copy never finished, so the marker is still in place.
        QVERIFY(QFile::exists(settingsRepairMarkerFileName()));
        QCOMPARE(dumpedStore(QStringLiteral("main")).size(), 2);
        const QVariantMap backup = dumpedStore(QStringLiteral("backup"));
        // The backup is complete, holding all five keys, including the one in the Theme group.
        QCOMPARE(backup.size(), 5);
        QCOMPARE(backup.value(QStringLiteral("Theme/e")), QVariant(QStringLiteral("new")));

        QCOMPARE(runHelper({QStringLiteral("settings-start")}), 0);
        // The start rebuilds the main store from the backup, logs a warning and removes the
        // marker.
        QCOMPARE(dumpedStore(QStringLiteral("main")), backup);
        QVERIFY(!QFile::exists(settingsRepairMarkerFileName()));
        QVERIFY(readText(m_logFile).contains(QStringLiteral("]: Restoring application settings\n")));
    }

    void temporarySettings()
    {
        QString fileName;
        {
            TemporarySettings temporary;
            fileName = temporary.settings()->fileName();
            const QFileInfo info(fileName);
            QCOMPARE(info.path(), QDir::tempPath());
            QVERIFY2(QRegularExpression(QStringLiteral("^Wexlo\\.\\w{6}\\.ini$")).match(info.fileName()).hasMatch(),
                qPrintable(info.fileName()));
            QVERIFY(info.exists());
            // The current-user bits are masked out. The remaining bits must be exactly the owner's
            // read, write and execute, with no bits for the group or others.
            QCOMPARE(info.permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
                QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

            temporary.settings()->setValue(QStringLiteral("group/key"), QStringLiteral("value"));
            // content() gives the file's text in INI form, with the group as a section header.
            QVERIFY(temporary.content().contains("[group]\nkey=value\n"));
        }
        // The file is removed when the TemporarySettings object goes out of scope.
        QVERIFY(!QFile::exists(fileName));
    }
};

KIT_TEST_MAIN(TestBackupSettings)
#include "tst_backupsettings.moc"
