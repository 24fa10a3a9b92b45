// The main window's form against a table of its widgets, layouts, texts and by-name slots. The
// tables below are the fixture, written out by hand from the window's description; they are not
// derived from the form, so a renamed, moved or resized widget shows up here.

#include "frmHighScannerForm.h"

#include "QvTest.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpacerItem>
#include <QTranslator>

namespace {

// Short alias for QWIDGETSIZE_MAX so the table rows fit on one line. A row that gives A as a
// maximum width or height expects maximumSize() to report Qt's unbounded value for that side.
constexpr int A = QWIDGETSIZE_MAX;

// One expected widget: its name, its exact class, the layout holding it, its minimum and maximum
// size, and its size policy as a short code that policyOf parses.
struct WidgetRow
{
    // Looked up with findChild from the window down. If two children shared this name, only the
    // first one found would be checked.
    const char* name;
    // Compared with metaObject()->className(), so a subclass of the listed class fails the row.
    // When the policy is empty it also picks the class that newOfClass builds for the
    // default-policy comparison.
    const char* className;
    // The test requires two things: the layout's indexOf finds the widget as a direct item, and
    // the widget's parent is the layout's parent widget.
    const char* layout; // the layout that holds it; empty for the central widget
    // In pixels. For example, lab_Ico's 34, 34, 34, 34 pins it at 34x34. btnMenu_Close's 32, 0,
    // 32, 40 pins only its width and lets its height range from 0 to 40.
    int minW, minH, maxW, maxH;
    // The part before the slash is horizontal and the part after is vertical, so "E/P" reads as
    // Expanding across and Preferred up and down. A coded policy checks only these two directions;
    // an empty one compares the whole QSizePolicy.
    const char* policy; // "H/V" with F, Min, P, E; empty: the class's own default
};

// Creation order, as the form lists it.
const WidgetRow kWidgets[] = {
    {"centralwidget", "QWidget", "", 0, 0, A, A, ""},
    {"titleBar", "QWidget", "verticalLayout", 0, 40, A, A, "P/F"},
    {"lab_Ico", "QLabel", "horizontalLayout_2", 34, 34, 34, 34, "F/F"},
    {"lab_Title", "QLabel", "horizontalLayout_2", 0, 0, A, A, "E/P"},
    {"btnMenu_More", "QPushButton", "horizontalLayout_2", 25, 25, 25, 25, "F/F"},
    {"widgetMenu", "QWidget", "horizontalLayout_2", 0, 0, A, A, "P/P"},
    {"btnMenu_Min", "QPushButton", "horizontalLayout", 32, 40, 32, 40, "F/F"},
    {"btnMenu_Max", "QPushButton", "horizontalLayout", 32, 40, 32, 40, "F/F"},
    {"btnMenu_Close", "QPushButton", "horizontalLayout", 32, 0, 32, 40, "F/F"},
    {"main_container", "QWidget", "verticalLayout", 0, 0, A, A, ""},
    {"label_top_hor_line", "QLabel", "verticalLayout_2", 1120, 1, A, 1, ""},
    {"main_layout", "QWidget", "verticalLayout_2", 0, 0, A, A, ""},
    {"left_widget_layout", "QWidget", "horizontalLayout_main", 280, 0, 280, A, "Min/P"},
    {"listwidget_picture", "QListWidget", "left_layout", 280, 0, A, A, "F/E"},
    {"horVideoRecordLayout", "QWidget", "left_layout", 0, 45, A, A, "P/P"},
    {"btnVideoRecordStart", "QPushButton", "horizontalLayout_9", 33, 33, 33, 33, "F/F"},
    {"btnVideoRecordStop", "QPushButton", "horizontalLayout_9", 33, 33, 33, 33, "F/F"},
    {"labVideoRecordTime", "QLabel", "horizontalLayout_9", 160, 0, A, A, "F/P"},
    {"btnVideoClose", "QPushButton", "horizontalLayout_9", 12, 12, A, A, "F/F"},
    {"left_tool_layout", "QWidget", "left_layout", 0, 50, A, 50, "P/F"},
    {"scanner_chkall", "QCheckBox", "hor_left_layout", 0, 0, A, A, "F/F"},
    {"scanner_deleteimg", "QPushButton", "hor_left_layout", 30, 28, 30, 28, ""},
    {"scanner_importimg", "QPushButton", "hor_left_layout", 30, 28, 30, 28, ""},
    {"scanner_exportimg", "QPushButton", "hor_left_layout", 30, 28, 30, 28, ""},
    {"scanner_exportpdf", "QPushButton", "hor_left_layout", 30, 28, 30, 28, ""},
    {"scanner_exportofd", "QPushButton", "hor_left_layout", 30, 28, 30, 28, ""},
    {"scanner_recordvideo", "QPushButton", "hor_left_layout", 30, 28, 30, 28, ""},
    {"label_left_line", "QLabel", "horizontalLayout_main", 1, 0, 1, A, "F/P"},
    {"widget_middle", "QWidget", "horizontalLayout_main", 0, 0, A, A, ""},
    {"hor_top_loayout", "QWidget", "verticalLayout_4", 0, 50, A, 50, ""},
    {"label_top_left_space", "QLabel", "horizontalLayout_4", 0, 0, A, A, ""},
    {"label_device", "QLabel", "horizontalLayout_4", 40, 0, A, A, "Min/P"},
    {"scanner_device", "QComboBox", "horizontalLayout_4", 120, 0, 180, A, "Min/F"},
    {"label_imagesize", "QLabel", "horizontalLayout_4", 60, 0, A, A, "Min/P"},
    {"scanner_imagesize", "QComboBox", "horizontalLayout_4", 105, 0, 105, A, "F/F"},
    {"label_formattype", "QLabel", "horizontalLayout_4", 60, 0, A, A, "F/P"},
    {"scanner_formattype", "QComboBox", "horizontalLayout_4", 70, 0, 70, A, "F/F"},
    {"label_colortype", "QLabel", "horizontalLayout_4", 60, 0, A, A, "Min/P"},
    {"scanner_colortype", "QComboBox", "horizontalLayout_4", 0, 0, 120, A, "P/F"},
    {"label_dpi", "QLabel", "horizontalLayout_4", 40, 0, 40, A, "F/P"},
    {"scanner_dpi", "QComboBox", "horizontalLayout_4", 70, 0, 70, A, "F/F"},
    {"label_top_right_space", "QLabel", "horizontalLayout_4", 0, 0, A, A, ""},
    {"videoPreviewWidget", "QWidget", "verticalLayout_4", 0, 0, A, A, "P/P"},
    {"hor_bottom_loayout", "QWidget", "verticalLayout_4", 0, 50, A, 50, ""},
    {"horizontal_cuttype", "QWidget", "top_layout", 0, 50, A, 50, "P/P"},
    {"label_left_space", "QLabel", "horizontalLayout_7", 0, 5, A, 5, "P/F"},
    {"scanner_cuttype_no", "QRadioButton", "horizontalLayout_7", 60, 0, A, A, ""},
    {"scanner_cuttype_auto", "QRadioButton", "horizontalLayout_7", 70, 0, A, A, ""},
    {"scanner_cuttype_manual", "QRadioButton", "horizontalLayout_7", 70, 0, A, A, ""},
    {"horizontalGroupBox_checkbox", "QGroupBox", "top_layout", 280, 50, A, 50, "P/P"},
    {"scanner_delbgcolor", "QCheckBox", "horizontalLayout_5", 60, 0, A, A, "P/F"},
    {"scanner_delblackedge", "QCheckBox", "horizontalLayout_5", 60, 0, A, A, "P/F"},
    {"scanner_delnoise", "QCheckBox", "horizontalLayout_5", 60, 0, A, A, "P/F"},
    {"scanner_filter2d", "QCheckBox", "horizontalLayout_5", 60, 0, A, A, "P/F"},
    {"horizontal_capture", "QWidget", "top_layout", 0, 50, A, 50, "P/P"},
    {"scanner_capture", "QPushButton", "horizontalLayout_6", 82, 28, A, 28, "F/F"},
    {"label_right_space", "QLabel", "horizontalLayout_6", 10, 0, A, A, "P/P"},
    {"label_right_line", "QLabel", "horizontalLayout_main", 1, 0, 1, A, "F/P"},
    {"button_layout", "QWidget", "horizontalLayout_main", 120, 0, A, A, "F/P"},
    {"hor_rotate", "QWidget", "verticalLayout_3", 0, 60, A, 60, "P/F"},
    {"scanner_leftrotate", "QPushButton", "horizontalLayout_8", 50, 50, 50, 50, "F/F"},
    {"scanner_rightrotate", "QPushButton", "horizontalLayout_8", 50, 50, 50, 50, "F/F"},
    {"hor_zoom", "QWidget", "verticalLayout_3", 0, 60, A, 60, "P/F"},
    {"scanner_zoomin", "QPushButton", "horizontalLayout_10", 50, 50, 50, 50, "F/F"},
    {"scanner_zoomout", "QPushButton", "horizontalLayout_10", 50, 50, 50, 50, "F/F"},
    {"hor_size", "QWidget", "verticalLayout_3", 0, 60, A, 60, "P/F"},
    {"scanner_truesize", "QPushButton", "horizontalLayout_11", 50, 50, 50, 50, "F/F"},
    {"scanner_bestsize", "QPushButton", "horizontalLayout_11", 50, 50, 50, 50, "F/F"},
    {"hor_manualfocus", "QWidget", "verticalLayout_3", 0, 60, A, 60, "P/F"},
    {"scanner_manualfocus", "QPushButton", "horizontalLayout_12", 50, 50, 50, 50, "F/F"},
    {"scanner_bright", "QPushButton", "horizontalLayout_12", 50, 50, 50, 50, "F/F"},
    {"verticalWidget", "QWidget", "verticalLayout_3", 0, 0, A, A, ""},
    {"scanner_camerasetting", "QPushButton", "verticalLayout_5", 108, 40, 108, 40, "F/F"},
    {"scanner_opendevice", "QPushButton", "verticalLayout_5", 108, 40, 108, 40, "F/F"},
    {"scanner_closedevice", "QPushButton", "verticalLayout_5", 108, 40, 108, 40, "F/F"},
    {"scanner_barcode", "QPushButton", "verticalLayout_5", 108, 40, 108, 40, "F/F"},
    {"scanner_qrcode", "QPushButton", "verticalLayout_5", 108, 40, 108, 40, "F/F"},
    {"scanner_ocr", "QPushButton", "verticalLayout_5", 108, 40, 108, 40, "F/F"},
    {"scanner_wisecapture", "QPushButton", "verticalLayout_5", 108, 40, 108, 40, "F/F"},
    {"wisecapture_tip", "QLabel", "verticalLayout_5", 0, 0, A, A, "P/F"},
    {"label_space", "QLabel", "verticalLayout_5", 0, 0, A, A, ""},
    {"stateBar", "QWidget", "verticalLayout", 0, 35, A, 35, "P/F"},
    {"horRecordOptionLay", "QWidget", "horizontalLayout_stateBar", 0, 35, A, A, "P/F"},
    {"labelNumber", "QLabel", "horRecordOption", 50, 0, A, A, "F/P"},
    {"labSavePath", "QLabel", "horRecordOption", 80, 0, A, A, "F/F"},
    {"editSavePath", "QLineEdit", "horRecordOption", 360, 0, A, A, "P/F"},
    {"btnChangeDirectory", "QPushButton", "horRecordOption", 20, 20, 20, 20, "F/F"},
    {"btnOpenDirectory", "QPushButton", "horRecordOption", 20, 20, 20, 20, "F/F"},
    {"labSoftVersion", "QLabel", "horizontalLayout_stateBar", 120, 0, A, A, "P/P"},
};

// One expected layout: its name, its exact class, the widget it is installed on, its four margins,
// its spacing and its items in order.
struct LayoutRow
{
    // Found with findChild<QLayout*> on the window. This works because a layout is a QObject child
    // of its widget, or of its enclosing layout.
    const char* name;
    // Compared with the layout's metaObject()->className(), so a QVBoxLayout listed as a
    // QHBoxLayout fails.
    const char* className;
    // When set, the test requires that widget's layout() to be this layout. When empty, the test
    // requires the layout's QObject parent to differ from its parentWidget(), which holds when
    // another layout encloses it.
    const char* widget; // whose layout it is; empty for a nested layout
    // Worked case: horizontalLayout_9 gives {0, -1, 0, -1}, so left and right must be 0, while top
    // and bottom must equal a fresh child-widget layout's defaults. For a nested layout, -1 means
    // 0 instead.
    int margins[4];     // left, top, right, bottom; -1: the style's default
    // Compared exactly with spacing(); there is no -1 default here. For example,
    // videoPreviewLayout expects 6.
    int spacing;
    // Items in order: widget or layout names, "stretch" (expanding 40 x 20) or "gap<N>" (fixed
    // N x 20).
    QStringList items;
};

// videoPreviewLayout shows how nesting is written. It appears by name as the only item of
// verticalLayout_6, and again as its own row with no owner widget and no items.
const LayoutRow kLayouts[] = {
    {"verticalLayout", "QVBoxLayout", "centralwidget", {0, 0, 0, 0}, 0,
     {"titleBar", "main_container", "stateBar"}},
    {"horizontalLayout_2", "QHBoxLayout", "titleBar", {5, 0, 5, 0}, 0,
     {"lab_Ico", "lab_Title", "btnMenu_More", "widgetMenu"}},
    {"horizontalLayout", "QHBoxLayout", "widgetMenu", {5, 0, 0, 0}, 5,
     {"btnMenu_Min", "btnMenu_Max", "btnMenu_Close"}},
    {"verticalLayout_2", "QVBoxLayout", "main_container", {0, 0, 0, 0}, 0,
     {"label_top_hor_line", "main_layout"}},
    {"horizontalLayout_main", "QHBoxLayout", "main_layout", {0, 0, 0, 0}, 1,
     {"left_widget_layout", "label_left_line", "widget_middle", "label_right_line",
      "button_layout"}},
    {"left_layout", "QVBoxLayout", "left_widget_layout", {0, 0, 0, 0}, 0,
     {"listwidget_picture", "horVideoRecordLayout", "left_tool_layout"}},
    {"horizontalLayout_9", "QHBoxLayout", "horVideoRecordLayout", {0, -1, 0, -1}, 6,
     {"stretch", "btnVideoRecordStart", "btnVideoRecordStop", "labVideoRecordTime",
      "btnVideoClose"}},
    {"hor_left_layout", "QHBoxLayout", "left_tool_layout", {0, 0, 0, 0}, 6,
     {"scanner_chkall", "scanner_deleteimg", "scanner_importimg", "scanner_exportimg",
      "scanner_exportpdf", "scanner_exportofd", "scanner_recordvideo"}},
    {"verticalLayout_4", "QVBoxLayout", "widget_middle", {0, 1, 1, 0}, 0,
     {"hor_top_loayout", "videoPreviewWidget", "hor_bottom_loayout"}},
    {"horizontalLayout_4", "QHBoxLayout", "hor_top_loayout", {0, 0, 0, 0}, 6,
     {"label_top_left_space", "label_device", "scanner_device", "label_imagesize",
      "scanner_imagesize", "label_formattype", "scanner_formattype", "label_colortype",
      "scanner_colortype", "label_dpi", "scanner_dpi", "label_top_right_space"}},
    {"verticalLayout_6", "QVBoxLayout", "videoPreviewWidget", {2, 2, 2, 2}, 0,
     {"videoPreviewLayout"}},
    {"videoPreviewLayout", "QHBoxLayout", "", {-1, -1, -1, -1}, 6, {}},
    {"top_layout", "QHBoxLayout", "hor_bottom_loayout", {0, 0, 0, 0}, 0,
     {"horizontal_cuttype", "horizontalGroupBox_checkbox", "horizontal_capture"}},
    {"horizontalLayout_7", "QHBoxLayout", "horizontal_cuttype", {-1, -1, 15, -1}, 8,
     {"label_left_space", "scanner_cuttype_no", "scanner_cuttype_auto",
      "scanner_cuttype_manual"}},
    {"horizontalLayout_5", "QHBoxLayout", "horizontalGroupBox_checkbox", {0, 0, 6, 0}, 8,
     {"scanner_delbgcolor", "scanner_delblackedge", "scanner_delnoise", "scanner_filter2d"}},
    {"horizontalLayout_6", "QHBoxLayout", "horizontal_capture", {0, 0, 0, 0}, 6,
     {"scanner_capture", "label_right_space"}},
    {"verticalLayout_3", "QVBoxLayout", "button_layout", {1, -1, 0, -1}, 0,
     {"hor_rotate", "hor_zoom", "hor_size", "hor_manualfocus", "verticalWidget"}},
    {"horizontalLayout_8", "QHBoxLayout", "hor_rotate", {5, 0, 5, 0}, 5,
     {"scanner_leftrotate", "scanner_rightrotate"}},
    {"horizontalLayout_10", "QHBoxLayout", "hor_zoom", {5, 0, 5, 0}, 5,
     {"scanner_zoomin", "scanner_zoomout"}},
    {"horizontalLayout_11", "QHBoxLayout", "hor_size", {5, 0, 5, 0}, 5,
     {"scanner_truesize", "scanner_bestsize"}},
    {"horizontalLayout_12", "QHBoxLayout", "hor_manualfocus", {5, 0, 5, 0}, 5,
     {"scanner_manualfocus", "scanner_bright"}},
    {"verticalLayout_5", "QVBoxLayout", "verticalWidget", {5, 20, 5, 0}, 8,
     {"scanner_camerasetting", "scanner_opendevice", "scanner_closedevice", "scanner_barcode",
      "scanner_qrcode", "scanner_ocr", "scanner_wisecapture", "wisecapture_tip",
      "label_space"}},
    {"horizontalLayout_stateBar", "QHBoxLayout", "stateBar", {5, 0, 5, 0}, 0,
     {"horRecordOptionLay", "stretch", "labSoftVersion"}},
    {"horRecordOption", "QHBoxLayout", "horRecordOptionLay", {9, 0, -1, 0}, 0,
     {"labelNumber", "gap8", "labSavePath", "editSavePath", "gap12", "btnChangeDirectory",
      "gap12", "btnOpenDirectory"}},
};

// One translatable string property on the window or on a named child, with the source key the form
// is expected to pass to the translator.
struct TextRow
{
    // The first character being '\0' is what the test checks to choose the window instead of a
    // findChild lookup.
    const char* object; // empty: the window
    // Read through QObject::property, so this must be a Qt property name such as "text", "toolTip"
    // or "windowTitle".
    const char* property;
    // Under ContextTranslator the property must read "frmHighScanner|" followed by this key. For
    // example, DPI gives "frmHighScanner|DPI".
    const char* key;
};

// An object may appear more than once with different properties; scanner_capture lists both text
// and toolTip. Each (object, property) pair listed here counts as checked, and the later sweep
// requires every unlisted text or tool tip to be empty.
const TextRow kTexts[] = {
    {"", "windowTitle", "SCANNER_WINDOWTITLE"},
    {"lab_Title", "text", "SCANNER_NAME"},
    {"scanner_deleteimg", "toolTip", "DELETE_IMAGE"},
    {"scanner_importimg", "toolTip", "SELECT_IMAGES"},
    {"scanner_exportimg", "toolTip", "EXPORT_IMAGE"},
    {"scanner_exportpdf", "toolTip", "EXPORT_PDF"},
    {"scanner_exportofd", "toolTip", "EXPORT_OFD"},
    {"scanner_recordvideo", "toolTip", "EXPORT_RECORDVIDEO"},
    {"label_device", "text", "DEVICES"},
    {"label_imagesize", "text", "RESOLUTION"},
    {"label_formattype", "text", "FORMAT"},
    {"label_colortype", "text", "COLORTYPE"},
    {"label_dpi", "text", "DPI"},
    {"scanner_cuttype_no", "text", "CUTTYPE_NO"},
    {"scanner_cuttype_auto", "text", "CUTTYPE_AUTO"},
    {"scanner_cuttype_manual", "text", "CUTTYPE_MANUAL"},
    {"scanner_delbgcolor", "text", "DELBGCOLOR"},
    {"scanner_delblackedge", "text", "DELBLACKEDGE"},
    {"scanner_delnoise", "text", "DELNOISE"},
    {"scanner_filter2d", "text", "FILTER2D"},
    {"scanner_capture", "text", "OPERATE_CAPTURE"},
    {"scanner_capture", "toolTip", "OPERATE_CAPTURE"},
    {"scanner_camerasetting", "text", "OPERATE_PARAMSET"},
    {"scanner_camerasetting", "toolTip", "OPERATE_PARAMSET"},
    {"scanner_opendevice", "text", "OPERATE_TURNON"},
    {"scanner_opendevice", "toolTip", "OPERATE_TURNON"},
    {"scanner_closedevice", "text", "OPERATE_TURNOFF"},
    {"scanner_closedevice", "toolTip", "OPERATE_TURNOFF"},
    {"scanner_barcode", "text", "OPERATE_BARCODE"},
    {"scanner_barcode", "toolTip", "OPERATE_BARCODE"},
    {"scanner_qrcode", "text", "OPERATE_QRCODE"},
    {"scanner_qrcode", "toolTip", "OPERATE_QRCODE"},
    {"scanner_ocr", "text", "DOC_RECOGNITION"},
    {"scanner_ocr", "toolTip", "DOC_RECOGNITION"},
    {"scanner_wisecapture", "text", "OPERATE_CONTINUSHOOT"},
    {"scanner_wisecapture", "toolTip", "OPERATE_CONTINUSHOOT"},
    {"labSavePath", "text", "SAVE_PATH"},
    {"btnChangeDirectory", "toolTip", "CHANAGE_DIRECTORY"},
    {"btnOpenDirectory", "toolTip", "OPEN_DIRECTORY"},
};

// Texts the window sets itself; the form's retranslation leaves them alone.
const char* const kOwnTexts[] = {"labSoftVersion", "editSavePath", "labelNumber",
                                 "labVideoRecordTime"};

// Marks every text with the context it was looked up in.
class ContextTranslator : public QTranslator
{
public:
    // Ignores the disambiguation and plural arguments and joins the context and source text with
    // '|'. A lookup of "SCANNER_NAME" in context frmHighScanner therefore returns
    // "frmHighScanner|SCANNER_NAME", so the test can read back which context each text was looked
    // up in.
    QString translate(const char* context, const char* sourceText, const char*,
                      int) const override
    {
        // The context is read as Latin-1 and the source text as UTF-8, matching how QTranslator
        // receives them.
        return QString::fromLatin1(context) + QLatin1Char('|') + QString::fromUtf8(sourceText);
    }
    // Reports that the translator holds translations, although it loads no file and answers every
    // lookup itself. The base QTranslator would report empty here.
    bool isEmpty() const override { return false; }
};

// Maps one half of a WidgetRow policy code to a QSizePolicy value, for example "Min" to Minimum
// (not MinimumExpanding).
QSizePolicy::Policy policyOf(const QString& code)
{
    if (code == QLatin1String("F"))
        return QSizePolicy::Fixed;
    if (code == QLatin1String("Min"))
        return QSizePolicy::Minimum;
    if (code == QLatin1String("P"))
        return QSizePolicy::Preferred;
    if (code == QLatin1String("E"))
        return QSizePolicy::Expanding;
    // qFatal ends the whole test process, so a typo in a policy code stops the run rather than
    // failing one row. The return after it exists only to satisfy the return type.
    qFatal("unknown policy code");
    return QSizePolicy::Fixed;
}

// Builds a default-constructed widget of the named class, so an empty policy can be compared with
// that class's own default. The caller owns the result and holds it in a QScopedPointer.
QWidget* newOfClass(const QString& className)
{
    if (className == QLatin1String("QLabel"))
        return new QLabel;
    if (className == QLatin1String("QPushButton"))
        return new QPushButton;
    if (className == QLatin1String("QCheckBox"))
        return new QCheckBox;
    if (className == QLatin1String("QRadioButton"))
        return new QRadioButton;
    if (className == QLatin1String("QComboBox"))
        return new QComboBox;
    if (className == QLatin1String("QLineEdit"))
        return new QLineEdit;
    if (className == QLatin1String("QListWidget"))
        return new QListWidget;
    if (className == QLatin1String("QGroupBox"))
        return new QGroupBox;
    // Covers the "QWidget" rows. Any class name not matched above also gets a plain QWidget, whose
    // default policy may differ from that class's own.
    return new QWidget;
}

} // namespace

