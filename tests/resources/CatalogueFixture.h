/*
 * Holds hand-written expectations for the translation catalogues. kTexts lists every looked-up
 * text as a context, source and disambiguation key, with the text the English catalogue must give
 * for it, which catalogues must translate it and whether it takes a count. kPreviewMenu gives the
 * exact wording of the five device-library menu entries in the four other languages. kCatalogues
 * names the five catalogues with their settings code, compiled resource, source file and locale.
 * The In value of an entry decides which of the kCatalogues entries must hold it. The arrays are
 * inline constants, so every file that includes this header shares one definition.
 */
#pragma once

// Every text the program looks up in its translation catalogues, written out here by hand (never
// read from the catalogues), with the English text the English catalogue must give for it and
// the catalogues that must hold it.

#include <QString>

namespace fixture {

// Says which of the five catalogues in kCatalogues must hold a translation of an entry. Every
// ChineseOnly and None entry in kTexts has an english equal to its source, so an untranslated
// lookup, which returns the source, still matches the expected text.
enum class In {
    AllFive,     // every catalogue translates it
    ChineseOnly, // only the Chinese catalogue; the others show the English source text
    None,        // no catalogue; the source text shows in every language
};

// One lookup key (context, source, comment) and its expected English result. The comment is part
// of the key, so two entries differing only in comment would be separate catalogue messages.
struct Text {
    const char* context;
    const char* source;
    // Only the QObject entries carry one; every other entry passes nullptr, either written out or
    // through QV_ALL.
    const char* comment; // disambiguation, or nullptr
    // For AllFive entries this usually differs from the key, for example "DELETE_IMAGE" gives
    // "Remove picture". For the ChineseOnly and None entries it equals the source.
    const char* english; // what the English catalogue (or, for None, the source) shows
    // Combined with the catalogue being checked, this tells whether a translation is required
    // there or the source is expected to show through.
    In in;
    // True only for "%1 (%n lines)", the single entry whose text carries %n and so must be looked
    // up with a count.
    bool numerus;
};

// The same in every language: names, formats, sizes.
inline bool sameInEveryLanguage(const QString& source)
{
    // Source keys whose catalogue text is identical across all five languages, such as "jpg" or
    // "300". That text need not equal the key: "SCANNER_WINDOWTITLE" gives "Vistolen", and
    // "PROPERTY_DPI" gives "DPI:".
    static const char* const names[] = {"SCANNER_WINDOWTITLE", "SCANNER_NAME", "jpg", "bmp", "png",
                                        "DPI", "100", "200", "300", "400", "500", "600",
                                        "PDFPAGETYPEA3", "PDFPAGETYPEA4", "PDFPAGETYPE5", "PROPERTY_DPI"};
    // Matches by source alone and ignores context, so a key listed here is exempted in every
    // context where it appears. The comparison is exact and case-sensitive.
    for (const char* n : names)
        if (source == QLatin1String(n))
            return true;
    // Any other source, including an empty one, is expected to read differently in some language.
    return false;
}

// Shorthand for the common entry: no disambiguation, required in all five catalogues, no count. It
// is undefined right after the table so it does not reach files that include this header.
#define QV_ALL(context, key, english) {context, key, nullptr, english, In::AllFive, false}

// A source key can appear under several contexts as separate entries with different English, for
// example SAVE_PATH gives "Save location: " in frmHighScanner and "Export location：" in
// ExportSetDialog. Texts are compared as written, so the trailing spaces and the full-width colons
// in the ExportSetDialog entries matter. "Dialog" is the only None entry, and the eleven
// frmOcrResult entries are the ChineseOnly ones.
inline const Text kTexts[] = {
    // Main window form
    QV_ALL("frmHighScanner", "SCANNER_WINDOWTITLE", "Vistolen"),
    QV_ALL("frmHighScanner", "SCANNER_NAME", "Vistolen"),
    QV_ALL("frmHighScanner", "DELETE_IMAGE", "Remove picture"),
    QV_ALL("frmHighScanner", "SELECT_IMAGES", "Import picture"),
    QV_ALL("frmHighScanner", "EXPORT_IMAGE", "Export the picture"),
    QV_ALL("frmHighScanner", "EXPORT_PDF", "Export PDF"),
    QV_ALL("frmHighScanner", "EXPORT_OFD", "Export OFD"),
    QV_ALL("frmHighScanner", "EXPORT_RECORDVIDEO", "Video"),
    QV_ALL("frmHighScanner", "DEVICES", "Devices"),
    QV_ALL("frmHighScanner", "RESOLUTION", "Resolution"),
    QV_ALL("frmHighScanner", "FORMAT", "Format"),
    QV_ALL("frmHighScanner", "COLORTYPE", "Color"),
    QV_ALL("frmHighScanner", "COLOUR", "Colour"),
    QV_ALL("frmHighScanner", "GRAYSCALE", "Grayscale"),
    QV_ALL("frmHighScanner", "BLACKWHITE", "Black or white"),
    QV_ALL("frmHighScanner", "CUTTYPE_NO", "Normal"),
    QV_ALL("frmHighScanner", "CUTTYPE_AUTO", "Automatic"),
    QV_ALL("frmHighScanner", "CUTTYPE_MANUAL", "Manual"),
    QV_ALL("frmHighScanner", "DELBGCOLOR", "Bg color"),
    QV_ALL("frmHighScanner", "DELBLACKEDGE", "Black edge"),
    QV_ALL("frmHighScanner", "DELNOISE", "Noise"),
    QV_ALL("frmHighScanner", "FILTER2D", "Sharp"),
    QV_ALL("frmHighScanner", "OPERATE_CAPTURE", "Capture"),
    QV_ALL("frmHighScanner", "OPERATE_PARAMSET", "Parameter setting"),
    QV_ALL("frmHighScanner", "OPERATE_TURNON", "Turn on"),
    QV_ALL("frmHighScanner", "OPERATE_TURNOFF", "Turn off"),
    QV_ALL("frmHighScanner", "OPERATE_BARCODE", "Barcode"),
    QV_ALL("frmHighScanner", "OPERATE_QRCODE", "QR Code"),
    QV_ALL("frmHighScanner", "DOC_RECOGNITION", "Document Recognition"),
    QV_ALL("frmHighScanner", "OPERATE_CONTINUSHOOT", "Intelligent continuous shooting"),
    QV_ALL("frmHighScanner", "SAVE_PATH", "Save location: "),
    QV_ALL("frmHighScanner", "CHANAGE_DIRECTORY", "Change directory"),
    QV_ALL("frmHighScanner", "OPEN_DIRECTORY", "Open directory"),
    QV_ALL("frmHighScanner", "jpg", "jpg"),
    QV_ALL("frmHighScanner", "bmp", "bmp"),
    QV_ALL("frmHighScanner", "png", "png"),
    QV_ALL("frmHighScanner", "DPI", "DPI"),
    QV_ALL("frmHighScanner", "100", "100"),
    QV_ALL("frmHighScanner", "200", "200"),
    QV_ALL("frmHighScanner", "300", "300"),
    QV_ALL("frmHighScanner", "400", "400"),
    QV_ALL("frmHighScanner", "500", "500"),
    QV_ALL("frmHighScanner", "600", "600"),

    // Language menu
    QV_ALL("frmHighScanner", "MENU_LANG_EN", "English"),
    QV_ALL("frmHighScanner", "MENU_LANG_ZH", "Chinese"),
    QV_ALL("frmHighScanner", "MENU_LANG_KO", "Korean"),
    QV_ALL("frmHighScanner", "MENU_LANG_DE", "German"),
    QV_ALL("frmHighScanner", "MENU_LANG_JP", "Japanese"),

    // Main window messages
    QV_ALL("frmHighScanner", "LOADING_DEFAULT", "Loading..."),
    QV_ALL("frmHighScanner", "LOADING_WAITING", "Processing, please wait..."),
    QV_ALL("frmHighScanner", "LOADING_NOT_VISTOLEN", "No devices available!"),
    QV_ALL("frmHighScanner", "LOADING_OPEN_VISTOLEN", "Openning the Scanner!"),
    QV_ALL("frmHighScanner", "LOADING_CLOSE_VISTOLEN", "Closing the Scanner!"),
    QV_ALL("frmHighScanner", "PLEASE_INSERT_VISTOLEN", "Please insert the Vistolen!"),
    QV_ALL("frmHighScanner", "NOT_OPEN_VISTOLEN", "Unable to open device!"),
    QV_ALL("frmHighScanner", "FAILED_CLOSE_VISTOLEN", "Failed to close camera!"),
    QV_ALL("frmHighScanner", "MENU_COPY_IMAGE", "Copy this picture"),
    QV_ALL("frmHighScanner", "MENU_PROPERT_IMAGE", "Picture properties"),
    QV_ALL("frmHighScanner", "MENU_OPEN_IMAGE", "Open this picture"),
    QV_ALL("frmHighScanner", "MENU_OPEN_DIR", "Open Directory"),
    QV_ALL("frmHighScanner", "MENU_EXPORT_IMAGE", "Export the picture"),
    QV_ALL("frmHighScanner", "MENU_DELETE_IMAGE", "Remove the picture"),
    QV_ALL("frmHighScanner", "MENU_ALLDEL_IMAGE", "Remove all"),
    QV_ALL("frmHighScanner", "LOADING_OCR_DOC", "File identification in progress!"),
    QV_ALL("frmHighScanner", "LOADING_FAILED_DEVICE", "Error on device!"),
    QV_ALL("frmHighScanner", "NO_BARCODE_DETECTED", "Sorry, Barcode not detected!"),
    QV_ALL("frmHighScanner", "NO_QRCODE_DETECTED", "Sorry, QR code not detected!"),
    QV_ALL("frmHighScanner", "FAILED_VIDEORECORD", "Unable to record video!"),
    QV_ALL("frmHighScanner", "FAILED_OPERATE", "Export failed!"),
    QV_ALL("frmHighScanner", "EXPORT_FAILED", "Export failed"),
    QV_ALL("frmHighScanner", "EXPORT_SUCCESS", "Export succeeded"),
    QV_ALL("frmHighScanner", "EXPORT_SUCCESS_OPEN", "Export succeeded. Are you sure you want to open it?"),
    QV_ALL("frmHighScanner", "EXPORT", "Export"),
    QV_ALL("frmHighScanner", "NO_PICTURES_DELETE", "There are currently no pictures to delete"),
    QV_ALL("frmHighScanner", "STOP_VIDEORECORDING", "Recording video, are you sure you want to stop?"),
    QV_ALL("frmHighScanner", "DISPLAYWINDOW", "Display main interface"),
    QV_ALL("frmHighScanner", "HIDEWINDOW", "Hide main interface"),
    QV_ALL("frmHighScanner", "EXITAPPLICATION", "Exit application"),
    QV_ALL("frmHighScanner", "EXPORT_DIRECTORY", "Export to"),
    QV_ALL("frmHighScanner", "SELECT_DIRECTORY", "Select path"),
    QV_ALL("frmHighScanner", "UNIMPORT_IMAGES", "Not imported"),
    QV_ALL("frmHighScanner", "MSG_WANTREMOVE", "Are you sure you want to remove?"),
    QV_ALL("frmHighScanner", "OPERATE_COMPELETE", "Operation completed!"),
    QV_ALL("frmHighScanner", "QOR_VERSION", "Version: "),
    QV_ALL("frmHighScanner", "EXPORT_UNSELECT_IMAGE", "Please select a picture first!"),
    QV_ALL("frmHighScanner", "EXPORT_PARAMETERS_SET", "Export parameters"),

    // Picture properties dialog
    QV_ALL("frmHighScanner", "PROPERTY_NAME", "Name:"),
    QV_ALL("frmHighScanner", "PROPERTY_FOLDER", "Folder:"),
    QV_ALL("frmHighScanner", "PROPERTY_TYPE", "Type:"),
    QV_ALL("frmHighScanner", "PROPERTY_SIZE", "Size:"),
    QV_ALL("frmHighScanner", "PROPERTY_BYTES", "%1 bytes"),
    QV_ALL("frmHighScanner", "PROPERTY_DIMENSIONS", "Dimensions:"),
    QV_ALL("frmHighScanner", "PROPERTY_PIXELS", "%1 x %2 pixels"),
    QV_ALL("frmHighScanner", "PROPERTY_DPI", "DPI:"),
    QV_ALL("frmHighScanner", "PROPERTY_DPI_NONE", "Not stored"),
    QV_ALL("frmHighScanner", "PROPERTY_CREATED", "Created:"),
    QV_ALL("frmHighScanner", "PROPERTY_MODIFIED", "Modified:"),

    // Export that skipped pictures
    QV_ALL("frmHighScanner", "EXPORT_SUCCESS_SKIPPED", "Export succeeded, %1 skipped: %2. Open it?"),
    QV_ALL("frmHighScanner", "EXPORT_SUCCESS_SKIPPED_MORE",
           "Export succeeded, %1 skipped: %2, ... Open it?"),

    // Message box
    QV_ALL("frmMessageBox", "MSG_INFO", "Prompt"),
    QV_ALL("frmMessageBox", "MSG_QUESTION", "Question"),
    QV_ALL("frmMessageBox", "MSG_WARNING", "Warning"),
    QV_ALL("frmMessageBox", "MSG_WRONG", "Wrong"),
    QV_ALL("frmMessageBox", "MSG_WANTREMOVE", "Are you sure you want to remove?"),
    QV_ALL("frmMessageBox", "MSG_CONFIRM", "Confirm"),
    QV_ALL("frmMessageBox", "MSG_CANCAL", "Cancel"),
    QV_ALL("frmMessageBox", "MSG_COPY", "Copy"),
    QV_ALL("frmMessageBox", "MSG_COPYSUCCESS", "Copy successed"),

    // Export dialog
    QV_ALL("ExportSetDialog", "SCALEDTYPE", "Zoom type："),
    QV_ALL("ExportSetDialog", "SCALEDTYPE_ORIG", "Original drawing"),
    QV_ALL("ExportSetDialog", "SCALEDTYPE_WIDTH", "Width Limited"),
    QV_ALL("ExportSetDialog", "SCALEDTYPE_HEIGHT", "Height Limited"),
    QV_ALL("ExportSetDialog", "SCALEDTYPE_DEFINE", "Custom size"),
    QV_ALL("ExportSetDialog", "SCALEDW", "W(px)："),
    QV_ALL("ExportSetDialog", "SCALEDH", "H(px)："),
    QV_ALL("ExportSetDialog", "SCALEDWH", "W*H(px)："),
    QV_ALL("ExportSetDialog", "WIDTH", "Width"),
    QV_ALL("ExportSetDialog", "HEIGHT", "Height"),
    QV_ALL("ExportSetDialog", "IMAGEQUALITY", "Quality: "),
    QV_ALL("ExportSetDialog", "IMAGEQUALITYBEST", "Best"),
    QV_ALL("ExportSetDialog", "IMAGEQUALITYHIGH", "High"),
    QV_ALL("ExportSetDialog", "IMAGEQUALITYMEDIUM", "Medium"),
    QV_ALL("ExportSetDialog", "IMAGEQUALITYLOW", "Low"),
    QV_ALL("ExportSetDialog", "PDFPAGETYPE", "Paper type："),
    QV_ALL("ExportSetDialog", "PDFPAGETYPEA3", "A3"),
    QV_ALL("ExportSetDialog", "PDFPAGETYPEA4", "A4"),
    QV_ALL("ExportSetDialog", "PDFPAGETYPE5", "A5"),
    QV_ALL("ExportSetDialog", "PDFPAGELAYOUT", "Paper orientation："),
    QV_ALL("ExportSetDialog", "PDFPAGELAYOUTPORTRAIT", "Portrait"),
    QV_ALL("ExportSetDialog", "PDFPAGELAYOUTLANDSCAPE", "Landscape"),
    QV_ALL("ExportSetDialog", "SAVE_PATH", "Export location："),
    QV_ALL("ExportSetDialog", "SELECT_PATH", "Select path"),
    QV_ALL("ExportSetDialog", "EXPORT", "Ok"),
    {"ExportSetDialog", "Dialog", nullptr, "Dialog", In::None, false},

    // Text-recognition result dialog: English source texts, translated into Chinese only
    {"frmOcrResult", "ocr result", nullptr, "ocr result", In::ChineseOnly, false},
    {"frmOcrResult", "maximize", nullptr, "maximize", In::ChineseOnly, false},
    {"frmOcrResult", "restore", nullptr, "restore", In::ChineseOnly, false},
    {"frmOcrResult", "close", nullptr, "close", In::ChineseOnly, false},
    {"frmOcrResult", "copy text", nullptr, "copy text", In::ChineseOnly, false},
    {"frmOcrResult", "export text", nullptr, "export text", In::ChineseOnly, false},
    {"frmOcrResult", "Has been copied to the clipboard", nullptr,
     "Has been copied to the clipboard", In::ChineseOnly, false},
    {"frmOcrResult", "Export failure!", nullptr, "Export failure!", In::ChineseOnly, false},
    {"frmOcrResult", "Open File Error!", nullptr, "Open File Error!", In::ChineseOnly, false},
    {"frmOcrResult", "Export success!", nullptr, "Export success!", In::ChineseOnly, false},
    {"frmOcrResult", "Text File(*.txt)", nullptr, "Text File(*.txt)", In::ChineseOnly, false},

    // Preview menu of the device library (exact texts below)
    QV_ALL("VistolenDev", "Rotate left", "Rotate left"),
    QV_ALL("VistolenDev", "Rotate right", "Rotate right"),
    QV_ALL("VistolenDev", "Enlarge image", "Enlarge image"),
    QV_ALL("VistolenDev", "Reduce image", "Reduce image"),
    QV_ALL("VistolenDev", "Restore image", "Restore image"),

    // Clipboard and command toolkit
    {"QObject", "&clipboard",
     "Default name of the tab that automatically stores new clipboard content", "&clipboard",
     In::AllFive, false},
    {"QObject", "<HIDDEN>", "Label for hidden/secret clipboard content", "<HIDDEN>", In::AllFive,
     false},
    {"QObject", "%1 (%n lines)", "Label for multi-line text in clipboard", "%1 (%n lines)",
     In::AllFive, true},
    {"QObject", "<IMAGE>", "Label for image in clipboard", "<IMAGE>", In::AllFive, false},
    {"QObject", "<FILES>", "Label for URLs/files in clipboard", "<FILES>", In::AllFive, false},
    {"QObject", "<EMPTY>", "Label for empty clipboard", "<EMPTY>", In::AllFive, false},
    {"QObject", "<DATA>", "Label for data in clipboard", "<DATA>", In::AllFive, false},
    {"QObject", "Delete", "Key to remove item or MIME", "Delete", In::AllFive, false},
    QV_ALL("ClientSocket", "Failed to read message from client!",
           "Failed to read message from client!"),
};

#undef QV_ALL

// The preview menu's texts in each language, word for word.
struct PreviewMenuText {
    // Must match the source of one of the five VistolenDev entries in kTexts. There is no English
    // column because those entries expect the source itself.
    const char* source;
    // The column names follow the code field of kCatalogues ("zh", "kr", "de", "jp"), not the
    // locale, so the Korean column is kr and the Japanese one is jp, not ko or ja.
    const char* zh;
    const char* kr;
    const char* de;
    const char* jp;
};

// Five rows in the same order as the VistolenDev entries in kTexts; each row gives the
// word-for-word text each catalogue must return for that source.
inline const PreviewMenuText kPreviewMenu[] = {
    {"Rotate left", "向左旋转", "좌회전", "Nach links drehen", "左に回る"},
    {"Rotate right", "向右旋转", "오른쪽으로 회전", "Nach rechts drehen", "右に回転"},
    {"Enlarge image", "放大图像", "이미지 확대", "Bild vergrößern", "画像を拡大"},
    {"Reduce image", "缩小图像", "이미지 축소", "Bild reduzieren", "画像を縮小"},
    {"Restore image", "还原图像", "이미지 복원", "Bild wiederherstellen", "画像を復元"},
};

// One translation catalogue, tied to its settings code, its compiled form in the resource tree and
// its editable source.
struct Catalogue {
    // The same codes name the columns of PreviewMenuText.
    const char* code;     // the language code of the program's settings
    // The file name carries the locale rather than the code, for example qt_ko_KR.qm for code
    // "kr".
    const char* resource; // compiled catalogue in the resource tree
    const char* source;   // .ts file under resources/translations
    const char* locale;   // language attribute of the .ts file
};

// Exactly five entries, matching the "every catalogue" that In::AllFive refers to. English comes
// first, and every entry's english field in kTexts describes what that first catalogue must give.
inline const Catalogue kCatalogues[] = {
    {"en", ":/image/qt_en_US.qm", "en.ts", "en_US"},
    {"zh", ":/image/qt_zh_CN.qm", "zh.ts", "zh_CN"},
    {"kr", ":/image/qt_ko_KR.qm", "kr.ts", "ko_KR"},
    {"de", ":/image/qt_de_DE.qm", "de.ts", "de_DE"},
    {"jp", ":/image/qt_ja_JP.qm", "jp.ts", "ja_JP"},
};

} // namespace fixture
