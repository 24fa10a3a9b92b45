#pragma once

// Barcode and QR reading: large rectangular shapes are found in the frame, the
// frame is straightened by the first shape's angle and enlarged when small, and upright grey
// crops of the large shapes are handed to zbar at three scales until one decodes. Plain
// functions; each call makes and releases its own zbar objects, so calls may run at once.

#include <QString>

#include <opencv2/core.hpp>

namespace qv::proc {

enum class CodeKind { Barcode, Qrcode };

// Searches an 8-bit 3-channel BGR frame (not changed) for a code of `kind`. On success appends
// the decoded text to `text` and answers true; otherwise answers false and leaves `text`. An
// empty frame, a frame of another type, and shapes all smaller than 60 x 60 give false.
bool findCode(const cv::Mat& frame, CodeKind kind, QString& text);

// Decodes packed 8-bit grey pixels (zbar's "Y800") of `width` x `height`. The scan must report
// exactly one symbol; a barcode decode takes the first symbol that is not a QR code, a QR decode
// the first QR code. `text` is set to the symbol's data (UTF-8, cut at a zero byte) on success
// and to empty otherwise.
bool decodeCode(const unsigned char* pixels, int width, int height, CodeKind kind, QString& text);

} // namespace qv::proc
