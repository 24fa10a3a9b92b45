// "config.ini" as the main window and the export dialog read it: arbitrary text through Qt's INI
// reader and the program's own start-up settling (the picture folder, the language), the start
// folders of the save dialogs from `LastFilePath`, and each export type's keys through the
// dialog to the parameters an export would start with.
//
// Input: flags (1 byte: bit 0 the picture folder can be made, bits 1-3 the system language),
// then the file's text.
//
// Nothing is written and no folder is made: the file, cleaned as the window cleans it before it
// opens it, is an in-memory resource, which the settings store can read but never write (its
// changes stay in memory), and the folder maker is a stand-in.

#include "FuzzSupport.h"

#include "ExportSetDialog.h"
#include "ExportSettings.h"
#include "DeviceRules.h"
#include "PictureListRules.h"
#include "ShellRules.h"

#include <QApplication>
#include <QPushButton>
#include <QResource>
#include <QSettings>
#include <QtEndian>

#include <vector>

namespace {

const QString kWorkingFolder = QStringLiteral("/nonexistent-fuzz-working-folder");

// The hash by which the resource tree finds a name (Qt's own string hash).
quint32 resourceHash(const QString& name)
{
    quint32 h = 0;
    for (const QChar c : name) {
        h = (h << 4) + c.unicode();
        h ^= (h & 0xf0000000) >> 23;
        h &= 0x0fffffff;
    }
    return h;
}

template <typename T>
void put(std::vector<uchar>& out, T value)
{
    const T big = qToBigEndian(value);
    const auto* bytes = reinterpret_cast<const uchar*>(&big);
    out.insert(out.end(), bytes, bytes + sizeof big);
}

// A resource tree (format 1) holding one file, "config.ini", with the given contents.
std::vector<uchar> resourceWithConfig(const uchar* contents, size_t size)
{
    const QString name = QStringLiteral("config.ini");
    std::vector<uchar> tree;
    // Root: a folder with one child, node 1.
    put<quint32>(tree, 0);
    put<quint16>(tree, 2);
    put<quint32>(tree, 1);
    put<quint32>(tree, 1);
    // Node 1: the file, for any country and the C language, its data at 0.
    put<quint32>(tree, 0);
    put<quint16>(tree, 0);
    put<quint16>(tree, 0);
    put<quint16>(tree, 1);
    put<quint32>(tree, 0);

    std::vector<uchar> names;
    put<quint16>(names, quint16(name.size()));
    put<quint32>(names, resourceHash(name));
    for (const QChar c : name)
        put<quint16>(names, c.unicode());

    std::vector<uchar> blob;
    const char magic[] = "qres";
    blob.insert(blob.end(), magic, magic + 4);
    const quint32 header = 20;
    put<quint32>(blob, 1);
    put<quint32>(blob, header);
    put<quint32>(blob, header + quint32(tree.size()));
    put<quint32>(blob, header + quint32(tree.size() + 4 + size));
    blob.insert(blob.end(), tree.begin(), tree.end());
    put<quint32>(blob, quint32(size));
    blob.insert(blob.end(), contents, contents + size);
    blob.insert(blob.end(), names.begin(), names.end());
    return blob;
}

QLocale systemLocaleFor(uint8_t choice)
{
    static const QLocale::Language languages[] = {QLocale::English, QLocale::German, QLocale::Japanese,
                                                  QLocale::Korean,  QLocale::Chinese, QLocale::French,
                                                  QLocale::C,       QLocale::Arabic};
    return QLocale(languages[choice % 8]);
}

bool isLanguageCode(const QString& code)
{
    return code == QLatin1String("en") || code == QLatin1String("zh") || code == QLatin1String("kr")
           || code == QLatin1String("de") || code == QLatin1String("jp");
}

struct Emitted
{
    bool seen = false;
    ExportParams params;
};

ExportSetDialog& dialog(Emitted& emitted)
{
    fuzzApplication<QApplication>();
    static ExportSetDialog* dialog = new ExportSetDialog;
    static Emitted* target = nullptr;
    static bool connected = false;
    target = &emitted;
    if (!connected) {
        connected = true;
        QObject::connect(dialog, &ExportSetDialog::signal_export_result,
                         [](int type, int scaledType, int width, int height, int quality, int pageType,
                            int pageLayout, const QString& path) {
                             target->seen = true;
                             target->params.exportType = type;
                             target->params.scaledType = scaledType;
                             target->params.scaledWidth = width;
                             target->params.scaledHeight = height;
                             target->params.imgQuality = quality;
                             target->params.pdfPageType = pageType;
                             target->params.pdfPageLayout = pageLayout;
                             target->params.savePath = path;
                         });
    }
    return *dialog;
}

void checkExport(QSettings& settings, int type, const QString& picPath)
{
    // The window's export button: the stored values into the dialog.
    const ExportParams stored = readExportSettings(settings, type, picPath);
    FUZZ_CHECK(stored.savePath.endsWith(QLatin1Char('/')));

    Emitted emitted;
    ExportSetDialog& d = dialog(emitted);
    d.setParams(type, stored.scaledType, stored.scaledWidth, stored.scaledHeight, stored.imgQuality,
                stored.pdfPageType, stored.pdfPageLayout, stored.savePath);
    d.applyType();
    d.findChild<QPushButton*>(QStringLiteral("btnExport"))->click();
    if (!emitted.seen)
        return;

    // What the dialog hands back is what an export starts with.
    const ExportParams& p = emitted.params;
    FUZZ_CHECK(p.exportType == type);
    FUZZ_CHECK(p.imgQuality == 100 || p.imgQuality == 80 || p.imgQuality == 50 || p.imgQuality == 30);
    FUZZ_CHECK(p.pdfPageType >= 0 && p.pdfPageType <= 2);
    FUZZ_CHECK(p.pdfPageLayout == 0 || p.pdfPageLayout == 1);
    if (p.scaledType == 1 || p.scaledType == 3)
        FUZZ_CHECK(p.scaledWidth >= 10);
    if (p.scaledType == 2 || p.scaledType == 3)
        FUZZ_CHECK(p.scaledHeight >= 10);
    FUZZ_CHECK(p.savePath == stored.savePath);

    // The window keeps them, and the next export of the type starts from them.
    writeExportSettings(settings, p);
    const ExportParams again = readExportSettings(settings, type, picPath);
    FUZZ_CHECK(again.scaledType == p.scaledType && again.scaledWidth == p.scaledWidth
               && again.scaledHeight == p.scaledHeight && again.imgQuality == p.imgQuality);
    FUZZ_CHECK(withTrailingSlash(p.savePath) == again.savePath);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in(data, size);
    const uint8_t flags = in.byte();
    const bool canMake = flags & 1;

    // A root of its own for every input: the settings store keeps files it has read by name.
    static quint64 round = 0;
    const QString root = QStringLiteral("/fuzz/%1").arg(++round);
    // As the window opens the file: without the lines Qt would decode into typed values.
    const QByteArray text(reinterpret_cast<const char*>(in.rest()), int(in.restSize()));
    const QByteArray clean = ShellRules::withoutTypedValues(text);
    FUZZ_CHECK(clean.size() <= text.size());
    FUZZ_CHECK(ShellRules::withoutTypedValues(clean) == clean);
    const std::vector<uchar> blob =
        resourceWithConfig(reinterpret_cast<const uchar*>(clean.constData()), size_t(clean.size()));
    FUZZ_CHECK(QResource::registerResource(blob.data(), root));
    {
        QSettings settings(QLatin1Char(':') + root + QStringLiteral("/config.ini"), QSettings::IniFormat);

        // Start-up: the picture folder, settled and written back.
        QStringList asked;
        const QString picPath = ShellRules::settleStoredPicturePath(settings, kWorkingFolder,
                                                                    [&](const QString& folder) {
                                                                        asked << folder;
                                                                        return canMake;
                                                                    });
        FUZZ_CHECK(asked.size() == 1);
        FUZZ_CHECK(picPath.endsWith(QLatin1Char('/')));
        FUZZ_CHECK(picPath == (canMake ? asked.first() : kWorkingFolder + QStringLiteral("/data/")));
        FUZZ_CHECK(settings.value(QStringLiteral("PicPath")).toString() == picPath);

        // Start-up: the language, and the catalogue it names.
        const QVariant storedLang = settings.value(QStringLiteral("lang"));
        const QString lang = ShellRules::settleStoredLanguage(settings, systemLocaleFor(flags >> 1));
        FUZZ_CHECK(!lang.isEmpty());
        if (storedLang.toString().isEmpty())
            FUZZ_CHECK(isLanguageCode(lang) && settings.value(QStringLiteral("lang")).toString() == lang);
        const QString catalogue = ShellRules::catalogueFor(lang);
        FUZZ_CHECK(catalogue.startsWith(QStringLiteral(":image/qt_")) && catalogue.endsWith(QStringLiteral(".qm")));

        // The save dialogs' start folders.
        const QString last = settings.value(QStringLiteral("LastFilePath")).toString();
        const QString picture = picPath + QStringLiteral("12_00_00_000.jpg");
        const QString exportStart = PictureListRules::exportStartFolder(last, picture);
        const QString recordStart = PictureListRules::recordStartFolder(last, picPath);
        const QString saveStart = DeviceRules::saveStartFolder(last, picture);
        if (last.isEmpty())
            FUZZ_CHECK(recordStart == picPath);
        FUZZ_CHECK(exportStart.isEmpty() == saveStart.isEmpty());
        PictureListRules::folderOf(last);

        // Each export type.
        for (int type = 0; type <= 2; ++type)
            checkExport(settings, type, picPath);
    }
    FUZZ_CHECK(QResource::unregisterResource(blob.data(), root));
    return 0;
}
