#pragma once

// The checks and conversions every camera frame goes through on the streaming thread, as a plain
// function: decode with the format's decoder, mirror as the camera reports, and scale to the
// delivery size when the frame arrived at another size.

#include "capture/VideoFormat.h"

#include <QImage>
#include <QSize>

// A null image when the frame cannot be shown: no buffer, no bytes, no decoder for the format,
// undecodable bytes. `deliverySize` is the size asked of the camera (empty: keep the frame's).
QImage decodeCameraFrame(const unsigned char* buffer, int length, const VideoFormat& format, QSize deliverySize);
