// From the camera to the documents: the main window with the device library on its virtual
// camera captures three pages, the pages are ticked in the list by clicks, and each export type
// runs through its button, the parameter dialog (its folder chosen through the folder dialog) and
// the worker, with the busy overlay shown while it runs and the success question at its end. The
// files are then read by real readers: poppler and qpdf for the PDF, xmllint against the format's
// schemas for the OFD package, the image reader for the copies. The xcb run does all of it on a
// real X server.

#include "AppFonts.h"
#include "ExportSetDialog.h"
#include "Loading.h"
#include "QorVistolenDev.h"
#include "QorVistolenVirtualCamera.h"
#include "ShellSeams.h"
#include "StartupHelpers.h"
#include "UiSeams.h"
#include "frmHighScanner.h"

#include "DocumentCheck.h"
#include "QvTest.h"

#include <QCheckBox>
#include <QDialog>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTextCodec>

using Camera = QorVistolenVirtualCamera;

namespace {

constexpr int kBound = 240000; // ms; generous: camera start, captures and exports on a busy machine

// The camera's sizes: one size below the ones the library enlarges, so the captures keep it.
constexpr int kFrameWidth = 1600;
constexpr int kFrameHeight = 1200;

QString textOf(const QDialog* box)
{
    QString text;
    for (const QLabel* label : box->findChildren<QLabel*>())
        text += label->text() + QLatin1Char('\n');
    return text;
}

QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// Share of pixels darker than light paper in a grey rendering.
double inkShare(const QImage& page)
{
    const QImage grey = page.convertToFormat(QImage::Format_Grayscale8);
    if (grey.isNull() || grey.width() == 0 || grey.height() == 0)
        return 0;
    qint64 dark = 0;
    for (int y = 0; y < grey.height(); ++y) {
        const uchar* line = grey.constScanLine(y);
        for (int x = 0; x < grey.width(); ++x)
            dark += line[x] < 200;
    }
    return double(dark) / (double(grey.width()) * grey.height());
}

} // namespace

class TestExportEndToEnd : public QObject
{
    Q_OBJECT

    QPointer<frmHighScanner> m_window;
    int m_camera = 0;
    QStringList m_captures;
    // What the modal boxes showed, and whether the overlay was gone and the export buttons were
    // back when each was shown.
    QStringList m_boxes;
    QList<bool> m_idleAtBox;
    QList<QUrl> m_opened;
    QString m_chosenFolder;

    template <class T = QWidget>
    T* child(const char* name) const
    {
        return m_window->findChild<T*>(QLatin1String(name));
    }
    template <class T = QWidget>
    static T* dialogChild(const char* name)
    {
        return g_exportSetDialog ? g_exportSetDialog->findChild<T*>(QLatin1String(name)) : nullptr;
    }
    QListWidget* list() const { return child<QListWidget>("listwidget_picture"); }

    bool overlayShown() const { return child("loadingPanel")->isVisible(); }
    QString overlayText() const
    {
        const auto* label = child("loadingPanel")->findChild<QLabel*>();
        return label ? label->text() : QString();
    }
    bool spinnerRunning() const
    {
        const auto* spinner = child("loadingPanel")->findChild<Loading*>();
        return spinner && spinner->isRunning();
    }
    bool exportButtonsEnabled(bool enabled) const
    {
        for (const char* name : {"scanner_deleteimg", "scanner_recordvideo", "scanner_exportpdf",
                                 "scanner_exportofd", "scanner_exportimg"})
            if (child(name)->isEnabled() != enabled)
                return false;
        return true;
    }

    // Opens the dialog by its button in the window and picks `folder` through the folder dialog.
    void openDialog(const char* button, const QString& title, const QString& folder)
    {
        QTest::mouseClick(child<QPushButton>(button), Qt::LeftButton);
        QVERIFY(g_exportSetDialog);
        QTRY_VERIFY(g_exportSetDialog->isVisible());
        QCOMPARE(dialogChild<QLabel>("lab_Title")->text(), title);
        QVERIFY(QDir().mkpath(folder));
        m_chosenFolder = folder;
        QTest::mouseClick(dialogChild<QPushButton>("btnSelectFile"), Qt::LeftButton);
        QCOMPARE(dialogChild<QLineEdit>("txtFilePath")->text(), folder + QLatin1Char('/'));
    }

