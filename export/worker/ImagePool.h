#pragma once

#include <QImage>
#include <QMutex>
#include <QVector>

// Large pictures handed out again within one export. First touching freshly mapped memory costs
// a page fault per 4 KB, which in a virtual machine can take longer than decoding a page into it;
// so the buffers a decode and a scale need are mapped in huge pages where the system allows it,
// and taken back once the page is drawn to be reused for the next picture.
//
// Threads: any thread may acquire and recycle; a picture is owned by whoever acquired it until
// it is recycled.
class ImagePool
{
public:
    // A picture of that size and format, with unspecified contents.
    QImage acquire(QSize size, QImage::Format format);
    // Gives a picture back. One still shared elsewhere is dropped instead.
    void recycle(QImage&& image);

private:
    static constexpr int kKept = 8;
    QMutex m_mutex;
    QVector<QImage> m_free;
};
