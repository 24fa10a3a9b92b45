/*
 * Creates an owner-only temporary INI file, backs a QSettings with it, returns its synced bytes on
 * request, and deletes the file when destroyed.
 */
#include "settings/TemporarySettings.h"

#include "common/Log.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryFile>

namespace {

QString createTemporaryFile()
{
    // QTemporaryFile makes the file under a fresh name, for its owner only.
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/Wexlo.XXXXXX.ini"));
    if (!file.open()) {
        clipLog(QStringLiteral("Failed to create temporary settings file"), LogError);
        // An empty name makes the destructor skip removing a file.
        return QString();
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The file must outlive this local QTemporaryFile; TemporarySettings removes it itself.
    file.setAutoRemove(false);
    return file.fileName();
}

} // namespace

TemporarySettings::TemporarySettings()
    : m_settings(new QSettings(createTemporaryFile(), QSettings::IniFormat))
{
}

TemporarySettings::~TemporarySettings()
{
    const QString fileName = m_settings->fileName();
    // The QSettings is destroyed first, because it writes pending changes when destroyed and would
    // otherwise recreate the file after removal.
    m_settings.reset();
    if (!fileName.isEmpty())
        QFile::remove(fileName);
}

QSettings* TemporarySettings::settings() const
{
    return m_settings.get();
}

QByteArray TemporarySettings::content()
{
    // Pending writes must reach the file before it is read.
    m_settings->sync();
    QFile file(m_settings->fileName());
    if (!file.open(QIODevice::ReadOnly)) {
        clipLog(QStringLiteral("Failed to open temporary settings file"), LogError);
        return QByteArray();
    }
    return file.readAll();
}
