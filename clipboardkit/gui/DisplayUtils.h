#pragma once

// Small helpers for showing text and placing windows. GUI thread only, except the pure text
// functions and the plain forms that take their screen figures as arguments.

#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

class QKeyEvent;
class QKeySequence;
class QObject;
class QTimer;
class QWidget;

// HTML-safe text with blanks and line feeds kept visible.
QString escapeHtml(const QString& text);
// Every blank becomes "&nbsp;", then every line feed "<br />".
QString spacesAndLinesToHtml(const QString& text);

// Position of the '&' that marks the keyboard accelerator, or -1 ("&&" is a literal ampersand).
int acceleratorIndex(const QString& text);
bool hasAccelerator(const QString& text);
QString removeAccelerator(const QString& text);

// Turns vi-like keys (Ctrl+F/D/B/U, G, Shift+G, J, K, L, Ctrl+[) into the navigation key they
// stand for and sends that to the target at once; true when the event was translated.
bool translateNavigationKey(QKeyEvent* event, QObject* target);

// Single shot with the interval in milliseconds; its timeout() goes to the slot (SLOT() form) when
// both are given.
void initSingleShotTimer(QTimer* timer, int milliseconds, const QObject* receiver = nullptr,
    const char* slot = nullptr);

bool isMainThread();

// The position moved so that a width x height area stays inside the available area of the screen
// at the position (left and top edges of the area are not used; coordinates below 1 become 0).
QPoint positionToFitScreen(QPoint position, int width, int height);
QPoint fitPositionToArea(QPoint position, int width, int height, const QRect& available);
void moveToFitScreen(QWidget* widget, QPoint position);

// Points to pixels at the desktop's physical horizontal DPI (integer arithmetic, truncating).
int pointsToPixels(int points);
int pointsToPixels(int points, int dpi);

// The shortcut in portable text form, lower case.
QString portableShortcutText(const QKeySequence& shortcut);
QString portableShortcutText(const QString& shortcutNativeText);

// The text in the default locale's quotation marks.
QString quoteString(const QString& text);

// While the name is in the list, it becomes the name as given followed by " (1)", " (2)", ...
void renameToUnique(QString* name, const QStringList& names);

QString deleteKeyName();
int smallIconSize();
