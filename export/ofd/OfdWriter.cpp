/*
 * Builds a fixed-layout document package: generate hands the page records to buildPages, numbers
 * every page, medium, layer and object, writes the XML parts into a staging folder through one
 * shared XML stream and part file, then zips the staged parts and pictures into the target and
 * removes the staged parts. Pictures reach the staging folder before generate, through addImage or
 * addImageFile, named by resource index. Parts are written one at a time, each beginPart closed by
 * endPart before the next. The identifiers set by assignIdentifiers are read by every later
 * writer, so it runs first.
 */
#include "OfdWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <QtGui/private/qzipwriter_p.h>

namespace {

const QString kDocDir = QStringLiteral("Doc_0");

// Page parts sit here, the same path the package lists and the document part names as BaseLoc
// under Doc_0.
QString pagePartPath(int pageIndex)
{
    return QStringLiteral("Doc_0/Pages/Page_%1/Content.xml").arg(pageIndex);
}

// Objects an item puts into the page part: the item itself, then its underline bar and its
// cell frame when it has them.
int objectCount(const OfdItem& item)
{
    // Must match the writeId calls in writeContentXml exactly, or object identifiers run into the
    // next page's; an underlined cell counts 3.
    if (item.isImage)
        return 1;
    return 1 + (item.underline == QLatin1String("true") ? 1 : 0) + (item.boxed ? 1 : 0);
}

} // namespace

OfdWriter::OfdWriter(const QString& targetFile)
    : m_targetPath(targetFile)
{
    setDocInfo();
    namespaceUri = QStringLiteral("http://www.ofdspec.org/2016");
    // The first entry is the count of names fontId searches; the names after it get identifiers 1,
    // 2 and so on in order, the numbers PublicRes.xml gives them.
    m_fontTable = QStringList {
        QStringLiteral("23"),
        QStringLiteral("黑体"), QStringLiteral("隶书"), QStringLiteral("等线 Light"),
        QStringLiteral("等线"), QStringLiteral("楷体"), QStringLiteral("方正舒体"),
        QStringLiteral("方正姚体"), QStringLiteral("新宋体"), QStringLiteral("微软雅黑 Light"),
        QStringLiteral("微软雅黑"), QStringLiteral("幼圆"), QStringLiteral("宋体"),
        QStringLiteral("华文隶书"), QStringLiteral("华文行楷"), QStringLiteral("华文细黑"),
        QStringLiteral("华文琥珀"), QStringLiteral("华文楷体"), QStringLiteral("华文新魏"),
        QStringLiteral("华文彩云"), QStringLiteral("华文宋体"), QStringLiteral("华文仿宋"),
        QStringLiteral("华文中宋"), QStringLiteral("仿宋"),
    };

    const QString current = QDir::currentPath();
    m_stagingDir = QStringLiteral("%1/%2/%3/").arg(current, QStringLiteral("data"), QStringLiteral(".cacheofd"));
    // The staging folder is "data/.cacheofd/" under the working folder, or ".cacheofd/" directly
    // under it when that cannot be made; it ends in a slash because other paths are appended to it
    // directly.
    if (!QDir(m_stagingDir).exists() && !QDir().mkpath(m_stagingDir)) {
        // Created later, by the first addImage.
        m_stagingDir = QStringLiteral("%1/.cacheofd/").arg(current);
    }
}

void OfdWriter::setDocInfo()
{
    title = QStringLiteral("QorVistolen document");
    author = QStringLiteral("Brelund technology");
    creator = QStringLiteral("Brelund OFD Widget");
    creatorVersion = QStringLiteral("1.0");
    // A new random identifier for each writer; OFD.xml writes it without braces or dashes.
    docId = QUuid::createUuid();
}

QString OfdWriter::addImage(int index, const QString& suffix)
{
    // Only makes the folder and names the file; the caller writes the picture there. An empty
    // result means the folder could not be made; index 3 with suffix "png" gives
    // ".../Doc_0/Res/image_3.png".
    const QString resDir = QStringLiteral("%1Doc_0/Res/").arg(m_stagingDir);
    if (!QDir(resDir).exists() && !QDir().mkpath(resDir))
        return QString();
    return QStringLiteral("%1Doc_0/Res/image_%2.%3").arg(m_stagingDir).arg(index).arg(suffix);
}

