// The program's resource tree: every picture the forms and the style sheet name is there and
// loads, its states are distinct pictures of the right size, the style sheet parses and points
// only at pictures that exist, and the catalogues, icon font and platform settings are in place.
// The tree is reached through a static library, as the program reaches it, without any
// Q_INIT_RESOURCE.

#include "ResourceProbe.h"
#include "QvTest.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSet>
#include <QVBoxLayout>

namespace {

// One expected resource: its path and, when valid, the exact size namedPictures compares against;
// a default QSize() is invalid, so the size check at the test is skipped and any size passes.
struct Picture {
    QString name;
    QSize size; // invalid: any size
};

// Families of button states: stem + each suffix.
void addStates(QList<Picture>& out, const QString& prefix, const QStringList& stems,
               const QStringList& suffixes, const QSize& size = QSize())
{
    // Stem-major cross product, so a button's states stay together in row order. Example: prefix
    // ":/image/play/", stem "play", suffix "_down" gives ":/image/play/play_down.png"; two stems
    // by three suffixes append six entries, all with the same size.
    for (const QString& stem : stems)
        for (const QString& suffix : suffixes)
            out << Picture{prefix + stem + suffix + QStringLiteral(".png"), size};
}

// Every picture the program names.
QList<Picture> allNamedPictures()
{
    // The order here is the row order of namedPictures. A path appearing twice makes
    // namedPictures_data fail, so a new entry must not repeat one built by another family.
    QList<Picture> p;
    const QStringList fourStates = {QStringLiteral("_normal"), QStringLiteral("_hover"),
                                    QStringLiteral("_pushed"), QStringLiteral("_disabled")};
    const QStringList threeStates = {QStringLiteral("_normal"), QStringLiteral("_hovered"),
                                     QStringLiteral("_pushed")};
    // The empty first suffix names the normal title-bar picture with no suffix at all: stem
    // "close" gives "btn_wnd_white_close.png", then "btn_wnd_white_close_hovered.png" and
    // "btn_wnd_white_close_pushed.png".
    const QStringList windowStates = {QString(), QStringLiteral("_hovered"),
                                      QStringLiteral("_pushed")};

    // Title bars
    addStates(p, QStringLiteral(":/image/public/btn_wnd_white_"),
              {QStringLiteral("close"), QStringLiteral("max"), QStringLiteral("min"),
               QStringLiteral("restore")},
              windowStates, QSize(32, 40));
    // Menu and logo pictures carry QSize(), so only their presence, loading and colour count are
    // checked.
    p << Picture{QStringLiteral(":/image/menu/menu_more_ico.png"), QSize()}
      << Picture{QStringLiteral(":/image/title_logo.png"), QSize()};

    // Language, tray and picture-list menus
    for (const char* lang : {"en", "zh", "ko", "de", "jp"})
        p << Picture{QStringLiteral(":/image/menu/lang_%1.png").arg(QLatin1String(lang)), QSize()};
    for (const char* action : {"display", "hidden", "exit"})
        p << Picture{QStringLiteral(":/image/menu/action_%1.png").arg(QLatin1String(action)),
                     QSize()};

    // Image buttons of the main window and the text dialog
    addStates(p, QStringLiteral(":/image/vistolen/"),
              {QStringLiteral("leftrotate"), QStringLiteral("rightrotate"),
               QStringLiteral("zoomin"), QStringLiteral("zoomout"), QStringLiteral("bestsize"),
               QStringLiteral("truesize"), QStringLiteral("manualfocus"), QStringLiteral("bright")},
              fourStates, QSize(50, 50));
    // These device buttons pass no size, so the default invalid QSize applies and their dimensions
    // are not pinned, unlike the 50×50 family above.
    addStates(p, QStringLiteral(":/image/vistolen/"),
              {QStringLiteral("camerasetting"), QStringLiteral("opendevice"),
               QStringLiteral("closedevice"), QStringLiteral("barcode"), QStringLiteral("qrcode"),
               QStringLiteral("ocr"), QStringLiteral("wisecap"), QStringLiteral("capture")},
              fourStates);
    // Same four states as above, but the list-panel buttons must be exactly 30×28.
    addStates(p, QStringLiteral(":/image/vistolen/"),
              {QStringLiteral("deleteimg"), QStringLiteral("exportimage"),
               QStringLiteral("importimage"), QStringLiteral("exportpdf"),
               QStringLiteral("exportofd"), QStringLiteral("recordvideo")},
              fourStates, QSize(30, 28));
    addStates(p, QStringLiteral(":/image/vistolen/"),
              {QStringLiteral("copyword"), QStringLiteral("exportword")}, fourStates,
              QSize(82, 28));

    // Buttons on each picture of the list
    addStates(p, QStringLiteral(":/image/vistolen/btn_"),
              {QStringLiteral("recycle"), QStringLiteral("moveup"), QStringLiteral("movedown"),
               QStringLiteral("rotateleft"), QStringLiteral("rotateright")},
              threeStates, QSize(20, 20));

    // Record bar
    addStates(p, QStringLiteral(":/image/play/"), {QStringLiteral("play"), QStringLiteral("stop")},
              {QStringLiteral("_normal"), QStringLiteral("_hover"), QStringLiteral("_down")},
              QSize(33, 33));
    // The white close button uses the "_hovered" spelling of threeStates, not the "_hover" of the
    // record bar above.
    addStates(p, QStringLiteral(":/image/button/"), {QStringLiteral("btn_white_close")},
              threeStates);

    // Two states one above the other
    p << Picture{QStringLiteral(":/image/public/btn_chanage_dir.png"), QSize(20, 40)}
      << Picture{QStringLiteral(":/image/public/btn_open_dir.png"), QSize(20, 40)}
      << Picture{QStringLiteral(":/image/public/btn_chanage_file.png"), QSize(30, 60)};

    // Message box
    for (const char* icon : {"info", "question", "warn", "error", "success"})
        p << Picture{QStringLiteral(":/image/%1.png").arg(QLatin1String(icon)), QSize()};
    // Update and close icons beside the message-box icons are pinned to 20×20, while the five
    // message-box icons above accept any size.
    p << Picture{QStringLiteral(":/image/update.png"), QSize(20, 20)}
      << Picture{QStringLiteral(":/image/close.png"), QSize(20, 20)};

    // Check boxes, radio buttons, combo boxes, scroll bars
    for (const char* box : {"unchecked", "unchecked_hover", "checked", "checked_hover",
                            "checked_disabled", "indeter_nor", "indeter_hover"})
        p << Picture{QStringLiteral(":/image/checkbox_%1.png").arg(QLatin1String(box)),
                     QSize(18, 18)};
    // Radio pictures are 15×15, not the 18×18 of the check boxes.
    for (const char* radio : {"normal", "selected", "selected_disabled"})
        p << Picture{QStringLiteral(":/image/radio_%1.png").arg(QLatin1String(radio)),
                     QSize(15, 15)};
    // The combo-box arrow accepts any size; the four scroll-bar arrows below must be 10×10.
    p << Picture{QStringLiteral(":/image/array_down.png"), QSize()};
    // The arrow names keep their hyphens in the file names, e.g. ":/image/add-line_vertical.png".
    for (const char* arrow : {"add-line_vertical", "add-line_horizontal", "sub-line_vertical",
                              "sub-line_horizontal"})
        p << Picture{QStringLiteral(":/image/%1.png").arg(QLatin1String(arrow)), QSize(10, 10)};

    // On/off switch
    for (int style = 1; style <= 3; ++style)
        for (const char* state : {"off", "on"})
            p << Picture{QStringLiteral(":/image/imageswitch/btncheck%1%2.png")
                             .arg(QLatin1String(state))
                             .arg(style),
                         style == 3 ? QSize(96, 38) : QSize(87, 28)};
    // Counted family by family the list holds 173 entries. In the switch loop the first arg fills
    // %1 with the state and the second fills %2 with the style, so style 1 "off" gives
    // "btncheckoff1.png"; style 3 is 96×38 and styles 1 and 2 are 87×28.
    return p;
}

// Returns an empty string when the file cannot be opened, which callers test with isEmpty. The
// bytes are decoded as UTF-8 because the sheet holds a non-Latin font name that
// styleSheetNamesTheForms looks for.
QString readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The sheet is read afresh on every call; nothing caches it between test functions.
QString styleSheet()
{
    return readAll(QStringLiteral(":/image/black.css"));
}

// A message handler is a plain function with no user data, so the collected messages live at
// namespace scope. They are filled only while collectWarnings is installed in styleSheetApplies,
// and cleared at its start.
QStringList warnings;
// Complaints of Qt's style sheet parser and of picture loading; the platform's own notes (the
// offscreen platform has no window manager to tell sizes to) are not the sheet's business.
void collectWarnings(QtMsgType type, const QMessageLogContext&, const QString& msg)
{
    // Debug and info output never counts; warnings, criticals and fatals pass on to the keyword
    // filter.
    if (type == QtDebugMsg || type == QtInfoMsg)
        return;
    // The match is case-insensitive and by substring, so any message mentioning one of these words
    // is kept. A warning naming none of them is dropped, even if the sheet caused it.
    if (msg.contains(QLatin1String("stylesheet"), Qt::CaseInsensitive)
        || msg.contains(QLatin1String("style sheet"), Qt::CaseInsensitive)
        || msg.contains(QLatin1String("property"), Qt::CaseInsensitive)
        || msg.contains(QLatin1String("image"), Qt::CaseInsensitive)
        || msg.contains(QLatin1String("url"), Qt::CaseInsensitive))
        warnings << msg;
}

// Renders the widget to a pixmap and converts it to ARGB32, so two grabs compare pixel by pixel in
// the same format.
QImage grabbed(QWidget* w)
{
    return w->grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

} // namespace

class TestResourceTree : public QObject {
    Q_OBJECT

private slots:
    // Runs before every other test function; if resourceProbe() from the static library does not
    // return 1, the whole suite stops here.
    void initTestCase()
    {
        QCOMPARE(resourceProbe(), 1);
    }

