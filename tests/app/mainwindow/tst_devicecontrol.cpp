// The main window's camera side against the real device library and its virtual cameras: the
// poll and the selection chain (first camera opened at its first size without a click, order
// changes, a long camera name, a camera plugged in front, unplugging and replugging, odd
// resolution texts), the poll and a camera choice waiting for a running camera command, the camera
// closing and reopening as the window hides and comes back, the option controls and brightness
// steps, a picture folder chosen in the window reaching the library, a language change resetting
// the library's options, and every answer of the library through the result callback.

#include "CameraMainOperation.h"
#include "DeviceSeams.h"
#include "QorVistolenDev.h"
#include "QorVistolenVirtualCamera.h"
#include "ShellSeams.h"
#include "StartupHelpers.h"
#include "UiSeams.h"
#include "frmHighScanner.h"

#include "BoxRecorder.h"
#include "FileSizeLimit.h"
#include "InstalledTranslators.h"
#include "QvTest.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QScopeGuard>
#include <QSettings>
#include <QSemaphore>
#include <QStyle>
#include <QStyleFactory>
#include <QSystemTrayIcon>
#include <QTextCodec>
#include <QTimer>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

using Camera = QorVistolenVirtualCamera;

namespace {

QStringList itemsOf(const QComboBox* combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

Camera::Device cameraNamed(const char* name, std::vector<Camera::Size> sizes)
{
    Camera::Device device;
    device.name = name;
    device.sizes = std::move(sizes);
    // Slow frames: the tests look at the chain, not at the picture.
    device.framesPerSecond = 5.0;
    return device;
}

// Sizes below the library's enlarged-size rule, so each list is exactly the camera's sizes.
const std::vector<Camera::Size> kSizesA = {{1280, 720}, {640, 480}, {800, 600}};
const std::vector<Camera::Size> kSizesB = {{1024, 768}, {640, 480}};
const std::vector<Camera::Size> kSizesC = {{800, 600}};

bool sameSize(Camera::Size size, int width, int height)
{
    return size.width == width && size.height == height;
}

// Whether thread `thread` of this process is blocked in a futex wait (a mutex, a wait condition,
// a thread's end): 1 yes, 0 no, -1 when the system does not tell. The kernel shows the system call
// a thread is blocked in; a thread that runs shows "running".
int blockedInFutex(pid_t thread)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%d/syscall", int(thread));
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    char text[64] = {};
    const ssize_t length = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (length <= 0)
        return -1;
    char* end = nullptr;
    const long number = std::strtol(text, &end, 10);
    return end != text && number == SYS_futex ? 1 : 0;
}

} // namespace

// Runs a helper of the fixture and leaves the test function when one of the helper's checks failed.
#define STEP(helperCall)                                                                           \
    do {                                                                                           \
        helperCall;                                                                                \
        if (QTest::currentTestFailed())                                                            \
            return;                                                                                \
    } while (false)

class TestDeviceControl : public QObject
{
    Q_OBJECT

    QString m_suiteFolder;
    qvtest::TranslatorBaseline m_translators;
    QScopedPointer<QTemporaryDir> m_folder;
    QPointer<frmHighScanner> m_window;
    // The camera thread's answers as the window received them, "<command>:ok" or
    // "<command>:failed"; each is recorded on the GUI thread after the window's own slot ran.
    QStringList m_answers;

