// Faults from outside, driven through the exported class with the virtual camera: a camera
// unplugged while it streams, a picture folder that cannot take the picture, an encoder module
// that is missing, and a text-recognition
// service that refuses, stalls, dribbles or floods. Each fault must end in the answer the program
// waits for and leave the library working.

#include "QorVistolenDev.h"

#include "capture/platform/Backend.h"
#include "capture/platform/Faults.h"
#include "codecs/EncoderSearchInstall.h"
#include "capture/platform/virtual/VirtualCamera.h"
#include "preview/VideoLabelView.h"
#include "upload/ALPostFile.h"

#include "LoopbackHttpServer.h"
#include "DeviceTestHost.h"
#include "LockedFolder.h"
#include "ProcessMemory.h"
#include "QvTest.h"

#include <QImageReader>
#include <QProcess>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTextCodec>
#include <QVBoxLayout>

#include <chrono>
#include <functional>
#include <future>


using namespace vcap;

namespace {

// The records the library sent, in order, as plain values.
struct Answer
{
    QString type;
    int code = -1;
    QString result;
    QString message;
};

QList<Answer> g_answers;

void keepAnswer(ScannerCb* cb)
{
    g_answers.append({QString::fromStdString(cb->type), cb->code, QString::fromUtf8(cb->result.c_str()),
                      QString::fromUtf8(cb->message.c_str())});
}

// Keeps the event loop going until the first record of `type` is there and hands it over; an
// answer with an empty type when none came within `timeoutMs`.
Answer nextAnswer(const QString& type, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    do {
        for (int i = 0; i < g_answers.size(); ++i) {
            if (g_answers.at(i).type == type)
                return g_answers.takeAt(i);
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    } while (!deadline.hasExpired());
    return Answer{};
}

int answersOfType(const QString& type)
{
    return int(std::count_if(g_answers.cbegin(), g_answers.cend(), [&](const Answer& a) { return a.type == type; }));
}

// Sets an environment variable for one scope and takes it away again, whatever way the scope ends.
class ScopedEnv
{
public:
    ScopedEnv(const char* name, const QByteArray& value)
        : m_name(name)
    {
        qputenv(name, value);
    }
    ~ScopedEnv() { qunsetenv(m_name); }

private:
    const char* m_name;
};

enum class FolderFault { Missing, PlainFile, ReadOnly };
enum class ServiceFault { Refuses, Stalls, SlowPieces, PiecesPastTheTimeOut, Flood, ErrorPage };

// Short enough to keep the test quick, long enough for a 640 x 480 page to go through the
// loopback device many times over.
constexpr int kOcrTimeoutMs = 2000;
// The time-out of the answer that must succeed: far beyond its pauses, so that a busy machine
// cannot turn it into a time-out.
constexpr int kGenerousOcrTimeoutMs = 30000;
// Beyond the time-out, the wait also covers saving the page and starting the upload.
constexpr int kAnswerWaitMs = kGenerousOcrTimeoutMs + 30000;

} // namespace

Q_DECLARE_METATYPE(FolderFault)
Q_DECLARE_METATYPE(ServiceFault)

class TestDeviceFaults : public QObject
{
    Q_OBJECT

    QorVistolenDev* dev = nullptr;
    QWidget window;
    VideoLabelView* preview = nullptr;
    VirtualCameraHub& hub = VirtualCameraHub::instance();
    int documentCamera = 0;
    QString goodFolder;

    // Runs a camera command on a thread of its own, as the program's camera thread does, while
    // this thread keeps serving events. A command that never ends stops the whole run.
    template <class F>
    auto onCameraThread(F command)
    {
        auto done = std::async(std::launch::async, command);
        QDeadlineTimer deadline(30000);
        while (done.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            if (deadline.hasExpired()) {
                qCritical("a camera command did not finish");
                std::_Exit(1);
            }
        }
        return done.get();
    }

    bool open(int index) { return onCameraThread([=] { return dev->openCamera(index, 640, 480); }); }

