/*
 * Moves pictures between Qt images, OpenCV matrices and the legacy IplImage struct, and also
 * turns, sharpens and compares them. Depending on the format, Qt-to-OpenCV conversion either wraps
 * the image's bytes through wrap() or makes a BGR copy through bgrCopy(). OpenCV-to-Qt conversion
 * always ends in pixels that the QImage owns. The four rotations go through turn() as a transpose
 * followed by flips. The IplImage functions return objects allocated here for the caller to own,
 * and document detection is passed on to detectDocument().
 */
#include "processing/HandlerImage.h"

#include "processing/PageFilters.h"

#include <QDebug>
#include <QVector>

#include <opencv2/core/core_c.h>
#include <opencv2/imgproc.hpp>

#include <cstring>
#include <exception>
#include <initializer_list>

namespace {

// These are the formats that qImageToCvMat() wraps without copying; for them the matrix is valid
// only while the QImage lives.
bool sharesPixels(QImage::Format format)
{
    return format == QImage::Format_Indexed8 || format == QImage::Format_ARGB32
           || format == QImage::Format_ARGB32_Premultiplied;
}

cv::Mat wrap(const QImage& image, int type)
{
    // No copy is made: the matrix points at the image's bytes with the image's padded row stride,
    // and constBits() does not detach, so writing through the matrix changes the image and every
    // copy sharing it.
    return cv::Mat(image.height(), image.width(), type, const_cast<uchar*>(image.constBits()),
                   static_cast<size_t>(image.bytesPerLine()));
}

const QVector<QRgb>& greyTable()
{
    // Built once on first use and shared by every later call; entry i is the grey (i, i, i).
    static const QVector<QRgb> table = [] {
        QVector<QRgb> t(256);
        for (int i = 0; i < 256; ++i)
            t[i] = qRgb(i, i, i);
        return t;
    }();
    return table;
}

// RGB32 / RGB888 image as a deep BGR matrix.
cv::Mat bgrCopy(const QImage& image)
{
    if (image.format() == QImage::Format_RGB32) {
        // In memory an RGB32 pixel is blue, green, red, 0xff: one pass drops the last byte.
        cv::Mat bgr;
        cv::cvtColor(wrap(image, CV_8UC4), bgr, cv::COLOR_BGRA2BGR);
        return bgr;
    }
    // Each failure of the copy is logged and the copy is tried once more; an exception from that
    // second try leaves the function.
    QImage rgb;
    try {
        rgb = image.copy();
    } catch (const std::exception& e) {
        qDebug() << "HandlerImage::qImageToCvMat:" << e.what();
        rgb = image.copy();
    } catch (int value) {
        qDebug() << "HandlerImage::qImageToCvMat:int:" << value;
        rgb = image.copy();
    } catch (long value) {
        qDebug() << "HandlerImage::qImageToCvMat:long:" << value;
        rgb = image.copy();
    } catch (const char* text) {
        qDebug() << "HandlerImage::qImageToCvMat:char:" << text;
        rgb = image.copy();
    } catch (...) {
        qDebug() << "HandlerImage::qImageToCvMat failed!";
        rgb = image.copy();
    }
    // RGB888 bytes run red, green, blue, so one swap gives BGR in a new matrix that owns its
    // pixels.
    if (rgb.format() != QImage::Format_RGB888)
        rgb = rgb.convertToFormat(QImage::Format_RGB888);
    cv::Mat bgr;
    cv::cvtColor(wrap(rgb, CV_8UC3), bgr, cv::COLOR_RGB2BGR);
    return bgr;
}

// A transpose (optional) and mirror steps in the given order (OpenCV flip codes: 0 top-bottom,
// 1 left-right), on the pixels given where OpenCV can work in place.
cv::Mat turn(cv::Mat src, const char* emptyMessage, bool transpose, std::initializer_list<int> flips)
{
    // `src` is a header sharing the caller's pixels, so wherever a step runs in place the caller's
    // matrix sees the change too.
    if (src.empty()) {
        qDebug() << emptyMessage;
        return src;
    }
    if (transpose)
        cv::transpose(src, src);
    for (int code : flips)
        cv::flip(src, src, code);
    return src;
}

} // namespace

