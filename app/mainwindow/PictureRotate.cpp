#include "PictureRotate.h"

#include "PictureDensity.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>
#include <QTransform>

#include <turbojpeg.h>

namespace PictureRotate {

bool turnJpegLossless(const QByteArray& jpeg, Turn turn, QByteArray* out)
{
    if (!out || PictureDensity::formatOf(jpeg) != PictureDensity::Format::Jpeg)
        return false;
    tjhandle handle = tjInitTransform();
    if (!handle)
        return false;
    tjtransform transform{};
    transform.op = turn == Turn::Right ? TJXOP_ROT90 : TJXOP_ROT270;
    // A partial edge block cannot be turned in place: refuse rather than crop or leave it.
    transform.options = TJXOPT_PERFECT;
    unsigned char* result = nullptr;
    unsigned long resultSize = 0;
    const int rc = tjTransform(handle, reinterpret_cast<const unsigned char*>(jpeg.constData()),
                               static_cast<unsigned long>(jpeg.size()), 1, &result, &resultSize,
                               &transform, 0);
    const bool ok = rc == 0 && result && resultSize > 0;
    if (ok)
        *out = QByteArray(reinterpret_cast<const char*>(result), int(resultSize));
    tjFree(result);
    tjDestroy(handle);
    return ok;
}

namespace {

bool isJpegName(const QByteArray& format)
{
    return format == "jpg" || format == "jpeg";
}

bool decode(const QByteArray& source, QImage* image)
{
    QBuffer input;
    input.setData(source);
    input.open(QIODevice::ReadOnly);
    QImageReader reader(&input);
    return reader.read(image) && !image->isNull();
}

QImage quarterTurn(const QImage& image, Turn turn)
{
    // A quarter turn only moves pixels, so the smooth flag makes no difference to the result.
    return image.transformed(QTransform().rotate(turn == Turn::Right ? 90 : -90),
                             Qt::SmoothTransformation);
}

// Encodes `image` and puts back the density fields of `source` when both are of one format.
bool encode(const QImage& image, const QByteArray& source, const QByteArray& format, int quality,
            QByteArray* out)
{
    if (image.isNull())
        return false;
    QByteArray encoded;
    QBuffer output(&encoded);
    output.open(QIODevice::WriteOnly);
    QImageWriter writer(&output, format);
    writer.setQuality(quality);
    if (!writer.write(image))
        return false;
    output.close();

    const PictureDensity::Stored density = PictureDensity::read(source);
    if (density.format != PictureDensity::Format::Unknown
        && PictureDensity::formatOf(encoded) == density.format)
        PictureDensity::write(&encoded, density);
    *out = encoded;
    return true;
}

} // namespace

bool turnByDecoding(const QByteArray& source, Turn turn, const QByteArray& format, int quality,
                    QByteArray* out)
{
    QImage image;
    return out && decode(source, &image)
           && encode(quarterTurn(image, turn), source, format, quality, out);
}

Result turnFile(const QString& path, Turn turn, Method* method)
{
    if (method)
        *method = Method::None;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Result::Unreadable;
    const QByteArray source = file.readAll();
    file.close();
    if (source.isEmpty())
        return Result::Unreadable;

    const QByteArray format = QFileInfo(path).suffix().toLower().toLatin1();
    QByteArray turned;
    Method used = Method::None;
    if (isJpegName(format) && turnJpegLossless(source, turn, &turned)) {
        used = Method::Lossless;
    } else {
        QImage image;
        if (!decode(source, &image))
            return Result::Unreadable;
        const int quality = isJpegName(format) ? kReencodeQuality : -1;
        if (!encode(quarterTurn(image, turn), source, format, quality, &turned))
            return Result::NotSaved;
        used = Method::Decoded;
    }

    QSaveFile target(path);
    if (!target.open(QIODevice::WriteOnly))
        return Result::NotSaved;
    // An unfinished QSaveFile is thrown away when it goes out of scope, the old file untouched.
    // commit() would put the file in place even when its last buffered bytes could not be
    // written, hence the flush first.
    if (target.write(turned) != turned.size() || !target.flush() || !target.commit())
        return Result::NotSaved;
    if (method)
        *method = used;
    return Result::Turned;
}

} // namespace PictureRotate
