/*
 * Decides, from plain values, how a capture is stored and how its geometry is cut or resized: file
 * format and write parameters, time-based file names, deskew size and angle, manual and PDF crop
 * sizes, and the code search's straightening angle and enlargement sizes. Only patchJfifDensity
 * touches a file: it reads the header through isJfifHeader, seeks back and overwrites the density
 * with jfifDensityBytes.
 */
#include "processing/CaptureRules.h"

#include <QFile>

#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <cmath>

namespace qv::proc {

namespace {

// In a JFIF file the density unit byte follows the APP0 length, "JFIF\0" and the two version
// bytes; the two 16-bit densities then end the header at byte 18.
constexpr int kJfifDensityOffset = 13;
constexpr int kJfifHeaderLength = 18;
constexpr long long kMinimumCropArea = 100;
constexpr int kPdfMaxWidth = 1920;
constexpr int kPdfWidth = 1920;
constexpr int kPdfHeight = 1080;
constexpr float kCodeMinimumSide = 600.0f;

// The product is taken in 64 bits, so 50000 x 50000 = 2.5e9, beyond int, stays exact.
long long area(const cv::Rect& r)
{
    return static_cast<long long>(r.width) * r.height;
}

} // namespace

CaptureFormat captureFormat(int formatType)
{
    switch (formatType) {
    case 1:
        return {QStringLiteral("bmp"), {}};
    case 2:
        return {QStringLiteral("png"),
                {cv::IMWRITE_PNG_COMPRESSION, 3, cv::IMWRITE_PNG_STRATEGY, 0}};
    case 3:
        return {QStringLiteral("tif"), {}};
    case 4:
        return {QStringLiteral("pdf"), {cv::IMWRITE_JPEG_QUALITY, 100}};
    // Code 0, negative codes and any unknown code fall back to JPEG.
    default:
        return {QStringLiteral("jpg"), {cv::IMWRITE_JPEG_QUALITY, 100}};
    }
}

QString captureFileName(const QTime& time)
{
    return time.toString(QStringLiteral("hh_mm_ss_zzz"));
}

QString capturePath(const QString& folder, const QTime& time, const QString& extension)
{
    return QStringLiteral("%1%2.%3").arg(folder, captureFileName(time), extension);
}

bool isJfifHeader(const QByteArray& header)
{
    static const char signature[] = {'\xFF', '\xD8', '\xFF', '\xE0'};
    // The length is tested first, so the 4-byte compare and the 5-byte mid never read past the
    // buffer.
    return header.size() >= kJfifHeaderLength
           && std::equal(signature, signature + 4, header.constData())
           && header.mid(6, 5) == QByteArray("JFIF\0", 5);
}

QByteArray jfifDensityBytes(int dpi)
{
    QByteArray bytes(5, '\0');
    bytes[0] = 1;
    // Only the low 16 bits of `dpi` are kept, as masks; a DPI above 65535 wraps.
    bytes[1] = static_cast<char>((dpi >> 8) & 0xFF);
    bytes[2] = static_cast<char>(dpi & 0xFF);
    bytes[3] = bytes[1];
    bytes[4] = bytes[2];
    return bytes;
}

bool needsDensityPatch(const QString& extension, int dpi)
{
    return extension == QLatin1String("jpg") && dpi != 100 && dpi > 0;
}

bool patchJfifDensity(const QString& path, int dpi)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    // Reading the header moves the file position to 18, so the seek back to 13 is needed before
    // writing.
    if (!isJfifHeader(file.read(kJfifHeaderLength)))
        return false;
    if (!file.seek(kJfifDensityOffset))
        return false;
    const QByteArray bytes = jfifDensityBytes(dpi);
    // ReadWrite opens without truncation, so the 5 bytes overwrite in place.
    return file.write(bytes) == bytes.size();
}

DeskewPlan deskewPlan(const cv::RotatedRect& page)
{
    DeskewPlan plan;
    plan.size = cv::Size(cvRound(page.size.width), cvRound(page.size.height));
    plan.angle = page.angle;
    // Example: a 200 x 100 rectangle at -80 degrees becomes angle 10 with a 100 x 200 size; at -20
    // it is kept as is.
    if (std::fabs(plan.angle) >= 30.0f) {
        plan.angle = static_cast<float>(static_cast<double>(plan.angle) + 90.0);
        std::swap(plan.size.width, plan.size.height);
    }
    return plan;
}

cv::Rect manualCropRect(const cv::Rect& manual, cv::Size imageSize)
{
    const cv::Rect whole(0, 0, imageSize.width, imageSize.height);
    // Example in 640 x 480: manual (-20,-20,40,40) has area 1600 and clips to (0,0,20,20), area
    // 400, which is kept; manual (630,470,20,20) clips to area exactly 100 and the final test
    // turns it into the whole image.
    cv::Rect crop = area(manual) >= kMinimumCropArea ? (manual & whole) : whole;
    if (area(crop) < kMinimumCropArea)
        crop = whole;
    crop.width = std::min(crop.width, imageSize.width - crop.x);
    crop.height = std::min(crop.height, imageSize.height - crop.y);
    if (area(crop) <= kMinimumCropArea)
        crop = whole;
    return crop;
}

cv::Size pdfCropSize(cv::Size crop)
{
    if (crop.width > kPdfMaxWidth)
        return cv::Size(kPdfWidth, kPdfHeight);
    return crop;
}

float codeStraighteningAngle(float a)
{
    // Examples: -30 gives -30, -60 gives 30, -90 gives 0, and 0 gives 0.
    const float magnitude = std::fabs(a);
    if (magnitude > 0.0f && magnitude <= 45.0f)
        return a;
    if (magnitude > 45.0f && magnitude < 90.0f)
        return 90.0f - magnitude;
    if (magnitude == 90.0f)
        return 0.0f;
    return a;
}

cv::Size codeEnlargedSize(cv::Size size)
{
    if (size.width <= 0 || size.height <= 0)
        return size;
    if (size.width >= kCodeMinimumSide && size.height >= kCodeMinimumSide)
        return size;
    // Example: 300 x 400 gives s = max(2, 1.5) = 2, so 600 x 800; the larger ratio lifts the
    // shorter side to 600.
    const float s = std::max(kCodeMinimumSide / static_cast<float>(size.width),
                             kCodeMinimumSide / static_cast<float>(size.height));
    return cv::Size(static_cast<int>(static_cast<float>(size.width) * s),
                    static_cast<int>(static_cast<float>(size.height) * s));
}

cv::Size scaledSize(cv::Size size, double factor)
{
    // Example: 100 x 50 at 1.2 gives 120 x 60; fractions are cut toward zero.
    return cv::Size(static_cast<int>(size.width * factor), static_cast<int>(size.height * factor));
}

} // namespace qv::proc