QString OfdWriter::fontId(const QString& family) const
{
    const int count = m_fontTable.value(0).toInt();
    // Only the first count names are searched, never past the list's end; a family not found gets
    // font 1, while the twelfth name returns "12".
    for (int i = 1; i <= count && i < m_fontTable.size(); ++i) {
        if (m_fontTable.at(i) == family)
            return QString::number(i);
    }
    return QStringLiteral("1");
}

bool OfdWriter::copyImageToRes(const QString& file, int index)
{
    if (!QFile::exists(file))
        return false;
    const QString target = QStringLiteral("%1Doc_0/Res/image_%2.%3")
                               .arg(m_stagingDir).arg(index).arg(QFileInfo(file).suffix());
    // QFile::copy does not overwrite, so a picture already staged under the same index makes this
    // fail.
    return QFile::copy(file, target);
}

bool OfdWriter::addImageFile(const QString& file, int index)
{
    if (!ensureDir(QStringLiteral("%1Doc_0/Res/").arg(m_stagingDir)))
        return false;
    if (!copyImageToRes(file, index))
        return false;
    // The source is removed only after a successful copy; on failure it stays.
    QFile::remove(file);
    return true;
}

bool OfdWriter::generate(QVector<OfdPage> pageList)
{
    if (pageList.isEmpty()) {
        // A document needs at least one page. Pictures staged for it go; the target stays as it is.
        removeDirRecursively(m_stagingDir + kDocDir);
        return false;
    }
    QDir staging(m_stagingDir);
    // A folder that could not be made shows up later as a part that cannot be opened, and the
    // package then fails.
    staging.mkdir(kDocDir);
    staging.mkdir(QStringLiteral("Doc_0/Res"));

    // assignIdentifiers reads pages and the writers below read its identifiers, so this order must
    // stay.
    buildPages(pageList);
    assignIdentifiers();

    // Failures of these parts are not returned here; endPart deletes a part it could not complete,
    // and zipPackage then fails to open it and returns false.
    writeOfdXml();
    writeDocumentXml();
    writePublicResXml();
    writeDocumentResXml();

    staging.mkdir(QStringLiteral("Doc_0/Pages"));
    // Each page folder is made before its part is written into it.
    for (int i = 0; i < pages.size(); ++i) {
        staging.mkdir(QStringLiteral("Doc_0/Pages/Page_%1").arg(i));
        writeContentXml(i, pages.at(i));
    }

    const bool packed = zipPackage();

    // The parts and pictures under Doc_0 always go; the staging folder as a whole only after a
    // complete package.
    QFile::remove(m_stagingDir + QStringLiteral("OFD.xml"));
    removeDirRecursively(m_stagingDir + kDocDir);
    if (packed)
        removeDirRecursively(m_stagingDir);
    return packed;
}

// Pages keep 100 + their index. Media keep 100 + their resource index unless that would meet a
// page identifier; then they all move past the pages. Layers and objects follow, numbered in
// page order, and the largest identifier becomes MaxUnitID.
void OfdWriter::assignIdentifiers()
{
    const qint64 pageCount = pages.size();
    const QVector<OfdItem> images = distinctImages();
    const bool haveImage = !images.isEmpty();
    qint64 minIndex = 0;
    qint64 maxIndex = 0;
    for (int i = 0; i < images.size(); ++i) {
        const qint64 index = images.at(i).resourceIndex;
        minIndex = i == 0 ? index : qMin(minIndex, index);
        maxIndex = i == 0 ? index : qMax(maxIndex, index);
    }
    // With 3 pages and resource indices 0 and 1 the base is 103, so media 103 and 104 follow pages
    // 100 to 102; with indices from 5 up the base stays 100 and media start at 105.
    m_mediaIdBase = (!haveImage || minIndex >= pageCount) ? 100 : 100 + pageCount - qMin<qint64>(0, minIndex);

    // Fonts hold identifiers 1 up to the table's count, so the counting starts there.
    qint64 maxId = m_fontTable.value(0).toInt();
    if (pageCount > 0)
        maxId = qMax<qint64>(maxId, 100 + pageCount - 1);
    if (haveImage)
        maxId = qMax<qint64>(maxId, m_mediaIdBase + maxIndex);

    // Each page gets one identifier for its layer, then as many per item as objectCount gives:
    // with maximum 104, page 0 with one plain text item uses 105 and 106, and page 1 starts at
    // 107.
    qint64 next = maxId + 1;
    m_firstObjectId.clear();
    for (const OfdPageContent& page : qAsConst(pages)) {
        m_firstObjectId.append(quint32(next));
        next += 1; // the layer
        for (const OfdLine& line : page.lines) {
            for (const OfdItem& item : line.items)
                next += objectCount(item);
        }
    }
    // With no page, nothing was numbered past maxId.
    m_maxUnitId = quint32(pageCount > 0 ? next - 1 : maxId);
}

