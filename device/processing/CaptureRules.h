#pragma once

// The numbered rules of the capture worker and of the code search:
// file formats, file names, the JFIF density bytes, the deskew angle, the manual crop, the PDF
// size limit, the code-straightening angle and the enlargement size. Plain functions with no
// state; the worker calls them and tests check them with tables.

#include <opencv2/core.hpp>

#include <QByteArray>
#include <QString>
#include <QTime>

#include <vector>

namespace qv::proc {

// File format of a capture, chosen by the format code: 1 "bmp", 2 "png" (compression 3, default
// strategy), 3 "tif", 4 "pdf" (JPEG quality 100; OpenCV has no writer for it, so its writes
// fail), 0 and every other code "jpg" (JPEG quality 100).
struct CaptureFormat
{
    QString extension;
    std::vector<int> writeParams;
};
CaptureFormat captureFormat(int formatType);

// "hh_mm_ss_zzz" of `time`; the full path is folder + that + "." + extension, the folder taken
// verbatim (it ends with "/"; an empty folder gives a bare file name).
QString captureFileName(const QTime& time);
QString capturePath(const QString& folder, const QTime& time, const QString& extension);

// Whether `header` (a file's first bytes) starts a JFIF file: FF D8 FF E0, then "JFIF" and a zero
// byte at offsets 6 to 10, and at least 18 bytes.
bool isJfifHeader(const QByteArray& header);

// The five density bytes of a JFIF header for `dpi`: unit 1 (dots per inch), then the horizontal
// and vertical density as 16-bit big-endian values. 300 gives 01 01 2C 01 2C.
QByteArray jfifDensityBytes(int dpi);

// Whether a file of `extension` written at `dpi` gets its density rewritten: only "jpg", only
// when the DPI is not 100, and never for a DPI of 0 or less (the start-up state).
bool needsDensityPatch(const QString& extension, int dpi);

// Rewrites bytes 13 to 17 of a JFIF file at `path` with jfifDensityBytes(dpi), keeping its length
// and every other byte. Answers whether it patched: false when the file cannot be opened for
// reading and writing or is not a JFIF file (nothing is changed then).
bool patchJfifDensity(const QString& path, int dpi);

// Deskew of an automatic cut: patch size = the page rectangle's sides
// rounded half to even; angle = the rectangle's angle (2.4 convention). When |angle| >= 30 the
// angle becomes angle + 90 (double sum kept as float) and the sides are exchanged. Degrees,
// positive turns the picture counter-clockwise on screen.
struct DeskewPlan
{
    float angle = 0.0f;
    cv::Size size;
};
DeskewPlan deskewPlan(const cv::RotatedRect& page);

// Manual crop: the manual rectangle's part inside an image of `imageSize`
// when the rectangle's area is at least 100 and that part's area is above 100, else the whole
// image.
cv::Rect manualCropRect(const cv::Rect& manual, cv::Size imageSize);

// Size the PDF path gives a manual crop: 1920 x 1080 when the crop is wider than 1920 pixels,
// whatever its aspect ratio; otherwise the crop's own size.
cv::Size pdfCropSize(cv::Size crop);

// Straightening angle of the code search for the first shape's angle `a`
// (2.4 convention): kept when 0 < |a| <= 45; 90 - |a| when 45 < |a| < 90; an upright shape
// (|a| = 90) needs no turn and gives 0; anything else is kept.
float codeStraighteningAngle(float a);

// Enlargement of the code search: a warped image with fewer than 600
// columns or rows grows by s = max(600f / columns, 600f / rows) to trunc(columns s) x
// trunc(rows s), multiplied in float. 599 x 800 gives 600 x 801; 600 x 600 stays.
cv::Size codeEnlargedSize(cv::Size size);

// A crop resized by `factor` in the decode loop: trunc(columns factor) x trunc(rows factor).
cv::Size scaledSize(cv::Size size, double factor);

} // namespace qv::proc
