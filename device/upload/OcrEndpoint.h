#pragma once

#include <QString>

// Where text-recognition uploads go. The address is read, in this order, from the environment
// variable QORVISTOLEN_OCR_URL, from the key "ocr/url" of "QorVistolenDev.ini" in the working
// folder, or else the loopback default. A server address without the service path gets
// "/uploadocrapi" appended. https is accepted with Qt's normal certificate checks.
QString ocrEndpoint();
constexpr const char* kDefaultOcrServer = "http://127.0.0.1:8080";
constexpr const char* kOcrPath = "/uploadocrapi";

// How long one upload may take in all before it is given up, in milliseconds: the environment
// variable QORVISTOLEN_OCR_TIMEOUT_MS or the key "ocr/timeout_ms", 60000 by default.
int ocrTimeoutMs();

// Largest reply body accepted; a longer reply is cut off and answered as a failure.
constexpr qint64 kMaxOcrReplyBytes = 16 * 1024 * 1024;
// How much of a reply Qt's network thread may buffer before the upload reads it.
constexpr qint64 kOcrReadChunkBytes = 256 * 1024;