    // Presses Ok and follows the export to its question; returns the path the window opened.
    QString runExport()
    {
        const int before = m_boxes.size();
        const int opened = m_opened.size();
        QTest::mouseClick(dialogChild<QPushButton>("btnExport"), Qt::LeftButton);
        if (g_exportSetDialog->isVisible())
            return QStringLiteral("the dialog refused its values");
        // The worker's answer is queued to this thread, so it cannot have been handled yet:
        // the window shows it is busy.
        if (m_boxes.size() != before)
            return QStringLiteral("answered inside the click");
        if (!overlayShown() || !spinnerRunning())
            return QStringLiteral("no busy overlay");
        if (overlayText() != QLatin1String("Processing, please wait..."))
            return QStringLiteral("overlay text: ") + overlayText();
        if (!exportButtonsEnabled(false))
            return QStringLiteral("export buttons left on during the export");
        if (!QTest::qWaitFor([&] { return m_boxes.size() > before; }, kBound))
            return QStringLiteral("no answer");
        if (m_boxes.size() != before + 1)
            return QStringLiteral("boxes: ") + m_boxes.mid(before).join(QLatin1Char('|'));
        if (!m_boxes.last().contains(
                QStringLiteral("Export succeeded. Are you sure you want to open it?")))
            return QStringLiteral("answer: ") + m_boxes.last();
        if (!m_idleAtBox.last())
            return QStringLiteral("still busy when the question showed");
        return m_opened.size() == opened + 1 ? m_opened.last().toLocalFile()
                                             : QStringLiteral("nothing opened");
    }

public:
    TestExportEndToEnd()
    {
        // Three captures and three exports on a loaded machine or under the sanitizers may take
        // longer than QtTest's default five minutes per function; the waits inside are bounded.
        if (qEnvironmentVariableIsEmpty("QTEST_FUNCTION_TIMEOUT"))
            qputenv("QTEST_FUNCTION_TIMEOUT", "840000");
    }

private slots:
    void initTestCase()
    {
        for (const char* tool : {"pdfinfo", "pdftoppm", "pdfimages", "qpdf"})
            if (!qvtest::haveTool(QLatin1String(tool)))
                QSKIP(qPrintable(QStringLiteral("%1 is missing (scripts/setup-deps.sh installs it)")
                                     .arg(QLatin1String(tool))));
        // As the program starts, on one virtual document camera.
        QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
        installDefaultTranslator();
        loadStyleSheet(QStringLiteral("black"));
        installFontSubstitutions();
        Camera::listOnlyVirtualCameras();
        Camera::Device camera;
        camera.sizes = {{kFrameWidth, kFrameHeight}, {640, 480}};
        m_camera = Camera::plug(camera);
        QVERIFY(m_camera > 0);
        ShellSeams::setSystemLocaleHook([] { return QLocale(QStringLiteral("en_US")); });
        ShellSeams::setTrayAvailableHook([] { return true; });
        ShellSeams::setTerminateHook([](int) { return false; });
        UiSeams::setModalHook([this](QDialog* box) {
            m_boxes.append(textOf(box));
            m_idleAtBox.append(!overlayShown() && !spinnerRunning() && exportButtonsEnabled(true));
            return 1;
        });
        UiSeams::setOpenUrlHook([this](const QUrl& url) {
            m_opened.append(url);
            return true;
        });
        UiSeams::setFileDialogHook([this](const UiSeams::FileDialogRequest& request) {
            return request.kind == UiSeams::FileDialogRequest::ExistingDirectory
                       ? QStringList{m_chosenFolder}
                       : QStringList();
        });

        m_window = new frmHighScanner;
        m_window->resize(1260, 850);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }

    void cleanupTestCase()
    {
        delete m_window.data();
        QCoreApplication::processEvents();
        UiSeams::setModalHook({});
        UiSeams::setOpenUrlHook({});
        UiSeams::setFileDialogHook({});
        Camera::unplugAll();
        Camera::listDefaultCameras();
    }

