#include "DeviceRules.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QStringList>

namespace DeviceRules {

QStringList resolutionEntries(const std::string& list)
{
    const QString text = QString::fromUtf8(list.data(), int(list.size()));
    if (text.isEmpty())
        return QStringList();
    return text.split(QLatin1Char(','));
}

bool parseResolution(const QString& text, int* width, int* height)
{
    const QStringList parts = text.split(QLatin1Char('x'));
    if (parts.size() < 2)
        return false;
    *width = parts.at(0).toInt();
    *height = parts.at(1).toInt();
    return true;
}

int nextBrightStep(int step)
{
    step += 30;
    return step >= 150 ? -60 : step;
}

QString saveStartFolder(const QString& lastFilePath, const QString& picture)
{
    const QFileInfo last(lastFilePath);
    if (!lastFilePath.isEmpty() && last.isFile())
        return last.absolutePath() + QLatin1Char('/');
    if (lastFilePath.isEmpty() && QFileInfo(picture).isFile())
        return QFileInfo(picture).absolutePath() + QLatin1Char('/');
    return lastFilePath;
}

QRect onePageTarget(const QRect& viewport, const QSize& picture)
{
    const int top = 20;
    if (viewport.width() < picture.width()) {
        const double ratio = double(viewport.width()) / double(picture.width());
        return QRect(0, top, viewport.width(), int(picture.height() * ratio));
    }
    return QRect((viewport.width() - picture.width()) / 2, top, picture.width(), picture.height());
}

bool writeRendered(const QString& target, const std::function<bool(QIODevice* out)>& render)
{
    // Rendered in memory first: after a short write QPdfWriter drops the rest of the document
    // and still ends without an error, so a file it wrote directly could be cut short unseen.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !render(&buffer) || bytes.isEmpty())
        return false;
    // Written under a temporary name and put in place only when complete, so that a failure
    // never leaves a broken document, nor replaces one the operator had. QSaveFile::commit()
    // puts the file in place even when its last buffered bytes could not be written, hence the
    // flush first; a file not committed is thrown away.
    QSaveFile file(target);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush()
           && file.commit();
}

bool writeOnePagePdf(const QString& picture, const QString& target)
{
    const QImage image(picture);
    if (image.isNull())
        return false;
    return writeRendered(target, [&image](QIODevice* out) {
        QPdfWriter writer(out);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setResolution(300);
        QPageLayout layout = writer.pageLayout();
        layout.setMargins(QMarginsF(20, 20, 20, 20));
        writer.setPageLayout(layout);
        QPainter painter;
        if (!painter.begin(&writer))
            return false;
        painter.drawImage(onePageTarget(painter.viewport(), image.size()), image);
        return painter.end();
    });
}

} // namespace DeviceRules