    void makeWindow()
    {
        m_window = new frmHighScanner;
        m_window->show();
        // The set-up's language change and the device start-up (a 0 ms shot) run before a zero
        // shot queued now.
        STEP(runQueued());
        QVERIFY2(m_window->device() && m_window->cameraOperation(), "the device did not start");
        // Before the poll's first shot (800 ms on), so that no answer goes unrecorded.
        connect(
            m_window->cameraOperation(), &CameraMainOperation::onOperateCameraSignal, this,
            [this](const QString& command, const QString&, bool ok) {
                m_answers << command + (ok ? QStringLiteral(":ok") : QStringLiteral(":failed"));
            },
            Qt::QueuedConnection);
    }
    // Lets the event loop run what was queued so far (events and zero shots, the window's
    // deferred work among them): a zero shot queued now runs after all of it.
    void runQueued()
    {
        // The shot goes with its context when the wait fails.
        QObject context;
        bool reached = false;
        QTimer::singleShot(0, &context, [&reached] { reached = true; });
        QVERIFY2(QTest::qWaitFor([&reached] { return reached; }, 30000),
                 "the event loop did not come round within 30 s");
    }
    template <class T = QWidget>
    T* child(const char* name) const
    {
        return m_window->findChild<T*>(QLatin1String(name));
    }
    bool overlayShown() const { return child("loadingPanel")->isVisible(); }
    // The window's open look: device controls on, the open button off, both combos usable, no
    // overlay.
    bool looksOpen() const
    {
        return m_window->device()->isCameraOpen() && child("scanner_closedevice")->isEnabled()
               && child("scanner_capture")->isEnabled() && !child("scanner_opendevice")->isEnabled()
               && child("scanner_device")->isEnabled() && child("scanner_imagesize")->isEnabled()
               && !overlayShown() && !m_window->cameraOperation()->isRunning();
    }
    // What the window and the camera show, for failure messages.
    QByteArray state(int handle = 0) const
    {
        const Camera::Size size = Camera::currentSize(handle);
        return QStringLiteral("open %1 close %2 capture %3 opener %4 devices %5 sizes %6 "
                              "overlay %7 worker %8 camera %9x%10 command \"%11\" answers %12")
            .arg(m_window->device()->isCameraOpen())
            .arg(child("scanner_closedevice")->isEnabled())
            .arg(child("scanner_capture")->isEnabled())
            .arg(child("scanner_opendevice")->isEnabled())
            .arg(child("scanner_device")->isEnabled())
            .arg(child("scanner_imagesize")->isEnabled())
            .arg(overlayShown())
            .arg(m_window->cameraOperation()->isRunning())
            .arg(size.width)
            .arg(size.height)
            .arg(m_window->cameraOperation()->command(), m_answers.join(QLatin1Char(' ')))
            .toUtf8();
    }
    bool looksClosed() const
    {
        return !child("scanner_closedevice")->isEnabled() && !child("scanner_capture")->isEnabled()
               && child("scanner_opendevice")->isEnabled() && child("scanner_device")->isEnabled()
               && !overlayShown() && !m_window->cameraOperation()->isRunning();
    }
    // Waits for the answer to the camera command the window has just started and hands it to
    // the window. Fails at once when the window started no such command: the camera thread holds
    // another one, or no answer to it came after the first `answered` ones. Once the thread has
    // ended, its answer is already in the GUI thread's queue. `handle`: the camera the
    // messages show.
    void awaitAnswer(const char* command, int answered, int handle = 0)
    {
        CameraMainOperation* operation = m_window->cameraOperation();
        if (operation->command() != QLatin1String(command)) {
            QFAIL(qPrintable(QStringLiteral("no \"%1\" camera command was started; %2")
                                 .arg(QLatin1String(command), QString::fromUtf8(state(handle)))));
        }
        if (!operation->wait(30000)) {
            QFAIL(qPrintable(QStringLiteral("the \"%1\" camera command did not end within 30 s; %2")
                                 .arg(QLatin1String(command), QString::fromUtf8(state(handle)))));
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        const QStringList answers = m_answers.mid(answered);
        if (answers.isEmpty() || !answers.last().startsWith(QLatin1String(command) + QLatin1Char(':'))) {
            QFAIL(qPrintable(QStringLiteral("no answer to the \"%1\" camera command; %2")
                                 .arg(QLatin1String(command), QString::fromUtf8(state(handle)))));
        }
    }
    // The window after the answer to the "open" it has just started: the open look.
    void awaitOpen(int answered, int handle = 0)
    {
        STEP(awaitAnswer("open", answered, handle));
        QVERIFY2(looksOpen(), state(handle).constData());
    }
    // The window after the answer to the "close" it has just started: the closed look.
    void awaitClose(int answered, int handle = 0)
    {
        STEP(awaitAnswer("close", answered, handle));
        QVERIFY2(looksClosed(), state(handle).constData());
    }
    // The window started no camera command after the first `answered` answers: none runs, and
    // none has answered since.
    void expectNoCommand(int answered)
    {
        // Looked at before the queued answers are delivered: a command that has ended by then
        // has its answer among them.
        const bool running = m_window->cameraOperation()->isRunning();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        QVERIFY2(!running && m_answers.size() == answered, state().constData());
    }
    // Removes the camera-command and wait hooks, once no command can be in them: they use the
    // test function's own variables.
    void removeCommandHooks()
    {
        if (m_window && m_window->cameraOperation())
            m_window->cameraOperation()->wait(30000);
        DeviceSeams::setCommandHook({});
        DeviceSeams::setWaitHook({});
    }
    // Opens the window on camera A alone and waits for the chain to open it.
    void openOnCameraA(int* handle)
    {
        *handle = Camera::plug(cameraNamed("Camera A", kSizesA));
        STEP(makeWindow());
        const int answered = m_answers.size();
        m_window->timerSlot();
        awaitOpen(answered, *handle);
    }

private slots:
    void initTestCase()
    {
        m_suiteFolder = QDir::currentPath();
        QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
        installDefaultTranslator();
        m_translators.take();
        ShellSeams::setSystemLocaleHook([] { return QLocale(QStringLiteral("en_US")); });
        ShellSeams::setTrayAvailableHook([] { return true; });
        ShellSeams::setTerminateHook([](int) { return false; });
    }

    void init()
    {
        m_folder.reset(new QTemporaryDir(m_suiteFolder + QStringLiteral("/case-XXXXXX")));
        QVERIFY(m_folder->isValid());
        QVERIFY(QDir::setCurrent(m_folder->path()));
        Camera::listOnlyVirtualCameras();
        g_isClosing = false;
        m_answers.clear();
    }

    void cleanup()
    {
        // Let the library see no camera, so that nothing of this test stays listed or open
        // when the next test starts.
        Camera::unplugAll();
        if (m_window && m_window->device())
            m_window->device()->getCameraList();
        delete m_window.data();
        QCoreApplication::processEvents();
        DeviceSeams::setCameraListHook({});
        DeviceSeams::setWaitHook({});
        UiSeams::setFileDialogHook({});
        ShellSeams::setTrayAvailableHook([] { return true; });
        DeviceSeams::setCommandHook({});
        g_isClosing = false;
        QDir::setCurrent(m_suiteFolder);
        m_folder.reset();
        // The window took its translators with it; one still installed was left behind, and would
        // answer the next function's texts.
        const QString left = m_translators.restore();
        QVERIFY2(left.isEmpty(), qPrintable(left));
    }

    void cleanupTestCase()
    {
        Camera::listDefaultCameras();
    }

    // ---- the selection chain ---------------------------------------------------------------

    void theFirstCameraOpensAtItsFirstSizeWithoutAClick()
    {
        const int a = Camera::plug(cameraNamed("Camera A", kSizesA));
        STEP(makeWindow());
        // No call here: the poll's extra shot after the start finds the camera and opens it.
        int answered = m_answers.size();
        CameraMainOperation* operation = m_window->cameraOperation();
        QVERIFY2(QTest::qWaitFor([operation] { return !operation->command().isEmpty(); }, 30000),
                 "the poll started no camera command within 30 s");
        STEP(awaitOpen(answered, a));
        QCOMPARE(itemsOf(child<QComboBox>("scanner_device")), QStringList({"Camera A"}));
        QCOMPARE(child<QComboBox>("scanner_device")->currentData().toString(),
                 QStringLiteral("Camera A"));
        QCOMPARE(itemsOf(child<QComboBox>("scanner_imagesize")),
                 QStringList({"1280x720", "800x600", "640x480"}));
        QCOMPARE(child<QComboBox>("scanner_imagesize")->currentIndex(), 0);
        QCOMPARE(m_window->currentCameraName(), QStringLiteral("Camera A"));
        QCOMPARE(m_window->chosenCameraSize(), QSize(1280, 720));
        QVERIFY(sameSize(Camera::currentSize(a), 1280, 720));
        QVERIFY(Camera::waitDelivered(a, 1, 30000));
        QVERIFY(child<QRadioButton>("scanner_cuttype_no")->isChecked());

        // An unchanged list changes nothing.
        const QStringList sizes = itemsOf(child<QComboBox>("scanner_imagesize"));
        m_window->timerSlot();
        QVERIFY(looksOpen());
        QCOMPARE(itemsOf(child<QComboBox>("scanner_imagesize")), sizes);

        // Choosing another size reopens the camera at it.
        answered = m_answers.size();
        child<QComboBox>("scanner_imagesize")->setCurrentIndex(2);
        QCOMPARE(m_window->chosenCameraSize(), QSize(640, 480));
        STEP(awaitOpen(answered, a));
        QVERIFY2(sameSize(Camera::currentSize(a), 640, 480), state(a).constData());
        QCOMPARE(m_answers, QStringList({"open:ok", "open:ok"}));
    }

    // The same cameras in another order are a new list: both combos are rebuilt and the first
    // camera is selected again; it is set and opened only when it is not the current one.
    void anOrderChange_data()
    {
        QTest::addColumn<QStringList>("reordered");
        QTest::addColumn<QString>("opened");
        QTest::addColumn<QStringList>("sizes");
        QTest::newRow("another first camera")
            << QStringList({"Camera B", "Camera A", "Camera C"}) << "Camera B"
            << QStringList({"1024x768", "640x480"});
        QTest::newRow("the same first camera")
            << QStringList({"Camera A", "Camera C", "Camera B"}) << "Camera A" << QStringList();
    }
    void anOrderChange()
    {
        QFETCH(QStringList, reordered);
        QFETCH(QString, opened);
        QFETCH(QStringList, sizes);
        const int a = Camera::plug(cameraNamed("Camera A", kSizesA));
        const int b = Camera::plug(cameraNamed("Camera B", kSizesB));
        Camera::plug(cameraNamed("Camera C", kSizesC));
        STEP(makeWindow());
        int answered = m_answers.size();
        m_window->timerSlot();
        STEP(awaitOpen(answered, a));
        QCOMPARE(m_window->currentCameraName(), QStringLiteral("Camera A"));
        QCOMPARE(itemsOf(child<QComboBox>("scanner_device")),
                 QStringList({"Camera A", "Camera B", "Camera C"}));

        DeviceSeams::setCameraListHook([reordered](const QStringList&) { return reordered; });
        answered = m_answers.size();
        m_window->timerSlot();
        QCOMPARE(itemsOf(child<QComboBox>("scanner_device")), reordered);
        QCOMPARE(m_window->currentCameraName(), opened);
        if (opened == QLatin1String("Camera B")) {
            STEP(awaitOpen(answered, b));
            QVERIFY2(sameSize(Camera::currentSize(b), 1024, 768), state(b).constData());
        } else {
            // The current camera stays open as it was.
            STEP(expectNoCommand(answered));
            QVERIFY2(looksOpen() && sameSize(Camera::currentSize(a), 1280, 720),
                     state(a).constData());
        }
        QCOMPARE(itemsOf(child<QComboBox>("scanner_imagesize")), sizes);
    }

    // A name longer than the box: the box keeps the form's width, its open list shows the whole
    // name, and the box's tool tip is the whole name of the chosen camera. Styles differ: Fusion
    // widens a box's list by itself, Windows keeps it to the box's width. Windows shows ten
    // names before the list scrolls, and its scroll bar then takes a part of the list's width;
    // Fusion shows every name.
    void aLongCameraNameIsShownWhole_data()
    {
        QTest::addColumn<QString>("style");
        QTest::addColumn<int>("cameras");
        QTest::addColumn<bool>("scrolls");
        QTest::newRow("Fusion") << "Fusion" << 2 << false;
        QTest::newRow("Windows") << "Windows" << 2 << false;
        QTest::newRow("Fusion, twelve cameras") << "Fusion" << 12 << false;
        QTest::newRow("Windows, twelve cameras") << "Windows" << 12 << true;
    }
    void aLongCameraNameIsShownWhole()
    {
        QFETCH(QString, style);
        QFETCH(int, cameras);
        QFETCH(bool, scrolls);
        QVERIFY(QStyleFactory::keys().contains(style));
        const QString before = QApplication::style()->objectName();
        QApplication::setStyle(QStyleFactory::create(style));
        const auto restore = qScopeGuard([before] { QApplication::setStyle(before); });
        const QString longName = QStringLiteral("Virtual Document Camera on the second desk hub");
        QStringList names = {longName};
        for (char letter = 'A'; names.size() < cameras; ++letter)
            names << QStringLiteral("Camera %1").arg(QLatin1Char(letter));
        for (const QString& name : names)
            Camera::plug(cameraNamed(name.toUtf8().constData(), kSizesC));
        STEP(makeWindow());
        int answered = m_answers.size();
        m_window->timerSlot();
        STEP(awaitOpen(answered));
        auto* box = child<QComboBox>("scanner_device");
        QCOMPARE(itemsOf(box), names);
        QCOMPARE(box->toolTip(), longName);

        QAbstractItemView* list = box->view();
        const int nameWidth = list->fontMetrics().horizontalAdvance(longName);
        QCOMPARE(box->maximumWidth(), 180);
        QVERIFY(box->width() <= 180);
        QVERIFY2(nameWidth > box->width(), "the name must be wider than the box");
        const int boxWidth = box->width();
        box->showPopup();
        QVERIFY2(QTest::qWaitFor([list] { return list->isVisible(); }, 30000),
                 "the list did not open within 30 s");
        QCOMPARE(list->verticalScrollBar()->isVisible(), scrolls);
        const QModelIndex first = list->model()->index(0, 0);
        QVERIFY2(list->viewport()->width() >= nameWidth,
                 qPrintable(QStringLiteral("list %1, name %2").arg(list->viewport()->width()).arg(nameWidth)));
        QVERIFY(list->viewport()->width() >= list->sizeHintForIndex(first).width());
        box->hidePopup();
        QCOMPARE(box->width(), boxWidth);

        // The tool tip follows the chosen camera.
        answered = m_answers.size();
        box->setCurrentIndex(1);
        QCOMPARE(box->toolTip(), QStringLiteral("Camera A"));
        STEP(awaitOpen(answered));
        QCOMPARE(m_window->currentCameraName(), QStringLiteral("Camera A"));
    }

    void aCameraPluggedInFrontTakesOver()
    {
        int a = 0;
        STEP(openOnCameraA(&a));
        // Camera B comes first in the library's list: A goes out and in again behind it.
        QVERIFY(Camera::unplug(a));
        const int b = Camera::plug(cameraNamed("Camera B", kSizesB));
        a = Camera::plug(cameraNamed("Camera A", kSizesA));
        const int answered = m_answers.size();
        m_window->timerSlot();
        QCOMPARE(itemsOf(child<QComboBox>("scanner_device")), QStringList({"Camera B", "Camera A"}));
        QCOMPARE(m_window->currentCameraName(), QStringLiteral("Camera B"));
        STEP(awaitOpen(answered, b));
        QVERIFY2(sameSize(Camera::currentSize(b), 1024, 768), state(b).constData());
        QCOMPARE(itemsOf(child<QComboBox>("scanner_imagesize")), QStringList({"1024x768", "640x480"}));
        QVERIFY(Camera::waitDelivered(b, 1, 30000));
    }

    void unplugAndReplug()
    {
        int a = 0;
        STEP(openOnCameraA(&a));
        QVERIFY(Camera::unplug(a));
        int answered = m_answers.size();
        m_window->timerSlot();
        QCOMPARE(child<QComboBox>("scanner_device")->count(), 0);
        QCOMPARE(child<QComboBox>("scanner_imagesize")->count(), 0);
        QVERIFY(m_window->currentCameraName().isEmpty());
        STEP(awaitClose(answered, a));
        QVERIFY(!m_window->device()->isCameraOpen());

        // Open with nothing plugged: the operator is asked to plug a camera in.
        {
            qvtest::BoxRecorder boxes;
            child<QPushButton>("scanner_opendevice")->click();
            QCOMPARE(boxes.shown, QStringList({"warn:Please insert the Vistolen!"}));
            QVERIFY(!overlayShown());
        }

        a = Camera::plug(cameraNamed("Camera A", kSizesA));
        answered = m_answers.size();
        m_window->timerSlot();
        QCOMPARE(m_window->currentCameraName(), QStringLiteral("Camera A"));
        STEP(awaitOpen(answered, a));
        QVERIFY2(sameSize(Camera::currentSize(a), 1280, 720), state(a).constData());
        QVERIFY(Camera::waitDelivered(a, 1, 30000));
    }

    // The open camera is plugged out and in again between two polls, or swapped for another of
    // the same name: the names stay, but the library rebuilt its list, which stopped the camera.
    // The window opens it again at the size chosen before (at its first size when the camera now
    // there has no such size). A camera of another name in its place is chosen and opened at its
    // first size. Either way the poll starts exactly one open. A capture asked for before the new
    // camera's first frame stays pending, and the next capture answers it once frames come: the
    // picture is the page the new camera films, never the one filmed before. A poll that finds
    // nothing changed starts no command, and the capture runs on.
    void aCameraBackBetweenTwoPollsOpensAgain_data()
    {
        QTest::addColumn<QString>("change"); // "replug", "swap", "swap without the size", "other" or "none"
        QTest::addColumn<QString>("camera"); // the one camera listed after the poll
        QTest::addColumn<QStringList>("sizes"); // the camera's list after the poll
        QTest::addColumn<QSize>("opened");
        QTest::addColumn<QString>("page"); // the colour of the page the capture shows
        const QStringList sizesA = {"1280x720", "800x600", "640x480"};
        QTest::newRow("plugged out and in again")
            << "replug" << "Camera A" << sizesA << QSize(640, 480) << "green";
        QTest::newRow("swapped for one of the same name")
            << "swap" << "Camera A" << QStringList({"1024x768", "640x480"}) << QSize(640, 480) << "green";
        QTest::newRow("swapped for one without the chosen size")
            << "swap without the size" << "Camera A" << QStringList({"800x600"}) << QSize(800, 600) << "green";
        QTest::newRow("another camera in its place")
            << "other" << "Camera B" << QStringList({"1024x768", "640x480"}) << QSize(1024, 768) << "green";
        QTest::newRow("nothing changed") << "none" << "Camera A" << sizesA << QSize(640, 480) << "red";
    }
    void aCameraBackBetweenTwoPollsOpensAgain()
    {
        QFETCH(QString, change);
        QFETCH(QString, camera);
        QFETCH(QStringList, sizes);
        QFETCH(QSize, opened);
        QFETCH(QString, page);
        auto pageFolder = [this](const QString& name, const QColor& colour) {
            const QString folder = m_folder->filePath(name);
            QImage image(320, 240, QImage::Format_RGB32);
            image.fill(colour);
            const bool made = QDir().mkpath(folder) && image.save(folder + QStringLiteral("/page.png"));
            return made ? folder.toStdString() : std::string();
        };
        Camera::Device red = cameraNamed("Camera A", kSizesA);
        red.imageFolder = pageFolder(QStringLiteral("red"), Qt::red);
        red.framesPerSecond = 15.0;
        Camera::Device green = red;
        green.imageFolder = pageFolder(QStringLiteral("green"), Qt::green);
        // Frames only when granted, so that the capture below surely comes before the first one.
        green.stepMode = true;
        QVERIFY(!red.imageFolder.empty() && !green.imageFolder.empty());
        if (change == QLatin1String("swap")) {
            green.sizes = kSizesB;
        } else if (change == QLatin1String("swap without the size")) {
            green.sizes = kSizesC;
        } else if (change == QLatin1String("other")) {
            green.name = "Camera B";
            green.sizes = kSizesB;
        }

        const int a = Camera::plug(red);
        STEP(makeWindow());
        int answered = m_answers.size();
        m_window->timerSlot();
        STEP(awaitOpen(answered, a));
        // Not the first size, so that reopening at the first one would show.
        answered = m_answers.size();
        child<QComboBox>("scanner_imagesize")->setCurrentIndex(2);
        STEP(awaitOpen(answered, a));
        QVERIFY(Camera::waitDelivered(a, Camera::delivered(a) + 2, 30000));

        int streaming = a;
        if (change != QLatin1String("none")) {
            QVERIFY(Camera::unplug(a));
            streaming = Camera::plug(green);
        }
        auto* pictures = child<QListWidget>("listwidget_picture");
        const int before = pictures->count();

        // The first open is held on the camera thread until the poll is over, so that the camera
        // is not open yet wherever the poll looks; a second command the poll starts waits for it
        // and lets it go.
        QSemaphore letGo;
        std::atomic<int> opens{0};
        DeviceSeams::setCommandHook([&letGo, &opens](const QString& command) {
            if (command == QLatin1String("open") && opens++ == 0)
                letGo.tryAcquire(1, 30000);
        });
        DeviceSeams::setWaitHook([&letGo] { letGo.release(); });
        const auto unhook = qScopeGuard([this, &letGo] {
            letGo.release();
            removeCommandHooks();
        });
        answered = m_answers.size();
        m_window->timerSlot();
        letGo.release();
        // The operator captures at once.
        child<QPushButton>("scanner_capture")->click();
        if (change == QLatin1String("none")) {
            STEP(expectNoCommand(answered));
        } else {
            STEP(awaitOpen(answered, streaming));
            QVERIFY2(m_answers.mid(answered) == QStringList({"open:ok"}),
                     qPrintable(QStringLiteral("the poll did not start exactly one open: %1")
                                    .arg(QString::fromUtf8(state(streaming)))));
        }
        QCOMPARE(itemsOf(child<QComboBox>("scanner_device")), QStringList({camera}));
        QCOMPARE(m_window->currentCameraName(), camera);
        QCOMPARE(itemsOf(child<QComboBox>("scanner_imagesize")), sizes);
        QCOMPARE(child<QComboBox>("scanner_imagesize")->currentText(),
                 QStringLiteral("%1x%2").arg(opened.width()).arg(opened.height()));
        QCOMPARE(m_window->chosenCameraSize(), opened);
        QVERIFY2(sameSize(Camera::currentSize(streaming), opened.width(), opened.height()),
                 state(streaming).constData());
        const int delivered = Camera::delivered(streaming);
        if (change != QLatin1String("none")) {
            // Nothing filmed yet: the capture asked for still waits.
            QCOMPARE(delivered, 0);
            QCOMPARE(pictures->count(), before);
            Camera::step(streaming, 2);
        }
        QVERIFY2(Camera::waitDelivered(streaming, delivered + 2, 30000), state(streaming).constData());
        if (change != QLatin1String("none")) {
            // The next request serves the capture asked for before the first frame.
            QVERIFY2(looksOpen(), state(streaming).constData());
            child<QPushButton>("scanner_capture")->click();
        }
        QTRY_VERIFY2_WITH_TIMEOUT(pictures->count() > before && !overlayShown(),
                                  state(streaming).constData(), 30000);
        const QImage picture(pictures->item(before)->data(Qt::UserRole).toString());
        QCOMPARE(picture.size(), opened);
        const QColor centre = picture.pixelColor(picture.width() / 2, picture.height() / 2);
        const QString shows = centre.green() > 150 && centre.red() < 100   ? QStringLiteral("green")
                              : centre.red() > 150 && centre.green() < 100 ? QStringLiteral("red")
                                                                            : centre.name();
        QVERIFY2(shows == page, qPrintable(QStringLiteral("the picture shows a %1 page").arg(shows)));
        QCOMPARE(pictures->count(), before + 1);

        // The next poll finds nothing to do.
        answered = m_answers.size();
        m_window->timerSlot();
        STEP(expectNoCommand(answered));
        QVERIFY2(looksOpen(), state(streaming).constData());
    }

    // A camera the window shows closed stays closed: after the operator's Close, after an open
    // that failed, and after the camera came back from a rebuild with no size the library uses
    // (it cannot be opened again, so the window takes the closed look as after a failed open),
    // the next two polls start no camera command and the closed look stays.
    void aClosedCameraStaysClosedAtThePolls_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("closed by the operator") << "close";
        QTest::newRow("an open that failed") << "failed open";
        QTest::newRow("back without a usable size") << "no usable size";
    }
    void aClosedCameraStaysClosedAtThePolls()
    {
        QFETCH(QString, how);
        int a = 0;
        STEP(openOnCameraA(&a));
        // The camera there once it is closed.
        std::atomic<int> there{a};
        int answered = m_answers.size();
        if (how == QLatin1String("close")) {
            child<QPushButton>("scanner_closedevice")->click();
            STEP(awaitClose(answered, a));
        } else if (how == QLatin1String("failed open")) {
            // Pulled out and plugged in again as the operator picks another size: the open finds
            // the camera it was asked for gone. The library sees the camera back at the next poll.
            DeviceSeams::setCommandHook([&there, a](const QString& command) {
                if (command == QLatin1String("open") && there == a && Camera::unplug(a))
                    there = Camera::plug(cameraNamed("Camera A", kSizesA));
            });
            const auto unhook = qScopeGuard([this] { removeCommandHooks(); });
            child<QComboBox>("scanner_imagesize")->setCurrentIndex(1);
            STEP(awaitAnswer("open", answered, a));
            QCOMPARE(QStringList(m_answers.mid(answered)), QStringList({"open:failed"}));
            QVERIFY2(looksClosed(), state(there).constData());
        } else {
            QVERIFY(Camera::unplug(a));
            there = Camera::plug(cameraNamed("Camera A", {{320, 240}}));
        }
        // The camera stays shut: it delivers no frame from now on.
        const int delivered = Camera::delivered(there);
        for (int poll = 1; poll <= 2; ++poll) {
            answered = m_answers.size();
            m_window->timerSlot();
            STEP(expectNoCommand(answered));
            QVERIFY2(looksClosed() && !m_window->device()->isCameraOpen(),
                     qPrintable(QStringLiteral("poll %1: %2").arg(poll).arg(QString::fromUtf8(state(there)))));
        }
        QCOMPARE(itemsOf(child<QComboBox>("scanner_device")), QStringList({"Camera A"}));
        QCOMPARE(Camera::delivered(there), delivered);
    }

