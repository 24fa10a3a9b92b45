#pragma once

// The media formats the library can decode, each with its frame decoder. A camera is offered only
// in these formats; every frame is decoded by the entry whose subtype equals the current format's.

#include "capture/platform/Com.h"

#include <QImage>

#include <functional>
#include <string>

// Decodes one frame buffer; a null image means the buffer was not decodable.
using FrameDecoder = std::function<QImage(const uchar* data, uint length, uint width, uint height)>;

struct CaptureFormat
{
    std::string name;
    vcap::GUID subtype;
    FrameDecoder decoder;
};

// The table: one entry, MJPG.
const CaptureFormat* captureFormats();
int captureFormatCount();
// First entry whose subtype equals `subtype` byte for byte, or null.
const CaptureFormat* findCaptureFormat(const vcap::GUID& subtype);

// MJPG: the picture stored in the JPEG data, whatever `width` and `height` say. Frames whose header
// claims a side above kMaxJpegSide are refused before decoding.
QImage decodeMjpeg(const uchar* data, uint length, uint width, uint height);
constexpr int kMaxJpegSide = 16384;

// Width and height from a JPEG's frame header; false when the bytes hold no frame header.
bool jpegDeclaredSize(const uchar* data, uint length, int& width, int& height);

// Uncompressed decoders (in no table). Each copies the picture with red and blue exchanged and
// gives a null image when the buffer is shorter than one picture.
QImage imageFromBuffer(const uchar* data, uint length, uint width, uint height, QImage::Format format);
QImage decodeRgb24(const uchar* data, uint length, uint width, uint height);
QImage decodeRgb32(const uchar* data, uint length, uint width, uint height);
QImage decodeArgb32(const uchar* data, uint length, uint width, uint height);
QImage decodeRgb555(const uchar* data, uint length, uint width, uint height);
QImage decodeRgb565(const uchar* data, uint length, uint width, uint height);
QImage decodeNull(const uchar* data, uint length, uint width, uint height);
