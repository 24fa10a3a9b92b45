// The operator's main road through the program's real window and the real device library, on the
// virtual document camera: the window starts and opens the camera by itself, the preview shows the
// page, a capture with automatic cut lands in the picture folder and as a thumbnail in the list,
// the QR code and the barcode on the page are read into the copy box, and the thumbnail is turned
// and deleted. Each step takes a screenshot (from the X server in the xcb run) and checks what it
// must show.
//
// Screenshots are kept in QV_SCREENSHOT_DIR when that is set.

#include "AppFonts.h"
#include "PictureListRules.h"
#include "QorVistolenDev.h"
#include "QorVistolenVirtualCamera.h"
#include "ShellSeams.h"
#include "StartupHelpers.h"
#include "frmHighScanner.h"

#include "BoxRecorder.h"
#include "QvTest.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QImageReader>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTextCodec>

using Camera = QorVistolenVirtualCamera;

namespace {

// What the screen shows of a widget: the X server's pixels where there is one, the widget's
// own rendering on the offscreen platform.
QImage screenshotOf(QWidget* widget)
{
    QScreen* screen = widget->screen();
    const QRect area(widget->mapToGlobal(QPoint(0, 0)), widget->size());
    QImage shot;
    if (screen && QGuiApplication::platformName() == QLatin1String("xcb"))
        shot = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
    if (shot.isNull())
        shot = widget->grab().toImage();
    return shot.convertToFormat(QImage::Format_RGB32);
}

void keep(const QImage& shot, const char* name)
{
    const QString folder = qEnvironmentVariable("QV_SCREENSHOT_DIR");
    shot.save(QDir(folder.isEmpty() ? QDir::currentPath() : folder)
                  .filePath(QString::fromLatin1(name) + QStringLiteral(".png")));
}

// Share of pixels at least this light (0-255 grey), and of pixels that differ from the corner.
double lightShare(const QImage& shot, int threshold)
{
    if (shot.isNull() || shot.width() == 0 || shot.height() == 0)
        return 0;
    qint64 light = 0;
    for (int y = 0; y < shot.height(); y += 2) {
        const auto* line = reinterpret_cast<const QRgb*>(shot.constScanLine(y));
        for (int x = 0; x < shot.width(); x += 2)
            light += qGray(line[x]) >= threshold;
    }
    return double(light) / (double((shot.width() + 1) / 2) * double((shot.height() + 1) / 2));
}

double shareUnlike(const QImage& shot, QRgb background)
{
    if (shot.isNull() || shot.width() == 0 || shot.height() == 0)
        return 0;
    qint64 unlike = 0;
    for (int y = 0; y < shot.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(shot.constScanLine(y));
        for (int x = 0; x < shot.width(); ++x)
            unlike += qAbs(qGray(line[x]) - qGray(background)) > 24;
    }
    return double(unlike) / (double(shot.width()) * shot.height());
}

} // namespace

class TestEndToEnd : public QObject
{
    Q_OBJECT

    QPointer<frmHighScanner> m_window;
    int m_camera = 0;

    template <class T = QWidget>
    T* child(const char* name) const
    {
        return m_window->findChild<T*>(QLatin1String(name));
    }
    QWidget* preview() const
    {
        for (QWidget* widget : m_window->findChildren<QWidget*>()) {
            if (qstrcmp(widget->metaObject()->className(), "VideoLabelView") == 0)
                return widget;
        }
        return nullptr;
    }

private slots:
    void initTestCase()
    {
        // As the program starts.
        QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
        installDefaultTranslator();
        loadStyleSheet(QStringLiteral("black"));
        installFontSubstitutions();
        ShellSeams::setSystemLocaleHook([] { return QLocale(QStringLiteral("en_US")); });
        ShellSeams::setTrayAvailableHook([] { return true; });
        ShellSeams::setTerminateHook([](int) { return false; });
        // The virtual document camera alone, as QORVISTOLEN_VIRTUAL_CAMERA=1 gives it on a
        // machine without cameras.
        Camera::listOnlyVirtualCameras();
        m_camera = Camera::plug(Camera::Device());
        QVERIFY(m_camera > 0);
    }

    void cleanupTestCase()
    {
        delete m_window.data();
        QCoreApplication::processEvents();
        Camera::unplugAll();
        Camera::listDefaultCameras();
    }

