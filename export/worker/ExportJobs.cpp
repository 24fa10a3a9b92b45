/*
 * Runs the three exports over a list of picture paths: copies of the pictures, one PDF document
 * and one OFD package. Each export builds an OrderedPrefetch that prepares entries (encodePicture
 * or preparePdfPicture) ahead of its loop, then walks the list in order: it takes entry i, calls
 * the step hook, writes that picture's output and releases the entry. A picture that fails at any
 * step is appended to `skipped` and the loop goes on; `result.path` is set only when something was
 * written. The PDF and the OFD package are written under a name that is not the target's and take
 * the target name only after their checks pass. The step hook is one process-wide function, read
 * by every export without locking, so it is set only while no export runs.
 */
#include "ExportJobs.h"

#include "ExportFiles.h"
#include "ExportLayout.h"
#include "ExportNaming.h"
#include "ImagePool.h"
#include "OfdPage.h"
#include "OfdWriter.h"
#include "OrderedPrefetch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Function-local static: built on first use, and shared by every export in the process.
std::function<void(int)>& stepHook()
{
    static std::function<void(int)> hook;
    return hook;
}

void stepReached(int index)
{
    // An empty hook calls nothing, so exports without a test driver pay only this check.
    if (stepHook())
        stepHook()(index);
}

// One picture made ready for an image file: either the source copied as it is, or new bytes.
struct EncodedPicture
{
    bool ok = false;
    bool copyAsIs = false;
    QByteArray bytes;
    QSize size; // pixels of the written picture
};

// Types 1 to 3 are the ones ExportLayout::scaled changes a picture for; any other type, 0
// included, leaves it as it is.
bool keepsPicture(const ExportParams& params)
{
    return params.scaledType != 1 && params.scaledType != 2 && params.scaledType != 3;
}

// Gives ok only with something to write: either a source that may be copied as it is, or non-empty
// encoded bytes. An empty path, a picture that cannot be read, a scale that gives no pixels, or a
// format with no writer all leave ok false.
EncodedPicture encodePicture(const QString& path, const ExportParams& params)
{
    EncodedPicture result;
    if (path.isEmpty())
        return result;
    // "Best" never makes a picture worse than its source: kept as it is, it is copied.
    if (params.imgQuality >= 100 && keepsPicture(params) && ExportFiles::copyableAsIs(path, &result.size)) {
        result.ok = true;
        result.copyAsIs = true;
        return result;
    }
    const QImage picture = ExportLayout::scaled(ExportFiles::load(path), params.scaledType, params.scaledWidth,
                                                params.scaledHeight);
    if (picture.isNull())
        return result;
    const QByteArray format = ExportFiles::formatOfSuffix(QFileInfo(path).suffix());
    // The format comes from the source's suffix, so a "png" source is written as PNG; at quality
    // 80 the encoder gets 80, at 100 a lossy format gets 95.
    result.bytes = ExportFiles::encode(picture, format, ExportFiles::encoderQuality(params.imgQuality, format));
    // Size after scaling; exportOfd sizes its page picture from it.
    result.size = picture.size();
    result.ok = !result.bytes.isEmpty();
    return result;
}

ExportFiles::WriteResult writePicture(const EncodedPicture& picture, const QString& source, const QString& target)
{
    // copyFile runs with its default Keep, so an existing file at the target gives Taken and is
    // never replaced, as writeNewFile does.
    return picture.copyAsIs ? ExportFiles::copyFile(source, target) : ExportFiles::writeNewFile(target, picture.bytes);
}

// The source's own name when free, else "_copy_" names from a random number on, each number
// once; an existing file is never replaced. Empty when no name could be written.
QString writeUnderFreeName(const EncodedPicture& picture, const QString& source, const QString& folder)
{
    // Taken sends the picture on to the "_copy_" names; Failed stops at once, because another name
    // would not help a picture that cannot be written.
    ExportFiles::WriteResult written = writePicture(picture, source, imageTargetName(folder, source));
    if (written == ExportFiles::WriteResult::Written)
        return imageTargetName(folder, source);
    if (written == ExportFiles::WriteResult::Failed)
        return QString();
    // With N numbers and a start of N-2, the tries go N-2, N-1, 0, 1, … N-3: each number once,
    // wrapping through the modulo.
    const int first = int(QRandomGenerator::global()->bounded(kCopyNumbers));
    for (int k = 0; k < kCopyNumbers; ++k) {
        const QString target = imageCopyName(folder, source, (first + k) % kCopyNumbers);
        written = writePicture(picture, source, target);
        if (written == ExportFiles::WriteResult::Written)
            return target;
        if (written == ExportFiles::WriteResult::Failed)
            return QString();
    }
    // Every copy number taken: the caller counts the picture as skipped.
    return QString();
}

