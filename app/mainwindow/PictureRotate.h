#pragma once

// Quarter turns of a listed picture's file, in place. A JPEG whose size allows it is turned
// without decoding (libjpeg-turbo's lossless transform: the same result as
// `jpegtran -rotate 90 -perfect`, its JFIF density kept); any other JPEG is decoded, turned and
// encoded again at quality 95; PNG and BMP are decoded, turned and written by their own encoder.
// The density fields the file had are put back whatever the encoder writes. The file is replaced
// through QSaveFile, so a failed write leaves the old file whole.
//
// Plain functions without state; any thread.

#include <QByteArray>
#include <QString>

namespace PictureRotate {

// Left turns a quarter counter-clockwise on screen, right a quarter clockwise.
enum class Turn { Left, Right };

enum class Result {
    Turned,     // the file holds the turned picture
    Unreadable, // the file could not be read or decoded; nothing changed
    NotSaved    // the turned picture could not be written; the file is as it was
};

enum class Method { None, Lossless, Decoded };

// Turns JPEG bytes without decoding them, every marker of the source kept. False when the bytes
// are no JPEG the transform reads, or when the picture's sides are not whole blocks of the
// transform (a perfect turn is impossible); `out` is then untouched.
bool turnJpegLossless(const QByteArray& jpeg, Turn turn, QByteArray* out);

// Decodes `source`, turns it and encodes it as `format` ("jpg", "png", "bmp", ...) with
// `quality` (-1: the encoder's default). When the source is of the same format its density
// fields are put back. False when the source does not decode or the encoder fails.
bool turnByDecoding(const QByteArray& source, Turn turn, const QByteArray& format, int quality,
                    QByteArray* out);

// The JPEG quality of a turn that has to decode: high enough that a few turns do not show.
constexpr int kReencodeQuality = 95;

// Turns the picture at `path` in place. The format written is the one its suffix names; a JPEG
// takes the lossless way when it can. `method`, when given, says which way was taken.
Result turnFile(const QString& path, Turn turn, Method* method = nullptr);

} // namespace PictureRotate