cv::Mat HandlerImage::qImageToCvMat(const QImage& image, bool cloneData) const
{
    switch (image.format()) {
    // Palette indices are wrapped as one channel; the colour table is not applied.
    case QImage::Format_Indexed8: {
        const cv::Mat mat = wrap(image, CV_8UC1);
        return cloneData ? mat.clone() : mat;
    }
    // These two formats are always deep copies, whatever `cloneData` says.
    case QImage::Format_RGB32:
    case QImage::Format_RGB888:
        if (!cloneData)
            qWarning() << "CVS::QImageToCvMat() - Conversion requires cloning because we use a "
                          "temporary QImage";
        return bgrCopy(image);
    // The bytes keep Qt's memory order, which is blue, green, red, alpha on little-endian
    // machines.
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied: {
        const cv::Mat mat = wrap(image, CV_8UC4);
        return cloneData ? mat.clone() : mat;
    }
    default:
        qWarning() << "CVS::QImageToCvMat() - QImage format not handled in switch:"
                   << static_cast<int>(image.format());
        return cv::Mat();
    }
}

cv::Mat HandlerImage::qPixmapToCvMat(const QPixmap& pixmap, bool cloneData) const
{
    const QImage image = pixmap.toImage();
    // The QImage is local and is destroyed on return, so formats that would be wrapped are cloned
    // whatever the caller asked for.
    return qImageToCvMat(image, cloneData || sharesPixels(image.format()));
}

QImage HandlerImage::cvMatToQImage(const cv::Mat& mat) const
{
    switch (mat.type()) {
    case CV_8UC1: {
        QImage image(mat.cols, mat.rows, QImage::Format_Indexed8);
        image.setColorTable(greyTable());
        // Copied row by row because QImage pads each scan line to a multiple of 4 bytes, while the
        // matrix has its own step.
        for (int r = 0; r < mat.rows; ++r)
            std::memcpy(image.scanLine(r), mat.ptr(r), static_cast<size_t>(mat.cols));
        return image;
    }
    case CV_8UC3:
        // The temporary QImage only views `mat`; rgbSwapped() returns a new image with red and
        // blue exchanged, so the result owns its pixels.
        return QImage(mat.data, mat.cols, mat.rows, static_cast<int>(mat.step),
                      QImage::Format_RGB888)
            .rgbSwapped();
    case CV_8UC4:
        // copy() detaches the result from `mat`; BGRA bytes read correctly as ARGB32 on
        // little-endian machines.
        return QImage(mat.data, mat.cols, mat.rows, static_cast<int>(mat.step),
                      QImage::Format_ARGB32)
            .copy();
    default:
        qDebug() << "ERROR: Mat could not be converted to QImage.";
        return QImage();
    }
}

QPixmap HandlerImage::cvMatToQPixmap(const cv::Mat& mat) const
{
    return QPixmap::fromImage(cvMatToQImage(mat));
}

cv::Mat HandlerImage::rotateClockwise(cv::Mat src) const
{
    // Transposing and then mirroring left-right is a clockwise quarter turn: the top-left pixel
    // goes to the top-right, and a 640 x 480 picture becomes 480 x 640.
    return turn(src, "RorateMat src is empty!", true, {1});
}

cv::Mat HandlerImage::rotate180(cv::Mat src) const
{
    // Mirroring both ways is a half turn that keeps the size; both flips run in place, so the
    // caller's matrix is turned as well.
    return turn(src, "RorateMat src is empty!", false, {0, 1});
}

cv::Mat HandlerImage::rotateCounterClockwise(cv::Mat src) const
{
    // Transposing and then mirroring top-bottom is a counter-clockwise quarter turn: the top-left
    // pixel ends at the bottom-left.
    return turn(src, "RorateMat src is empty!", true, {0});
}

cv::Mat HandlerImage::transposeFlip(cv::Mat src) const
{
    // Runs the same steps as rotateCounterClockwise(), with its own empty message.
    return turn(src, "mat is empty!", true, {0});
}

cv::RotatedRect HandlerImage::largestContourRect(const cv::Mat& frame) const
{
    return qv::proc::detectDocument(frame);
}

cv::Rect HandlerImage::intersectRects(const cv::Rect& a, const cv::Rect& b) const
{
    // Centres are rounded to whole pixels; the rectangles count as overlapping when both centre
    // distances are below the mean of their sizes.
    const int ax = cvRound((a.x + a.x + a.width) * 0.5);
    const int ay = cvRound((a.y + a.y + a.height) * 0.5);
    const int bx = cvRound((b.x + b.x + b.width) * 0.5);
    const int by = cvRound((b.y + b.y + b.height) * 0.5);
    const int dx = std::abs(ax - bx);
    const int dy = std::abs(ay - by);
    const int halfWidths = (a.width + b.width) / 2;
    const int halfHeights = (a.height + b.height) / 2;
    // Example: (0, 0, 10, 10) and (5, 5, 10, 10) have centres 5 apart on each axis, which is under
    // 10, giving (5, 5, 5, 5); (0, 0, 10, 10) and (10, 0, 10, 10) only touch, so dx = 10 fails and
    // the empty rectangle is returned.
    if (!(dy < halfHeights && dx < halfWidths))
        return cv::Rect(0, 0, 0, 0);
    const int left = std::max(a.x, b.x);
    const int right = std::min(a.x + a.width, b.x + b.width);
    const int top = std::max(a.y, b.y);
    const int bottom = std::min(a.y + a.height, b.y + b.height);
    return cv::Rect(cv::Point(left, top), cv::Point(right, bottom));
}