    void threePagesAreCapturedAndTicked()
    {
        // The camera poll finds the camera and opens it without a click.
        auto* capture = child<QPushButton>("scanner_capture");
        QTRY_VERIFY_WITH_TIMEOUT(m_window->device() && m_window->device()->isCameraOpen()
                                     && capture->isEnabled() && !overlayShown(),
                                 kBound);
        // A request before the first frame waits for a later one: let frames arrive first.
        QVERIFY(Camera::waitDelivered(m_camera, 3, kBound));
        const QString pictures = m_window->picturePath();
        QVERIFY(!pictures.isEmpty());
        QCOMPARE(filesIn(pictures).size(), 0);

        for (int page = 1; page <= 3; ++page) {
            QTest::mouseClick(capture, Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(list()->count() == page || !m_boxes.isEmpty(), kBound);
            QVERIFY2(m_boxes.isEmpty(), qPrintable(m_boxes.join(QLatin1Char('|'))));
            const QString saved = list()->item(page - 1)->data(Qt::UserRole).toString();
            QCOMPARE(QFileInfo(saved).absolutePath() + QLatin1Char('/'), pictures);
            QCOMPARE(filesIn(pictures).size(), page);
            QCOMPARE(QImageReader(saved).size(), QSize(kFrameWidth, kFrameHeight));
            m_captures.append(saved);
            // The thumbnail is read off the GUI thread.
            auto* thumbnail = list()->itemWidget(list()->item(page - 1))->findChild<QLabel*>(
                QStringLiteral("itemimg"));
            QVERIFY(thumbnail);
            QTRY_VERIFY_WITH_TIMEOUT(!thumbnail->pixmap(Qt::ReturnByValue).isNull(), kBound);
            QTRY_VERIFY_WITH_TIMEOUT(!overlayShown() && capture->isEnabled(), kBound);
        }

        for (int row = 0; row < list()->count(); ++row) {
            QListWidgetItem* item = list()->item(row);
            list()->scrollToItem(item);
            auto* box = list()->itemWidget(item)->findChild<QCheckBox*>(QStringLiteral("itemchk"));
            QVERIFY(box);
            QTRY_VERIFY(box->isVisible());
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() / 2, box->height() / 2));
            QTRY_VERIFY(box->isChecked());
        }
    }

    // Copies limited to a width, at high quality: every ticked capture, under its own name.
    void imageExport()
    {
        QVERIFY(!m_captures.isEmpty());
        const QString folder = QDir::currentPath() + QStringLiteral("/copies");
        openDialog("scanner_exportimg", QStringLiteral("Export the picture"), folder);
        QVERIFY(!dialogChild("horizontalPdfPageType")->isVisibleTo(g_exportSetDialog));
        QTest::mouseClick(dialogChild<QRadioButton>("scaledtype_width"), Qt::LeftButton);
        auto* width = dialogChild<QLineEdit>("editscaledwidth");
        QTRY_VERIFY(width->isVisible());
        width->selectAll();
        QTest::keyClicks(width, QStringLiteral("1000"));
        QCOMPARE(width->text(), QStringLiteral("1000"));
        QTest::mouseClick(dialogChild<QRadioButton>("radioImgQualityHigh"), Qt::LeftButton);

        const QString opened = runExport();
        QCOMPARE(QDir::cleanPath(opened), QDir::cleanPath(folder));
        QStringList names;
        for (const QString& capture : m_captures)
            names.append(QFileInfo(capture).fileName());
        names.sort();
        QCOMPARE(filesIn(folder), names);
        const int height = qRound(double(kFrameHeight) * 1000 / kFrameWidth);
        for (const QString& name : names) {
            const QImage copy(folder + QLatin1Char('/') + name);
            QVERIFY2(!copy.isNull(), qPrintable(name));
            QCOMPARE(copy.width(), 1000);
            QVERIFY2(qAbs(copy.height() - height) <= 1, qPrintable(QString::number(copy.height())));
        }
    }

    // A4 portrait at best quality: the captures as they are, two to a page where they fit.
    void pdfExport()
    {
        QVERIFY(!m_captures.isEmpty());
        const QString folder = QDir::currentPath() + QStringLiteral("/pdf");
        openDialog("scanner_exportpdf", QStringLiteral("Export PDF"), folder);
        QTest::mouseClick(dialogChild<QRadioButton>("scaledtype_orig"), Qt::LeftButton);
        QTest::mouseClick(dialogChild<QRadioButton>("radioImgQualityBest"), Qt::LeftButton);
        QTest::mouseClick(dialogChild<QRadioButton>("pdfPageTypeA4"), Qt::LeftButton);
        QTest::mouseClick(dialogChild<QRadioButton>("labPdfPageLayoutPortrait"), Qt::LeftButton);

        const QString pdf = runExport();
        QVERIFY2(pdf.endsWith(QLatin1String("_A4_Portrait.pdf")), qPrintable(pdf));
        QCOMPARE(filesIn(folder), QStringList{QFileInfo(pdf).fileName()});

        const qvtest::ToolRun check = qvtest::runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), pdf});
        QVERIFY2(check.ok, check.out.constData());
        const qvtest::ToolRun info = qvtest::runTool(QStringLiteral("pdfinfo"), {pdf});
        QVERIFY2(info.ok, info.err.constData());
        // Two captures of 1600 x 1200 stack on one A4 page of 300 dpi; the third starts page two.
        const QRegularExpressionMatch pages =
            QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)\\n")).match(QString::fromUtf8(info.out));
        QVERIFY2(pages.hasMatch(), info.out.constData());
        QCOMPARE(pages.captured(1).toInt(), 2);
        QVERIFY2(QRegularExpression(QStringLiteral("Page size:\\s+595(\\.\\d+)? x 842(\\.\\d+)? pts"))
                     .match(QString::fromUtf8(info.out))
                     .hasMatch(),
                 info.out.constData());

        // One image per capture, at its own size.
        const qvtest::ToolRun images = qvtest::runTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf});
        QVERIFY2(images.ok, images.err.constData());
        const QList<QByteArray> lines = images.out.trimmed().split('\n');
        QCOMPARE(lines.size() - 2, 3); // two heading lines, then one per image
        for (int i = 2; i < lines.size(); ++i) {
            const QStringList fields = QString::fromUtf8(lines.at(i)).simplified().split(QLatin1Char(' '));
            QVERIFY2(fields.size() > 4, lines.at(i).constData());
            QCOMPARE(fields.at(3).toInt(), kFrameWidth);
            QCOMPARE(fields.at(4).toInt(), kFrameHeight);
        }

        // Neither page is blank: the capture shows the dark desk around the sheet.
        const QString prefix = QDir::currentPath() + QStringLiteral("/rendered");
        const qvtest::ToolRun render = qvtest::runTool(
            QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("20"),
                                         QStringLiteral("-gray"), pdf, prefix});
        QVERIFY2(render.ok, render.err.constData());
        const QStringList rendered = QDir(QDir::currentPath())
                                         .entryList({QStringLiteral("rendered*.pgm")}, QDir::Files, QDir::Name);
        QCOMPARE(rendered.size(), 2);
        for (const QString& name : rendered) {
            const double share = inkShare(QImage(QDir::currentPath() + QLatin1Char('/') + name));
            QVERIFY2(share > 0.10, qPrintable(QStringLiteral("%1: %2").arg(name).arg(share)));
        }
        // The first page holds two captures, the second one: more of it is drawn on.
        QVERIFY(inkShare(QImage(QDir::currentPath() + QLatin1Char('/') + rendered.at(0)))
                > inkShare(QImage(QDir::currentPath() + QLatin1Char('/') + rendered.at(1))));
    }

    // Best quality without scaling: each page's picture is the capture itself.
    void ofdExport()
    {
        QVERIFY(!m_captures.isEmpty());
        const QString folder = QDir::currentPath() + QStringLiteral("/ofd");
        openDialog("scanner_exportofd", QStringLiteral("Export the picture"), folder);
        QTest::mouseClick(dialogChild<QRadioButton>("scaledtype_orig"), Qt::LeftButton);
        QTest::mouseClick(dialogChild<QRadioButton>("radioImgQualityBest"), Qt::LeftButton);

        const QString ofd = runExport();
        QVERIFY2(ofd.endsWith(QLatin1String(".ofd")), qPrintable(ofd));
        QCOMPARE(filesIn(folder), QStringList{QFileInfo(ofd).fileName()});

        const QVector<qvtest::ZipEntry> entries = qvtest::readZip(ofd);
        QVERIFY(!entries.isEmpty());
        int pages = 0;
        QList<QByteArray> pictures;
        for (const qvtest::ZipEntry& entry : entries) {
            if (entry.name.endsWith(QLatin1String("/Content.xml")))
                ++pages;
            if (entry.name.startsWith(QLatin1String("Doc_0/Res/")) && !entry.isDir
                && !entry.name.endsWith(QLatin1String(".xml"))) {
                QVERIFY2(!QImage::fromData(entry.data).isNull(), qPrintable(entry.name));
                pictures.append(entry.data);
            }
        }
        QCOMPARE(pages, 3);
        QCOMPARE(pictures.size(), 3);
        for (const QString& capture : m_captures)
            QVERIFY2(pictures.contains(contentsOf(capture)), qPrintable(capture));

        QV_REQUIRE_OFD_VALIDATOR();
        int validated = 0;
        for (const qvtest::ZipEntry& entry : entries) {
            if (!entry.name.endsWith(QLatin1String(".xml")))
                continue;
            QString messages;
            QVERIFY2(qvtest::validateOfdPart(entry.name, entry.data, &messages),
                     qPrintable(entry.name + QLatin1Char(' ') + messages));
            ++validated;
        }
        QVERIFY(validated >= 3 + 3); // the pages and at least OFD.xml, Document.xml, a resource list
    }

    void theCapturesAreLeftAsTheyWere()
    {
        QVERIFY(!m_captures.isEmpty());
        QStringList names;
        for (const QString& capture : m_captures)
            names.append(QFileInfo(capture).fileName());
        names.sort();
        QCOMPARE(filesIn(m_window->picturePath()), names);
        QCOMPARE(list()->count(), 3);
        QCOMPARE(m_opened.size(), 3);
    }
};

QV_TEST_MAIN(TestExportEndToEnd)
#include "tst_exportendtoend.moc"