    void namedPictures_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("size");
        QSet<QString> seen;
        for (const Picture& p : allNamedPictures()) {
            // A duplicate path fails the data function itself, so no row of namedPictures runs
            // until the list is unique. The message names the repeated path.
            QVERIFY2(!seen.contains(p.name), qPrintable(p.name));
            seen.insert(p.name);
            // The resource path is the row tag, so a failure report names the picture directly.
            QTest::newRow(qPrintable(p.name)) << p.name << p.size;
        }
    }

    void namedPictures()
    {
        QFETCH(QString, name);
        QFETCH(QSize, size);
        // Testing existence before loading separates a missing entry from one that is present but
        // does not decode.
        QVERIFY2(QFile::exists(name), qPrintable(name));
        const QImage img(name);
        QVERIFY2(!img.isNull(), qPrintable(name));
        // Only entries built with a size are held to it; invalid sizes skip the comparison.
        if (size.isValid())
            QCOMPARE(img.size(), size);
        // Something is drawn, and not the same colour everywhere.
        const QImage argb = img.convertToFormat(QImage::Format_ARGB32);
        QSet<QRgb> colours;
        for (int y = 0; y < argb.height(); ++y)
            for (int x = 0; x < argb.width(); ++x)
                colours.insert(argb.pixel(x, y));
        // At least three distinct ARGB values are needed. A single colour on a transparent
        // background gives two and fails, so the picture must show some shading or a second
        // colour.
        QVERIFY2(colours.size() > 2, qPrintable(name));
    }

