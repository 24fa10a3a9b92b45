// Where the encoder module is looked for: beside the library's file with every link resolved,
// then beside the name it was loaded under, however the loader reached it (an absolute or
// relative path, a link into another folder, a chain of links); and the shipped library capturing
// through the module when a program reaches it through a relative LD_LIBRARY_PATH entry or a link,
// after the program changed its working folder.

#include "codecs/BinaryLocation.h"

#include "QvTest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <unistd.h>

using namespace qv::codecs;

namespace {

// Bounds the whole host process through waitForFinished; it is longer than the host's own waits,
// so the host can still report its own timeout.
constexpr int kBound = 180000; // ms; generous: the host starts and captures on a loaded machine

// Only the module's file name; each row places it under its own folder.
const QString kModule = QFileInfo(QStringLiteral(QV_ENCODER_MODULE)).fileName();

// "@" in `text` stands for the folder `root`.
QString at(const QString& text, const QString& root)
{
    // text is const, and QString::replace changes its object, so the substitution works on a copy.
    QString copy = text;
    return copy.replace(QLatin1Char('@'), root);
}

// List form of at, used for the expected paths of a row.
QStringList at(const QStringList& texts, const QString& root)
{
    QStringList copies;
    for (const QString& text : texts)
        copies << at(text, root);
    return copies;
}

// A new empty folder under the test's working folder, by its real path.
QString freshFolder(const QString& name)
{
    // Clears what an earlier row or run left, so each row starts empty. The canonical path
    // resolves links in the test's own folder, so "@" expansions compare equal to the real paths
    // the code under test returns. An empty result means mkpath failed, and callers check for it.
    QDir(name).removeRecursively();
    if (!QDir().mkpath(name))
        return QString();
    return QFileInfo(name).canonicalFilePath();
}

// Makes `links` ("name>target", the target taken as written) under `root`, with their folders.
bool makeLinks(const QString& root, const QStringList& links)
{
    for (const QString& link : links) {
        // section splits at the first '>': "links/dev.so.0>../real/dev.so.0.1.0" gives the link
        // root/links/dev.so.0 and the target "../real/dev.so.0.1.0". The target is not prefixed
        // with root, so a relative target resolves from the link's own folder.
        const QString name = root + QLatin1Char('/') + link.section(QLatin1Char('>'), 0, 0);
        const QString target = link.section(QLatin1Char('>'), 1);
        // The first failure returns false; links made before it stay in place.
        if (!QDir().mkpath(QFileInfo(name).path())
            || ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(name).constData()) != 0)
            return false;
    }
    return true;
}

// Puts `source` at `path`: a hard link where the file system allows one (the libraries are large),
// else a copy.
bool place(const QString& source, const QString& path)
{
    // The parent folder must exist before either a hard link or a copy can be made there.
    if (!QDir().mkpath(QFileInfo(path).path()))
        return false;
    // A hard link fails, for example, across file systems; the copy is the fallback. Both fail if
    // path already exists, which freshFolder prevents.
    return ::link(QFile::encodeName(source).constData(), QFile::encodeName(path).constData()) == 0
           || QFile::copy(source, path);
}

// Encodes each path into the local 8-bit form that besideBinary returns, so QCOMPARE can compare
// the two vectors directly.
std::vector<std::string> encoded(const QStringList& paths)
{
    std::vector<std::string> list;
    for (const QString& path : paths)
        list.push_back(QFile::encodeName(path).toStdString());
    return list;
}

} // namespace

