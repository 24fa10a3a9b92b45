// The encoder module as the library uses it: the same bytes and the same OpenCV errors as a direct
// cv::imencode, one load shared by threads that encode at once, and a missing or broken module
// that ends a capture like any other failed write, logged once with the module's path.

#include "codecs/EncoderSearchInstall.h"
#include "codecs/PictureEncoder.h"
#include "processing/CaptureRules.h"
#include "processing/ScanJob.h"

#include "QvTest.h"

#include <opencv2/imgcodecs.hpp>

#include <QDir>
#include <QFile>

#include <thread>

using namespace qv::codecs;

namespace {

QStringList g_messages;
QtMessageHandler g_previousHandler = nullptr;

void collect(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    g_messages << text;
    g_previousHandler(type, context, text);
}

// A picture with some of everything: noise, flat areas and edges.
cv::Mat picture(int channels)
{
    cv::Mat image(120, 160, CV_8UC(channels));
    cv::RNG rng(7);
    rng.fill(image, cv::RNG::UNIFORM, 0, 256);
    image(cv::Rect(20, 20, 60, 40)).setTo(cv::Scalar::all(200));
    return image;
}

int loaderLines(const QString& path)
{
    int count = 0;
    for (const QString& line : g_messages) {
        if (line.contains(QStringLiteral("encoder module")) && line.contains(path))
            ++count;
    }
    return count;
}

// Every entry of a folder, dot files included.
QStringList folderEntries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

enum class Module { Missing, NotALibrary, NoEncodeFunction };

} // namespace

