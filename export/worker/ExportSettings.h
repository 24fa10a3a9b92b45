#pragma once

#include "ExportParams.h"

#include <QString>

class QSettings;

// The per-export-type keys of "config.ini": the prefixes "Img", "Pdf" and "Ofd".
struct ExportKeys
{
    QString path;
    QString scaledType;
    QString scaledWidth;
    QString scaledHeight;
    QString quality;
    QString pageType;
    QString pageLayout;
};

// Keys of export type 1 (PDF) and 2 (OFD); any other type uses the image keys.
ExportKeys exportKeys(int exportType);

// The folder with a "/" at its end, so that file names can be appended; empty stays empty.
QString withTrailingSlash(const QString& folder);

// The stored parameters of one export type. Missing numbers read as 0; a missing or empty folder
// reads as `picPath`. The image export keeps no page size or orientation of its own (both 0).
ExportParams readExportSettings(const QSettings& settings, int exportType, const QString& picPath);

// All seven keys of params.exportType, in the order of the key table.
void writeExportSettings(QSettings& settings, const ExportParams& params);

// The folder key alone, as a folder chosen in the dialog is kept even without an export.
void writeExportFolder(QSettings& settings, int exportType, const QString& folder);
