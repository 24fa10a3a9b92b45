#pragma once

// Checks of exported documents with real readers: poppler's tools and qpdf for PDF, xmllint
// against the format's schemas for the parts of an OFD package, Qt's zip reader for the package.
// The schemas are looked for in the folder of the build setting QV_OFD_SCHEMA_DIR (the environment
// variable of that name, which ctest sets from the setting, overrides it). Without schemas or
// xmllint the schema checks are skipped with a message naming the setting, unless the environment
// variable QV_REQUIRE_OFD_SCHEMA is 1 (CI sets it): then they fail.

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVector>
#include <QtTest>

#include <QtGui/private/qzipreader_p.h>

namespace qvtest {

struct ToolRun
{
    bool ok = false; // started, finished and exited with 0
    QByteArray out;
    QByteArray err;
};

inline bool haveTool(const QString& name)
{
    return !QStandardPaths::findExecutable(name).isEmpty();
}

// Runs a tool to its end (generous bound: the machine may be busy).
inline ToolRun runTool(const QString& name, const QStringList& arguments)
{
    ToolRun run;
    QProcess process;
    process.start(QStandardPaths::findExecutable(name), arguments);
    if (!process.waitForFinished(180000)) {
        process.kill();
        process.waitForFinished();
        run.err = "did not finish";
        return run;
    }
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    run.ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    return run;
}

inline QString ofdSchemaDir()
{
    const QString configured = qEnvironmentVariable("QV_OFD_SCHEMA_DIR");
    if (!configured.isEmpty())
        return configured;
    return QStringLiteral(QV_OFD_SCHEMA_DIR);
}

inline bool haveOfdValidator()
{
    return QFile::exists(ofdSchemaDir() + QStringLiteral("/Page.xsd")) && haveTool(QStringLiteral("xmllint"));
}

// Why the schema checks cannot run; empty when they can.
inline QString ofdValidatorMissing()
{
    if (!QFile::exists(ofdSchemaDir() + QStringLiteral("/Page.xsd")))
        return QStringLiteral("OFD schema checks cannot run: no Page.xsd in \"%1\" (set the CMake setting "
                              "QV_OFD_SCHEMA_DIR to the folder of the format's schemas)")
            .arg(ofdSchemaDir());
    if (!haveTool(QStringLiteral("xmllint")))
        return QStringLiteral("OFD schema checks cannot run: xmllint is missing (scripts/setup-deps.sh installs it)");
    return QString();
}

inline bool ofdSchemaRequired()
{
    return qEnvironmentVariable("QV_REQUIRE_OFD_SCHEMA") == QLatin1String("1");
}

// Schema file of a package part, by its entry name.
inline QString ofdSchemaFor(const QString& part)
{
    if (part == QLatin1String("OFD.xml"))
        return QStringLiteral("OFD.xsd");
    if (part.endsWith(QLatin1String("/Document.xml")))
        return QStringLiteral("Document.xsd");
    if (part.endsWith(QLatin1String("Res.xml")))
        return QStringLiteral("Res.xsd");
    if (part.endsWith(QLatin1String("/Content.xml")))
        return QStringLiteral("Page.xsd");
    return QString();
}

// xmllint on one part; the messages come back for the failure report.
inline bool validateOfdPart(const QString& part, const QByteArray& data, QString* messages)
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("part.xml")));
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size()) {
        *messages = QStringLiteral("cannot write the part for checking");
        return false;
    }
    file.close();
    const ToolRun lint = runTool(QStringLiteral("xmllint"),
                                 { QStringLiteral("--noout"), QStringLiteral("--schema"),
                                   ofdSchemaDir() + QLatin1Char('/') + ofdSchemaFor(part), file.fileName() });
    *messages = part + QStringLiteral(": ") + QString::fromUtf8(lint.err);
    return lint.ok;
}

// Skips the rest of a test function when the schema checks cannot run, or fails it when they are
// required (QV_REQUIRE_OFD_SCHEMA=1).
#define QV_REQUIRE_OFD_VALIDATOR()                                                      \
    do {                                                                                \
        const QString qvMissing = qvtest::ofdValidatorMissing();                        \
        if (!qvMissing.isEmpty()) {                                                     \
            if (qvtest::ofdSchemaRequired())                                            \
                QFAIL(qPrintable(qvMissing + QStringLiteral("; QV_REQUIRE_OFD_SCHEMA=1 " \
                                                            "requires them")));         \
            QSKIP(qPrintable(qvMissing));                                               \
        }                                                                               \
    } while (false)

struct ZipEntry
{
    QString name;
    bool isDir = false;
    QByteArray data;
};

// Entries of a zip file in their order; empty when it does not open as a zip.
inline QVector<ZipEntry> readZip(const QString& path)
{
    QVector<ZipEntry> entries;
    QZipReader zip(path);
    if (!zip.isReadable() || zip.status() != QZipReader::NoError)
        return entries;
    for (const QZipReader::FileInfo& info : zip.fileInfoList()) {
        ZipEntry entry;
        entry.name = info.filePath;
        entry.isDir = info.isDir;
        if (info.isFile)
            entry.data = zip.fileData(info.filePath);
        entries.append(entry);
    }
    return entries;
}

// Compression method of each entry by name (0 stored, 8 deflated), read from the zip's central
// directory; empty when the file is no zip.
inline QMap<QString, int> zipMethods(const QString& path)
{
    QMap<QString, int> methods;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return methods;
    const QByteArray zip = file.readAll();
    const auto u16 = [&](int at) { return at + 2 <= zip.size() ? int(uchar(zip[at])) | int(uchar(zip[at + 1])) << 8 : -1; };
    const auto u32 = [&](int at) { return at + 4 <= zip.size() ? qint64(u16(at)) | qint64(u16(at + 2)) << 16 : -1; };
    const int end = zip.lastIndexOf(QByteArray("PK\x05\x06", 4));
    if (end < 0)
        return methods;
    const int count = u16(end + 10);
    qint64 at = u32(end + 16);
    for (int i = 0; i < count && at >= 0 && u32(int(at)) == 0x02014b50; ++i) {
        const int nameLength = u16(int(at) + 28);
        const QString name = QString::fromUtf8(zip.mid(int(at) + 46, nameLength));
        methods.insert(name, u16(int(at) + 10));
        at += 46 + nameLength + u16(int(at) + 30) + u16(int(at) + 32);
    }
    return methods;
}

} // namespace qvtest