    void closeAndOpenByHand()
    {
        int a = 0;
        STEP(openOnCameraA(&a));
        int answered = m_answers.size();
        child<QPushButton>("scanner_closedevice")->click();
        // A poll after the close ended but before its answer was handled must not take the
        // closed camera for one the library stopped.
        QVERIFY(m_window->cameraOperation()->wait(30000));
        m_window->timerSlot();
        STEP(awaitClose(answered, a));
        QVERIFY(!m_window->device()->isCameraOpen());
        // The chosen size stays: the camera opens at it again.
        child<QComboBox>("scanner_imagesize")->blockSignals(true);
        child<QComboBox>("scanner_imagesize")->setCurrentIndex(1);
        child<QComboBox>("scanner_imagesize")->blockSignals(false);
        answered = m_answers.size();
        child<QPushButton>("scanner_opendevice")->click();
        STEP(awaitOpen(answered, a));
        QVERIFY2(sameSize(Camera::currentSize(a), 800, 600), state(a).constData());

        // The open button on an open camera only takes the controls away.
        m_window->on_scanner_opendevice_clicked();
        QVERIFY(!child("scanner_closedevice")->isEnabled());
        QVERIFY(!child("scanner_wisecapture")->isEnabled());
        QVERIFY(child("scanner_opendevice")->isEnabled());
        QVERIFY(!overlayShown());
        QVERIFY(!m_window->cameraOperation()->isRunning());
        QVERIFY(m_window->device()->isCameraOpen());
    }

