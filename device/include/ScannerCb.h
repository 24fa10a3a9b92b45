#pragma once

// The result record the device library hands to the program's callback. The library allocates,
// fills and frees it within one callback call; the callback copies what it keeps. Text fields
// hold UTF-8.

#include "QorVistolenDevExport.h"

#include <string>

struct QORVISTOLENDEV_EXPORT ScannerCb
{
    // "operate", "takecapture", "barorqrcode", "exportocr" or "videoview".
    std::string type = "operate";
    // 0 success; other values are failures (see each kind).
    int code = 0;
    // "takecapture": path of the saved file; "barorqrcode": the decoded text.
    std::string result;
    // The sub-operation: "setresolutions", "capture", "exportimg", "exportpdf", "barcode",
    // "qrcode", "opendevice", "closedevice", "devicefailed".
    std::string command;
    std::string extra;
    // Resolution list, recognised text or error text.
    std::string message;
    // "videoview": RGB888 pixels, rows packed (width x 3 bytes a row); valid during the call.
    unsigned char* imageData = nullptr;
    int recordTime = 0;
    int imageWidth = 0;
    int imageHeight = 0;
    int imageX = 0;
    int imageY = 0;
};

// The program's result callback; called on the GUI thread.
extern "C" {
typedef void (*ResultCallback)(ScannerCb* record);
}
