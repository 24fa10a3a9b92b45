/*
 * Turns sizes, counts, paths and milliseconds into the values and texts that the picture list, its
 * select-all box, the save dialogs and the record bar show. Each function keeps no state and works
 * alone. Only the path functions look at the file system, through QFileInfo. recordTimeText relies
 * on recordTimeAtLimit for its cut-off.
 */
#include "PictureListRules.h"

#include <QFileInfo>

#include <algorithm>

namespace PictureListRules {

QSize thumbnailSize(const QSize& source)
{
    const int width = source.width();
    const int height = source.height();
    // An empty or negative size has no thumbnail and gives an invalid QSize.
    if (width <= 0 || height <= 0)
        return QSize();
    // The comparison is strict, so a picture exactly 240 wide goes on to the scaling, where a
    // ratio of 1 leaves it as it is: 240 x 100 stays 240 x 100.
    if (width < kThumbnailWidth && height < kThumbnailHeight)
        return source;
    // Single precision on purpose: 2592 x 1944 must come out as 239 x 180.
    const float ratio = std::min(float(kThumbnailWidth) / float(width),
                                 float(kThumbnailHeight) / float(height));
    const float scaledWidth = float(width) * ratio;
    const float scaledHeight = float(height) * ratio;
    // The floor of 1 keeps a thin strip visible. 10000 x 2 scales by 0.024 to 240 x 0.048, whose
    // height truncates to 0 and becomes 1.
    return QSize(std::max(1, int(scaledWidth)), std::max(1, int(scaledHeight)));
}

QString nameLabel(const QString& fileName)
{
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    // "a.tar.gz" gives "a.tar". A name whose only dot leads, as ".hidden", gives an empty label.
    return dot < 0 ? fileName : fileName.left(dot);
}

CheckAllLook checkAllLook(int checked, int total)
{
    if (total <= 0 || checked <= 0)
        return CheckAllLook::None;
    // More checked than total still counts as All. A zero or negative total shows None.
    return checked >= total ? CheckAllLook::All : CheckAllLook::Some;
}

QString checkAllStyleSheet(CheckAllLook look)
{
    switch (look) {
    case CheckAllLook::Some:
        // The partly checked look shows the indeterminate image in both indicator states, and only
        // for the box named scanner_chkall.
        return QStringLiteral(
            "QCheckBox#scanner_chkall:indicator:unchecked{image: "
            "url(:/image/checkbox_indeter_nor.png);} QCheckBox#scanner_chkall:indicator:checked { "
            "image: url(:/image/checkbox_indeter_nor.png); }");
    case CheckAllLook::All:
        return QStringLiteral(
            "QCheckBox::indicator:checked { image: url(:/image/checkbox_checked.png); }");
    case CheckAllLook::None:
        break;
    }
    // Reached for None and for any value outside the three looks.
    return QStringLiteral(
        "QCheckBox::indicator:unchecked {\timage: url(:/image/checkbox_unchecked.png); }");
}

QString pictureCountText(int currentRow, int count)
{
    // Row 4 of 10 items gives "Num:5/10".
    const int shown = currentRow < 0 ? 0 : currentRow + 1;
    return QStringLiteral("Num:%1/%2").arg(shown).arg(count);
}

QString folderOf(const QString& path)
{
    // "/home/a/b.png" gives "/home/a/".
    return path.left(path.lastIndexOf(QLatin1Char('/'))) + QLatin1Char('/');
}

QString exportStartFolder(const QString& lastFilePath, const QString& picturePath)
{
    if (!lastFilePath.isEmpty() && QFileInfo(lastFilePath).isFile())
        return folderOf(lastFilePath);
    if (lastFilePath.isEmpty() && QFileInfo(picturePath).isFile())
        return folderOf(picturePath);
    // A non-empty value that is not a file, such as a folder, is returned unchanged. When both
    // paths are empty, the result is empty.
    return lastFilePath;
}

QString recordStartFolder(const QString& lastFilePath, const QString& startupPictureFolder)
{
    const QString folder = lastFilePath.isEmpty() ? startupPictureFolder : lastFilePath;
    if (!folder.isEmpty() && QFileInfo(folder).isFile())
        return folderOf(folder);
    return folder;
}

bool isSameFile(const QString& a, const QString& b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    const QString canonicalA = QFileInfo(a).canonicalFilePath();
    // A missing file canonicalizes to an empty path, so the emptiness check keeps two missing
    // paths from matching each other.
    return !canonicalA.isEmpty() && canonicalA == QFileInfo(b).canonicalFilePath();
}

ImportSplit splitImport(const QStringList& listedFileNames, const QStringList& chosenPaths)
{
    ImportSplit split;
    for (const QString& path : chosenPaths) {
        const QFileInfo info(path);
        // listedFileNames does not grow during the loop, so only names listed before the call are
        // refused.
        if (listedFileNames.contains(info.fileName(), Qt::CaseSensitive))
            split.refusedBaseNames << info.baseName();
        else
            split.toAdd << path;
    }
    return split;
}

namespace {

QString twoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

bool recordTimeAtLimit(int ms)
{
    // Integer division: 3599999 ms is 3599 s, still under the limit, while 3600000 reaches it.
    return ms / 1000 >= kRecordLimitSeconds;
}

QString recordTimeText(int ms)
{
    if (recordTimeAtLimit(ms))
        return QString();
    // Negative times show as zero.
    ms = std::max(ms, 0);
    // Below the limit ms stays under 3600000, so hours is always 0. 3599999 gives minutes 59,
    // seconds 3599 - 60 * 59 = 59 and millis 999, shown as "00:59:59 999".
    const int hours = ms / 3600000;
    const int minutes = ms / 60000 - 60 * hours;
    const int seconds = ms / 1000 - 60 * (ms / 60000);
    const int millis = ms % 1000;
    return QStringLiteral("%1:%2:%3 %4")
        .arg(twoDigits(hours), twoDigits(minutes), twoDigits(seconds))
        .arg(millis, 3, 10, QLatin1Char('0'));
}

} // namespace PictureListRules
