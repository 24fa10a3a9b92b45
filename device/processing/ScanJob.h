#pragma once

// One job of the capture worker, without the thread: the settings a job reads, what
// it answers, and the job itself as a plain function. ScanOperation runs it on its own thread;
// tests call it directly.

#include <QString>
#include <QTime>

#include <opencv2/core.hpp>

namespace qv::proc {

// A job's settings, copied by the worker when the job starts. Option codes as the device class passes them.
struct ScanSettings
{
    QString folder;          // output folder, ends with "/", taken verbatim
    QString command;         // "capture", "exportimg", "exportpdf", "exportocr", "barcode", ...
    int formatType = 0;      // 0 jpg, 1 bmp, 2 png, 3 tif, 4 pdf
    int cutType = 0;         // 1 automatic page cut, 2 manual rectangle, other: none
    int rotateAngle = 0;     // 90, 180, 270 degrees clockwise; other: none
    int delBlackEdge = 0;    // 1: on
    int delBgColor = 0;      // 1: on
    int colorType = 0;       // 0 colour, 1 grey, 2 black and white
    int dpi = 0;             // JPEG density; 100 (and 0 or less) leave the file as written
    int delNoise = 0;        // 1: median filter
    int delFilter2d = 0;     // the program's "Sharp" switch: carried, read by no step
    cv::Rect cutRect;        // manual rectangle in pixels of the rotated frame
};

// What a job answers. `emitted` is false only for an empty command, which sends nothing.
// Save jobs: `path` is the file written, `ok` true; a job whose file was not written answers an
// empty path and false. Code searches: `path` holds the decoded text, `ok` whether one was found.
struct ScanResult
{
    bool emitted = false;
    QString action;
    QString path;
    bool ok = false;
    cv::RotatedRect autoCutRect; // page found by an automatic cut (all zero otherwise)
};

// Runs one job on `frame` (8-bit 3-channel BGR). The frame's pixels are changed in place by the
// cleanups; the caller gives a frame nobody else reads. `now` names the file ("hh_mm_ss_zzz");
// a null time means the current local time when the save starts. No exception leaves it.
ScanResult runScanJob(const ScanSettings& settings, cv::Mat frame, QTime now = QTime());

} // namespace qv::proc