    void theMainRoad()
    {
        m_window = new frmHighScanner;
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));

        // 1. The camera opens without a click, at the first size of its list.
        QTRY_VERIFY_WITH_TIMEOUT(m_window->device() && m_window->device()->isCameraOpen()
                                     && child("scanner_capture")->isEnabled()
                                     && !child("loadingPanel")->isVisible(),
                                 60000);
        QCOMPARE(child<QComboBox>("scanner_device")->currentText(),
                 QStringLiteral("Virtual Document Camera"));
        QCOMPARE(child<QComboBox>("scanner_imagesize")->currentIndex(), 0);
        QVERIFY(Camera::waitDelivered(m_camera, 3, 60000));

        // 2. The preview shows the page: a light sheet on the dark desk fills part of it.
        QWidget* view = preview();
        QVERIFY(view);
        QVERIFY(view->isVisible());
        QImage shot;
        QTRY_VERIFY_WITH_TIMEOUT(
            (shot = screenshotOf(view), lightShare(shot, 180) > 0.10 && lightShare(shot, 180) < 0.95),
            60000);
        keep(shot, "1-preview");
        keep(screenshotOf(m_window), "1-window");

        // 3. Capture with the automatic cut.
        child<QRadioButton>("scanner_cuttype_auto")->click();
        QCOMPARE(m_window->device()->GetCutType(), 1);
        auto* list = child<QListWidget>("listwidget_picture");
        QCOMPARE(list->count(), 0);
        child<QPushButton>("scanner_capture")->click();
        QTRY_COMPARE_WITH_TIMEOUT(list->count(), 1, 120000);
        QTRY_VERIFY_WITH_TIMEOUT(!child("loadingPanel")->isVisible(), 30000);
        QVERIFY(child("scanner_capture")->isEnabled());

        const QString saved = list->item(0)->data(Qt::UserRole).toString();
        QCOMPARE(QFileInfo(saved).absolutePath() + QLatin1Char('/'), m_window->picturePath());
        QVERIFY(QFileInfo(saved).size() > 0);
        const QStringList inFolder =
            QDir(m_window->picturePath()).entryList(QDir::Files | QDir::Hidden);
        QCOMPARE(inFolder, QStringList({QFileInfo(saved).fileName()}));
        // The page was cut out of the frame: smaller than the frame, the page's own shape.
        const QSize pageSize = QImageReader(saved).size();
        QVERIFY2(pageSize.width() > 800 && pageSize.width() < 3672 && pageSize.height() < 2754,
                 qPrintable(QStringLiteral("%1x%2").arg(pageSize.width()).arg(pageSize.height())));

        // The thumbnail shows in the list.
        QWidget* itemWidget = list->itemWidget(list->item(0));
        QVERIFY(itemWidget);
        auto* thumbnail = itemWidget->findChild<QLabel*>(QStringLiteral("itemimg"));
        QVERIFY(thumbnail);
        // The thumbnail is read off the GUI thread.
        QTRY_VERIFY_WITH_TIMEOUT(!thumbnail->pixmap(Qt::ReturnByValue).isNull(), 60000);
        const QPixmap shown = thumbnail->pixmap(Qt::ReturnByValue);
        QVERIFY(shown.width() <= 240 && shown.height() <= 180);
        QTRY_VERIFY_WITH_TIMEOUT(thumbnail->isVisible(), 30000);
        QImage listShot;
        QTRY_VERIFY_WITH_TIMEOUT(
            (listShot = screenshotOf(thumbnail), lightShare(listShot, 180) > 0.25), 30000);
        keep(listShot, "2-thumbnail");
        keep(screenshotOf(m_window), "2-window");

        // 4. The QR code and the barcode of the page, each shown in the copy box.
        qvtest::BoxRecorder boxes;
        QImage boxShot;
        UiSeams::setModalHook([&](QDialog* dialog) {
            boxes.shown << qvtest::BoxRecorder::describe(dialog);
            // A box that never shows is caught by the screenshot check below.
            (void)QTest::qWaitForWindowExposed(dialog);
            QCoreApplication::processEvents();
            boxShot = screenshotOf(dialog);
            return 0;
        });
        child<QPushButton>("scanner_qrcode")->click();
        QTRY_COMPARE_WITH_TIMEOUT(boxes.shown.size(), 1, 120000);
        QCOMPARE(boxes.shown.at(0), QStringLiteral("copy:QorVistolen virtual document camera"));
        QVERIFY(!boxShot.isNull());
        QVERIFY(shareUnlike(boxShot, boxShot.pixel(boxShot.width() / 2, boxShot.height() - 2))
                > 0.01);
        keep(boxShot, "3-qrcode");
        QTRY_VERIFY_WITH_TIMEOUT(child("scanner_qrcode")->isEnabled(), 30000);
        QVERIFY(!child("loadingPanel")->isVisible());

        child<QPushButton>("scanner_barcode")->click();
        QTRY_COMPARE_WITH_TIMEOUT(boxes.shown.size(), 2, 120000);
        QCOMPARE(boxes.shown.at(1), QStringLiteral("copy:5901234123457"));
        keep(boxShot, "4-barcode");
        UiSeams::setModalHook({});
        keep(screenshotOf(m_window), "4-window");

        // 5. Turn the thumbnail to the right: the file turns on disk, the thumbnail turns with it
        // and still shows the page.
        auto* turnRight = itemWidget->findChild<QPushButton*>(QStringLiteral("itemrotaterightpic"));
        QVERIFY(turnRight);
        turnRight->click();
        QCOMPARE(QImageReader(saved).size(), pageSize.transposed());
        QCOMPARE(thumbnail->pixmap(Qt::ReturnByValue).size(),
                 PictureListRules::thumbnailSize(pageSize.transposed()));
        QImage turnedShot;
        QTRY_VERIFY_WITH_TIMEOUT((turnedShot = screenshotOf(thumbnail),
                                  lightShare(turnedShot, 180) > 0.25 && turnedShot != listShot),
                                 30000);
        keep(turnedShot, "5-turned");
        keep(screenshotOf(m_window), "5-window");

        // 6. Delete it, confirming the question: the item and the file go, and the list shows
        // no page any more.
        qvtest::BoxRecorder questions;
        questions.answer = 1;
        auto* remove = itemWidget->findChild<QPushButton*>(QStringLiteral("itemdelpic"));
        QVERIFY(remove);
        remove->click();
        QCOMPARE(questions.shown,
                 QStringList({QStringLiteral("question:Are you sure you want to remove?")}));
        QTRY_COMPARE_WITH_TIMEOUT(list->count(), 0, 30000);
        QVERIFY(!QFileInfo::exists(saved));
        QCOMPARE(QDir(m_window->picturePath()).entryList(QDir::Files | QDir::Hidden),
                 QStringList());
        QImage emptyShot;
        QTRY_VERIFY_WITH_TIMEOUT(
            (emptyShot = screenshotOf(list->viewport()), lightShare(emptyShot, 180) < 0.02), 30000);
        keep(emptyShot, "6-deleted");
        keep(screenshotOf(m_window), "6-window");
    }
};

QV_TEST_MAIN(TestEndToEnd)
#include "tst_endtoend.moc"
