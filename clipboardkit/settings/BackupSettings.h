#pragma once

// The toolkit's settings: a main store (the application's ordinary QSettings) and a backup store
// of the same shape whose application name ends in "-bak". Every change goes to the backup store.
// Only the process that runs the command server (application property "Wexlo_server") copies the
// backup into the main store, when a BackupSettings that changed something goes away; a marker
// file stands while it copies, so that a copy cut short is redone from the backup at the next
// server start (restoreSettingsAtStart).
//
// Threads: a BackupSettings is a short-lived object of one thread. Between processes, QSettings'
// own file handling applies; one server process per user makes every copy into the main store.

#include <QSettings>

class BackupSettings : public QSettings
{
public:
    enum Category {
        OptionsCategory = 0,
        ThemeCategory = 1,
    };

    BackupSettings();
    // Opens the group "Options" (category 0) or "Theme" (any other) at once.
    explicit BackupSettings(int category);
    // In the server process, publishes the changes into the main store.
    ~BackupSettings() override;

    // Invalid when the key is missing.
    QVariant value(const QString& key) const;
    // Stores the value when it differs from the stored one, and only then marks a change.
    void setValue(const QString& key, const QVariant& value);
    // Always marks a change, even when the key did not exist.
    void remove(const QString& key);

    // For code that writes through the QSettings interface (copying keys into this store): the
    // store then counts as changed and is published when it goes away.
    void markChanged();
    bool isChanged() const { return m_changed; }

private:
    bool m_changed = false;
};

// Whether this process runs the command server (the application's property "Wexlo_server").
bool isServerProcess();

// Clears the target, writes every key of the source (relative to its current group) into it and
// synchronises the target.
void copyAllSettings(QSettings& source, QSettings& target);

// Whether the backup store must be refreshed from the main store at start: never when the main
// store has no groups; otherwise when the backup is missing, has no groups, or is older than the
// main store. A newer backup holds changes not copied yet and is kept.
bool backupNeedsUpdate(const QSettings& backup, const QSettings& main);

// In the server process: redoes an interrupted copy from the backup, or refreshes the backup from
// the main store when it is out of date.
void restoreSettingsAtStart();

QString storeFileName(const QSettings& store);
bool hasNoGroups(const QSettings& store);

// The marker file that stands while a copy into the main store runs.
QString settingsRepairMarkerFileName();

// Test seam: called in copyAllSettings after each key written into the target, with the number of
// keys written so far. Null (the default) calls nothing.
using SettingsCopyObserver = void (*)(QSettings& target, int copiedKeys);
void setSettingsCopyObserver(SettingsCopyObserver observer);
