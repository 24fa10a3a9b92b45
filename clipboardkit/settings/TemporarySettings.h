#pragma once

#include <QByteArray>

#include <memory>

class QSettings;

// Settings on a fresh temporary INI file (readable by its owner only), whose whole content can be
// read back as bytes. The file is removed when the object goes away.
class TemporarySettings
{
public:
    TemporarySettings();
    ~TemporarySettings();
    TemporarySettings(const TemporarySettings&) = delete;
    TemporarySettings& operator=(const TemporarySettings&) = delete;

    QSettings* settings() const;
    // Synchronises the settings and returns the file's bytes; empty when it cannot be read.
    QByteArray content();

private:
    std::unique_ptr<QSettings> m_settings;
};
