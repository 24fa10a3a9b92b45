#pragma once

// The main window's camera and capture rules as plain functions: reading a resolution text, the
// brightness steps, the start folder of the save dialogs and the one-page PDF of a single
// picture.

#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <string>

class QIODevice;

namespace DeviceRules {

// The entries of a resolution list as the library sends it ("4000x3000,3264x2448,..."): the text
// decoded as UTF-8 and split at "," with empty entries kept; an empty list gives no entries.
QStringList resolutionEntries(const std::string& list);

// Splits a resolution text such as "3264x2448" at "x". With two or more parts the first two,
// read as decimal numbers (text that is no number reads as 0), are the width and the height and
// the answer is true; otherwise nothing is written and the answer is false.
bool parseResolution(const QString& text, int* width, int* height);

// The brightness step after one more click: 30 more, and -60 once that reaches 150.
int nextBrightStep(int step);

// The folder a save dialog starts in, ending in "/": the folder of `lastFilePath` when that names
// an existing file; the picture's folder when `lastFilePath` is empty and the picture is a file;
// otherwise `lastFilePath` itself.
QString saveStartFolder(const QString& lastFilePath, const QString& picture);

// Where a picture goes on a PDF page whose painter viewport is `viewport` (device units): from
// the top 20, a picture wider than the viewport scaled to its full width with its aspect ratio
// (height truncated), a narrower one centred at its own size.
QRect onePageTarget(const QRect& viewport, const QSize& picture);

// Writes what `render` puts into the device it is given to `target`, through a file beside it
// that takes the name only once it is complete. True only when `render` answered true, wrote
// something, and all of it reached the file; otherwise whatever stood at `target` before is left
// as it was.
bool writeRendered(const QString& target, const std::function<bool(QIODevice* out)>& render);

// Writes the picture at `picture` as a one-page A4 PDF at 300 dots per inch to `target`
// (writeRendered). True only when the document is complete: the picture loaded, the painter
// ended without error and the whole document was written.
bool writeOnePagePdf(const QString& picture, const QString& target);

} // namespace DeviceRules
