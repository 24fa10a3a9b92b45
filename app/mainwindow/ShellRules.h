#pragma once

// The main window's start-up rules as plain functions: which catalogue a language code names,
// which language a locale starts in, and where pictures go.

#include "SettingsFile.h"

#include <QLocale>
#include <QString>

#include <functional>

class QSettings;

namespace ShellRules {

// The catalogue resource of a language code: "zh", "kr", "de" and "jp" have their own, any other
// code is English.
QString catalogueFor(const QString& code);

// The name of Qt's own catalogue for a language code, as Qt's translations folder holds it
// ("qt_zh_CN", "qt_ko", "qt_de", "qt_ja"): the texts of Qt's file and folder choosers and of the
// buttons Qt draws. English and unknown codes have none; Qt's own texts are English.
QString qtCatalogueFor(const QString& code);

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

// The settings guard lives beside the dialogs that read settings files of their own.
using SettingsFile::withoutTypedValues;
using SettingsFile::safeSettingsFile;

// The start-up reading of "config.ini", with the store and the folder maker handed in so that
// the same code runs over any store: `PicPath` settled as above and written back (also when it
// did not change).
QString settleStoredPicturePath(QSettings& settings, const QString& workingFolder,
                                const EnsureFolder& ensureFolder);

// `lang` as stored; when it is empty, the language of `systemLocale`, written at once. Any other
// text is kept as it stands (the catalogue choice counts unknown codes as English).
QString settleStoredLanguage(QSettings& settings, const QLocale& systemLocale);

} // namespace ShellRules