    // The camera follows the window: hiding it closes an open camera, and showing it again
    // reopens the camera at the size chosen before. Without a tray the close button minimises
    // instead, and un-minimising reopens.
    void theCameraFollowsTheWindow_data()
    {
        QTest::addColumn<bool>("tray");
        QTest::addColumn<QString>("hide"); // "close button" or "tray hide"
        QTest::addColumn<QString>("show"); // how the window comes back; empty: it stays away
        QTest::newRow("close button") << true << "close button" << "";
        QTest::newRow("tray hide") << true << "tray hide" << "";
        QTest::newRow("tray display") << true << "tray hide" << "tray display";
        QTest::newRow("tray icon click") << true << "close button" << "tray click";
        QTest::newRow("second start while hidden") << true << "close button" << "second start";
        QTest::newRow("un-minimised without a tray") << false << "close button" << "un-minimise";
    }
    void theCameraFollowsTheWindow()
    {
        QFETCH(bool, tray);
        QFETCH(QString, hide);
        QFETCH(QString, show);
        ShellSeams::setTrayAvailableHook([tray] { return tray; });
        int a = 0;
        STEP(openOnCameraA(&a));
        // Not the first size, so that reopening at the first one would show.
        int answered = m_answers.size();
        child<QComboBox>("scanner_imagesize")->setCurrentIndex(2);
        STEP(awaitOpen(answered, a));
        QVERIFY2(sameSize(Camera::currentSize(a), 640, 480), state(a).constData());
        qvtest::BoxRecorder boxes;
        auto action = [this](const char* name) {
            return m_window->findChild<QAction*>(QLatin1String(name));
        };

        // Hiding starts the close at once.
        answered = m_answers.size();
        if (hide == QLatin1String("tray hide"))
            action("actionHidden")->trigger();
        else
            child<QPushButton>("btnMenu_Close")->click();
        STEP(awaitClose(answered, a));
        QVERIFY2(!m_window->device()->isCameraOpen(), state(a).constData());
        QCOMPARE(m_window->isVisible() && !m_window->isMinimized(), false);
        QStringList answers = {"open:ok", "open:ok", "close:ok"};

        answered = m_answers.size();
        if (show == QLatin1String("tray display"))
            action("actionDisplay")->trigger();
        else if (show == QLatin1String("tray click"))
            emit m_window->findChild<QSystemTrayIcon*>()->activated(QSystemTrayIcon::Trigger);
        else if (show == QLatin1String("second start"))
            m_window->slot_handleMessage(QStringLiteral("raise_window_noop"));
        else if (show == QLatin1String("un-minimise"))
            m_window->showNormal();
        if (!show.isEmpty()) {
            // The un-minimised window reopens from a zero shot; the others at once.
            STEP(runQueued());
            STEP(awaitOpen(answered, a));
            QVERIFY2(sameSize(Camera::currentSize(a), 640, 480), state(a).constData());
            QVERIFY(m_window->isVisible() && !m_window->isMinimized());
            answers << "open:ok";
        }
        // One command each time, and none left to come.
        STEP(runQueued());
        STEP(expectNoCommand(answers.size()));
        QCOMPARE(m_answers, answers);
        QCOMPARE(boxes.shown, QStringList());
    }