// A picture ready to be drawn on a PDF page.
struct PdfPicture
{
    bool ok = false;
    QSize scaledSize; // after the scale type, before fitting: what the look-ahead of the picture before uses
    QImage drawn;     // fitted to the page
};

PdfPicture preparePdfPicture(const QString& path, const ExportParams& params, int vw, int vh, ImagePool& pool)
{
    PdfPicture result;
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return result;
    // This shortcut is taken only when the picture is kept at best quality; a file that is not a
    // colour or grey JPEG fails jpegSize and goes the general way below.
    if (keepsPicture(params) && params.imgQuality >= 100) {
        // Most pages are camera JPEGs drawn smaller than captured: decode them straight at the
        // nearest size above the drawn one.
        QFile file(path);
        const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        QSize size;
        if (ExportFiles::jpegSize(bytes, &size)) {
            const QSize fitted = ExportLayout::pdfFit(size, vw, vh);
            // For a 4000 x 3000 JPEG fitted to 1900 x 1425, 3/8 (1500 wide) is too small, so it
            // decodes at 4/8, 2000 x 1500, and scaleNearest brings it down; fitted to exactly 2000
            // x 1500 no second scaling is needed.
            QImage decoded = pool.acquire(ExportFiles::jpegScaledSize(size, fitted), QImage::Format_RGB32);
            if (ExportFiles::decodeJpeg(bytes, decoded)) {
                // The header size, since no scale type applies here: the same scaledSize the
                // general path would give.
                result.scaledSize = size;
                if (decoded.size() == fitted) {
                    result.drawn = std::move(decoded);
                } else {
                    result.drawn = pool.acquire(fitted, QImage::Format_RGB32);
                    ExportFiles::scaleNearest(decoded, result.drawn);
                    pool.recycle(std::move(decoded));
                }
                result.ok = !result.drawn.isNull();
                return result;
            }
            // Bytes the decoder refused: the buffer goes back to the pool and the picture is read
            // again by load().
            pool.recycle(std::move(decoded));
        }
    }
    QImage picture = ExportLayout::scaled(ExportFiles::load(path), params.scaledType, params.scaledWidth,
                                          params.scaledHeight);
    if (picture.isNull())
        return result;
    result.scaledSize = picture.size();
    // When encoding or reloading fails, the picture is drawn as scaled, without the lower quality.
    if (params.imgQuality < 100) {
        // The lower quality shows in the document as it would in a saved file; done in memory,
        // so that the target folder receives nothing but the document.
        const QByteArray format = ExportFiles::formatOfSuffix(QFileInfo(path).suffix());
        const QByteArray bytes = ExportFiles::encode(picture, format, params.imgQuality);
        QImage reloaded;
        if (!bytes.isEmpty() && reloaded.loadFromData(bytes))
            picture = reloaded;
    }
    const QSize fitted = ExportLayout::pdfFit(picture.size(), vw, vh);
    // pdfFit already keeps the proportions, so ignoring the aspect ratio changes nothing; fast
    // scaling matches the JPEG path's nearest-pixel scaling.
    result.drawn = fitted == picture.size()
        ? picture
        : picture.scaled(fitted, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    result.ok = !result.drawn.isNull();
    return result;
}

QPageSize pdfPageSize(int pageType)
{
    if (pageType == 2)
        return QPageSize(QPageSize::A5);
    if (pageType == 1)
        return QPageSize(QPageSize::A3);
    return QPageSize(QPageSize::A4);
}

// A document is complete when its last bytes are the end-of-file marker.
bool endsLikePdf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() < 16)
        return false;
    // Only the last 16 bytes are searched; a file shorter than that counts as incomplete.
    file.seek(file.size() - 16);
    return file.read(16).contains("%%EOF");
}

void removeIfPresent(const QString& path)
{
    if (QFileInfo::exists(path))
        QFile::remove(path);
}

} // namespace

void setExportStepHook(std::function<void(int index)> hook)
{
    stepHook() = std::move(hook);
}

// The C pointer is wrapped in a std::function; null becomes an empty function so that stepReached
// calls nothing.
extern "C" void qvSetExportStepHook(void (*hook)(int index))
{
    if (hook)
        setExportStepHook(hook);
    else
        setExportStepHook({});
}

