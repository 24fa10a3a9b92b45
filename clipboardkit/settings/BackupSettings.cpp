/*
 * Keeps a backup store and the main store in step. Writes go through BackupSettings, which records
 * whether anything actually changed. When a changed object is destroyed in the server process, the
 * whole backup is copied over the main store while a marker file exists. At server start,
 * restoreSettingsAtStart either repeats an interrupted copy, if the marker is still there, or
 * refreshes a stale backup from the main store. copyAllSettings does both copies and reports
 * progress to an optional observer.
 */
#include "settings/BackupSettings.h"

#include "common/Log.h"
#include "gui/WindowGeometry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>

namespace {

// Read once at the start of each copy, so a change made during a copy only applies to the next
// one.
std::atomic<SettingsCopyObserver> s_copyObserver {nullptr};

QString backupApplicationName()
{
    return QCoreApplication::applicationName() + QStringLiteral("-bak");
}

void createMarkerFile()
{
    const QString marker = settingsRepairMarkerFileName();
    QDir().mkpath(QFileInfo(marker).path());
    QFile file(marker);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.close();
}

} // namespace

BackupSettings::BackupSettings()
    : QSettings(QSettings::defaultFormat(), QSettings::UserScope,
          QCoreApplication::organizationName(), backupApplicationName())
{
}

BackupSettings::BackupSettings(int category)
    : BackupSettings()
{
    beginGroup(category == OptionsCategory ? QStringLiteral("Options") : QStringLiteral("Theme"));
}

BackupSettings::~BackupSettings()
{
    if (!isServerProcess() || !m_changed)
        return;

    // The backup file must hold every change before the marker appears, because an interrupted
    // copy is later repeated from that file.
    sync();
    createMarkerFile();
    QSettings main;
    // copyAllSettings copies only the keys under the current group, but it clears the whole
    // target, so every group must be closed first.
    while (!group().isEmpty())
        endGroup();
    copyAllSettings(*this, main);
    // The marker is removed only after the target has been synced; a crash before this point
    // leaves the marker for the next start.
    QFile::remove(settingsRepairMarkerFileName());
}

QVariant BackupSettings::value(const QString& key) const
{
    return QSettings::value(key);
}

void BackupSettings::setValue(const QString& key, const QVariant& value)
{
    // Writing an equal value leaves m_changed false, so the destructor does no copy.
    if (QSettings::value(key) == value)
        return;
    m_changed = true;
    QSettings::setValue(key, value);
}

void BackupSettings::remove(const QString& key)
{
    m_changed = true;
    QSettings::remove(key);
}

void BackupSettings::markChanged()
{
    m_changed = true;
}

bool isServerProcess()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && app->property("Wexlo_server").toBool();
}

void copyAllSettings(QSettings& source, QSettings& target)
{
    // Clearing first removes target keys that the source no longer has.
    target.clear();
    const SettingsCopyObserver observer = s_copyObserver.load();
    int copied = 0;
    for (const QString& key : source.allKeys()) {
        target.setValue(key, source.value(key));
        if (observer)
            observer(target, ++copied);
    }
    target.sync();
}

QString storeFileName(const QSettings& store)
{
    return store.fileName();
}

bool hasNoGroups(const QSettings& store)
{
    return store.childGroups().isEmpty();
}

bool backupNeedsUpdate(const QSettings& backup, const QSettings& main)
{
    // An empty main store gives nothing to back up, so the existing backup is kept.
    if (hasNoGroups(main))
        return false;
    const QFileInfo backupFile(storeFileName(backup));
    if (!backupFile.exists() || hasNoGroups(backup))
        return true;
    return backupFile.lastModified() < QFileInfo(storeFileName(main)).lastModified();
}

QString settingsRepairMarkerFileName()
{
    return settingsFileNameWithSuffix(QStringLiteral(".bad"));
}

void restoreSettingsAtStart()
{
    if (!isServerProcess())
        return;

    BackupSettings backup;
    const QString marker = settingsRepairMarkerFileName();
    // The marker means the main store may be partly written. It is removed even when the repair
    // fails, so the repair is not tried again at every start.
    if (QFile::exists(marker)) {
        clipLog(QStringLiteral("Restoring application settings"), LogWarning);
        if (hasNoGroups(backup)) {
            clipLog(QStringLiteral("Cannot restore application settings"), LogError);
        } else {
            QSettings main;
            copyAllSettings(backup, main);
        }
        QFile::remove(marker);
        return;
    }

    QSettings main;
    if (backupNeedsUpdate(backup, main))
        copyAllSettings(main, backup);
}

void setSettingsCopyObserver(SettingsCopyObserver observer)
{
    s_copyObserver = observer;
}