    // The states of one button are different pictures, or hovering would show nothing.
    void statesDiffer_data()
    {
        QTest::addColumn<QStringList>("names");
        // Each row is one button: pattern.arg(suffix) per state, e.g.
        // ":/image/vistolen/zoomin_%1.png" with "hover" gives "zoomin_hover.png".
        const auto add = [](const char* tag, const QString& pattern, const QStringList& suffixes) {
            QStringList names;
            for (const QString& s : suffixes)
                names << pattern.arg(s);
            QTest::newRow(tag) << names;
        };
        const QStringList four = {QStringLiteral("normal"), QStringLiteral("hover"),
                                  QStringLiteral("pushed"), QStringLiteral("disabled")};
        add("zoomin", QStringLiteral(":/image/vistolen/zoomin_%1.png"), four);
        add("capture", QStringLiteral(":/image/vistolen/capture_%1.png"), four);
        add("exportpdf", QStringLiteral(":/image/vistolen/exportpdf_%1.png"), four);
        add("copyword", QStringLiteral(":/image/vistolen/copyword_%1.png"), four);
        add("recycle", QStringLiteral(":/image/vistolen/btn_recycle_%1.png"),
            {QStringLiteral("normal"), QStringLiteral("hovered"), QStringLiteral("pushed")});
        // An empty QString argument fills %1 with nothing, giving the unsuffixed normal picture
        // "btn_wnd_white_close.png".
        add("close", QStringLiteral(":/image/public/btn_wnd_white_close%1.png"),
            {QString(), QStringLiteral("_hovered"), QStringLiteral("_pushed")});
        add("restore", QStringLiteral(":/image/public/btn_wnd_white_restore%1.png"),
            {QString(), QStringLiteral("_hovered"), QStringLiteral("_pushed")});
        add("play", QStringLiteral(":/image/play/play_%1.png"),
            {QStringLiteral("normal"), QStringLiteral("hover"), QStringLiteral("down")});
        add("checkbox", QStringLiteral(":/image/checkbox_%1.png"),
            {QStringLiteral("unchecked"), QStringLiteral("unchecked_hover"),
             QStringLiteral("checked"), QStringLiteral("checked_hover"),
             QStringLiteral("checked_disabled"), QStringLiteral("indeter_nor"),
             QStringLiteral("indeter_hover")});
        add("radio", QStringLiteral(":/image/radio_%1.png"),
            {QStringLiteral("normal"), QStringLiteral("selected"),
             QStringLiteral("selected_disabled")});
        // Only the off and on pictures of switch styles 1 and 2 are compared with each other;
        // style 3 is not in this row.
        add("switch", QStringLiteral(":/image/imageswitch/btncheck%1.png"),
            {QStringLiteral("off1"), QStringLiteral("on1"), QStringLiteral("off2"),
             QStringLiteral("on2")});
    }

