#pragma once

// The main window's start-up rules as plain functions: which catalogue a language code names,
// which language a locale starts in, and where pictures go.

#include <QLocale>
#include <QString>

#include <functional>

class QSettings;

namespace ShellRules {

// The catalogue resource of a language code: "zh", "kr", "de" and "jp" have their own, any other
// code is English.
QString catalogueFor(const QString& code);

// The first language for a system locale: Japanese "jp", Korean "kr", German "de", Chinese "zh",
// any other "en".
QString languageOfLocale(const QLocale& locale);

// True when the folder exists or could be made.
using EnsureFolder = std::function<bool(const QString& folder)>;

// The picture folder as the window settles it at start-up: the stored value (a hand-written one
// gets its closing "/"), or "<working folder>/data/out/" when none is stored; a folder that is
// missing is made through `ensureFolder`, and when that fails "<working folder>/data/" stands in
// (not made here).
QString settlePicturePath(const QString& stored, const QString& workingFolder,
                          const EnsureFolder& ensureFolder);

// The folder maker of the running program: true when the folder exists or was made with all its
// missing parents.
bool makeFolder(const QString& folder);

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

// The start-up reading of "config.ini", with the store and the folder maker handed in so that
// the same code runs over any store: `PicPath` settled as above and written back (also when it
// did not change).
QString settleStoredPicturePath(QSettings& settings, const QString& workingFolder,
                                const EnsureFolder& ensureFolder);

// `lang` as stored; when it is empty, the language of `systemLocale`, written at once. Any other
// text is kept as it stands (the catalogue choice counts unknown codes as English).
QString settleStoredLanguage(QSettings& settings, const QLocale& systemLocale);

} // namespace ShellRules