ExportResult exportImages(const QStringList& files, const ExportParams& params)
{
    ExportResult result;
    if (files.isEmpty())
        return result;
    int written = 0;
    OrderedPrefetch<EncodedPicture> pictures(files.size(), OrderedPrefetch<EncodedPicture>::defaultAhead(),
                                             [&](int i) { return encodePicture(files.at(i), params); });
    for (int i = 0; i < files.size(); ++i) {
        const EncodedPicture& picture = pictures.at(i);
        // The picture is already prepared here, so a held hook stops the export just before the
        // write.
        stepReached(i);
        if (picture.ok && !writeUnderFreeName(picture, files.at(i), params.savePath).isEmpty())
            ++written;
        else
            result.skipped.append(files.at(i));
        pictures.release(i);
    }
    // The folder is reported only when at least one picture landed in it.
    if (written > 0)
        result.path = params.savePath;
    return result;
}

ExportResult exportPdf(const QStringList& files, const ExportParams& params)
{
    ExportResult result;
    if (files.isEmpty())
        return result;
    const QString unique = makeUniqueName();
    const QString target = pdfFileName(params.savePath, unique, params.pdfPageType, params.pdfPageLayout);
    const QString partial = partialFileName(params.savePath, unique, QStringLiteral("pdf"));

    // The document is written into an unnamed file of the target folder and linked under its name
    // only when complete, so that a folder made unwritable half-way (where nothing could be
    // removed any more) or a process that ends leaves nothing behind. Where the file system has
    // no unnamed files, the hidden partial name stands in.
    QFile file;
    // O_TMPFILE opens an unnamed file inside the folder. The three errors are how a kernel or file
    // system without that support answers, and only they lead to the partial-name fallback; any
    // other error, such as a missing or unwritable folder, ends the export with nothing written.
    const int unnamed = ::open(QFile::encodeName(params.savePath).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (unnamed >= 0) {
        // With AutoCloseHandle the QFile closes the descriptor later; when that open fails it has
        // to be closed here.
        if (!file.open(unnamed, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
            ::close(unnamed);
            return result;
        }
    } else if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) {
        file.setFileName(partial);
        // NewOnly refuses a partial file that already exists instead of writing over it.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return result;
    } else {
        return result;
    }
    // The /proc path reaches the unnamed file by its descriptor, for endsLikePdf to read it and
    // linkat to name it.
    const QString written = unnamed >= 0 ? QStringLiteral("/proc/self/fd/%1").arg(unnamed) : partial;
    int drawn = 0;
    bool painted = false;
    {
        QPdfWriter writer(&file);
        writer.setPageSize(pdfPageSize(params.pdfPageType));
        writer.setResolution(300);
        QPageLayout layout = writer.pageLayout();
        layout.setOrientation(params.pdfPageLayout == 1 ? QPageLayout::Landscape : QPageLayout::Portrait);
        layout.setMargins(QMarginsF(6, 6, 6, 6));
        writer.setPageLayout(layout);

        QPainter painter;
        if (painter.begin(&writer)) {
            // The viewport is the printable area in device pixels at 300 dpi; pdfFit, the planner
            // and the look-ahead all work in these.
            const int vw = painter.viewport().width();
            const int vh = painter.viewport().height();
            ExportLayout::PdfPagePlanner planner(vw, vh);
            ImagePool pool;
            // Each picture is read and scaled once, on other cores, ahead of the page being drawn.
            OrderedPrefetch<PdfPicture> pictures(
                files.size(), OrderedPrefetch<PdfPicture>::defaultAhead(),
                [&](int i) { return preparePdfPicture(files.at(i), params, vw, vh, pool); });
            int page = 0;
            for (int i = 0; i < files.size(); ++i) {
                PdfPicture& picture = pictures.at(i);
                // A failed picture takes no place on any page and does not reach the step hook.
                if (!picture.ok) {
                    result.skipped.append(files.at(i));
                    pictures.release(i);
                    continue;
                }
                int nextHeight = 0;
                if (i + 1 < files.size()) {
                    // Waits for the next entry too, since the planner needs its height before
                    // placing this one; a failed next counts as 0.
                    const PdfPicture& next = pictures.at(i + 1);
                    nextHeight = ExportLayout::pdfLookAheadHeight(next.ok ? next.scaledSize : QSize(), vw, vh);
                }
                const ExportLayout::PdfPlacement placement = planner.place(picture.drawn.size(), nextHeight);
                stepReached(i);
                // place() moves on by at most one page per call, so this adds at most one page per
                // picture.
                for (; page < placement.page; ++page)
                    writer.newPage();
                painter.drawImage(placement.rect, picture.drawn);
                ++drawn;
                // The drawn buffer goes back to the pool, for later pictures to decode into.
                pool.recycle(std::move(picture.drawn));
                pictures.release(i);
            }
            painted = painter.end();
        }
    }
    // A painter that could not begin, an empty document, a write error or a failed flush all leave
    // the document incomplete.
    bool complete = painted && drawn > 0 && file.error() == QFileDevice::NoError && file.flush();
    if (unnamed >= 0) {
        // linkat on the /proc path gives the unnamed file its name; it fails when the target
        // exists, so no file is replaced. A file that gets no link here vanishes when it is
        // closed.
        complete = complete && endsLikePdf(written)
                   && ::linkat(AT_FDCWD, QFile::encodeName(written).constData(), AT_FDCWD,
                               QFile::encodeName(target).constData(), AT_SYMLINK_FOLLOW) == 0;
        file.close();
        if (!complete)
            return result;
        result.path = target;
        return result;
    }
    // Closing writes what is left, so the error is read only afterwards.
    file.close();
    complete = complete && file.error() == QFileDevice::NoError && endsLikePdf(partial);
    // QFile::rename fails when the target already exists, so an earlier file keeps its place and
    // the partial file is removed.
    if (!complete || !QFile::rename(partial, target)) {
        removeIfPresent(partial);
        return result;
    }
    result.path = target;
    return result;
}

ExportResult exportOfd(const QStringList& files, const ExportParams& params)
{
    ExportResult result;
    if (files.isEmpty())
        return result;
    const QString unique = makeUniqueName();
    const QString target = ofdFileName(params.savePath, unique);
    const QString partial = partialFileName(params.savePath, unique, QStringLiteral("ofd"));

    OfdWriter writer(partial);
    QVector<OfdPage> pages;
    OrderedPrefetch<EncodedPicture> pictures(files.size(), OrderedPrefetch<EncodedPicture>::defaultAhead(),
                                             [&](int i) { return encodePicture(files.at(i), params); });
    int index = 0;
    for (int i = 0; i < files.size(); ++i) {
        const QString& source = files.at(i);
        const EncodedPicture& picture = pictures.at(i);
        bool staged = false;
        QString stagedPath;
        stepReached(i);
        if (picture.ok && QFileInfo(source).isFile()) {
            // `index` counts only staged pictures, so resource numbers stay consecutive when
            // pictures before them are skipped.
            stagedPath = writer.addImage(index, QFileInfo(source).suffix());
            if (!stagedPath.isEmpty()) {
                // The staging folder is the writer's own: a file left there by an earlier run
                // is replaced.
                staged = picture.copyAsIs
                    ? ExportFiles::copyFile(source, stagedPath, ExportFiles::Existing::Overwrite) == ExportFiles::WriteResult::Written
                    : ExportFiles::replaceFile(stagedPath, picture.bytes);
            }
        }
        if (!staged) {
            result.skipped.append(source);
            pictures.release(i);
            continue;
        }
        // picture.size is the scaled size, or the header size for a copied picture.
        const QSize size = ExportLayout::ofdPictureSize(picture.size);
        OfdObject image;
        image.isImage = true;
        image.imagePath = stagedPath;
        image.resourceIndex = index;
        image.width = size.width();
        image.height = size.height();
        // Each page holds two blocks with the same image object: a blank line first, then the line
        // carrying the picture.
        OfdBlock blank;
        blank.reservedNumbers = { 12, 12, 12, 12, 0 };
        blank.objects = { image };
        blank.blankLine = true;
        OfdBlock block = blank;
        block.blankLine = false;
        OfdPage page;
        page.height = ExportLayout::kOfdPageHeight;
        page.width = ExportLayout::kOfdPageWidth;
        page.lineSpacing = ExportLayout::kOfdLineSpacing;
        page.charScale = 0;
        page.marginLeft = page.marginRight = page.marginBottom = page.marginTop =
            ExportLayout::kOfdMargin;
        page.blocks = { blank, block };
        pages.append(page);
        ++index;
        pictures.release(i);
    }

    if (pages.isEmpty()) {
        // Nothing to pack: the staged folder goes, and no package is made.
        removeDirRecursively(writer.stagingDir() + QStringLiteral("Doc_0"));
        QDir().rmdir(writer.stagingDir());
        return result;
    }
    // A failed generate, a package that is not there, or a taken target name all leave no partial
    // file behind.
    if (!writer.generate(pages) || !QFileInfo(partial).isFile() || !QFile::rename(partial, target)) {
        removeIfPresent(partial);
        return result;
    }
    result.path = target;
    return result;
}