// Splits into two parts: pure path resolution through besideBinary with made-up BinaryLocation
// values, and the real host program capturing in a separate process.
class TestModuleFolders : public QObject
{
    Q_OBJECT

private slots:
    // "@" is the row's own folder; the names stand for libQorVistolenDev.so and its links.
    void foldersBesideTheLibrary_data()
    {
        // files become empty files and links symbolic links under the row's folder. named is the
        // name the library was loaded under, loadFolder the working folder at that time, and
        // mapped the file actually mapped; an empty string means unknown. expected is the ordered
        // list of module paths.
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("links");
        QTest::addColumn<QString>("named");
        QTest::addColumn<QString>("loadFolder");
        QTest::addColumn<QString>("mapped");
        QTest::addColumn<QStringList>("expected");
        const QStringList lib{QStringLiteral("lib/dev.so.0.1.0")};
        const QStringList real{QStringLiteral("real/dev.so.0.1.0")};
        const QStringList intoReal{QStringLiteral("links/dev.so.0>../real/dev.so.0.1.0")};
        const QStringList besideLib{QStringLiteral("@/lib/") + kModule};
        const QStringList realThenLinks{QStringLiteral("@/real/") + kModule, QStringLiteral("@/links/") + kModule};

        // The absolute name makes the load folder irrelevant; "/" would give a wrong answer if it
        // were used.
        QTest::newRow("absolute name") << lib << QStringList() << "@/lib/dev.so.0.1.0" << "/" << "" << besideLib;
        QTest::newRow("relative name") << lib << QStringList() << "lib/dev.so.0.1.0" << "@" << "" << besideLib;
        // bin/program only creates @/bin, so "../lib" from @/bin leads to @/lib.
        QTest::newRow("relative name through ..")
            << (lib + QStringList{"bin/program"}) << QStringList() << "../lib/dev.so.0.1.0" << "@/bin" << "" << besideLib;
        // Link and file share a folder, and the row expects that folder only once.
        QTest::newRow("link beside its file")
            << lib << QStringList{"lib/dev.so.0>dev.so.0.1.0"} << "lib/dev.so.0" << "@" << "" << besideLib;
        // The resolved file's folder comes first, then the folder of the name the library was
        // loaded under.
        QTest::newRow("link into another folder") << real << intoReal << "links/dev.so.0" << "@" << "" << realThenLinks;
        // The middle link b is not listed; only the final file's folder and the first name's
        // folder are expected.
        QTest::newRow("chain of links")
            << QStringList{"c/dev.so.0.1.0"} << QStringList{"b/dev.so.0>../c/dev.so.0.1.0", "a/dev.so.0>../b/dev.so.0"}
            << "@/a/dev.so.0" << "@" << ""
            << QStringList{QStringLiteral("@/c/") + kModule, QStringLiteral("@/a/") + kModule};
        // @/dir is a link to @/real, and the row expects only the real folder.
        QTest::newRow("linked folder") << real << QStringList{"dir>real"} << "@/dir/dev.so.0.1.0" << "@" << ""
                                       << QStringList{QStringLiteral("@/real/") + kModule};
        // Same layout as "link into another folder" with mapped also known; the answer must not
        // change.
        QTest::newRow("mapped file") << real << intoReal << "links/dev.so.0" << "@" << "@/real/dev.so.0.1.0" << realThenLinks;
        // No link exists now, so only mapped gives the file; the folder of the name is still
        // expected even though it is absent.
        QTest::newRow("link gone since the load")
            << real << QStringList() << "links/dev.so.0" << "@" << "@/real/dev.so.0.1.0" << realThenLinks;
        // With no load folder a relative name cannot be placed, so only the mapped file's folder
        // remains.
        QTest::newRow("relative name, load folder unknown")
            << real << intoReal << "links/dev.so.0" << "" << "@/real/dev.so.0.1.0"
            << QStringList{QStringLiteral("@/real/") + kModule};
        QTest::newRow("nothing known") << real << intoReal << "links/dev.so.0" << "" << "" << QStringList();
        // Nothing exists, yet the folder of an absolute name is still the one candidate.
        QTest::newRow("file gone, nothing mapped")
            << QStringList() << QStringList() << "@/gone/dev.so.0" << "@" << ""
            << QStringList{QStringLiteral("@/gone/") + kModule};
    }