    void manualFocusDisablesEverythingUntilItsAnswer()
    {
        int a = 0;
        STEP(openOnCameraA(&a));
        const int answered = m_answers.size();
        child<QPushButton>("scanner_manualfocus")->click();
        // Until the answer is handled every device control is off, the open button included.
        for (const char* name : {"scanner_opendevice", "scanner_closedevice", "scanner_capture",
                                 "scanner_bright", "hor_bottom_loayout", "scanner_manualfocus"})
            QVERIFY2(!child(name)->isEnabled(), name);
        STEP(awaitAnswer("focus", answered, a));
        QVERIFY2(looksOpen(), state(a).constData());
        QCOMPARE(QStringList(m_answers.mid(answered)), QStringList({"focus:ok"}));
    }

    // While a camera command runs the library's camera lock may be held for the whole open or
    // close: the poll skips its tick instead of waiting on the GUI thread, and a camera chosen
    // meanwhile is set only once the command ended.
    //
    // The command is held on the camera thread until the GUI thread is seen blocked waiting for
    // it, after the wait hook told that it is about to wait; or until the camera choice is seen
    // arriving at the library while the command still runs, which fails. A GUI thread blocked
    // without the hook having run fails at once too.
    void thePollAndACameraChoiceWaitForACameraCommand()
    {
        const pid_t guiThread = pid_t(::syscall(SYS_gettid));
        if (blockedInFutex(guiThread) < 0)
            QSKIP("the system does not tell where a thread waits (/proc/self/task/*/syscall)");
        const int a = Camera::plug(cameraNamed("Camera A", kSizesA));
        const int b = Camera::plug(cameraNamed("Camera B", kSizesB));
        STEP(makeWindow());
        int answered = m_answers.size();
        m_window->timerSlot();
        STEP(awaitOpen(answered, a));
        QCOMPARE(m_window->currentCameraName(), QStringLiteral("Camera A"));
        // Closed, so that choosing another camera has no capture to stop while the open is held.
        answered = m_answers.size();
        child<QPushButton>("scanner_closedevice")->click();
        STEP(awaitClose(answered, a));

        QSemaphore held;
        std::atomic<int> commands{0};
        std::atomic<bool> choosing{false}, hookRan{false}, arrived{false}, cleaningUp{false};
        std::atomic<bool> blockedWithoutHook{false}, neverLetGo{false};
        DeviceSeams::setCommandHook([&](const QString&) {
            if (commands++ != 0)
                return;
            held.release();
            const QDeadlineTimer deadline(30000);
            for (;;) {
                if (arrived || cleaningUp)
                    return;
                if ((hookRan || choosing) && blockedInFutex(guiThread) > 0) {
                    blockedWithoutHook = !hookRan;
                    return;
                }
                if (deadline.hasExpired()) {
                    neverLetGo = true;
                    return;
                }
                std::this_thread::yield();
            }
        });
        int waits = 0;
        DeviceSeams::setWaitHook([&] {
            ++waits;
            hookRan = true;
        });
        const auto unhook = qScopeGuard([this, &cleaningUp] {
            cleaningUp = true;
            removeCommandHooks();
        });
        int polls = 0;
        DeviceSeams::setCameraListHook([&](const QStringList& listed) {
            ++polls;
            return listed;
        });

        answered = m_answers.size();
        child<QPushButton>("scanner_opendevice")->click();
        QVERIFY2(held.tryAcquire(1, 30000), "the open did not reach the camera thread within 30 s");
        m_window->timerSlot();
        QCOMPARE(polls, 0);
        QCOMPARE(waits, 0);

        // The chosen camera's sizes arrive once the library has set it, and first empty the size
        // box (before any new command starts): the open must have ended by then.
        int sizesArrived = 0;
        bool commandRanThen = false;
        QComboBox* sizes = child<QComboBox>("scanner_imagesize");
        QVERIFY(sizes->count() > 0);
        const auto connection = connect(sizes, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                                        [&](int index) {
                                            if (index < 0 && sizesArrived++ == 0) {
                                                commandRanThen = m_window->cameraOperation()->isRunning();
                                                arrived = true;
                                            }
                                        });
        choosing = true;
        child<QComboBox>("scanner_device")->setCurrentIndex(1);
        disconnect(connection);
        QVERIFY2(!neverLetGo, "the GUI thread neither waited for the open nor set the camera within 30 s");
        QVERIFY2(!blockedWithoutHook, "the GUI thread waited for the open without the wait hook");
        QCOMPARE(sizesArrived, 1);
        QVERIFY2(!commandRanThen, "the camera was set while the open still ran");
        QCOMPARE(waits, 1);
        QCOMPARE(m_window->currentCameraName(), QStringLiteral("Camera B"));
        STEP(awaitOpen(answered, b));
        QVERIFY2(sameSize(Camera::currentSize(b), 1024, 768), state(b).constData());
        QCOMPARE(QStringList(m_answers.mid(answered)), QStringList({"open:ok", "open:ok"}));
        // With no command running the poll asks the library again.
        const int pollsBefore = polls;
        m_window->timerSlot();
        QCOMPARE(polls, pollsBefore + 1);
    }

