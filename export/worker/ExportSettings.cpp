/*
 * Maps each export type to its seven config keys and moves ExportParams into and out of a
 * QSettings store with them. readExportSettings and writeExportSettings share the same key table,
 * so values written for a type are read back only by that type. writeExportFolder changes just the
 * folder key.
 */
#include "ExportSettings.h"

#include <QSettings>

ExportKeys exportKeys(int exportType)
{
    if (exportType == 1) {
        return { QStringLiteral("PdfPath"), QStringLiteral("PdfScaledType"), QStringLiteral("PdfScaledWidth"),
                 QStringLiteral("PdfScaledHeight"), QStringLiteral("PdfImgQuality"), QStringLiteral("PdfPageType"),
                 QStringLiteral("PdfPageLayout") };
    }
    if (exportType == 2) {
        return { QStringLiteral("OfdPath"), QStringLiteral("OfdScaledType"), QStringLiteral("OfdScaledWidth"),
                 QStringLiteral("OfdScaledHeight"), QStringLiteral("OfdImgQuality"), QStringLiteral("OfdPageType"),
                 QStringLiteral("OfdPageLayout") };
    }
    // Type 0 and any unknown type land here. The quality key is "ImgQuality", not prefixed like
    // "PdfImgQuality" and "OfdImgQuality".
    return { QStringLiteral("ImgPath"), QStringLiteral("ImgScaledType"), QStringLiteral("ImgScaledWidth"),
             QStringLiteral("ImgScaledHeight"), QStringLiteral("ImgQuality"), QStringLiteral("ImgPageType"),
             QStringLiteral("ImgPageLayout") };
}

QString withTrailingSlash(const QString& folder)
{
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/')))
        return folder;
    return folder + QLatin1Char('/');
}

ExportParams readExportSettings(const QSettings& settings, int exportType, const QString& picPath)
{
    const ExportKeys keys = exportKeys(exportType);
    ExportParams params;
    params.exportType = exportType;
    params.scaledType = settings.value(keys.scaledType).toInt();
    params.scaledWidth = settings.value(keys.scaledWidth).toInt();
    params.scaledHeight = settings.value(keys.scaledHeight).toInt();
    params.imgQuality = settings.value(keys.quality).toInt();
    // Images ignore any stored page keys, so a read always gives 0 for them, even when
    // writeExportSettings has stored other values under the Img page keys.
    const bool hasPages = exportType == 1 || exportType == 2;
    params.pdfPageType = hasPages ? settings.value(keys.pageType).toInt() : 0;
    params.pdfPageLayout = hasPages ? settings.value(keys.pageLayout).toInt() : 0;
    // A folder typed into the file by hand may lack its "/"; names are appended to it directly.
    QString folder = settings.value(keys.path).toString();
    if (folder.isEmpty())
        folder = picPath;
    // For example, "/home/u/pics" becomes "/home/u/pics/". An empty picPath with no stored folder
    // yields an empty savePath, since an empty folder is left as it is.
    params.savePath = withTrailingSlash(folder);
    return params;
}

void writeExportSettings(QSettings& settings, const ExportParams& params)
{
    const ExportKeys keys = exportKeys(params.exportType);
    // savePath is stored as given, so the value read back gains a slash only if it lacked one.
    settings.setValue(keys.path, params.savePath);
    settings.setValue(keys.scaledType, params.scaledType);
    settings.setValue(keys.scaledWidth, params.scaledWidth);
    settings.setValue(keys.scaledHeight, params.scaledHeight);
    settings.setValue(keys.quality, params.imgQuality);
    settings.setValue(keys.pageType, params.pdfPageType);
    settings.setValue(keys.pageLayout, params.pdfPageLayout);
}

void writeExportFolder(QSettings& settings, int exportType, const QString& folder)
{
    settings.setValue(exportKeys(exportType).path, folder);
}