    void foldersBesideTheLibrary()
    {
        QFETCH(QStringList, files);
        QFETCH(QStringList, links);
        QFETCH(QString, named);
        QFETCH(QString, loadFolder);
        QFETCH(QString, mapped);
        QFETCH(QStringList, expected);
        // A fresh folder per row, so files from one row never satisfy another.
        const QString root = freshFolder(QStringLiteral("beside"));
        QVERIFY(!root.isEmpty());
        for (const QString& file : files) {
            // Opening WriteOnly creates an empty file; the file is closed when f goes out of
            // scope.
            QVERIFY(QDir().mkpath(QFileInfo(root + '/' + file).path()));
            QFile f(root + '/' + file);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        QVERIFY(makeLinks(root, links));

        // Empty columns stay empty after at, since they hold no "@".
        BinaryLocation binary;
        binary.named = QFile::encodeName(at(named, root)).toStdString();
        binary.loadFolder = QFile::encodeName(at(loadFolder, root)).toStdString();
        binary.mapped = QFile::encodeName(at(mapped, root)).toStdString();
        QCOMPARE(besideBinary(binary, kModule.toStdString()), encoded(at(expected, root)));
    }

    // This test's own binary (the code is linked into it): the file it runs from, and the folder
    // it was started in, not the temporary folder it works in now.
    void locatesItsOwnBinary()
    {
        // besideBinary is linked into this test, so its address places the lookup at the test's
        // own executable.
        const BinaryLocation binary = locateBinary(reinterpret_cast<const void*>(&besideBinary));
        const QString program = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
        QCOMPARE(QFile::decodeName(binary.mapped.c_str()), program);
        QVERIFY(!binary.named.empty());
        const QString loadFolder = QFile::decodeName(binary.loadFolder.c_str());
        QVERIFY2(QDir::isAbsolutePath(loadFolder) && QFileInfo(loadFolder).isDir(), qPrintable(loadFolder));
        QVERIFY(QFileInfo(loadFolder).canonicalFilePath() != QDir::current().canonicalPath());
        // The first candidate must sit beside the program's real file, whatever folder it is run
        // from now.
        QCOMPARE(besideBinary(binary, "module.so").front(), QFile::encodeName(QFileInfo(program).path() + "/module.so").toStdString());
    }

    // The shipped library found through LD_LIBRARY_PATH alone. In the names, %lib is the library's
    // file, %so its versioned name (which the program asks for) and %mod the encoder module.
    void capturesWhereverTheLibraryIsFound_data()
    {
        // libraryPath is the LD_LIBRARY_PATH value, with "@" for the row's folder; code is the
        // capture code the host must print; logged lists the paths its one loader line must name.
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("links");
        QTest::addColumn<QString>("libraryPath");
        QTest::addColumn<int>("code");
        QTest::addColumn<QStringList>("logged");
        const QStringList both{"real/%lib", "real/%mod"};
        const QStringList intoReal{"links/%so>../real/%lib"};
        // The link gives the versioned name %so beside the file, since the host asks for that
        // name.
        QTest::newRow("absolute path") << both << QStringList{"real/%so>%lib"} << "@/real" << 0 << QStringList();
        // A relative entry is resolved against the host's start folder, root; the host then moves
        // to elsewhere before capturing.
        QTest::newRow("relative path") << both << QStringList{"real/%so>%lib"} << "real" << 0 << QStringList();
        QTest::newRow("link into another folder") << both << intoReal << "links" << 0 << QStringList();
        QTest::newRow("chain of links")
            << both << QStringList{"middle/%so>../real/%lib", "links/%so>../middle/%so"} << "@/links" << 0 << QStringList();
        // The module is only beside the link, so the capture must succeed through the second
        // candidate.
        QTest::newRow("module only beside the link")
            << QStringList{"real/%lib", "links/%mod"} << intoReal << "links" << 0 << QStringList();
        // Without the module the capture fails with code 1, and the one log line names both paths
        // looked at, in this order of candidates.
        QTest::newRow("module missing") << QStringList{"real/%lib"} << intoReal << "links" << 1
                                        << QStringList{"@/real/%mod", "@/links/%mod"};
    }

    void capturesWhereverTheLibraryIsFound()
    {
        QFETCH(QStringList, files);
        QFETCH(QStringList, links);
        QFETCH(QString, libraryPath);
        QFETCH(int, code);
        QFETCH(QStringList, logged);
        const QString library = QStringLiteral(QV_DEVICE_LIBRARY);
        // text is taken by value, so replace works on the lambda's own copy.
        const auto names = [&](QString text) {
            return text.replace(QLatin1String("%lib"), QFileInfo(library).fileName())
                .replace(QLatin1String("%so"), QStringLiteral(QV_DEVICE_SONAME))
                .replace(QLatin1String("%mod"), kModule);
        };
        const QString root = freshFolder(QStringLiteral("host"));
        QVERIFY(!root.isEmpty());
        for (const QString& file : files) {
            const QString path = root + QLatin1Char('/') + names(file);
            // Names ending in %mod get the encoder module; every other file is the shipped
            // library.
            QVERIFY2(place(file.endsWith(QLatin1String("%mod")) ? QStringLiteral(QV_ENCODER_MODULE) : library, path),
                     qPrintable(path));
        }
        QStringList named;
        for (const QString& link : links)
            named << names(link);
        QVERIFY(makeLinks(root, named));
        // elsewhere is the host's second argument, the folder it changes into; pictures, with its
        // trailing slash, is the first argument, where the picture is written.
        QVERIFY(QDir().mkpath(root + QStringLiteral("/elsewhere")));
        QVERIFY(QDir().mkpath(root + QStringLiteral("/pictures")));

        QProcess host;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Relative entries such as "real" hold no "@" and stay relative.
        env.insert(QStringLiteral("LD_LIBRARY_PATH"), at(libraryPath, root));
        // The offscreen platform lets the host create and show its window without a display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        host.setProcessEnvironment(env);
        host.setWorkingDirectory(root);
        host.start(QStringLiteral(QV_MODULE_HOST), {root + QStringLiteral("/pictures/"), root + QStringLiteral("/elsewhere")});
        QVERIFY(host.waitForFinished(kBound));
        const QStringList lines = QString::fromUtf8(host.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        // stdout and stderr together, for the failure messages below.
        const QString report = lines.join('\n') + '\n' + QString::fromLocal8Bit(host.readAllStandardError());
        // The host exits 0 only once it printed an answer, so exit code 0 holds for failed
        // captures too; the capture code is checked separately.
        QVERIFY2(host.exitStatus() == QProcess::NormalExit && host.exitCode() == 0, qPrintable(report));

        const QStringList answers = lines.filter(QRegularExpression(QStringLiteral("^capture ")));
        QCOMPARE(answers.size(), 1);
        // Field 1 is the code; section from field 2 to the end keeps the whole rest of the line,
        // spaces in the path included.
        QCOMPARE(answers.front().section(QLatin1Char(' '), 1, 1).toInt(), code);
        const QString picture = answers.front().section(QLatin1Char(' '), 2);
        const QStringList loaderLines = lines.filter(QRegularExpression(QStringLiteral("^log ")));
        if (code == 0) {
            // The picture must land in pictures although the host changed its working folder after
            // the library loaded.
            QCOMPARE(QFileInfo(picture).absolutePath(), root + QStringLiteral("/pictures"));
            QVERIFY2(QFileInfo(picture).size() > 0, qPrintable(picture));
            QVERIFY2(loaderLines.isEmpty(), qPrintable(report));
        } else {
            // A failed capture reports an empty path and exactly one loader line, however many
            // candidates were tried.
            QVERIFY(picture.isEmpty());
            QCOMPARE(loaderLines.size(), 1);
            for (const QString& path : logged)
                QVERIFY2(loaderLines.front().contains(names(at(path, root))), qPrintable(loaderLines.front()));
        }
    }
};

QV_TEST_MAIN(TestModuleFolders)
#include "tst_modulefolders.moc"