// A window with every slot the form connects by name; each records its own name when called.
class SlotProbeWindow : public QMainWindow
{
    Q_OBJECT
public:
    // Names of the slots called, in call order. slotsAreConnectedByName clears it between its two
    // phases.
    QStringList calls;

private slots:
    // Named on_<objectName>_<signal> so that a by-name connection made during setupUi finds it
    // through the meta-object, even though the slot is private.
    void on_btnMenu_Min_clicked() { calls << "on_btnMenu_Min_clicked"; }
    void on_btnMenu_Max_clicked() { calls << "on_btnMenu_Max_clicked"; }
    void on_btnMenu_Close_clicked() { calls << "on_btnMenu_Close_clicked"; }
    void on_scanner_leftrotate_clicked() { calls << "on_scanner_leftrotate_clicked"; }
    void on_scanner_rightrotate_clicked() { calls << "on_scanner_rightrotate_clicked"; }
    void on_scanner_zoomin_clicked() { calls << "on_scanner_zoomin_clicked"; }
    void on_scanner_zoomout_clicked() { calls << "on_scanner_zoomout_clicked"; }
    void on_scanner_truesize_clicked() { calls << "on_scanner_truesize_clicked"; }
    void on_scanner_bestsize_clicked() { calls << "on_scanner_bestsize_clicked"; }
    void on_scanner_manualfocus_clicked() { calls << "on_scanner_manualfocus_clicked"; }
    void on_scanner_bright_clicked() { calls << "on_scanner_bright_clicked"; }
    void on_scanner_camerasetting_clicked() { calls << "on_scanner_camerasetting_clicked"; }
    void on_scanner_opendevice_clicked() { calls << "on_scanner_opendevice_clicked"; }
    void on_scanner_closedevice_clicked() { calls << "on_scanner_closedevice_clicked"; }
    void on_scanner_barcode_clicked() { calls << "on_scanner_barcode_clicked"; }
    void on_scanner_qrcode_clicked() { calls << "on_scanner_qrcode_clicked"; }
    void on_scanner_ocr_clicked() { calls << "on_scanner_ocr_clicked"; }
    void on_scanner_wisecapture_clicked() { calls << "on_scanner_wisecapture_clicked"; }
    void on_scanner_capture_clicked() { calls << "on_scanner_capture_clicked"; }
    // The bool parameter matches the clicked(bool) signature; slots with no arguments match
    // clicked(). Either way, the test expects exactly one entry per click.
    void on_scanner_delbgcolor_clicked(bool) { calls << "on_scanner_delbgcolor_clicked"; }
    void on_scanner_delblackedge_clicked(bool) { calls << "on_scanner_delblackedge_clicked"; }
    void on_scanner_delnoise_clicked(bool) { calls << "on_scanner_delnoise_clicked"; }
    void on_scanner_filter2d_clicked(bool) { calls << "on_scanner_filter2d_clicked"; }
    void on_scanner_cuttype_no_clicked(bool) { calls << "on_scanner_cuttype_no_clicked"; }
    void on_scanner_cuttype_auto_clicked(bool) { calls << "on_scanner_cuttype_auto_clicked"; }
    void on_scanner_cuttype_manual_clicked(bool) { calls << "on_scanner_cuttype_manual_clicked"; }
    void on_scanner_recordvideo_clicked() { calls << "on_scanner_recordvideo_clicked"; }
    void on_btnVideoRecordStart_clicked() { calls << "on_btnVideoRecordStart_clicked"; }
    void on_btnVideoRecordStop_clicked() { calls << "on_btnVideoRecordStop_clicked"; }
    void on_btnVideoClose_clicked() { calls << "on_btnVideoClose_clicked"; }
    void on_scanner_deleteimg_clicked() { calls << "on_scanner_deleteimg_clicked"; }
    void on_scanner_importimg_clicked() { calls << "on_scanner_importimg_clicked"; }
    void on_btnChangeDirectory_clicked() { calls << "on_btnChangeDirectory_clicked"; }
    void on_btnOpenDirectory_clicked() { calls << "on_btnOpenDirectory_clicked"; }
    // Matches QCheckBox::stateChanged(int). The test fires it with setCheckState.
    void on_scanner_chkall_stateChanged(int) { calls << "on_scanner_chkall_stateChanged"; }
    // Matches customContextMenuRequested(const QPoint&). The test emits it by hand because the
    // list is never shown.
    void on_listwidget_picture_customContextMenuRequested(const QPoint&)
    {
        // Recorded once per emission; the test emits it once.
        calls << "on_listwidget_picture_customContextMenuRequested";
    }
    // Matches itemDoubleClicked(QListWidgetItem*). The test also emits this by hand, with the
    // list's first item.
    void on_listwidget_picture_itemDoubleClicked(QListWidgetItem*)
    {
        // Recorded once per emission; the test emits it once.
        calls << "on_listwidget_picture_itemDoubleClicked";
    }
    // Matches currentRowChanged(int). The test expects one call, from setCurrentRow(0) after the
    // first item is added.
    void on_listwidget_picture_currentRowChanged(int)
    {
        // Recorded each time the current row changes.
        calls << "on_listwidget_picture_currentRowChanged";
    }
    void on_scanner_exportimg_clicked() { calls << "on_scanner_exportimg_clicked"; }
    void on_scanner_exportpdf_clicked() { calls << "on_scanner_exportpdf_clicked"; }
    void on_scanner_exportofd_clicked() { calls << "on_scanner_exportofd_clicked"; }
};