class TestPictureEncoder : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { g_previousHandler = qInstallMessageHandler(collect); }
    void cleanupTestCase() { qInstallMessageHandler(g_previousHandler); }

    void init()
    {
        resetEncoderModulePaths();
        g_messages.clear();
    }

    // Each format a capture is saved in, with the capture's own parameters.
    void sameBytesAsOpenCv_data()
    {
        QTest::addColumn<int>("formatType");
        QTest::addColumn<int>("channels");
        for (int format : {0, 1, 2, 3}) {
            for (int channels : {1, 3}) {
                const QString name = qv::proc::captureFormat(format).extension + QStringLiteral(" %1 channel(s)").arg(channels);
                QTest::newRow(qPrintable(name)) << format << channels;
            }
        }
    }

    void sameBytesAsOpenCv()
    {
        QFETCH(int, formatType);
        QFETCH(int, channels);
        const qv::proc::CaptureFormat format = qv::proc::captureFormat(formatType);
        const std::string extension = "." + format.extension.toStdString();
        const cv::Mat image = picture(channels);
        std::vector<uchar> direct, ours;
        QVERIFY(cv::imencode(extension, image, direct, format.writeParams));
        QVERIFY(encodePicture(extension, image, format.writeParams, ours));
        QVERIFY(!ours.empty());
        QVERIFY(ours == direct);
        QVERIFY(g_messages.filter(QStringLiteral("encoder module")).isEmpty());
    }

    // What OpenCV throws comes out of the module as the same exception, so that the capture's
    // fallbacks and its log lines stay as they are.
    void openCvErrorsKeepTheirMessage_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<bool>("empty");
        QTest::newRow("no writer for pdf") << ".pdf" << false;
        QTest::newRow("empty picture") << ".jpg" << true;
    }

    void openCvErrorsKeepTheirMessage()
    {
        QFETCH(QString, extension);
        QFETCH(bool, empty);
        const cv::Mat image = empty ? cv::Mat() : picture(3);
        std::vector<uchar> out;
        cv::Exception direct;
        try {
            cv::imencode(extension.toStdString(), image, out);
            QFAIL("cv::imencode did not throw");
        } catch (const cv::Exception& e) {
            direct = e;
        }
        try {
            encodePicture(extension.toStdString(), image, {}, out);
            QFAIL("encodePicture did not throw");
        } catch (const cv::Exception& e) {
            QCOMPARE(QString::fromStdString(e.what()), QString::fromStdString(direct.what()));
            QCOMPARE(e.code, direct.code);
        }
    }

    // Threads that encode while the module still loads share that one load.
    void threadsShareOneLoad()
    {
        // A copy of the module under a new name, so that this load is the first of that file.
        const QString copy = QDir::current().absoluteFilePath(QStringLiteral("codecs-copy.so"));
        QFile::remove(copy);
        QVERIFY(QFile::copy(QStringLiteral(QV_ENCODER_MODULE), copy));
        setEncoderModulePaths({QFile::encodeName(copy).toStdString()});
        const cv::Mat image = picture(3);
        std::vector<uchar> expected;
        QVERIFY(cv::imencode(".jpg", image, expected, {cv::IMWRITE_JPEG_QUALITY, 100}));

        preloadPictureEncoder();
        constexpr int kThreads = 6;
        std::vector<std::vector<uchar>> outs(kThreads);
        std::vector<int> ok(kThreads, 0);
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i)
            threads.emplace_back([&, i] { ok[i] = encodePicture(".jpg", image, {cv::IMWRITE_JPEG_QUALITY, 100}, outs[i]); });
        for (std::thread& t : threads)
            t.join();
        for (int i = 0; i < kThreads; ++i) {
            QVERIFY(ok[i]);
            QVERIFY(outs[i] == expected);
        }
        QVERIFY(g_messages.filter(QStringLiteral("encoder module")).isEmpty());
    }

    void unusableModule_data()
    {
        QTest::addColumn<int>("module");
        QTest::newRow("missing") << int(Module::Missing);
        QTest::newRow("not a library") << int(Module::NotALibrary);
        QTest::newRow("no encode function") << int(Module::NoEncodeFunction);
    }

    // Every save fails as a failed write does, nothing is left in the folder, the log names every
    // path looked at once however many captures fail; named again, the module works at once.
    void unusableModule()
    {
        QFETCH(int, module);
        QStringList paths;
        switch (Module(module)) {
        case Module::Missing:
            paths << QDir::current().absoluteFilePath(QStringLiteral("gone/libQorVistolenCodecs.so"))
                  << QDir::current().absoluteFilePath(QStringLiteral("gone too/libQorVistolenCodecs.so"));
            break;
        case Module::NotALibrary: {
            QVERIFY(QDir().mkpath(QStringLiteral("broken")));
            paths << QDir::current().absoluteFilePath(QStringLiteral("broken/libQorVistolenCodecs.so"));
            QFile file(paths.front());
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("not a shared library\n");
            break;
        }
        case Module::NoEncodeFunction:
            paths << QStringLiteral(QV_NO_SYMBOL_MODULE);
            break;
        }
        std::vector<std::string> named;
        for (const QString& path : paths)
            named.push_back(QFile::encodeName(path).toStdString());
        setEncoderModulePaths(named);

        std::vector<uchar> out;
        QVERIFY(!encodePicture(".jpg", picture(3), {cv::IMWRITE_JPEG_QUALITY, 100}, out));
        QVERIFY(out.empty());

        QVERIFY(QDir().mkpath(QStringLiteral("out")));
        qv::proc::ScanSettings s;
        s.folder = QDir::current().absoluteFilePath(QStringLiteral("out")) + QLatin1Char('/');
        s.command = QStringLiteral("capture");
        for (int cut : {0, 1, 2}) {
            s.cutType = cut;
            s.cutRect = cv::Rect(10, 10, 100, 80);
            const qv::proc::ScanResult r = qv::proc::runScanJob(s, picture(3));
            QVERIFY(r.emitted);
            QVERIFY(!r.ok);
            QVERIFY(r.path.isEmpty());
        }
        QCOMPARE(folderEntries(QStringLiteral("out")), QStringList());
        for (const QString& path : paths)
            QVERIFY2(loaderLines(path) == 1, qPrintable(g_messages.join('\n')));

        resetEncoderModulePaths();
        s.cutType = 0;
        const qv::proc::ScanResult r = qv::proc::runScanJob(s, picture(3));
        QVERIFY(r.ok);
        QVERIFY(QFile::exists(r.path));
        QVERIFY(QDir("out").removeRecursively());
    }
};

QV_TEST_MAIN(TestPictureEncoder)
#include "tst_pictureencoder.moc"
