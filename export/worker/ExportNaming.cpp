/*
 * Builds the file paths an export writes: a random UUID name, PDF and OFD names built from it, a
 * hidden partial name, and picture targets with numbered copy names. Every path goes through
 * joined(), which adds a slash only when the folder lacks one.
 */
#include "ExportNaming.h"

#include <QFileInfo>
#include <QUuid>

namespace {

QString joined(const QString& folder, const QString& name)
{
    // An empty folder gives the bare name, so the path is relative. A folder that already ends in
    // "/" gets no second one.
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

} // namespace

QString makeUniqueName()
{
    return QUuid::createUuid().toString(QUuid::Id128);
}

QString pdfFileName(const QString& folder, const QString& uniqueName, int pageType, int pageLayout)
{
    const QLatin1String size = pageType == 2 ? QLatin1String("_A5") : pageType == 1 ? QLatin1String("_A3") : QLatin1String("_A4");
    const QLatin1String orientation = pageLayout == 1 ? QLatin1String("_Landscape") : QLatin1String("_Portrait");
    return joined(folder, uniqueName + size + orientation + QLatin1String(".pdf"));
}

QString ofdFileName(const QString& folder, const QString& uniqueName)
{
    return joined(folder, uniqueName + QLatin1String(".ofd"));
}

QString partialFileName(const QString& folder, const QString& uniqueName, const QString& suffix)
{
    // For example, folder "/out/", name "abc" and suffix "pdf" give "/out/.abc.pdf.part"; the
    // leading dot hides the file.
    return joined(folder, QLatin1Char('.') + uniqueName + QLatin1Char('.') + suffix + QLatin1String(".part"));
}

QString imageTargetName(const QString& folder, const QString& source)
{
    return joined(folder, QFileInfo(source).fileName());
}

QString imageCopyName(const QString& folder, const QString& source, int number)
{
    const QFileInfo info(source);
    QString name = info.baseName() + QStringLiteral("_copy_") + QString::number(number);
    const QString suffix = info.suffix();
    if (!suffix.isEmpty())
        name += QLatin1Char('.') + suffix;
    return joined(folder, name);
}