// Each test builds a fresh window and runs setupUi on it, so tests share only the constant tables
// and no widget state. The two data-driven tests make one row per table entry, tagged with its
// name, so a failure names the widget or layout.
class TestFrmHighScannerForm : public QObject
{
    Q_OBJECT

private:
    // Searches the whole tree under the window, with QWidget as the default type. It returns null
    // when the name is absent or the object is of another type, and most callers turn that into a
    // QVERIFY2 failure naming the object.
    template <class T = QWidget>
    static T* child(QMainWindow& window, const char* name)
    {
        return window.findChild<T*>(QLatin1String(name));
    }

private slots:
    // Stores the row index rather than the struct; an int column needs no metatype registration.
    void widgetsHaveTheirClassPlaceSizeAndPolicy_data()
    {
        QTest::addColumn<int>("row");
        // The element count is the array size divided by the size of one element, so a row added
        // to kWidgets gets a test row automatically.
        for (int i = 0; i < int(sizeof kWidgets / sizeof kWidgets[0]); ++i)
            QTest::newRow(kWidgets[i].name) << i;
    }
    // For one kWidgets row, checks in turn that the widget exists, its exact class, where it sits,
    // its minimum and maximum sizes, and its size policy.
    void widgetsHaveTheirClassPlaceSizeAndPolicy()
    {
        QFETCH(int, row);
        const WidgetRow& r = kWidgets[row];
        // A fresh window for every data row, so nothing changed while checking one row can affect
        // the next.
        QMainWindow window;
        Ui::frmHighScanner ui;
        ui.setupUi(&window);

        QWidget* widget = child(window, r.name);
        QVERIFY2(widget, r.name);
        // Compares exact class names, so main_container must be a plain QWidget and scanner_chkall
        // a QCheckBox.
        QCOMPARE(QString::fromLatin1(widget->metaObject()->className()),
                 QString::fromLatin1(r.className));
        // A non-empty layout name means the widget is an item of that layout. An empty one means
        // it is the central widget.
        if (*r.layout) {
            QLayout* layout = child<QLayout>(window, r.layout);
            QVERIFY2(layout, r.layout);
            // indexOf finds only direct items, so a widget placed one layout deeper fails here.
            QVERIFY(layout->indexOf(widget) >= 0);
            // Confirms the widget sits directly inside the widget that owns the layout.
            QCOMPARE(widget->parentWidget(), layout->parentWidget());
        } else {
            // Only the centralwidget row takes this branch.
            QCOMPARE(window.centralWidget(), widget);
        }
        // For example, btnMenu_Close must report minimum 32x0 and maximum 32x40.
        QCOMPARE(widget->minimumSize(), QSize(r.minW, r.minH));
        QCOMPARE(widget->maximumSize(), QSize(r.maxW, r.maxH));
        const QString policy = QString::fromLatin1(r.policy);
        // An empty code compares the whole QSizePolicy, including stretch factors, with a freshly
        // built widget of the same class. A QPushButton row must therefore keep QPushButton's own
        // default, not QWidget's.
        if (policy.isEmpty()) {
            QScopedPointer<QWidget> plain(newOfClass(QString::fromLatin1(r.className)));
            QCOMPARE(widget->sizePolicy(), plain->sizePolicy());
        } else {
            // Splits, for example, "Min/P" into Minimum horizontally and Preferred vertically.
            const QStringList parts = policy.split(QLatin1Char('/'));
            QCOMPARE(widget->sizePolicy().horizontalPolicy(), policyOf(parts[0]));
            QCOMPARE(widget->sizePolicy().verticalPolicy(), policyOf(parts[1]));
        }
    }

