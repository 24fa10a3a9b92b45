#pragma once

// The main window's start-up rules as plain functions: which catalogue a language code names,
// which language a locale starts in, and where pictures go.

#include <QLocale>
#include <QString>

#include <functional>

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

} // namespace ShellRules