    void statesDiffer()
    {
        QFETCH(QStringList, names);
        QList<QImage> images;
        for (const QString& n : names) {
            // Converting to ARGB32 first makes the comparison depend on pixels alone, not on the
            // format each file happened to decode into. A null image stays null after conversion,
            // so the check below still catches an unloadable file.
            const QImage img = QImage(n).convertToFormat(QImage::Format_ARGB32);
            QVERIFY2(!img.isNull(), qPrintable(n));
            // Each new picture is compared with every earlier one. n states make n(n-1)/2
            // comparisons, seven check-box states make 21, and a failure names both equal files.
            for (int i = 0; i < images.size(); ++i)
                QVERIFY2(images[i] != img, qPrintable(names[i] + QStringLiteral(" = ") + n));
            images << img;
        }
    }

    // The folder buttons slide their picture: normal state on top, hover state below.
    void twoStatePictures_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("change dir") << ":/image/public/btn_chanage_dir.png";
        QTest::newRow("open dir") << ":/image/public/btn_open_dir.png";
        QTest::newRow("select file") << ":/image/public/btn_chanage_file.png";
    }

    void twoStatePictures()
    {
        QFETCH(QString, name);
        const QImage img = QImage(name).convertToFormat(QImage::Format_ARGB32);
        QVERIFY(!img.isNull());
        // The picture must be exactly two squares stacked. For btn_open_dir.png, 20×40: top is
        // rows 0–19, bottom is rows 20–39.
        QCOMPARE(img.height(), 2 * img.width());
        const QImage top = img.copy(0, 0, img.width(), img.width());
        const QImage bottom = img.copy(0, img.width(), img.width(), img.width());
        // The two halves must differ, or sliding the picture on hover would show no change.
        QVERIFY(top != bottom);
        // The centre of each half, (10,10) for a 20-wide picture, is sampled. A pixel value of 0
        // is fully transparent black, so at least one half must have something drawn in its
        // middle.
        QVERIFY(top.pixel(img.width() / 2, img.width() / 2) != 0
                || bottom.pixel(img.width() / 2, img.width() / 2) != 0);
    }

    void programIcon()
    {
        QImageReader reader(QStringLiteral(":/image/logo.ico"));
        QVERIFY2(reader.canRead(), qPrintable(reader.errorString()));
        // At least four frames are required, and the sizes 16, 32 and 48 must be among them.
        QVERIFY(reader.imageCount() >= 4);
        QSet<int> sides;
        for (int i = 0; i < reader.imageCount(); ++i) {
            QVERIFY(reader.jumpToImage(i));
            const QImage img = reader.read();
            QVERIFY2(!img.isNull(), qPrintable(reader.errorString()));
            // Every frame must be square and carry alpha. Its top-left corner must be fully
            // transparent and its centre fully opaque, so a frame without the rounded corner or
            // with a see-through middle fails.
            QCOMPARE(img.width(), img.height());
            QVERIFY(img.hasAlphaChannel());
            // Transparent corner (rounded), opaque middle.
            QCOMPARE(qAlpha(img.pixel(0, 0)), 0);
            QCOMPARE(qAlpha(img.pixel(img.width() / 2, img.height() / 2)), 255);
            sides.insert(img.width());
        }
        QVERIFY(sides.contains(16) && sides.contains(32) && sides.contains(48));
        // The same file must also load through QIcon, which is how widgets take it.
        QVERIFY(!QIcon(QStringLiteral(":/image/logo.ico")).isNull());
    }

    void styleSheetPointsOnlyAtExistingPictures()
    {
        const QString sheet = styleSheet();
        QVERIFY(!sheet.isEmpty());
        // Captures everything between "url(" and the first ")". After trimming it must begin with
        // ":/image/", so a quoted or relative url fails the prefix check.
        const QRegularExpression url(QStringLiteral("url\\(([^)]*)\\)"));
        int count = 0;
        for (auto it = url.globalMatch(sheet); it.hasNext();) {
            const QString name = it.next().captured(1).trimmed();
            QVERIFY2(name.startsWith(QLatin1String(":/image/")), qPrintable(name));
            QVERIFY2(!QImage(name).isNull(), qPrintable(name));
            ++count;
        }
        // More than 100 references are required, so a sheet that parses but has lost most of its
        // picture rules fails here.
        QVERIFY(count > 100);
    }

    // The sheet carries the rules of every object name the forms style through it.
    void styleSheetNamesTheForms()
    {
        const QString sheet = styleSheet();
        // Each check is a substring test for "#" plus the object name. It proves the name appears
        // after a "#", not that it starts a complete rule.
        for (const char* name :
             {"main_container", "titleBar", "stateBar", "lab_Ico", "lab_Title", "btnMenu_Close",
              "btnMenu_Max", "btnMenu_Min", "btnMenu_More", "btnChangeDirectory",
              "btnOpenDirectory", "horVideoRecordLayout", "btnVideoRecordStart",
              "btnVideoRecordStop", "btnVideoClose", "scanner_cuttype_no", "scanner_cuttype_auto",
              "scanner_cuttype_manual", "scanner_delbgcolor", "scanner_delblackedge",
              "scanner_delnoise", "scanner_filter2d", "labelNumber", "itemdelpic", "itemmoveup",
              "itemmovedown", "itemrotateleftpic", "itemrotaterightpic", "frmMessageBox",
              "widget_title", "widgeExportSetMain", "editscaledwidth", "editscaledheight",
              "btnSelectFile", "btnExport", "scanner_copyword", "scanner_exportword",
              "scanner_leftrotate", "scanner_rightrotate", "scanner_zoomin", "scanner_zoomout",
              "scanner_bestsize", "scanner_truesize", "scanner_manualfocus", "scanner_bright",
              "scanner_camerasetting", "scanner_opendevice", "scanner_closedevice",
              "scanner_barcode", "scanner_qrcode", "scanner_ocr", "scanner_wisecapture",
              "scanner_capture", "scanner_deleteimg", "scanner_exportimg", "scanner_importimg",
              "scanner_exportpdf", "scanner_exportofd", "scanner_recordvideo"})
            QVERIFY2(sheet.contains(QLatin1Char('#') + QLatin1String(name)), name);
        // The UTF-8 decoding in readAll matters here: the font family must match exactly as
        // written, quotes included.
        QVERIFY(sheet.contains(QString::fromUtf8("font: 10pt \"微软雅黑\"")));
    }

    // Applied to widgets of every kind it styles, the sheet parses without a complaint and
    // draws its pictures.
    void styleSheetApplies()
    {
        warnings.clear();
        // Installed before setStyleSheet, so complaints raised while the sheet is parsed and
        // applied are collected; the previous handler is kept for restoring.
        const auto previous = qInstallMessageHandler(collectWarnings);
        qApp->setStyleSheet(styleSheet());

        QWidget window;
        // Every widget is parented to the stack window, so all of them are deleted with it when
        // the function returns.
        auto* layout = new QVBoxLayout(&window);
        auto* zoom = new QPushButton(&window);
        zoom->setObjectName(QStringLiteral("scanner_zoomin"));
        zoom->setFocusPolicy(Qt::NoFocus);
        zoom->setFixedSize(50, 50);
        auto* close = new QPushButton(&window);
        close->setObjectName(QStringLiteral("btnMenu_Close"));
        close->setFocusPolicy(Qt::NoFocus);
        auto* plain = new QPushButton(QStringLiteral("Ok"), &window);
        auto* check = new QCheckBox(QStringLiteral("x"), &window);
        auto* radio = new QRadioButton(QStringLiteral("x"), &window);
        auto* combo = new QComboBox(&window);
        combo->addItems({QStringLiteral("a"), QStringLiteral("b")});
        auto* list = new QListWidget(&window);
        for (int i = 0; i < 50; ++i)
            list->addItem(QString::number(i));
        auto* edit = new QLineEdit(&window);
        // The menu is not placed in the layout; ensurePolished below applies the sheet to it
        // anyway, so complaints about menu rules are raised too.
        auto* menu = new QMenu(&window);
        menu->addAction(QStringLiteral("x"))->setCheckable(true);
        auto* tip = new QLabel(&window);
        tip->setObjectName(QStringLiteral("labelNumber"));
        for (QWidget* w : std::initializer_list<QWidget*>{zoom, close, plain, check, radio, combo,
                                                          list, edit, tip})
            layout->addWidget(w);
        window.resize(300, 600);
        window.show();
        menu->ensurePolished();
        // Waiting for exposure makes sure the widgets have been polished and laid out before sizes
        // are compared and grabs taken.
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // The title-bar button takes the size its rule gives.
        QCOMPARE(close->size(), QSize(32, 40));
        // An image button shows its picture: the enabled and disabled looks differ.
        const QImage enabled = grabbed(zoom);
        zoom->setEnabled(false);
        // Under the sheet the disabled state selects another picture, so identical grabs would
        // mean the picture rule did not draw.
        const QImage disabled = grabbed(zoom);
        QVERIFY(enabled != disabled);

        // The sheet is cleared and the old handler restored before the final check, so later test
        // functions start without a style sheet and log normally.
        qApp->setStyleSheet(QString());
        qInstallMessageHandler(previous);
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
    }

    // Buttons that take no focus get the compact rule (no padding): the property selector works.
    void noFocusButtonsAreCompact()
    {
        // Both buttons are top-level and unshown; ensurePolished applies the sheet so sizeHint
        // reflects its padding.
        qApp->setStyleSheet(styleSheet());
        QPushButton focus(QStringLiteral("Text"));
        QPushButton noFocus(QStringLiteral("Text"));
        noFocus.setFocusPolicy(Qt::NoFocus);
        focus.ensurePolished();
        noFocus.ensurePolished();
        // The widths are printed on failure, e.g. "60 vs 60" when the no-focus selector did not
        // match.
        QVERIFY2(noFocus.sizeHint().width() < focus.sizeHint().width(),
                 qPrintable(QStringLiteral("%1 vs %2")
                                .arg(noFocus.sizeHint().width())
                                .arg(focus.sizeHint().width())));
        // The sheet is removed so the remaining functions run unstyled.
        qApp->setStyleSheet(QString());
    }

    void iconFont()
    {
        // A negative id means the font data could not be loaded from the resource.
        const int id = QFontDatabase::addApplicationFont(
            QStringLiteral(":/image/fontawesome-webfont.ttf"));
        QVERIFY(id >= 0);
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        QVERIFY(!families.isEmpty());
        QFont font(families.first());
        // Without merging, QFontMetrics does not fall back to another font, so inFontUcs4 reports
        // only glyphs this font itself contains.
        font.setStyleStrategy(QFont::NoFontMerging);
        const QFontMetrics fm(font);
        // close, maximise (square) and restore glyphs of the text dialog's title bar
        for (uint glyph : {0xF00Du, 0xF096u, 0xF079u})
            QVERIFY2(fm.inFontUcs4(glyph), qPrintable(QString::number(glyph, 16)));
    }

    void platformSettings()
    {
        // An empty string comes back when the file is missing, which fails the checks below.
        const QString conf = readAll(QStringLiteral(":/qt/etc/qt.conf"));
        QVERIFY(conf.contains(QLatin1String("[Platforms]")));
        QVERIFY(conf.contains(QLatin1String("WindowsArguments = dpiawareness=0")));
        // No [Paths] group: on this platform the file must change nothing Qt looks up.
        QVERIFY(!conf.contains(QLatin1String("[Paths]")));
    }

    void catalogues()
    {
        for (const char* name : {"qt_en_US", "qt_zh_CN", "qt_ko_KR", "qt_de_DE", "qt_ja_JP"}) {
            // Each catalogue is looked for both as ":/image/NAME.qm" and in the colon-only form
            // ":image/NAME.qm"; both spellings must resolve.
            const QString path = QStringLiteral(":/image/%1.qm").arg(QLatin1String(name));
            QVERIFY2(QFile::exists(path), qPrintable(path));
            // The program also names them without the slash after the colon.
            QVERIFY2(QFile::exists(QStringLiteral(":image/%1.qm").arg(QLatin1String(name))),
                     name);
        }
    }
};

QV_TEST_MAIN(TestResourceTree)
#include "tst_resourcetree.moc"
