#pragma once

// The numbered rules of the picture list and the record bar: thumbnail sizes, the select-all
// looks, the count label, the name label, start folders of the save dialogs, whether two names are
// one file, the import's duplicate check and the record-time display. Plain functions without
// state; the main window calls them and tests check them with tables.

#include <QSize>
#include <QString>
#include <QStringList>

namespace PictureListRules {

// Largest thumbnail, pixels.
constexpr int kThumbnailWidth = 240;
constexpr int kThumbnailHeight = 180;

// The thumbnail size of a picture of `source` pixels. A picture smaller than 240 x 180 in both
// directions keeps its size; a larger one is scaled by the smaller of 240 / width and
// 180 / height, the ratio and both products in single precision and each product truncated, so
// that 2592 x 1944 gives 239 x 180 and 4000 x 3000 gives 240 x 180.
QSize thumbnailSize(const QSize& source);

// The name an item shows: the file name without its last suffix (the whole name without a ".").
QString nameLabel(const QString& fileName);

// The three looks of the select-all box for `checked` of `total` items.
enum class CheckAllLook { None, Some, All };
CheckAllLook checkAllLook(int checked, int total);
// The box's style sheet for each look.
QString checkAllStyleSheet(CheckAllLook look);

// "Num:%1/%2": the current row counted from 1 (0 without a current row, `currentRow` < 0) and
// the number of items.
QString pictureCountText(int currentRow, int count);

// The folder of a file path as the save dialogs use it: the text before its last "/", then "/".
QString folderOf(const QString& path);

// Start folder of the export-copy dialog from `LastFilePath`: the folder of an existing file it
// names; the picture's own folder when it is empty and the picture is a file; otherwise the value
// as it stands.
QString exportStartFolder(const QString& lastFilePath, const QString& picturePath);

// Start folder of the video save dialog: `LastFilePath`, or the start-up picture folder when that
// is empty; when the result names an existing file, that file's folder.
QString recordStartFolder(const QString& lastFilePath, const QString& startupPictureFolder);

// Whether two paths name the same existing file, spelling aside ("a/../b", "//", symbolic
// links): both resolve to one canonical path. A path that does not exist matches nothing.
bool isSameFile(const QString& a, const QString& b);

// An import's choice split by the file names already listed (name with suffix, compared
// case-sensitively): the files to add, in the chosen order, and the base names (the text before
// the first ".") of the refused ones. Two chosen files of one name are both added.
struct ImportSplit
{
    QStringList toAdd;
    QStringList refusedBaseNames;
};
ImportSplit splitImport(const QStringList& listedFileNames, const QStringList& chosenPaths);

// The record bar stops a recording whose shown time reaches this many seconds.
constexpr int kRecordLimitSeconds = 3600;

// The record time "hh:mm:ss zzz" of `ms` milliseconds (00:01:05 042 for 65042), or an empty text
// once the limit is reached, where nothing is shown and the recording stops.
QString recordTimeText(int ms);
bool recordTimeAtLimit(int ms);

} // namespace PictureListRules
