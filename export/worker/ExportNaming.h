#pragma once

#include <QString>

// 32 lower-case hexadecimal digits of a new random UUID; names PDF, OFD and video files.
QString makeUniqueName();

// "<folder>/<unique>_A4_Portrait.pdf": "_A5" for page type 2, "_A3" for 1, "_A4" otherwise;
// "_Landscape" for layout 1, "_Portrait" otherwise. One "/" between folder and name.
QString pdfFileName(const QString& folder, const QString& uniqueName, int pageType, int pageLayout);

// "<folder>/<unique>.ofd".
QString ofdFileName(const QString& folder, const QString& uniqueName);

// Hidden name in the same folder under which a document is written until it is complete, so
// that a failed export leaves nothing that looks like a document.
QString partialFileName(const QString& folder, const QString& uniqueName, const QString& suffix);

// Target of a picture copy: the folder and the source's file name.
QString imageTargetName(const QString& folder, const QString& source);

// Name tried when the target is taken: "<folder><base>_copy_<number>.<suffix>", where base is the
// source's name up to its first dot and suffix what follows its last dot.
QString imageCopyName(const QString& folder, const QString& source, int number);

// Copy numbers are 0 to 98.
constexpr int kCopyNumbers = 99;
