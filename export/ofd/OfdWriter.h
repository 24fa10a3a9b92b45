#pragma once

#include "OfdPage.h"
#include "OfdPageContent.h"

#include <QFile>
#include <QStringList>
#include <QUuid>
#include <QVector>
#include <QXmlStreamWriter>

// Writes one OFD document (GB/T 33190 package: OFD.xml, Doc_0 with its document, resource and
// page parts, and the page images) from page records.
//
// Threads: a writer is used by one thread at a time (the export worker) and serves one package:
// construct it with the target path, stage each picture at the path addImage returns, call
// generate once, delete it. It has no locks. The staging folder is a fixed path below the
// current folder, so two writers must not run at the same time in one working folder.
class OfdWriter
{
public:
    explicit OfdWriter(const QString& targetFile);
    OfdWriter(const OfdWriter&) = delete;
    OfdWriter& operator=(const OfdWriter&) = delete;

    // Staging path for picture `index` with the file suffix `suffix` (kept whole, "jpeg" stays
    // "jpeg"); creates the resource folder when missing. Empty when that folder cannot be made.
    QString addImage(int index, const QString& suffix);

    // Lays out the pages, writes and packs the parts, and removes the staged files. True only
    // when the package was written completely; a package that could not be completed is removed.
    // An empty page list cannot make a valid document: nothing is written and the answer is false.
    bool generate(QVector<OfdPage> pageList);

    // The folder the parts are staged in (ends in "/") and the package file. Both are fixed when
    // the writer is made, since generate removes what lies below the staging folder.
    const QString& stagingDir() const { return m_stagingDir; }
    const QString& targetPath() const { return m_targetPath; }

    // Identifier (position from 1) of the family in the font table; "1" when it is not there.
    QString fontId(const QString& family) const;

    // Copies an image file into the staged resources as resource `index`, keeping its suffix.
    // False when the file is missing or the copy is refused (an existing file is not replaced).
    bool copyImageToRes(const QString& file, int index);
    // As copyImageToRes, creating the resource folder first, and moving rather than copying.
    bool addImageFile(const QString& file, int index);
    // Restores the default document information and makes a new document id.
    void setDocInfo();

    // Page layout: each page becomes an OfdPageContent appended to `pages`.
    void buildPages(const QVector<OfdPage>& pageList);
    QString pageBox(const OfdPage& page) const;
    QVector<OfdLine> layoutPage(const OfdPage& page);
    // Fixes the line's height (its tallest item) and the vertical place of its items.
    void finishLine(OfdLine& line) const;
    // Sum of the character advances of the item's text, millimetres.
    double textWidth(const OfdItem& item) const;
    // Advances of every character except the last, blank separated.
    QString deltaXString(const OfdItem& item) const;
    QString boundaryString(double x, double y, double width, double height) const;

    // Document information and settings; the defaults are set by the constructor.
    QString title;
    QString author;
    QString creator;
    QString creatorVersion;
    QUuid docId;
    QString namespaceUri;
    QVector<OfdPageContent> pages;

private:
    void writeOfdXml();
    void writeDocumentXml();
    void writePublicResXml();
    void writeDocumentResXml();
    bool writeContentXml(int pageIndex, const OfdPageContent& content);
    bool zipPackage();

    bool beginPart(const QString& relativePath);
    bool endPart();
    void writeTextElement(const QString& name, const QString& text);

    // Every object of the document needs an identifier unique in it; planned before Document.xml
    // is written because that part carries the largest one.
    void assignIdentifiers();
    QVector<OfdItem> distinctImages() const;
    quint32 mediaId(int resourceIndex) const;
    QString mediaFileName(const OfdItem& item) const;

    // The number form of every part: at most six significant digits, shortest form.
    static QString number(double value);

    // Advance of one UTF-16 code unit of an item's text, millimetres.
    double advance(QChar c, double size, double charScale) const;

    QString m_stagingDir;
    QString m_targetPath;
    QXmlStreamWriter m_xml;
    QFile m_partFile;
    // Entry 0 is the count of families that follow.
    QStringList m_fontTable;

    qint64 m_mediaIdBase = 100;
    QVector<quint32> m_firstObjectId; // per page: its layer, then its objects in order
    quint32 m_maxUnitId = 0;
};

// Item attributes for plain black upright text of normal weight at the origin.
void setDefaultTextStyle(OfdItem& item);

// Removes the folder and everything below it. A symbolic link is removed as a link: what it
// points to is never entered. The folder's parents are left alone. False for an empty path or
// when something could not be removed; true when the folder does not exist.
bool removeDirRecursively(const QString& path);

// Makes the folder and its missing parents; true when it exists afterwards.
bool ensureDir(const QString& path);
