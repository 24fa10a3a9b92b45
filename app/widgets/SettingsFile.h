#pragma once

// Settings files of the working folder ("config.ini", "Setting.ini") are read with Qt's INI
// reader, which turns some value forms into objects before the program sees them. These keep such
// forms from ever reaching it.

#include <QByteArray>
#include <QString>

namespace SettingsFile {

// The settings file's text without the lines that Qt's INI reader would turn into typed values:
// its "@Variant(...)" and "@DateTime(...)" forms, however escaped or quoted, which it decodes
// into pictures, fonts, lists and other objects with the decoders of those types, whatever bytes
// they hold (a damaged picture there ends the process). The program stores only texts and
// numbers, so such a line is none of its own. Text without them is returned unchanged.
QByteArray withoutTypedValues(const QByteArray& ini);

// Makes the settings file at `path` safe to read before it is opened: where it holds typed
// values, it is written back without them. Returns the file to open: `path`, or where the file
// cannot be written back, a name below it that can neither exist nor be made (the settings then
// start empty and are kept in memory only).
QString safeSettingsFile(const QString& path);

} // namespace SettingsFile