// A resource shown by several objects is listed and packed once.
QVector<OfdItem> OfdWriter::distinctImages() const
{
    QVector<OfdItem> images;
    QSet<int> seen;
    for (const OfdPageContent& page : pages) {
        for (const OfdLine& line : page.lines) {
            for (const OfdItem& item : line.items) {
                // The first item met for each index is kept, so its imagePath suffix names the
                // packed file.
                if (item.isImage && !seen.contains(item.resourceIndex)) {
                    seen.insert(item.resourceIndex);
                    images.append(item);
                }
            }
        }
    }
    return images;
}

quint32 OfdWriter::mediaId(int resourceIndex) const
{
    // Holds only after assignIdentifiers has set the base.
    return quint32(m_mediaIdBase + resourceIndex);
}

QString OfdWriter::mediaFileName(const OfdItem& item) const
{
    // Built from the index and the staged path's suffix, the pattern addImage and copyImageToRes
    // use: index 2 and "a.jpg" give "image_2.jpg".
    return QStringLiteral("image_%1.%2").arg(item.resourceIndex).arg(QFileInfo(item.imagePath).suffix());
}

QString OfdWriter::number(double value)
{
    // Six significant digits: 4.116 stays "4.116", 123.4567 becomes "123.457".
    return QString::number(value, 'g', 6);
}