    // Starts `call` on a thread of its own while a camera command is held in its middle, and
    // answers once the call has found the capture manager's lock taken and waits for it. Otherwise
    // it answers what happened instead: the call ended, or `gotThrough` saw it past the lock.
    template <class Call>
    QByteArray heldOff(std::future<decltype(std::declval<Call>()())>& running, Call call,
                       const std::function<bool()>& gotThrough = {})
    {
        Faults::hold(FaultStep::CommandLockWait);
        running = std::async(std::launch::async, std::move(call));
        const QDeadlineTimer deadline(30000);
        while (!Faults::waitHeld(FaultStep::CommandLockWait, 10)) {
            if (running.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
                return "ended while the command was held";
            if (gotThrough && gotThrough())
                return "got past the lock while the command was held";
            if (deadline.hasExpired())
                return "neither waited for the lock nor got past it";
        }
        Faults::release(FaultStep::CommandLockWait);
        return QByteArray();
    }

    // Whether `more` frames reach the camera's branch and a new picture reaches the preview.
    bool framesArrive(int handle, int more)
    {
        const qint64 shown = preview->shownPixmap().cacheKey();
        const int target = hub.delivered(handle) + more;
        QDeadlineTimer deadline(60000);
        while (!deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            if (hub.delivered(handle) >= target && preview->shownPixmap().cacheKey() != shown)
                return true;
        }
        return false;
    }

    // The document camera selected, open and streaming.
    void streamDocumentCamera()
    {
        QVERIFY(dev->getCameraList().contains(QStringLiteral("Virtual Document Camera")));
        dev->setCamera("Virtual Document Camera", 0);
        QVERIFY(open(0));
        QVERIFY(framesArrive(documentCamera, 2));
        g_answers.clear();
    }

private slots:
    void initTestCase()
    {
        qvtest::DeviceHost host;
        QVERIFY(qvtest::startDeviceHost(host, window, &keepAnswer, "pictures"));
        dev = host.dev;
        preview = host.preview;
        documentCamera = host.camera;
        goodFolder = host.folder;
    }

    void init() { streamDocumentCamera(); }

    // A failed test leaves the cameras as the next one expects them: the document camera alone.
    void cleanup()
    {
        bool documentCameraPlugged = false;
        for (int handle : hub.handles()) {
            if (handle == documentCamera)
                documentCameraPlugged = true;
            else
                hub.unplug(handle);
        }
        // A camera plugged in again is a new one to the library's next poll.
        if (!documentCameraPlugged)
            documentCamera = hub.plug(VirtualCameraSetup::documentCamera());
    }

    void unpluggedWhileStreaming_data()
    {
        QTest::addColumn<bool>("onlyCamera");
        QTest::newRow("the only camera") << true;
        QTest::newRow("one of two cameras") << false;
    }

    // Unplugged and plugged in again, a few times over: the next poll sees each change and the
    // camera opens and streams again.
    void unpluggedWhileStreaming()
    {
        QFETCH(bool, onlyCamera);
        VirtualCameraSetup setup = VirtualCameraSetup::documentCamera();
        if (!onlyCamera) {
            setup = VirtualCameraSetup{};
            setup.description = std::wstring(L"Second Camera");
            setup.capabilities = {{MEDIASUBTYPE_MJPG, 640, 480}};
            setup.framesPerSecond = 30;
        }
        const QString name = QString::fromStdWString(*setup.description);
        const QStringList without = onlyCamera ? QStringList{} : QStringList{"Virtual Document Camera"};
        const QStringList with = without + QStringList{name};
        const int index = int(without.size());

        int handle = onlyCamera ? documentCamera : hub.plug(setup);
        for (int round = 0; round < 3; ++round) {
            QCOMPARE(dev->getCameraList(), with);
            dev->setCamera(name.toStdString(), index);
            QVERIFY(open(index));
            QVERIFY2(framesArrive(handle, 3), qPrintable(QString("round %1").arg(round)));

            QVERIFY(hub.unplug(handle));
            QCOMPARE(dev->getCameraList(), without);
            QVERIFY(!dev->isCameraOpen());

            handle = hub.plug(setup);
        }
        QCOMPARE(dev->getCameraList(), with);
        dev->setCamera(name.toStdString(), index);
        QVERIFY(open(index));
        QVERIFY(framesArrive(handle, 3));
        if (onlyCamera) {
            documentCamera = handle;
        } else {
            QVERIFY(onCameraThread([this] { return dev->closeCamera(); }));
            hub.unplug(handle);
        }
    }

    void aCameraCommandHoldsOffThePollAndACameraChoice_data()
    {
        QTest::addColumn<bool>("opening");
        QTest::newRow("an open, between its camera and its size") << true;
        QTest::newRow("a camera choice, between its camera and its size list") << false;
    }

    // A camera command held where it has made its camera current and holds no lock but the
    // command lock: a poll and another camera choice started meanwhile find that lock taken and
    // wait, and each gets its whole answer once the command has ended.
    void aCameraCommandHoldsOffThePollAndACameraChoice()
    {
        QFETCH(bool, opening);
        const FaultStep step = opening ? FaultStep::ChooseSize : FaultStep::ListSizes;
        std::future<bool> command;
        std::future<QStringList> polling;
        std::future<std::string> choosing;
        // Declared after the futures, so it goes first: a failed check lets the held threads go
        // before the futures wait for them.
        const auto releaseHolds = qScopeGuard([] { Faults::clear(); });

        Faults::hold(step);
        if (opening)
            command = std::async(std::launch::async, [this] { return dev->openCamera(0, 1280, 720); });
        else
            command = std::async(std::launch::async, [this] { return !dev->getResolution(std::string(), 0).empty(); });
        QVERIFY2(Faults::waitHeld(step, 30000), "the command never reached its middle");

        QByteArray missed = heldOff(polling, [this] { return dev->getCameraList(); });
        QVERIFY2(missed.isEmpty(), ("the poll " + missed).constData());
        missed = heldOff(choosing, [this] { return dev->getResolution(std::string(), 0); });
        QVERIFY2(missed.isEmpty(), ("the camera choice " + missed).constData());

        Faults::release(step);
        for (const std::future_status status : {command.wait_for(std::chrono::seconds(30)),
                                                 polling.wait_for(std::chrono::seconds(30)),
                                                 choosing.wait_for(std::chrono::seconds(30))})
            QVERIFY2(status == std::future_status::ready, "a camera call never ended");
        QVERIFY(command.get());
        QCOMPARE(polling.get(), QStringList{QStringLiteral("Virtual Document Camera")});
        const std::string sizes = choosing.get();
        QVERIFY2(QString::fromStdString(sizes).split(',').contains(QStringLiteral("1280x720")), sizes.c_str());
    }

    void camerasChangeWhileAnOpenRuns_data()
    {
        QTest::addColumn<bool>("unplugAsked");
        QTest::newRow("another camera plugged in") << false;
        QTest::newRow("the asked camera unplugged") << true;
    }

    // An open held in its middle while cameras come and go and a poll asks for the list: the poll
    // waits for the whole open, so the camera started is the one asked for at the size asked for,
    // or, when that camera went, the open answers failure and no other camera starts.
    void camerasChangeWhileAnOpenRuns()
    {
        QFETCH(bool, unplugAsked);
        VirtualCameraSetup setup;
        setup.description = std::wstring(L"Second Camera");
        setup.capabilities = {{MEDIASUBTYPE_MJPG, 640, 480}};
        QStringList before{QStringLiteral("Virtual Document Camera")};
        int second = 0;
        if (unplugAsked) {
            second = hub.plug(setup);
            before << QStringLiteral("Second Camera");
            QCOMPARE(dev->getCameraList(), before);
            dev->setCamera("Virtual Document Camera", 0);
        }
        const int deliveredBefore = hub.delivered(documentCamera);
        // Counted from here: the poll above ran the new graph's branches for a moment before it
        // stopped them, as every rebuild does.
        const int secondBefore = hub.delivered(second);

        std::future<bool> opening;
        std::future<QStringList> polling;
        // Declared after the futures, so it goes first: a failed check lets the held threads go
        // before the futures wait for them.
        const auto releaseHolds = qScopeGuard([] { Faults::clear(); });

        Faults::hold(FaultStep::ChooseSize);
        opening = std::async(std::launch::async, [this] { return dev->openCamera(0, 1280, 720); });
        QVERIFY2(Faults::waitHeld(FaultStep::ChooseSize, 30000), "the open never chose its size");
        QStringList after{QStringLiteral("Virtual Document Camera"), QStringLiteral("Second Camera")};
        if (unplugAsked) {
            QVERIFY(hub.unplug(documentCamera));
            after.removeFirst();
        } else {
            second = hub.plug(setup);
        }
        // The poll is held where it starts counting, so the camera can be looked at between the
        // end of the open and the poll's rebuild of the list (which stops every camera).
        Faults::hold(FaultStep::SystemDeviceEnum);
        const QByteArray missed = heldOff(polling, [this] { return dev->getCameraList(); },
                                          [] { return Faults::waitHeld(FaultStep::SystemDeviceEnum, 0); });
        QVERIFY2(missed.isEmpty(), ("the poll " + missed).constData());
        Faults::release(FaultStep::ChooseSize);
        QVERIFY2(opening.wait_for(std::chrono::seconds(30)) == std::future_status::ready,
                 "the open waited for the poll");
        const bool opened = opening.get();
        QVERIFY2(Faults::waitHeld(FaultStep::SystemDeviceEnum, 30000), "the poll never ran");

        if (unplugAsked) {
            QVERIFY(!opened);
        } else {
            QVERIFY(opened);
            QCOMPARE(hub.currentSize(documentCamera), QSize(1280, 720));
            QVERIFY(hub.waitDelivered(documentCamera, deliveredBefore + 2, 30000));
        }
        // The other camera never streamed.
        QCOMPARE(hub.delivered(second), secondBefore);

        Faults::release(FaultStep::SystemDeviceEnum);
        QVERIFY(polling.wait_for(std::chrono::seconds(30)) == std::future_status::ready);
        QCOMPARE(polling.get(), after);
    }

    void pictureFolderUnusable_data()
    {
        QTest::addColumn<FolderFault>("fault");
        QTest::newRow("missing") << FolderFault::Missing;
        QTest::newRow("a plain file in its place") << FolderFault::PlainFile;
        QTest::newRow("read-only") << FolderFault::ReadOnly;
    }

    // The capture answers with a failure record and writes nothing; the next capture into a good
    // folder works.
    void pictureFolderUnusable()
    {
        QFETCH(FolderFault, fault);
        QTemporaryDir base;
        QVERIFY(base.isValid());
        const QString folder = base.filePath(QStringLiteral("pictures"));
        std::unique_ptr<qvtest::LockedFolder> lock;
        switch (fault) {
        case FolderFault::Missing:
            break;
        case FolderFault::PlainFile: {
            QFile file(folder);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("not a folder");
            break;
        }
        case FolderFault::ReadOnly:
            lock = std::make_unique<qvtest::LockedFolder>(folder);
            if (!lock->locked())
                QSKIP("this file system cannot make a folder read-only for this user (chattr +i failed)");
            break;
        }

        dev->setPicPath((folder + "/").toStdString());
        dev->SetCapture();
        const Answer failed = nextAnswer(QStringLiteral("takecapture"), 60000);
        dev->setPicPath(goodFolder.toStdString());
        QCOMPARE(failed.type, QStringLiteral("takecapture"));
        QCOMPARE(failed.code, 1);
        QVERIFY2(failed.result.isEmpty(), qPrintable(failed.result));

        switch (fault) {
        case FolderFault::Missing:
            QVERIFY(!QFileInfo::exists(folder));
            break;
        case FolderFault::PlainFile: {
            QFile file(folder);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), QByteArray("not a folder"));
            break;
        }
        case FolderFault::ReadOnly:
            QVERIFY(QDir(folder).isEmpty());
            break;
        }

