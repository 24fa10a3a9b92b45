#pragma once

// A picture encoded as JPEG in memory, as a camera or a file would hand it over.

#include <QBuffer>
#include <QByteArray>
#include <QImage>

namespace qvtest {

inline QByteArray jpegOf(const QImage& image, int quality = 90)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", quality);
    return bytes;
}

} // namespace qvtest