bool OfdWriter::beginPart(const QString& relativePath)
{
    m_partFile.setFileName(m_stagingDir + relativePath);
    // Truncate replaces any part left in the staging folder by an earlier run.
    if (!m_partFile.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    m_xml.setDevice(&m_partFile);
    m_xml.setAutoFormatting(true);
    m_xml.setAutoFormattingIndent(2);
    m_xml.writeStartDocument(QStringLiteral("1.0"));
    m_xml.writeNamespace(namespaceUri, QStringLiteral("ofd"));
    return true;
}

// A part that could not be written whole is removed, so that the package step cannot pack it.
bool OfdWriter::endPart()
{
    m_xml.writeEndDocument();
    m_partFile.close();
    // Both the stream and the file are checked after close, so a write that failed only on
    // flushing is caught as well.
    const bool written = !m_xml.hasError() && m_partFile.error() == QFileDevice::NoError;
    m_xml.setDevice(nullptr);
    if (!written)
        m_partFile.remove();
    return written;
}

void OfdWriter::writeTextElement(const QString& name, const QString& text)
{
    m_xml.writeTextElement(name, text);
}

void OfdWriter::writeOfdXml()
{
    if (!beginPart(QStringLiteral("OFD.xml")))
        return;
    m_xml.writeStartElement(QStringLiteral("ofd:OFD"));
    m_xml.writeAttribute(QStringLiteral("Version"), QStringLiteral("1.0"));
    m_xml.writeAttribute(QStringLiteral("DocType"), QStringLiteral("OFD"));
    m_xml.writeStartElement(QStringLiteral("ofd:DocBody"));
    m_xml.writeStartElement(QStringLiteral("ofd:DocInfo"));
    QString id = docId.toString();
    // The QUuid text loses its braces and dashes, leaving 32 hex digits.
    id.remove(QLatin1Char('{')).remove(QLatin1Char('}')).remove(QLatin1Char('-'));
    // Readers validate the order: the identifier comes first.
    writeTextElement(QStringLiteral("ofd:DocID"), id);
    writeTextElement(QStringLiteral("ofd:Title"), title);
    writeTextElement(QStringLiteral("ofd:Author"), author);
    writeTextElement(QStringLiteral("ofd:Creator"), creator);
    writeTextElement(QStringLiteral("ofd:CreatorVersion"), creatorVersion);
    m_xml.writeEndElement();
    writeTextElement(QStringLiteral("ofd:DocRoot"), QStringLiteral("Doc_0/Document.xml"));
    m_xml.writeEndElement();
    m_xml.writeEndElement();
    endPart();
}

void OfdWriter::writeDocumentXml()
{
    if (!beginPart(QStringLiteral("Doc_0/Document.xml")))
        return;
    m_xml.writeStartElement(QStringLiteral("ofd:Document"));
    m_xml.writeStartElement(QStringLiteral("ofd:CommonData"));
    // Taken from assignIdentifiers; it must be at least the largest identifier any part uses.
    writeTextElement(QStringLiteral("ofd:MaxUnitID"), QString::number(m_maxUnitId));
    m_xml.writeStartElement(QStringLiteral("ofd:PageArea"));
    // Every page part carries its own box; this is only the document's default.
    writeTextElement(QStringLiteral("ofd:PhysicalBox"), QStringLiteral("0 0 210 297"));
    m_xml.writeEndElement();
    writeTextElement(QStringLiteral("ofd:PublicRes"), QStringLiteral("PublicRes.xml"));
    writeTextElement(QStringLiteral("ofd:DocumentRes"), QStringLiteral("DocumentRes.xml"));
    m_xml.writeEndElement();
    m_xml.writeStartElement(QStringLiteral("ofd:Pages"));
    for (int i = 0; i < pages.size(); ++i) {
        m_xml.writeEmptyElement(QStringLiteral("ofd:Page"));
        m_xml.writeAttribute(QStringLiteral("BaseLoc"), QStringLiteral("Pages/Page_%1/Content.xml").arg(i));
        // Page identifiers are 100 + index, the range assignIdentifiers keeps media and objects
        // clear of.
        m_xml.writeAttribute(QStringLiteral("ID"), QString::number(i + 100));
    }
    m_xml.writeEndElement();
    m_xml.writeEndElement();
    endPart();
}

void OfdWriter::writePublicResXml()
{
    if (!beginPart(QStringLiteral("Doc_0/PublicRes.xml")))
        return;
    m_xml.writeStartElement(QStringLiteral("ofd:Res"));
    m_xml.writeAttribute(QStringLiteral("BaseLoc"), QStringLiteral("Res"));
    m_xml.writeStartElement(QStringLiteral("ofd:Fonts"));
    // Every name after the count entry is listed, with the same number fontId returns for it.
    for (int i = 1; i < m_fontTable.size(); ++i) {
        m_xml.writeEmptyElement(QStringLiteral("ofd:Font"));
        m_xml.writeAttribute(QStringLiteral("FontName"), m_fontTable.at(i));
        m_xml.writeAttribute(QStringLiteral("ID"), QString::number(i));
    }
    m_xml.writeEndElement();
    m_xml.writeEndElement();
    endPart();
}

// The media list is left out when there is no image at all, since an empty one is not allowed.
void OfdWriter::writeDocumentResXml()
{
    if (!beginPart(QStringLiteral("Doc_0/DocumentRes.xml")))
        return;
    m_xml.writeStartElement(QStringLiteral("ofd:Res"));
    m_xml.writeAttribute(QStringLiteral("BaseLoc"), QStringLiteral("Res"));
    const QVector<OfdItem> images = distinctImages();
    // Start and end are guarded by the same test, so the elements stay balanced.
    if (!images.isEmpty())
        m_xml.writeStartElement(QStringLiteral("ofd:MultiMedias"));
    for (const OfdItem& item : images) {
        m_xml.writeStartElement(QStringLiteral("ofd:MultiMedia"));
        // Must match the ResourceID the page parts write for the same index.
        m_xml.writeAttribute(QStringLiteral("ID"), QString::number(mediaId(item.resourceIndex)));
        m_xml.writeAttribute(QStringLiteral("Type"), QStringLiteral("Image"));
        writeTextElement(QStringLiteral("ofd:MediaFile"), mediaFileName(item));
        m_xml.writeEndElement();
    }
    if (!images.isEmpty())
        m_xml.writeEndElement();
    m_xml.writeEndElement();
    endPart();
}

bool OfdWriter::writeContentXml(int pageIndex, const OfdPageContent& content)
{
    if (!beginPart(pagePartPath(pageIndex)))
        return false;
    // value() gives 0 for a page index assignIdentifiers did not number.
    quint32 nextId = m_firstObjectId.value(pageIndex);
    const auto writeId = [&]() { m_xml.writeAttribute(QStringLiteral("ID"), QString::number(nextId++)); };

    m_xml.writeStartElement(QStringLiteral("ofd:Page"));
    m_xml.writeStartElement(QStringLiteral("ofd:Area"));
    writeTextElement(QStringLiteral("ofd:PhysicalBox"), content.physicalBox);
    m_xml.writeEndElement();
    m_xml.writeStartElement(QStringLiteral("ofd:Content"));
    m_xml.writeStartElement(QStringLiteral("ofd:Layer"));
    writeId();
    m_xml.writeAttribute(QStringLiteral("Type"), QStringLiteral("Body"));
    for (const OfdLine& line : content.lines) {
        const double lineHeight = line.height.toDouble();
        // A cell frame covers the line and the gap below it: height 5 and spacing 1.5 give a 6.5
        // mm frame.
        const double frameHeight = lineHeight + line.spacing;
        for (const OfdItem& item : line.items) {
            if (item.isImage) {
                m_xml.writeEmptyElement(QStringLiteral("ofd:ImageObject"));
                writeId();
                m_xml.writeAttribute(QStringLiteral("ResourceID"), QString::number(mediaId(item.resourceIndex)));
                m_xml.writeAttribute(QStringLiteral("Boundary"), item.boundary);
                m_xml.writeAttribute(QStringLiteral("CTM"), QStringLiteral("%1 0 0 %2 0 0")
                                                            .arg(number(item.imageWidth * 0.2), number(item.imageHeight * 0.2)));
                continue;
            }
            m_xml.writeStartElement(QStringLiteral("ofd:TextObject"));
            writeId();
            m_xml.writeAttribute(QStringLiteral("Boundary"), item.boundary);
            m_xml.writeAttribute(QStringLiteral("Font"), item.fontId);
            m_xml.writeAttribute(QStringLiteral("Size"), item.size);
            m_xml.writeAttribute(QStringLiteral("Italic"), item.italic);
            m_xml.writeAttribute(QStringLiteral("Weight"), item.weight);
            m_xml.writeEmptyElement(QStringLiteral("ofd:FillColor"));
            m_xml.writeAttribute(QStringLiteral("Value"), item.fillColor);
            m_xml.writeStartElement(QStringLiteral("ofd:TextCode"));
            m_xml.writeAttribute(QStringLiteral("X"), item.textX);
            m_xml.writeAttribute(QStringLiteral("Y"), item.textY);
            m_xml.writeAttribute(QStringLiteral("DeltaX"), item.deltaX);
            m_xml.writeCharacters(item.text);
            m_xml.writeEndElement();
            m_xml.writeEndElement();

            const QString w = number(item.width);
            if (item.underline == QLatin1String("true")) {
                m_xml.writeStartElement(QStringLiteral("ofd:PathObject"));
                writeId();
                m_xml.writeAttribute(QStringLiteral("Boundary"),
                                     boundaryString(item.x, item.y + lineHeight, item.width, 0.05));
                writeTextElement(QStringLiteral("ofd:AbbreviatedData"),
                                 QStringLiteral("M 0 0.05 L %1 0.05 L %1 0 L 0 0 C").arg(w));
                m_xml.writeEndElement();
            }
            if (item.boxed) {
                const QString f = number(frameHeight);
                m_xml.writeStartElement(QStringLiteral("ofd:PathObject"));
                writeId();
                m_xml.writeAttribute(QStringLiteral("Boundary"),
                                     boundaryString(item.x, item.y - 0.2, item.width, frameHeight));
                writeTextElement(QStringLiteral("ofd:AbbreviatedData"),
                                 QStringLiteral("M 0 0 L %1 0 L %1 %2 L 0 %2 C").arg(w, f));
                m_xml.writeEndElement();
            }
        }
    }
    m_xml.writeEndElement();
    m_xml.writeEndElement();
    m_xml.writeEndElement();
    return endPart();
}

bool OfdWriter::zipPackage()
{
    QZipWriter zip(m_targetPath, QIODevice::WriteOnly | QIODevice::Truncate);
    if (zip.status() != QZipWriter::NoError)
        return false; // nothing was created

    // The folders are listed explicitly so they exist in the package even when empty, as Signs
    // always is here.
    zip.addDirectory(QStringLiteral("Doc_0/Pages"));
    zip.addDirectory(QStringLiteral("Doc_0/Res"));
    zip.addDirectory(QStringLiteral("Doc_0/Signs"));

    const auto addStaged = [&](const QString& entry) {
        QFile staged(m_stagingDir + entry);
        if (!staged.open(QIODevice::ReadOnly))
            return false;
        // JPEG and PNG pictures are compressed already: deflating them again costs most of the
        // package's time and gains next to nothing, so they are stored as they are.
        const QString suffix = QFileInfo(entry).suffix().toLower();
        const bool packed = suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg")
            || suffix == QLatin1String("png");
        // The policy holds for each addFile after it, so it is set again for every entry.
        zip.setCompressionPolicy(packed ? QZipWriter::NeverCompress : QZipWriter::AlwaysCompress);
        zip.addFile(entry, staged.readAll());
        return true;
    };

    // The root part first, then the document parts, pictures and pages; every entry must be
    // staged, and the first one missing stops packing.
    QStringList entries {
        QStringLiteral("OFD.xml"), QStringLiteral("Doc_0/Document.xml"),
        QStringLiteral("Doc_0/PublicRes.xml"), QStringLiteral("Doc_0/DocumentRes.xml"),
    };
    for (const OfdItem& item : distinctImages())
        entries.append(QStringLiteral("Doc_0/Res/") + mediaFileName(item));
    for (int i = 0; i < pages.size(); ++i)
        entries.append(pagePartPath(i));

    bool complete = true;
    for (const QString& entry : qAsConst(entries)) {
        if (!addStaged(entry)) {
            complete = false;
            break;
        }
    }

    // The zip writer reports only a failed open; failed writes show on its file.
    zip.close();
    const auto* file = qobject_cast<const QFileDevice*>(zip.device());
    const bool written = zip.status() == QZipWriter::NoError
        && (file == nullptr || file->error() == QFileDevice::NoError);
    if (!written || !complete) {
        // A package without every part cannot be read: it goes. Only a regular file can be a
        // partial package of ours; a device such as /dev/full stays.
        if (QFileInfo(m_targetPath).isFile())
            QFile::remove(m_targetPath);
        return false;
    }
    return true;
}

void setDefaultTextStyle(OfdItem& item)
{
    // Only geometry and style are reset; the font, text, frame and image fields keep their values.
    item.x = 0;
    item.y = 0;
    item.width = 0;
    item.height = 0;
    item.weight = QStringLiteral("400");
    item.italic = QStringLiteral("false");
    item.underline = QStringLiteral("false");
    item.fillColor = QStringLiteral("0 0 0");
    item.size = QStringLiteral("4.116"); // 12 × 0.343 mm
}

bool removeDirRecursively(const QString& path)
{
    // True when the path is gone or never existed; false for a plain file, or when any entry or
    // the folder itself could not be removed.
    if (path.isEmpty())
        return false;
    // Without a trailing slash, so that a link to a folder is seen as the link itself.
    const QFileInfo info(QDir::cleanPath(path));
    // A link is removed itself; the folder it points to is left untouched.
    if (info.isSymLink())
        return QFile::remove(info.absoluteFilePath());
    if (!info.exists())
        return true;
    if (!info.isDir())
        return false;

    bool removed = true;
    // System lists broken links too, Hidden the dot files; both must go before the folder can.
    const QFileInfoList entries = QDir(path).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        // Failures do not stop the loop: every entry is tried, and the result remembers any
        // failure.
        if (entry.isDir() && !entry.isSymLink())
            removed = removeDirRecursively(entry.absoluteFilePath()) && removed;
        else
            removed = QFile::remove(entry.absoluteFilePath()) && removed;
    }
    // rmdir, not rmpath: the parents are not ours to remove.
    return QDir().rmdir(info.absoluteFilePath()) && removed;
}

bool ensureDir(const QString& path)
{
    return QDir(path).exists() || QDir().mkpath(path);
}