    // Requires the set of named widgets under the window to equal the kWidgets names exactly. It
    // also checks the window's own name and size after setupUi.
    void formHasNoOtherWidgets()
    {
        QMainWindow window;
        Ui::frmHighScanner ui;
        ui.setupUi(&window);
        QStringList expected;
        for (const WidgetRow& r : kWidgets)
            expected << QString::fromLatin1(r.name);
        QStringList named;
        for (QWidget* w : window.findChildren<QWidget*>()) {
            // Widgets that Qt's own classes create for themselves (scroll bars, viewports, combo
            // popups) carry names starting with "qt_" or none at all.
            const QString name = w->objectName();
            // Skips unnamed widgets and widgets whose names start with "qt_", leaving only those
            // the form names.
            if (!name.isEmpty() && !name.startsWith(QLatin1String("qt_")))
                named << name;
        }
        // Sorting both lists makes the comparison ignore order, so it detects a missing widget, an
        // extra widget or a name used twice.
        named.sort();
        expected.sort();
        QCOMPARE(named, expected);
        // The form names a window that had no name.
        QCOMPARE(window.objectName(), QStringLiteral("frmHighScanner"));
        // setupUi is expected to resize the window to 1260x850.
        QCOMPARE(window.size(), QSize(1260, 850));
    }

