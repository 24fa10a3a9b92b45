// Camera frames as they reach the streaming thread: arbitrary bytes with an arbitrary claimed
// subtype, frame size, mirroring and delivery size, through the frame path and through each
// decoder on its own.
//
// Input: subtype choice (1 byte), flags (1 byte: bit 0 mirror horizontally, bit 1 vertically,
// bits 2-4 the raw decoder tried as well, bits 5-6 the share of the full frame the preview shows:
// all, 1/2, 1/4 or 1/10 of each side), claimed width and height (2 x int16), delivery width and
// height (2 x int16), then the frame bytes.

#include "FuzzSupport.h"

#include "api/FramePath.h"
#include "capture/CaptureFormat.h"

namespace {

// Delivery sizes are the program's own (a size it asked the camera for); keep them to what a
// camera offers so that the run measures the decoders, not the scaler.
constexpr int kMaxDeliverySide = 4096;

vcap::GUID subtypeFor(uint8_t choice)
{
    switch (choice % 4) {
    case 0:
        return vcap::MEDIASUBTYPE_MJPG;
    case 1:
        return vcap::MEDIASUBTYPE_YUY2;
    case 2:
        return vcap::MEDIASUBTYPE_RGB24;
    default:
        return vcap::GUID{};
    }
}

using RawDecoder = QImage (*)(const uchar*, uint, uint, uint);
const RawDecoder kRawDecoders[] = {decodeRgb24, decodeRgb32, decodeArgb32, decodeRgb555, decodeRgb565, decodeNull,
                                   decodeMjpeg, decodeMjpeg};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in(data, size);
    VideoFormat format;
    format.subtype = subtypeFor(in.byte());
    const uint8_t flags = in.byte();
    format.flipHorizontal = flags & 1;
    format.flipVertical = flags & 2;
    format.width = in.signedWord();
    format.height = in.signedWord();
    const QSize delivery(in.signedWord() % (kMaxDeliverySide + 1), in.signedWord() % (kMaxDeliverySide + 1));
    const uchar* frame = in.rest();
    const int length = int(in.restSize());

    const QImage shown = decodeCameraFrame(length ? frame : nullptr, length, format, delivery);
    if (!shown.isNull()) {
        FUZZ_CHECK(format.subtype == vcap::MEDIASUBTYPE_MJPG);
        if (delivery.width() > 0 && delivery.height() > 0)
            FUZZ_CHECK(shown.size() == delivery);
        else
            FUZZ_CHECK(shown.width() <= kMaxJpegSide && shown.height() <= kMaxJpegSide);
    }

    // The same bytes kept as a frame: the preview's picture (perhaps a reduced decode) and the
    // blue-green-red full frame a capture decodes agree with the full frame.
    const CameraFrame kept(length ? frame : nullptr, length, format, delivery);
    static const int kShare[] = {1, 2, 4, 10};
    const int share = kShare[(flags >> 5) & 3];
    const QSize full = shown.size();
    QSize previewFull;
    const QImage preview = kept.preview(QSize(full.width() / share, full.height() / share), &previewFull);
    FUZZ_CHECK(preview.isNull() == shown.isNull());
    if (!preview.isNull()) {
        FUZZ_CHECK(previewFull == full);
        FUZZ_CHECK(preview.width() <= full.width() || preview.size() == full || delivery.isValid());
    }
    cv::Mat reuse;
    const cv::Mat bgr = kept.bgr(reuse);
    FUZZ_CHECK(bgr.empty() == shown.isNull());
    if (!bgr.empty())
        FUZZ_CHECK(bgr.type() == CV_8UC3 && bgr.cols == full.width() && bgr.rows == full.height());

    int declaredWidth = 0, declaredHeight = 0;
    const bool declared = jpegDeclaredSize(frame, uint(length), declaredWidth, declaredHeight);
    if (declared)
        FUZZ_CHECK(declaredWidth >= 0 && declaredHeight >= 0);

    const RawDecoder raw = kRawDecoders[(flags >> 2) & 7];
    const uint width = uint16_t(format.width), height = uint16_t(format.height);
    const QImage decoded = raw(frame, uint(length), width, height);
    if (!decoded.isNull() && raw != decodeMjpeg)
        FUZZ_CHECK(decoded.width() == int(width) && decoded.height() == int(height));
    // The side limit holds whatever the header seemed to say.
    if (!decoded.isNull())
        FUZZ_CHECK(decoded.width() <= kMaxJpegSide && decoded.height() <= kMaxJpegSide);
    return 0;
}