bool HandlerImage::rectInside(const cv::Rect& a, const cv::Rect& b) const
{
    // True when `a` lies within `b`; an empty intersection comes back as the all-zero rectangle,
    // so an empty `a` counts only when it is (0, 0, 0, 0).
    return (a & b) == a;
}

QImage* HandlerImage::iplImageToQImage(const IplImage* image) const
{
    if (!image)
        return nullptr;
    // The caller owns the returned image and must delete it.
    auto* out = new QImage(image->width, image->height, QImage::Format_RGB32);
    for (int i = 0; i < image->height; ++i) {
        const auto* in = reinterpret_cast<const uchar*>(image->imageData + i * image->widthStep);
        auto* line = reinterpret_cast<QRgb*>(out->scanLine(i));
        for (int j = 0; j < image->width; ++j) {
            // Bytes are read as 8-bit, with three channels in blue, green, red order; any channel
            // count other than 1 or 3 gives black.
            if (image->nChannels == 3)
                line[j] = qRgb(in[3 * j + 2], in[3 * j + 1], in[3 * j]);
            else if (image->nChannels == 1)
                line[j] = qRgb(in[j], in[j], in[j]);
            else
                line[j] = qRgb(0, 0, 0);
        }
    }
    return out;
}

IplImage* HandlerImage::qImageToIplImage(const QImage& image) const
{
    if (image.isNull())
        return nullptr;
    // RGB32 gives one QRgb per pixel whatever the input format was, so the loop reads every image
    // the same way.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    // The caller owns the result and frees it with cvReleaseImage(); rows are written at
    // widthStep, which may include padding.
    IplImage* out = cvCreateImage(cvSize(rgb.width(), rgb.height()), IPL_DEPTH_8U, 3);
    for (int i = 0; i < rgb.height(); ++i) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(i));
        auto* px = reinterpret_cast<uchar*>(out->imageData + i * out->widthStep);
        for (int j = 0; j < rgb.width(); ++j, px += 3) {
            px[0] = static_cast<uchar>(qBlue(line[j]));
            px[1] = static_cast<uchar>(qGreen(line[j]));
            px[2] = static_cast<uchar>(qRed(line[j]));
        }
    }
    return out;
}

bool HandlerImage::matToBuffer(const cv::Mat& mat, unsigned char* buffer, std::size_t capacity,
                               int* width, int* height, int* bits) const
{
    if (mat.empty() || mat.depth() != CV_8U || !buffer || !width || !height || !bits)
        return false;
    const int channels = mat.channels();
    const std::size_t rowBytes = static_cast<std::size_t>(mat.cols) * channels;
    // Only 1- and 3-channel matrices are checked against `capacity` and copied; other channel
    // counts still report their size and return true, leaving the buffer untouched.
    if ((channels == 1 || channels == 3) && rowBytes * mat.rows > capacity)
        return false;
    *width = mat.cols;
    *height = mat.rows;
    *bits = channels * 8;
    if (channels != 1 && channels != 3)
        return true;
    // Rows are packed with no padding: a 640 x 480 3-channel matrix needs 640 * 3 * 480 = 921600
    // bytes.
    for (int r = 0; r < mat.rows; ++r)
        std::memcpy(buffer + r * rowBytes, mat.ptr(r), rowBytes);
    return true;
}

void HandlerImage::sharpen(const cv::Mat& src, cv::Mat& dst) const
{
    // The weights sum to 1, so flat areas keep their value while edges are strengthened; the
    // output keeps the source depth and saturates at 8 bits.
    const cv::Mat kernel = (cv::Mat_<float>(3, 3) << 0, -1, 0, -1, 5, -1, 0, -1, 0);
    cv::filter2D(src, dst, src.depth(), kernel, cv::Point(-1, -1), 0, cv::BORDER_REFLECT_101);
}