    // Checks that setupUi keeps a name the window already carries instead of overwriting it with
    // "frmHighScanner".
    void windowKeepsAGivenName()
    {
        QMainWindow window;
        window.setObjectName(QStringLiteral("already"));
        Ui::frmHighScanner ui;
        ui.setupUi(&window);
        QCOMPARE(window.objectName(), QStringLiteral("already"));
    }

    // One data row per kLayouts entry, tagged with the layout's name.
    void layoutsHaveTheirMarginsSpacingAndItems_data()
    {
        QTest::addColumn<int>("row");
        for (int i = 0; i < int(sizeof kLayouts / sizeof kLayouts[0]); ++i)
            QTest::newRow(kLayouts[i].name) << i;
    }
    // For one kLayouts row, checks the layout's class, its owner, its four margins, its spacing,
    // and each item's kind, name, alignment and stretch.
    void layoutsHaveTheirMarginsSpacingAndItems()
    {
        QFETCH(int, row);
        const LayoutRow& r = kLayouts[row];
        QMainWindow window;
        Ui::frmHighScanner ui;
        ui.setupUi(&window);

        // Searches the whole window tree, so both installed and nested layouts are found.
        QLayout* layout = child<QLayout>(window, r.name);
        QVERIFY2(layout, r.name);
        QCOMPARE(QString::fromLatin1(layout->metaObject()->className()),
                 QString::fromLatin1(r.className));
        if (*r.widget) {
            QWidget* owner = child(window, r.widget);
            QVERIFY(owner);
            // The listed widget must have exactly this layout installed, not merely contain it
            // somewhere.
            QCOMPARE(owner->layout(), layout);
        } else {
            // A nested layout still resolves a parent widget through its enclosing layout.
            QVERIFY(layout->parentWidget() != nullptr);
            // Its QObject parent is the enclosing layout, so it differs from the parent widget.
            QVERIFY(layout->parent() != layout->parentWidget()); // nested in another layout
        }

        // A side without its own margin takes what a fresh layout of a child widget gets.
        QWidget reference;
        // Qt may give a layout on a top-level widget different default margins from one on a child
        // widget. The reference layout therefore sits on a child of reference, as every layout in
        // the form does. All three objects are freed with reference.
        QHBoxLayout* fresh = new QHBoxLayout(new QWidget(&reference));
        QMargins defaults = fresh->contentsMargins();
        // For a nested layout, every -1 side must read 0. videoPreviewLayout, for example, expects
        // all zeros.
        if (!*r.widget)
            defaults = QMargins(0, 0, 0, 0); // a nested layout has no margin of its own
        const QMargins m = layout->contentsMargins();
        // Worked case: horizontalLayout_7 gives {-1, -1, 15, -1}, so right must be 15 while left,
        // top and bottom must equal the reference's defaults.
        QCOMPARE(m.left(), r.margins[0] < 0 ? defaults.left() : r.margins[0]);
        QCOMPARE(m.top(), r.margins[1] < 0 ? defaults.top() : r.margins[1]);
        QCOMPARE(m.right(), r.margins[2] < 0 ? defaults.right() : r.margins[2]);
        QCOMPARE(m.bottom(), r.margins[3] < 0 ? defaults.bottom() : r.margins[3]);
        // Exact spacing. For example, horizontalLayout_main expects 1 and verticalLayout_5 expects
        // 8.
        QCOMPARE(layout->spacing(), r.spacing);

        // Checking the count first means items.at(i) below stays in range and no extra or missing
        // item goes unnoticed.
        QCOMPARE(layout->count(), r.items.size());
        for (int i = 0; i < layout->count(); ++i) {
            QLayoutItem* item = layout->itemAt(i);
            const QString want = r.items.at(i);
            // "stretch" and "gapN" stand for spacer items and are checked by their size hint and
            // horizontal policy only.
            if (want == QLatin1String("stretch") || want.startsWith(QLatin1String("gap"))) {
                QSpacerItem* spacer = item->spacerItem();
                QVERIFY2(spacer, qPrintable(want));
                if (want == QLatin1String("stretch")) {
                    // A stretch is a 40x20 hint with an Expanding horizontal policy, as in
                    // horizontalLayout_stateBar between the record options and the version label.
                    QCOMPARE(spacer->sizeHint(), QSize(40, 20));
                    QCOMPARE(spacer->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
                } else {
                    // mid(3) drops "gap", so "gap12" expects a 12x20 hint with a Fixed horizontal
                    // policy.
                    QCOMPARE(spacer->sizeHint(), QSize(want.mid(3).toInt(), 20));
                    QCOMPARE(spacer->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
                }
            } else if (item->widget()) {
                // A widget item must carry the listed name and no alignment of its own.
                QCOMPARE(item->widget()->objectName(), want);
                QCOMPARE(item->alignment(), Qt::Alignment());
            } else {
                // Anything else must be a nested layout with the listed name, like
                // verticalLayout_6's single item.
                QVERIFY2(item->layout(), qPrintable(want));
                QCOMPARE(item->layout()->objectName(), want);
            }
            // Every item in a box layout must have stretch factor 0. The cast returns null for
            // other layout classes, which skips the check.
            if (auto* box = qobject_cast<QBoxLayout*>(layout))
                QCOMPARE(box->stretch(i), 0);
        }
    }

    // Reads the form's widgets through the ui members directly and checks the properties that the
    // tables do not cover.
    void controlsHaveTheirSettings()
    {
        QMainWindow window;
        Ui::frmHighScanner ui;
        ui.setupUi(&window);

        // Alignments are compared as whole flag sets, so, for example, the labels' right alignment
        // must also include vertical centering.
        const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
        const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
        QCOMPARE(ui.lab_Ico->styleSheet(), QStringLiteral("border-image: url(:/image/title_logo.png);"));
        QCOMPARE(ui.lab_Ico->lineWidth(), 1);
        QCOMPARE(ui.lab_Ico->alignment(), Qt::AlignCenter);
        QCOMPARE(ui.lab_Ico->margin(), 3);
        // Compared byte for byte with the form's string, including the quoted font family name.
        QCOMPARE(ui.lab_Title->styleSheet(), QString::fromUtf8("font: 12pt \"微软雅黑\";"));
        // Masking keeps only the left and vertical-centre bits, so both must be set while any
        // other flags are ignored.
        QCOMPARE(ui.lab_Title->alignment() & (Qt::AlignLeft | Qt::AlignVCenter), left);
        QCOMPARE(ui.btnMenu_More->cursor().shape(), Qt::PointingHandCursor);
        // The more button's icon size is 0x0.
        QCOMPARE(ui.btnMenu_More->iconSize(), QSize(0, 0));
        // The three title-bar buttons share the same cursor, focus policy and flat look.
        for (QPushButton* b : {ui.btnMenu_Min, ui.btnMenu_Max, ui.btnMenu_Close}) {
            QCOMPARE(b->cursor().shape(), Qt::PointingHandCursor);
            QCOMPARE(b->focusPolicy(), Qt::NoFocus);
            QVERIFY(b->isFlat());
        }
        QCOMPARE(ui.label_top_hor_line->styleSheet(), QStringLiteral("background-color:#4e566a;"));

        // The picture list is an icon view with a custom context menu, which the slot test relies
        // on.
        QListWidget* list = ui.listwidget_picture;
        QCOMPARE(list->focusPolicy(), Qt::NoFocus);
        QCOMPARE(list->contextMenuPolicy(), Qt::CustomContextMenu);
        QCOMPARE(list->styleSheet(), QStringLiteral("color:#ffffff;background-color:transparent;"));
        QCOMPARE(list->frameShadow(), QFrame::Sunken);
        QCOMPARE(list->lineWidth(), 0);
        // Items can be edited only by double-click.
        QCOMPARE(list->editTriggers(), QAbstractItemView::EditTriggers(QAbstractItemView::DoubleClicked));
        QVERIFY(!list->dragEnabled());
        QCOMPARE(list->dragDropMode(), QAbstractItemView::NoDragDrop);
        // The drop action is Move even though drag and drop is off.
        QCOMPARE(list->defaultDropAction(), Qt::MoveAction);
        QCOMPARE(list->selectionMode(), QAbstractItemView::SingleSelection);
        QCOMPARE(list->selectionBehavior(), QAbstractItemView::SelectRows);
        QCOMPARE(list->iconSize(), QSize(255, 160));
        QCOMPARE(list->movement(), QListView::Static);
        QCOMPARE(list->resizeMode(), QListView::Adjust);
        QCOMPARE(list->spacing(), 5);
        QCOMPARE(list->viewMode(), QListView::IconMode);
        QCOMPARE(list->modelColumn(), 0);

        QCOMPARE(ui.labVideoRecordTime->font().pointSize(), 14);
        QCOMPARE(ui.labVideoRecordTime->styleSheet(), QStringLiteral("color:#3e75ff;"));
        // The initial placeholder text. kOwnTexts keeps it out of the empty-text sweep, and the
        // retranslation test overwrites it.
        QCOMPARE(ui.labVideoRecordTime->text(), QStringLiteral("00:00:00 000"));
        QCOMPARE(ui.labVideoRecordTime->alignment(), Qt::AlignCenter);

        // Four container widgets share one background colour.
        for (const char* name : {"left_tool_layout", "hor_top_loayout", "hor_bottom_loayout",
                                 "button_layout"})
            QCOMPARE(child(window, name)->styleSheet(), QStringLiteral("background-color:#282c37;"));
        // The two vertical divider labels share the colour of the top line.
        for (const char* name : {"label_left_line", "label_right_line"})
            QCOMPARE(child(window, name)->styleSheet(), QStringLiteral("background-color:#4e566a;"));
        // Every tool button in the form must show a pointing-hand cursor and take no focus.
        for (QPushButton* b : {ui.scanner_deleteimg, ui.scanner_importimg, ui.scanner_exportimg,
                               ui.scanner_exportpdf, ui.scanner_exportofd,
                               ui.scanner_recordvideo, ui.scanner_capture, ui.scanner_leftrotate,
                               ui.scanner_rightrotate, ui.scanner_zoomin, ui.scanner_zoomout,
                               ui.scanner_truesize, ui.scanner_bestsize, ui.scanner_manualfocus,
                               ui.scanner_bright, ui.scanner_camerasetting, ui.scanner_opendevice,
                               ui.scanner_closedevice, ui.scanner_barcode, ui.scanner_qrcode,
                               ui.scanner_ocr, ui.scanner_wisecapture}) {
            QCOMPARE(b->cursor().shape(), Qt::PointingHandCursor);
            QCOMPARE(b->focusPolicy(), Qt::NoFocus);
        }
        // Only the camera-settings button is checked for not being flat.
        QVERIFY(!ui.scanner_camerasetting->isFlat());
        QCOMPARE(ui.scanner_wisecapture->layoutDirection(), Qt::LeftToRight);
        for (QComboBox* c : {ui.scanner_device, ui.scanner_imagesize, ui.scanner_formattype,
                             ui.scanner_colortype, ui.scanner_dpi})
            QCOMPARE(c->focusPolicy(), Qt::NoFocus);
        // The device and image-size combos start with no items, unlike the three option combos
        // that the form fills.
        QCOMPARE(ui.scanner_device->count(), 0);
        QCOMPARE(ui.scanner_imagesize->count(), 0);
        for (QLabel* l : {ui.label_device, ui.label_imagesize, ui.label_formattype,
                          ui.label_colortype, ui.label_dpi}) {
            QCOMPARE(l->styleSheet(), QStringLiteral("color:#ffffff;"));
            QCOMPARE(l->alignment(), right);
        }
        // "No cut" is the initially selected cut type.
        QVERIFY(ui.scanner_cuttype_no->isChecked());
        QCOMPARE(ui.scanner_cuttype_no->focusPolicy(), Qt::NoFocus);
        QCOMPARE(ui.scanner_cuttype_auto->focusPolicy(), Qt::NoFocus);
        QCOMPARE(ui.horizontalGroupBox_checkbox->styleSheet(), QStringLiteral("border:0px;"));
        QCOMPARE(ui.wisecapture_tip->styleSheet(), QStringLiteral("color:#ffffff;"));

        QCOMPARE(ui.labelNumber->alignment(), left);
        QCOMPARE(ui.labSavePath->styleSheet(), QStringLiteral("color:#ffffff;"));
        QCOMPARE(ui.labSavePath->alignment(), right);
        QCOMPARE(ui.labSavePath->margin(), 0);
        QCOMPARE(ui.labSavePath->indent(), 10);
        // The save path can only be changed from code, not typed.
        QVERIFY(ui.editSavePath->isReadOnly());
        QCOMPARE(ui.btnChangeDirectory->cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(ui.btnOpenDirectory->cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(ui.labSoftVersion->styleSheet(), QStringLiteral("color: rgb(255, 255, 255);"));
        // The form puts nothing in the preview layout.
        QVERIFY(ui.videoPreviewLayout->isEmpty());
    }

    // Installs the translator before setupUi and removes it right after. Every text the form looks
    // up during setup therefore comes back tagged with its context, and any text not looked up
    // keeps its plain value.
    void textsAreTranslatedInTheWindowContext()
    {
        ContextTranslator translator;
        // installTranslator returns false when it does not take the translator, and the tagged
        // comparisons below depend on it being installed.
        QVERIFY(qApp->installTranslator(&translator));
        QMainWindow window;
        Ui::frmHighScanner ui;
        ui.setupUi(&window);
        // Removing it here keeps the stack object from staying installed after it is destroyed,
        // and keeps later tests untranslated.
        qApp->removeTranslator(&translator);

        // Records the (object name, property) pairs checked below. For the window row, the name is
        // "frmHighScanner".
        QSet<QPair<QString, QString>> listed;
        for (const TextRow& r : kTexts) {
            // An empty object name selects the window itself.
            QObject* object = *r.object ? child<QObject>(window, r.object) : &window;
            QVERIFY2(object, r.object);
            // For example, lab_Title's text must be "frmHighScanner|SCANNER_NAME".
            QCOMPARE(object->property(r.property).toString(),
                     QStringLiteral("frmHighScanner|") + QLatin1String(r.key));
            // The pair is stored under the object's actual name so the sweep below can skip it.
            listed.insert({object->objectName(), QString::fromLatin1(r.property)});
        }
        // Every other text and tool tip is empty, except what the window writes itself.
        for (QWidget* w : window.findChildren<QWidget*>()) {
            const QString name = w->objectName();
            // Skips Qt's own unnamed or "qt_" widgets, as formHasNoOtherWidgets does.
            if (name.isEmpty() || name.startsWith(QLatin1String("qt_")))
                continue;
            bool own = false;
            // A linear scan over the four names whose texts the window sets itself.
            for (const char* o : kOwnTexts)
                own = own || name == QLatin1String(o);
            if (own)
                continue;
            // Checks both properties for every remaining named widget, except pairs already
            // compared above.
            for (const char* property : {"text", "toolTip"}) {
                if (listed.contains({name, QString::fromLatin1(property)}))
                    continue;
                // Only labels and buttons are required to have an empty "text"; other classes are
                // skipped for it. Every remaining widget is required to have an empty tool tip.
                if (property == QByteArray("text")
                    && !(qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w)))
                    continue;
                QVERIFY2(w->property(property).toString().isEmpty(),
                         qPrintable(name + QLatin1Char('.') + QLatin1String(property)));
            }
        }

        // The option combos are filled through the translator too, so each item carries the
        // context. The expected order is the order of the items.
        const QStringList formats = {"frmHighScanner|jpg", "frmHighScanner|bmp",
                                     "frmHighScanner|png"};
        const QStringList colours = {"frmHighScanner|COLOUR", "frmHighScanner|GRAYSCALE",
                                     "frmHighScanner|BLACKWHITE"};
        QStringList dpis;
        // Builds the six DPI entries from 100 to 600, each tagged with the context.
        for (const char* d : {"100", "200", "300", "400", "500", "600"})
            dpis << QStringLiteral("frmHighScanner|") + QLatin1String(d);
        // Collects a combo's item texts in index order.
        auto items = [](QComboBox* c) {
            QStringList out;
            for (int i = 0; i < c->count(); ++i)
                out << c->itemText(i);
            return out;
        };
        QCOMPARE(items(ui.scanner_formattype), formats);
        QCOMPARE(items(ui.scanner_colortype), colours);
        QCOMPARE(items(ui.scanner_dpi), dpis);
    }

    // Moves the combos and texts away from their initial state, then runs retranslateUi under the
    // tagging translator. The three option combos must be cleared and refilled; the device and
    // size combos and the window's own texts must be left as they were.
    void retranslationRefillsTheOptionCombosAndLeavesTheWindowsOwnTexts()
    {
        QMainWindow window;
        Ui::frmHighScanner ui;
        ui.setupUi(&window);
        // Non-zero indexes make a reset visible. For example, DPI moves from index 5 back to 0.
        ui.scanner_formattype->setCurrentIndex(2);
        ui.scanner_colortype->setCurrentIndex(1);
        ui.scanner_dpi->setCurrentIndex(5);
        // Items added by hand show that retranslation leaves these two combos untouched.
        ui.scanner_device->addItem(QStringLiteral("camera"));
        ui.scanner_imagesize->addItems({QStringLiteral("640x480"), QStringLiteral("320x240")});
        ui.scanner_imagesize->setCurrentIndex(1);
        // Values that differ from the form's own, so any overwrite would show.
        ui.labSoftVersion->setText(QStringLiteral("Version: V1.1.1"));
        ui.editSavePath->setText(QStringLiteral("/pictures/"));
        ui.labelNumber->setText(QStringLiteral("Num:1/1"));
        ui.labVideoRecordTime->setText(QStringLiteral("00:00:01 000"));

        // The spies start after setupUi, so only changes made by retranslateUi are counted.
        QSignalSpy format(ui.scanner_formattype, SIGNAL(currentIndexChanged(int)));
        QSignalSpy colour(ui.scanner_colortype, SIGNAL(currentIndexChanged(int)));
        QSignalSpy dpi(ui.scanner_dpi, SIGNAL(currentIndexChanged(int)));
        QSignalSpy size(ui.scanner_imagesize, SIGNAL(currentIndexChanged(int)));
        ContextTranslator translator;
        qApp->installTranslator(&translator);
        ui.retranslateUi(&window);
        qApp->removeTranslator(&translator);

        // Two index changes per option combo: -1 when it is cleared, then 0 when its first item is
        // re-added. This proves a clear-and-refill, and shows that the earlier selection is not
        // restored.
        for (QSignalSpy* spy : {&format, &colour, &dpi}) {
            QCOMPARE(spy->count(), 2);
            QCOMPARE(spy->at(0).at(0).toInt(), -1);
            QCOMPARE(spy->at(1).at(0).toInt(), 0);
        }
        // Same counts as after setup (3, 3 and 6), so refilling does not append duplicates.
        QCOMPARE(ui.scanner_formattype->count(), 3);
        QCOMPARE(ui.scanner_colortype->count(), 3);
        QCOMPARE(ui.scanner_dpi->count(), 6);
        // The size combo emits nothing and keeps index 1.
        QCOMPARE(size.count(), 0);
        QCOMPARE(ui.scanner_imagesize->currentIndex(), 1);
        QCOMPARE(ui.scanner_device->count(), 1);
        QCOMPARE(ui.labSoftVersion->text(), QStringLiteral("Version: V1.1.1"));
        QCOMPARE(ui.editSavePath->text(), QStringLiteral("/pictures/"));
        QCOMPARE(ui.labelNumber->text(), QStringLiteral("Num:1/1"));
        QCOMPARE(ui.labVideoRecordTime->text(), QStringLiteral("00:00:01 000"));
        // A form-owned text is retranslated, unlike the four texts the window owns.
        QCOMPARE(ui.lab_Title->text(), QStringLiteral("frmHighScanner|SCANNER_NAME"));
    }

    // Uses SlotProbeWindow so that the by-name connections made during setupUi have slots to find.
    // Each button click, and then each list and checkbox signal, must reach exactly one slot in
    // order.
    void slotsAreConnectedByName()
    {
        SlotProbeWindow window;
        Ui::frmHighScanner ui;
        ui.setupUi(&window);

        // All 37 buttons with a clicked slot on SlotProbeWindow, including the checkboxes and
        // radio buttons.
        const QList<QAbstractButton*> buttons = {
            ui.btnMenu_Min, ui.btnMenu_Max, ui.btnMenu_Close, ui.scanner_leftrotate,
            ui.scanner_rightrotate, ui.scanner_zoomin, ui.scanner_zoomout, ui.scanner_truesize,
            ui.scanner_bestsize, ui.scanner_manualfocus, ui.scanner_bright,
            ui.scanner_camerasetting, ui.scanner_opendevice, ui.scanner_closedevice,
            ui.scanner_barcode, ui.scanner_qrcode, ui.scanner_ocr, ui.scanner_wisecapture,
            ui.scanner_capture, ui.scanner_delbgcolor, ui.scanner_delblackedge,
            ui.scanner_delnoise, ui.scanner_filter2d, ui.scanner_cuttype_no,
            ui.scanner_cuttype_auto, ui.scanner_cuttype_manual, ui.scanner_recordvideo,
            ui.btnVideoRecordStart, ui.btnVideoRecordStop, ui.btnVideoClose, ui.scanner_deleteimg,
            ui.scanner_importimg, ui.btnChangeDirectory, ui.btnOpenDirectory,
            ui.scanner_exportimg, ui.scanner_exportpdf, ui.scanner_exportofd};
        QStringList expected;
        for (QAbstractButton* b : buttons) {
            // click() emits synchronously, so each slot has run before the next click. A missing
            // connection drops a name, and a doubled one repeats a name.
            b->click();
            // The expected slot name is derived from the button's object name, e.g. scanner_ocr
            // gives "on_scanner_ocr_clicked".
            expected << QStringLiteral("on_%1_clicked").arg(b->objectName());
        }
        QCOMPARE(window.calls, expected);

        // Starts the second phase with an empty record so its order can be compared alone.
        window.calls.clear();
        // Going from unchecked to Checked emits stateChanged once.
        ui.scanner_chkall->setCheckState(Qt::Checked);
        ui.listwidget_picture->addItem(QStringLiteral("one"));
        // Selecting the first row produces the one currentRowChanged call.
        ui.listwidget_picture->setCurrentRow(0);
        // Emitted by hand because the list is never shown, so no real right-click or double-click
        // can occur.
        emit ui.listwidget_picture->customContextMenuRequested(QPoint(1, 1));
        emit ui.listwidget_picture->itemDoubleClicked(ui.listwidget_picture->item(0));
        QCOMPARE(window.calls,
                 QStringList({"on_scanner_chkall_stateChanged",
                              "on_listwidget_picture_currentRowChanged",
                              "on_listwidget_picture_customContextMenuRequested",
                              "on_listwidget_picture_itemDoubleClicked"}));
    }
};

// Both Q_OBJECT classes are defined in this .cpp, so their meta-object code comes from the
// generated .moc file included below.
QV_TEST_MAIN(TestFrmHighScannerForm)
#include "tst_frmhighscannerform.moc"