        // Nothing else broke: the camera streams and the next capture is saved.
        QVERIFY(framesArrive(documentCamera, 2));
        dev->SetCapture();
        const Answer saved = nextAnswer(QStringLiteral("takecapture"), 60000);
        QCOMPARE(saved.code, 0);
        QVERIFY2(saved.result.startsWith(goodFolder), qPrintable(saved.result));
        QCOMPARE(QImageReader(saved.result).size(), QSize(640, 480));
        QCOMPARE(answersOfType(QStringLiteral("takecapture")), 0);
    }

    // Without its encoder module the library answers a capture as it answers a failed write,
    // names the module's path in the log once, and writes nothing; with the module back, the
    // next capture is saved.
    void encoderModuleMissing()
    {
        static QStringList messages;
        messages.clear();
        static QtMessageHandler previous = nullptr;
        previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
            messages << text;
            previous(type, context, text);
        });
        struct Restore
        {
            ~Restore()
            {
                qInstallMessageHandler(previous);
                qv::codecs::resetEncoderModulePaths();
            }
        } restore;
        const QString missing = QDir::current().absoluteFilePath(QStringLiteral("no-module/libQorVistolenCodecs.so"));
        qv::codecs::setEncoderModulePaths({QFile::encodeName(missing).toStdString()});
        const QStringList before = QDir(goodFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

        for (int round = 0; round < 2; ++round) {
            dev->SetCapture();
            const Answer failed = nextAnswer(QStringLiteral("takecapture"), 60000);
            QCOMPARE(failed.type, QStringLiteral("takecapture"));
            QCOMPARE(failed.code, 1);
            QVERIFY2(failed.result.isEmpty(), qPrintable(failed.result));
            QVERIFY(framesArrive(documentCamera, 2));
        }
        QCOMPARE(QDir(goodFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
        QCOMPARE(messages.filter(missing).size(), 1);

        qv::codecs::resetEncoderModulePaths();
        dev->SetCapture();
        const Answer saved = nextAnswer(QStringLiteral("takecapture"), 60000);
        QCOMPARE(saved.code, 0);
        QVERIFY2(saved.result.startsWith(goodFolder), qPrintable(saved.result));
        QCOMPARE(QImageReader(saved.result).size(), QSize(640, 480));
    }

    void recognitionServiceFaults_data()
    {
        QTest::addColumn<ServiceFault>("fault");
        QTest::addColumn<int>("code");
        QTest::newRow("refuses the connection") << ServiceFault::Refuses << 1;
        QTest::newRow("never answers") << ServiceFault::Stalls << 1;
        QTest::newRow("answers slowly in pieces within the time-out") << ServiceFault::SlowPieces << 0;
        QTest::newRow("answers in pieces past the time-out") << ServiceFault::PiecesPastTheTimeOut << 1;
        QTest::newRow("50 MB of garbage") << ServiceFault::Flood << 1;
        QTest::newRow("an error page") << ServiceFault::ErrorPage << 1;
    }

    // Exactly one failure record each (the slow answer within the time-out succeeds), within the
    // time-out, and the upload object released.
    void recognitionServiceFaults()
    {
        QFETCH(ServiceFault, fault);
        QFETCH(int, code);
        const QByteArray reply = R"({"error_code":0,"url":"Delivery note 2026-118"})";
        qvtest::LoopbackHttpServer server;
        QVERIFY(server.isListening());
        QString url = server.url();
        switch (fault) {
        case ServiceFault::Refuses: {
            // A port that was free a moment ago: nothing listens there.
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            url = QStringLiteral("http://127.0.0.1:%1/uploadocrapi").arg(probe.serverPort());
            probe.close();
            server.close();
            break;
        }
        case ServiceFault::Stalls:
            server.stall();
            break;
        case ServiceFault::SlowPieces:
            server.answerInPieces(reply, 4, kOcrTimeoutMs / 8);
            break;
        case ServiceFault::PiecesPastTheTimeOut:
            // Each pause is well inside the time-out; the whole answer is not.
            server.answerInPieces(reply, 8, kOcrTimeoutMs / 3);
            break;
        case ServiceFault::Flood:
            server.flood(50ll * 1024 * 1024);
            break;
        case ServiceFault::ErrorPage:
            server.answer("<html><body>502 Bad Gateway</body></html>", 502);
            break;
        }
        const ScopedEnv endpoint("QORVISTOLEN_OCR_URL", url.toUtf8());
        const int timeoutMs = fault == ServiceFault::SlowPieces ? kGenerousOcrTimeoutMs : kOcrTimeoutMs;
        const ScopedEnv timeout("QORVISTOLEN_OCR_TIMEOUT_MS", QByteArray::number(timeoutMs));
        const qint64 peakBefore = qvtest::peakResidentKb();

        dev->SetExportOcr();
        const Answer answer = nextAnswer(QStringLiteral("exportocr"), kAnswerWaitMs);
        QCOMPARE(answer.type, QStringLiteral("exportocr"));
        QCOMPARE(answer.code, code);
        QVERIFY(!answer.message.isEmpty());
        if (code == 0)
            QCOMPARE(answer.message, QStringLiteral("Delivery note 2026-118"));
        QTRY_COMPARE_WITH_TIMEOUT(ALPostFile::liveCount(), 0, 20000);
        // Whatever the server still does, no second answer follows.
        QTest::qWait(kOcrTimeoutMs / 4);
        QCOMPARE(answersOfType(QStringLiteral("exportocr")), 0);

#if !defined(__SANITIZE_ADDRESS__)
        // The reply is cut off long before the flood ends, so memory grows by far less than it.
        // (Left out under AddressSanitizer, whose quarantine keeps freed blocks resident.)
        if (fault == ServiceFault::Flood && peakBefore > 0)
            QVERIFY2(qvtest::peakResidentKb() - peakBefore < 48 * 1024,
                     qPrintable(QString("peak grew by %1 kB").arg(qvtest::peakResidentKb() - peakBefore)));
#else
        Q_UNUSED(peakBefore)
#endif
    }
};

QV_TEST_MAIN(TestDeviceFaults)
#include "tst_devicefaults.moc"
