#pragma once

#include <QString>

// The parameters of one export, as the export dialog hands them to the main window and the main
// window to the export worker; kept per export type in "config.ini" (see ExportSettings.h).
struct ExportParams
{
    int exportType = 0;     // 0 image files, 1 PDF document, 2 OFD package
    int scaledType = 0;     // 0 as captured, 1 to a width, 2 to a height (aspect kept), 3 to width x height
    int scaledWidth = 800;  // pixels, for scale types 1 and 3
    int scaledHeight = 600; // pixels, for scale types 2 and 3
    int imgQuality = 100;   // 100 best, 80 high, 50 medium, 30 low
    int pdfPageType = 0;    // 0 A4, 1 A3, 2 A5
    int pdfPageLayout = 0;  // 0 portrait, 1 landscape
    QString savePath;       // target folder, ends with "/"
};
