#pragma once

// Where top-level windows were, kept in a settings file of its own beside the application's
// settings ("<settings file>_geometry.ini"), under a key built from the window's object name and
// optionally per screen and per screen resolution. GUI thread only.

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QVariant>

class QWidget;

void saveWindowGeometry(QWidget* window, bool perScreen);
void restoreWindowGeometry(QWidget* window, bool perScreen);

void saveWindowState(const QString& name, const QByteArray& state);
QByteArray savedWindowState(const QString& name);

// A value of the geometry file; invalid when missing.
QVariant geometryOptionValue(const QString& key);
void setGeometryOptionValue(const QString& key, const QVariant& value);

// ownScreen: the window's own screen (saving) rather than the one under the mouse (restoring).
QString geometryOptionKey(QWidget* window, bool ownScreen, bool perScreen);
// The key for an object name and a screen number (0 the primary screen, negative none).
QString geometryOptionKeyFor(const QString& objectName, int screenNumber, bool perScreen);

// "_<width>x<height>" of the screen that holds the window.
QString screenResolutionSuffix(QWidget* window);
QString screenResolutionSuffixFor(const QSize& screenSize);

// "x,y widthxheight" of the window's geometry, for log texts.
QString geometryToString(QWidget* window);

// The application's user-scope INI settings file with its final ".ini" replaced by the suffix.
QString settingsFileNameWithSuffix(const QString& suffix);
// The folder that holds the application's settings file.
QString settingsFolderPath();
