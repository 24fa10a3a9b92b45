#pragma once

// File steps of the exports. Nothing here replaces a file the operator owns unless the caller asks
// for it (a name the operator chose): new files are written under a hidden temporary name and take
// their name only when complete; a file that could not be written whole is removed again.

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

namespace ExportFiles {

enum class WriteResult { Written, Taken, Failed };

// Writes `bytes` into a new file. Taken when a file of that name exists already; Failed (and no
// file left) when it could not be created or written whole.
WriteResult writeNewFile(const QString& target, const QByteArray& bytes);

// What copyFile does about a file that is already at the target.
enum class Existing {
    Keep,      // the copy is refused (Taken); the file stays as it is
    Replace,   // the complete copy takes its place; until then, and after a failure, it stays whole
    Overwrite, // written over in place (private files only)
};

// Copies the file byte for byte (the kernel copies where it can). Written, Taken (only with
// Keep) or Failed; a failed copy leaves no file of its own behind.
WriteResult copyFile(const QString& source, const QString& target, Existing existing = Existing::Keep);

// Writes `bytes` over the file, creating it when missing (private files only).
bool replaceFile(const QString& target, const QByteArray& bytes);

// Image format named by a file suffix, lower case ("jpg" and "jpeg" are one format).
QByteArray formatOfSuffix(const QString& suffix);

// The file can be copied as it is for an export that keeps the picture and its format: its
// header is readable and its content has the format its suffix names. `size` receives the size
// the header gives.
bool copyableAsIs(const QString& path, QSize* size);

// Quality handed to the encoder: the export's quality below 100; for 100 ("best") 95 for lossy
// formats and the format's default (lossless) otherwise, never the weaker default of JPEG.
int encoderQuality(int quality, const QByteArray& format);

// Encodes into memory; empty when the format cannot be written.
QByteArray encode(const QImage& picture, const QByteArray& format, int quality);

// Reads a picture file; null when it cannot be read.
QImage load(const QString& path);

// Size of a colour or grey JPEG from its header; false for anything else (other colour spaces
// included), which is then left to load().
bool jpegSize(const QByteArray& bytes, QSize* size);

// The smallest size the JPEG decoder can give for a picture of `full` size (its own scale steps of
// 1/8) that is still at least `atLeast` in both directions: a picture that is going to be made
// smaller is never decoded at full size.
QSize jpegScaledSize(QSize full, QSize atLeast);

// Decodes such a JPEG into `image` (Format_RGB32), whose size must be the full size or one that
// jpegScaledSize gave. False when the bytes are refused.
bool decodeJpeg(const QByteArray& bytes, QImage& image);

// Nearest-pixel scaling of a 32-bit picture into `target` of the wanted size and same format.
void scaleNearest(const QImage& source, QImage& target);

} // namespace ExportFiles