    // A text without "x" opens nothing; a text with nothing after its "x" asks for height 0.
    void resolutionTexts_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QSize>("chosen");
        QTest::newRow("no x") << "1280" << QStringList({"1280"}) << false << QSize(1280, 720);
        QTest::newRow("empty height") << "800x" << QStringList({"800x"}) << true << QSize(800, 0);
        QTest::newRow("no number") << "wide x high,640x480" << QStringList({"wide x high", "640x480"})
                                   << true << QSize(0, 0);
        QTest::newRow("empty parts kept") << ",640x480" << QStringList({"", "640x480"}) << false
                                          << QSize(1280, 720);
        QTest::newRow("empty list") << "" << QStringList({"1280x720", "800x600", "640x480"}) << false
                                    << QSize(1280, 720);
    }
    void resolutionTexts()
    {
        QFETCH(QString, list);
        QFETCH(QStringList, items);
        QFETCH(bool, opens);
        QFETCH(QSize, chosen);
        int a = 0;
        STEP(openOnCameraA(&a));
        child<QRadioButton>("scanner_cuttype_auto")->click();
        QCOMPARE(m_window->device()->GetCutType(), 1);

        const int answered = m_answers.size();
        m_window->applyResolutionList(list.toStdString());
        QCOMPARE(itemsOf(child<QComboBox>("scanner_imagesize")), items);
        QCOMPARE(m_window->chosenCameraSize(), chosen);
        // Opening disables the camera combo at once; nothing else does.
        QCOMPARE(!child("scanner_device")->isEnabled(), opens);
        if (!list.isEmpty()) {
            // A new list forces the no-cut mode, in the library too.
            QVERIFY(child<QRadioButton>("scanner_cuttype_no")->isChecked());
            QCOMPARE(m_window->cutType(), 0);
            QCOMPARE(m_window->device()->GetCutType(), 0);
        }
        // The camera answers every open, whatever the size asked (the library falls back to its
        // widest size for one it does not offer).
        if (opens) {
            STEP(awaitOpen(answered, a));
            QVERIFY2(sameSize(Camera::currentSize(a), 1280, 720), state(a).constData());
        } else {
            STEP(expectNoCommand(answered));
            QVERIFY2(looksOpen(), state().constData());
        }
    }

    // ---- options -----------------------------------------------------------------------------

    void brightnessSteps()
    {
        int a = 0;
        STEP(openOnCameraA(&a));
        QList<int> steps;
        for (int i = 0; i < 8; ++i) {
            child<QPushButton>("scanner_bright")->click();
            steps << m_window->brightnessStep();
        }
        QCOMPARE(steps, QList<int>({30, 60, 90, 120, -60, -30, 0, 30}));

        // With the camera closed the step stays.
        const int answered = m_answers.size();
        child<QPushButton>("scanner_closedevice")->click();
        STEP(awaitClose(answered, a));
        m_window->on_scanner_bright_clicked();
        QCOMPARE(m_window->brightnessStep(), 30);
    }

    void optionsReachTheLibrary()
    {
        int a = 0;
        STEP(openOnCameraA(&a));
        QorVistolenDev* dev = m_window->device();
        child<QRadioButton>("scanner_cuttype_manual")->click();
        QCOMPARE(m_window->cutType(), 2);
        QCOMPARE(dev->GetCutType(), 2);
        child<QRadioButton>("scanner_cuttype_auto")->click();
        QCOMPARE(m_window->cutType(), 1);
        QCOMPARE(dev->GetCutType(), 1);
        child<QRadioButton>("scanner_cuttype_no")->click();
        QCOMPARE(dev->GetCutType(), 0);

        child<QCheckBox>("scanner_delbgcolor")->click();
        child<QCheckBox>("scanner_delnoise")->click();
        QCOMPARE(dev->GetDelBgColor(), child<QCheckBox>("scanner_delbgcolor")->isChecked() ? 1 : 0);
        QCOMPARE(dev->GetDelNoise(), child<QCheckBox>("scanner_delnoise")->isChecked() ? 1 : 0);
        child<QCheckBox>("scanner_delblackedge")->click();
        QCOMPARE(dev->GetDelBlackEdge(),
                 child<QCheckBox>("scanner_delblackedge")->isChecked() ? 1 : 0);
        child<QCheckBox>("scanner_filter2d")->click();
        QCOMPARE(dev->GetDelFilter2d(), child<QCheckBox>("scanner_filter2d")->isChecked() ? 1 : 0);
    }

    // A picture folder chosen in the window is kept in "config.ini" and reaches the library: the
    // next capture is saved there and nowhere else.
    void aFolderChangeReachesTheLibrary()
    {
        int a = 0;
        STEP(openOnCameraA(&a));
        const QString before = m_window->picturePath();
        const QString chosen = QDir::currentPath() + QStringLiteral("/new pictures #1 100%");
        QVERIFY(QDir().mkpath(chosen));
        QList<UiSeams::FileDialogRequest> requests;
        UiSeams::setFileDialogHook([&](const UiSeams::FileDialogRequest& request) {
            requests << request;
            return QStringList({chosen});
        });
        child<QPushButton>("btnChangeDirectory")->click();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.at(0).kind, UiSeams::FileDialogRequest::ExistingDirectory);
        QCOMPARE(QSettings(QDir::currentPath() + QStringLiteral("/config.ini"), QSettings::IniFormat)
                     .value(QStringLiteral("PicPath"))
                     .toString(),
                 chosen + QLatin1Char('/'));

        auto* list = child<QListWidget>("listwidget_picture");
        const int listed = list->count();
        QVERIFY(Camera::waitDelivered(a, 2, 60000));
        child<QPushButton>("scanner_capture")->click();
        QVERIFY2(QTest::qWaitFor([&] { return list->count() > listed; }, 60000),
                 "no answer to the capture within 60 s");
        QVERIFY(!overlayShown());
        QCOMPARE(list->count(), listed + 1);
        const QString saved = list->item(list->count() - 1)->data(Qt::UserRole).toString();
        QCOMPARE(QFileInfo(saved).absolutePath(), chosen);
        QVERIFY(QFileInfo(saved).size() > 0);
        QCOMPARE(QDir(chosen).entryList(QDir::Files | QDir::Hidden),
                 QStringList({QFileInfo(saved).fileName()}));
        if (QFileInfo(chosen).canonicalFilePath() != QFileInfo(before).canonicalFilePath())
            QCOMPARE(QDir(before).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    void aLanguageChangeResetsFormatColourAndDpi()
    {
        int a = 0;
        STEP(openOnCameraA(&a));
        QorVistolenDev* dev = m_window->device();
        child<QComboBox>("scanner_formattype")->setCurrentIndex(2);
        child<QComboBox>("scanner_colortype")->setCurrentIndex(1);
        child<QComboBox>("scanner_dpi")->setCurrentIndex(3);
        QCOMPARE(dev->GetFormatType(), 2);
        QCOMPARE(dev->GetColorType(), 1);
        QCOMPARE(dev->GetDpi(), 400);

        const QString colourBefore = child<QComboBox>("scanner_colortype")->itemText(0);
        m_window->findChild<QAction*>(QStringLiteral("actionLangDe"))->trigger();
        // The window retranslates its form on the language change event it was sent.
        STEP(runQueued());
        QVERIFY(child<QComboBox>("scanner_colortype")->itemText(0) != colourBefore);
        QCOMPARE(dev->GetFormatType(), 0);
        QCOMPARE(dev->GetColorType(), 0);
        QCOMPARE(dev->GetDpi(), 100);
        // The camera and its size are untouched.
        QVERIFY(looksOpen());
        QCOMPARE(m_window->chosenCameraSize(), QSize(1280, 720));
    }

    // ---- the library's answers ---------------------------------------------------------------

    // Every kind of record, from a window with the overlay shown and every device control on
    // (the open button too), so that each change shows. "<picture>" stands for a saved capture.
    void theResultCallback_data()
    {
        QTest::addColumn<bool>("closing");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("overlay");     // still shown afterwards
        QTest::addColumn<QString>("controls"); // "on", "off" or "untouched"
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<QStringList>("sizes"); // scanner_imagesize afterwards
        QTest::addColumn<int>("pictures");      // items in the list afterwards

        const QStringList none;
        auto row = [&](const char* name, bool closing, const char* type, const char* command,
                       int code, const char* result, const char* message, bool overlay,
                       const char* controls, QStringList boxes, QStringList sizes = {},
                       int pictures = 0) {
            QTest::newRow(name) << closing << type << command << code << result << message
                                << overlay << controls << boxes << sizes << pictures;
        };
        row("text exportocr", false, "text", "exportocr", 0, "", "said", false, "untouched",
            {"info:said"});
        row("text other", false, "text", "note", 0, "", "said", true, "untouched", {"info:said"});
        row("opendevice", false, "operate", "opendevice", 0, "", "", false, "on", none);
        row("closedevice", false, "operate", "closedevice", 0, "", "", false, "off", none);
        // The list is applied; opening finds no camera in the device combo and goes no further.
        row("setresolutions", false, "operate", "setresolutions", 0, "", "1280x720,640x480", true,
            "opening", none, {"1280x720", "640x480"});
        row("setresolutions empty", false, "operate", "setresolutions", 0, "", "", true,
            "untouched", none);
        row("devicefailed", false, "operate", "devicefailed", 0, "", "no camera", false, "off",
            {"info:no camera"});
        row("operate other", false, "operate", "Opendevice", 0, "", "", true, "untouched", none);
        // No camera is open here: a request's answer takes the overlay away and leaves the closed
        // look (with a camera, the controls come back on; the fault tests show both).
        row("capture", false, "takecapture", "capture", 0, "<picture>", "", false, "off", none, {},
            1);
        row("capture failed", false, "takecapture", "capture", 1, "", "", false, "off",
            {"warn:Export failed!"});
        row("capture exportocr", false, "takecapture", "exportocr", 0, "<picture>", "", false, "off",
            none);
        row("capture other", false, "takecapture", "Capture", 0, "<picture>", "", false, "off",
            none);
        row("barcode", false, "barorqrcode", "barcode", 0, "5901234123457", "", false, "off",
            {"copy:5901234123457"});
        row("barcode missed", false, "barorqrcode", "barcode", 1, "", "", false, "off",
            {"warn:Sorry, Barcode not detected!"});
        row("qrcode", false, "barorqrcode", "qrcode", 0, "<b>bold</b> 码", "", false, "off",
            {"copy:<b>bold</b> 码"});
        row("qrcode missed", false, "barorqrcode", "qrcode", 1, "", "", false, "off",
            {"warn:Sorry, QR code not detected!"});
        row("code other", false, "barorqrcode", "ean", 0, "1", "", false, "off", none);
        row("exportocr", false, "exportocr", "", 0, "", "recognised text", false, "off",
            {"ocr:recognised text"});
        row("exportocr failed", false, "exportocr", "", 1, "", "service down", false, "off",
            {"info:service down"});
        row("recordtime", false, "recordtime", "", 0, "", "", true, "untouched", none);
        row("videoview", false, "videoview", "", 0, "", "", true, "untouched", none);
        row("unknown type", false, "Operate", "opendevice", 0, "", "", true, "untouched", none);

        // While the window closes, nothing reaches it.
        row("closing text", true, "text", "exportocr", 0, "", "said", true, "untouched", none);
        row("closing opendevice", true, "operate", "opendevice", 0, "", "", true, "untouched",
            none);
        row("closing setresolutions", true, "operate", "setresolutions", 0, "", "640x480", true,
            "untouched", none);
        row("closing capture", true, "takecapture", "capture", 0, "<picture>", "", true,
            "untouched", none);
        row("closing code", true, "barorqrcode", "qrcode", 0, "x", "", true, "untouched", none);
        row("closing exportocr", true, "exportocr", "", 0, "", "text", true, "untouched", none);
    }
    void theResultCallback()
    {
        QFETCH(bool, closing);
        QFETCH(QString, type);
        QFETCH(QString, command);
        QFETCH(int, code);
        QFETCH(QString, result);
        QFETCH(QString, message);
        QFETCH(bool, overlay);
        QFETCH(QString, controls);
        QFETCH(QStringList, boxes);
        QFETCH(QStringList, sizes);
        QFETCH(int, pictures);

        // No camera: the records come from the test alone.
        STEP(makeWindow());
        const QString picture = QDir::current().absoluteFilePath(QStringLiteral("page.jpg"));
        QImage page(400, 300, QImage::Format_RGB888);
        page.fill(Qt::white);
        QVERIFY(page.save(picture));
        result.replace(QStringLiteral("<picture>"), picture);

        for (QWidget* control : {child("scanner_opendevice"), child("scanner_closedevice"),
                                 child("scanner_capture"), child("scanner_qrcode")})
            control->setEnabled(true);
        m_window->showLoading(true, QStringLiteral("busy"));
        qvtest::BoxRecorder recorder;

        ScannerCb record;
        record.type = type.toStdString();
        record.command = command.toStdString();
        record.code = code;
        record.result = result.toStdString();
        record.message = message.toStdString();
        g_isClosing = closing;
        scannerResultCallback(&record);
        g_isClosing = false;

        QCOMPARE(overlayShown(), overlay);
        const bool open = child("scanner_opendevice")->isEnabled();
        const bool close = child("scanner_closedevice")->isEnabled();
        if (controls == QLatin1String("on")) {
            QVERIFY(!open && close);
            QVERIFY(child("scanner_capture")->isEnabled());
        } else if (controls == QLatin1String("off")) {
            QVERIFY(open && !close);
        } else if (controls == QLatin1String("opening")) {
            QVERIFY(!open && close);
            QVERIFY(!child("scanner_imagesize")->isEnabled());
        } else {
            QVERIFY(open && close);
        }
        QCOMPARE(recorder.shown, boxes);
        QCOMPARE(itemsOf(child<QComboBox>("scanner_imagesize")), sizes);
        QCOMPARE(child<QListWidget>("listwidget_picture")->count(), pictures);
        if (pictures > 0) {
            QCOMPARE(child<QListWidget>("listwidget_picture")->item(0)->data(Qt::UserRole).toString(),
                     picture);
        }
        QVERIFY(QFile::exists(picture));
    }

    // The answers to the library's own exports of a saved picture: the picture moves into the
    // chosen file, or becomes a one-page PDF and goes; it stays whenever that fails, and a name
    // that is the picture itself under another spelling never harms it.
    void theSavedPictureExports_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("answer"); // "<cwd>" stands for the working folder
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<bool>("pictureKept");
        QTest::addColumn<QString>("written");
        QTest::addColumn<int>("diskLeft"); // file-size limit in bytes; 0: none
        QTest::newRow("pdf") << "exportpdf" << "<cwd>/docs/out.pdf"
                             << QStringList({"info:Export succeeded"}) << false
                             << "<cwd>/docs/out.pdf" << 0;
        QTest::newRow("pdf into a missing folder")
            << "exportpdf" << "<cwd>/nowhere/out.pdf" << QStringList({"error:Export failed"})
            << true << "" << 0;
        QTest::newRow("pdf onto the picture spelt otherwise")
            << "exportpdf" << "<cwd>/docs/../pics/./page.jpg" << QStringList() << true << "" << 0;
        // The disk fills up while the document is written: the picture is kept.
        QTest::newRow("pdf onto a full disk")
            << "exportpdf" << "<cwd>/docs/out.pdf" << QStringList({"error:Export failed"}) << true
            << "" << 1024;
        QTest::newRow("pdf cancelled") << "exportpdf" << "" << QStringList() << true << "" << 0;
        QTest::newRow("image") << "exportimg" << "<cwd>/docs/moved.jpg"
                               << QStringList({"info:Export succeeded"}) << false
                               << "<cwd>/docs/moved.jpg" << 0;
        QTest::newRow("image onto a taken name")
            << "exportimg" << "<cwd>/docs/taken.jpg" << QStringList({"error:Export failed"})
            << true << "" << 0;
        QTest::newRow("image onto the picture spelt otherwise")
            << "exportimg" << "<cwd>//pics/page.jpg" << QStringList({"info:Export succeeded"})
            << true << "" << 0;
        QTest::newRow("image cancelled") << "exportimg" << "" << QStringList() << true << "" << 0;
    }
    void theSavedPictureExports()
    {
        QFETCH(QString, op);
        QFETCH(QString, answer);
        QFETCH(QStringList, boxes);
        QFETCH(bool, pictureKept);
        QFETCH(QString, written);
        QFETCH(int, diskLeft);
        const QString cwd = QDir::currentPath();
        answer.replace(QStringLiteral("<cwd>"), cwd);
        written.replace(QStringLiteral("<cwd>"), cwd);
        QVERIFY(QDir().mkpath(QStringLiteral("pics")));
        QVERIFY(QDir().mkpath(QStringLiteral("docs")));
        const QString picture = cwd + QStringLiteral("/pics/page.jpg");
        QImage page(640, 480, QImage::Format_RGB888);
        page.fill(Qt::darkCyan);
        QVERIFY(page.save(picture, nullptr, 90));
        const QByteArray pictureBytes = [&] {
            QFile file(picture);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();
        const QByteArray taken("taken");
        {
            QFile file(QStringLiteral("docs/taken.jpg"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(taken);
        }
        STEP(makeWindow());

        QList<UiSeams::FileDialogRequest> requests;
        UiSeams::setFileDialogHook([&](const UiSeams::FileDialogRequest& request) {
            requests << request;
            return answer.isEmpty() ? QStringList() : QStringList({answer});
        });
        qvtest::BoxRecorder recorder;
        {
            std::unique_ptr<qvtest::FileSizeLimit> limit;
            if (diskLeft > 0) {
                limit.reset(new qvtest::FileSizeLimit(rlim_t(diskLeft)));
                QVERIFY(limit->ok());
            }
            m_window->takeCaptureSlot(op, picture);
        }

        QCOMPARE(requests.size(), 1);
        const bool pdf = op == QLatin1String("exportpdf");
        QCOMPARE(requests.at(0).kind, UiSeams::FileDialogRequest::SaveFile);
        QCOMPARE(requests.at(0).caption, pdf ? QStringLiteral("Export PDF")
                                             : QStringLiteral("Export the picture"));
        QCOMPARE(requests.at(0).dir, cwd + (pdf ? QStringLiteral("/pics/page.pdf")
                                                : QStringLiteral("/pics/page.jpg")));
        QCOMPARE(requests.at(0).filter, pdf ? QStringLiteral("*.pdf") : QStringLiteral("*.jpg"));
        QCOMPARE(recorder.shown, boxes);
        QCOMPARE(QFile::exists(picture), pictureKept);
        if (pictureKept) {
            QFile file(picture);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), pictureBytes);
        }
        QFile taker(QStringLiteral("docs/taken.jpg"));
        QVERIFY(taker.open(QIODevice::ReadOnly));
        QCOMPARE(taker.readAll(), taken);
        if (!written.isEmpty()) {
            QFile file(written);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            QCOMPARE(bytes.startsWith("%PDF-"), pdf);
            if (!pdf)
                QCOMPARE(bytes, pictureBytes);
        }
        // Nothing else appears beside the picture or the documents.
        QStringList expectedDocs = {"taken.jpg"};
        if (!written.isEmpty())
            expectedDocs << QFileInfo(written).fileName();
        expectedDocs.sort();
        QCOMPARE(QDir(QStringLiteral("docs")).entryList(QDir::Files | QDir::Hidden, QDir::Name),
                 expectedDocs);
        m_window->settings()->sync();
        if (!answer.isEmpty()) {
            QCOMPARE(m_window->settings()->value(QStringLiteral("LastFilePath")).toString(),
                     QFileInfo(answer).absolutePath() + QLatin1Char('/'));
        }

        // A picture that is gone by the time of the answer opens no dialog.
        QVERIFY(!QFile::exists(cwd + QStringLiteral("/pics/gone.jpg")));
        m_window->takeCaptureSlot(op, cwd + QStringLiteral("/pics/gone.jpg"));
        QCOMPARE(requests.size(), 1);
    }
};

QV_TEST_MAIN(TestDeviceControl)
#include "tst_devicecontrol.moc"
