#include "upload/ALPostFile.h"
#include "upload/OcrEndpoint.h"
#include "upload/OcrReply.h"

#include "LoopbackHttpServer.h"
#include "ProcessMemory.h"
#include "QvTest.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScopeGuard>
#include <QThread>
#include <QSignalSpy>

Q_DECLARE_METATYPE(std::optional<OcrAnswer>)

namespace {

QString writeFile(const QString& name, const QByteArray& contents)
{
    QFile file(name);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write(contents);
    return QFileInfo(file).absoluteFilePath();
}

// Bytes whose Base64 text holds "+", "/" and "=".
QByteArray awkwardBytes()
{
    return QByteArray::fromHex("fbff") + QByteArray::fromHex("fbef") + "?";
}

} // namespace

class TestALPostFile : public QObject
{
    Q_OBJECT
private slots:
    void replyTable_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("answered");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("success with url") << QByteArray(R"({"error_code":0,"url":"Hello 世界"})") << true << 0
                                          << "Hello 世界";
        QTest::newRow("url preferred") << QByteArray(R"({"error_code":0,"url":"text","message":"ok"})") << true << 0
                                       << "text";
        QTest::newRow("success, message only") << QByteArray(R"({"error_code":0,"message":"done"})") << true << 0
                                               << "done";
        QTest::newRow("success, neither") << QByteArray(R"({"error_code":0})") << false << 0 << "";
        QTest::newRow("url not a string") << QByteArray(R"({"error_code":0,"url":5})") << true << 0 << "";
        QTest::newRow("failure with message") << QByteArray(R"({"error_code":3,"message":"busy"})") << true << 1
                                              << "busy";
        QTest::newRow("string zero is a failure") << QByteArray(R"({"error_code":"0","message":"m"})") << true << 1
                                                  << "m";
        QTest::newRow("null code") << QByteArray(R"({"error_code":null,"message":"m"})") << true << 1 << "m";
        QTest::newRow("failure without message") << QByteArray(R"({"error_code":7})") << false << 0 << "";
        QTest::newRow("missing error_code") << QByteArray(R"({"url":"x","message":"y"})") << false << 0 << "";
        QTest::newRow("array") << QByteArray("[1,2]") << true << 1 << "error, shoud json object";
        QTest::newRow("not json") << QByteArray("<html>502</html>") << true << 1 << "illegal value";
        QTest::newRow("empty") << QByteArray() << true << 1 << "illegal value";
    }
    void replyTable()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, answered);
        QFETCH(int, code);
        QFETCH(QString, text);
        const auto answer = parseOcrReply(body);
        QCOMPARE(answer.has_value(), answered);
        if (answered) {
            QCOMPARE(answer->code, code);
            QCOMPARE(answer->text, text);
        }

        // The same through the network.
        qvtest::LoopbackHttpServer server;
        server.answer(body);
        const QString path = writeFile("page.jpg", "picture bytes");
        ALPostFile upload;
        QSignalSpy replies(&upload, &ALPostFile::sigReplyMessage);
        QSignalSpy done(&upload, &ALPostFile::sigUploadDone);
        upload.setServerAddr(server.url());
        upload.setPostFilePath(path);
        // Answered or not, the upload says that it is over, after any answer.
        QVERIFY(done.wait(20000));
        QCOMPARE(done.count(), 1);
        QCOMPARE(replies.count(), answered ? 1 : 0);
        if (answered) {
            QCOMPARE(replies.at(0).at(0).toInt(), code);
            QCOMPARE(replies.at(0).at(1).toString(), text);
        }
    }

    void request()
    {
        qvtest::LoopbackHttpServer server;
        server.answer(R"({"error_code":0,"url":"ok"})");
        const QByteArray contents = awkwardBytes();
        const QByteArray base64 = contents.toBase64();
        QVERIFY(base64.contains('+') && base64.contains('/') && base64.contains('='));
        ALPostFile upload;
        QSignalSpy replies(&upload, &ALPostFile::sigReplyMessage);
        upload.setServerAddr(server.url());
        upload.setPostFilePath(writeFile("awkward.bin", contents));
        QVERIFY(replies.wait(20000));
        QCOMPARE(server.requests.size(), 1);
        const auto& r = server.requests.first();
        QCOMPARE(r.method, QByteArray("POST"));
        QCOMPARE(r.path, QByteArray("/uploadocrapi"));
        QCOMPARE(r.header("Content-Type"), QByteArray("application/x-www-form-urlencoded;charset=utf-8"));
        QCOMPARE(r.body, QByteArray("file=") + base64);
        QCOMPARE(r.header("Content-Length").toInt(), r.body.size());
        QCOMPARE(ALPostFile::buildBody(contents), r.body);
    }

    void fileErrors_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("withUrl");
        QTest::addColumn<QString>("message");
        QTest::newRow("no path") << "" << true << "The file path or URL is empty!";
        QTest::newRow("no url") << "page.jpg" << false << "The file path or URL is empty!";
        QTest::newRow("missing file") << "missing.jpg" << true << "Failed to open the file!";
        QTest::newRow("empty file") << "empty.jpg" << true << "Failed to open the file!";
    }
    void fileErrors()
    {
        QFETCH(QString, path);
        QFETCH(bool, withUrl);
        QFETCH(QString, message);
        writeFile("page.jpg", "x");
        writeFile("empty.jpg", QByteArray());
        qvtest::LoopbackHttpServer server;
        ALPostFile upload;
        QSignalSpy replies(&upload, &ALPostFile::sigReplyMessage);
        QSignalSpy done(&upload, &ALPostFile::sigUploadDone);
        upload.setServerAddr(withUrl ? server.url() : QString());
        upload.setPostFilePath(path);
        QCOMPARE(replies.count(), 1); // answered at once, nothing sent
        QCOMPARE(replies.at(0).at(0).toInt(), 1);
        QCOMPARE(replies.at(0).at(1).toString(), message);
        QCOMPARE(done.count(), 1);
        QCoreApplication::processEvents();
        QVERIFY(server.requests.isEmpty());
    }

    // Every way the service can misbehave ends in exactly one failure answer, and a flood costs
    // no more memory than the reply bound, whether or not the service declares its length.
    void misbehavingService_data()
    {
        QTest::addColumn<int>("mode"); // 0 refused, 1 stall, 2 slow pieces, 3 flood, 4 undeclared flood
        QTest::addColumn<int>("expectedCode");
        QTest::newRow("refused") << 0 << 1;
        QTest::newRow("stalled past the time-out") << 1 << 1;
        QTest::newRow("slow pieces within the time-out") << 2 << 0;
        QTest::newRow("50 MB of garbage") << 3 << 1;
        QTest::newRow("50 MB of garbage, length not declared") << 4 << 1;
    }
    void misbehavingService()
    {
        QFETCH(int, mode);
        QFETCH(int, expectedCode);
        // Short for the stalled service; long for the others, so that a busy machine cannot turn a
        // slow answer into a time-out and a flood ends by its size, not by the clock.
        qputenv("QORVISTOLEN_OCR_TIMEOUT_MS", mode == 1 ? "3000" : "60000");
        qvtest::LoopbackHttpServer server;
        QString url = server.url();
        if (mode == 0) {
            const quint16 port = server.serverPort();
            server.close(); // nothing listens there any more
            url = QStringLiteral("http://127.0.0.1:%1/uploadocrapi").arg(port);
        } else if (mode == 1) {
            server.stall();
        } else if (mode == 2) {
            server.answerInPieces(R"({"error_code":0,"url":"slow but fine"})", 4, 100);
        } else {
            server.flood(50LL * 1024 * 1024, mode == 3);
        }
        const qint64 peakBefore = qvtest::peakResidentKb();
        ALPostFile upload;
        QSignalSpy replies(&upload, &ALPostFile::sigReplyMessage);
        QSignalSpy done(&upload, &ALPostFile::sigUploadDone);
        upload.setServerAddr(url);
        upload.setPostFilePath(writeFile("page.jpg", "picture"));
        QVERIFY(done.wait(30000));
        qunsetenv("QORVISTOLEN_OCR_TIMEOUT_MS");
        QCOMPARE(replies.count(), 1);
        QCOMPARE(replies.at(0).at(0).toInt(), expectedCode);
        if (expectedCode == 0)
            QCOMPARE(replies.at(0).at(1).toString(), QStringLiteral("slow but fine"));
        // Whatever the server still sends, nothing more comes.
        QCoreApplication::processEvents();
        QCOMPARE(replies.count(), 1);
        QCOMPARE(done.count(), 1);
#if !defined(__SANITIZE_ADDRESS__)
        // (Left out under AddressSanitizer, whose quarantine keeps freed blocks resident.)
        if (mode >= 3 && peakBefore > 0) {
            const qint64 grown = qvtest::peakResidentKb() - peakBefore;
            QVERIFY2(grown < 32 * 1024, qPrintable(QString("peak grew by %1 kB").arg(grown)));
        }
#else
        Q_UNUSED(peakBefore)
#endif
    }

    // The bound holds while the GUI thread is too busy to read: Qt's network thread must stop
    // taking data, not merely be watched. The service runs on a thread of its own so that it
    // keeps sending meanwhile.
    void floodWhileTheGuiThreadIsBusy()
    {
        QThread serviceThread;
        auto* server = new qvtest::LoopbackHttpServer;
        QVERIFY(server->isListening());
        server->flood(50LL * 1024 * 1024, false);
        const QString url = server->url();
        server->moveToThread(&serviceThread);
        connect(&serviceThread, &QThread::finished, server, &QObject::deleteLater);
        serviceThread.start();
        const auto stopService = qScopeGuard([&serviceThread] {
            serviceThread.quit();
            serviceThread.wait();
        });

        const qint64 peakBefore = qvtest::peakResidentKb();
        QVERIFY(peakBefore > 0);
        ALPostFile upload;
        QSignalSpy replies(&upload, &ALPostFile::sigReplyMessage);
        QSignalSpy done(&upload, &ALPostFile::sigUploadDone);
        upload.setServerAddr(url);
        upload.setPostFilePath(writeFile("page.jpg", "picture"));
        auto* reply = upload.findChild<QNetworkReply*>();
        QVERIFY(reply);
        // Once the reply's header is in, the service is sending its body.
        QSignalSpy header(reply, &QNetworkReply::metaDataChanged);
        QVERIFY(header.wait(20000));
        // The GUI thread is busy, reading nothing, until the service has sent many times what
        // the reply may hold or cannot send more. (Only a fault lets it send that much; the
        // pause after its last byte merely ends the wait when it is held back as it should be.)
        constexpr qint64 manyTimes = 24 * 1024 * 1024;
        qint64 sent = server->floodBytesWritten();
        QElapsedTimer sinceLastByte;
        sinceLastByte.start();
        while (sent < manyTimes && sinceLastByte.elapsed() < 2000) {
            QThread::msleep(10);
            if (server->floodBytesWritten() != sent) {
                sent = server->floodBytesWritten();
                sinceLastByte.restart();
            }
        }
        QVERIFY(done.count() > 0 || done.wait(60000));
        QCOMPARE(replies.count(), 1);
        QCOMPARE(replies.at(0).at(0).toInt(), 1);
        // What the network thread delivered while nothing read it.
        QVERIFY2(upload.mostReplyBytesHeld() <= 2 * kOcrReadChunkBytes,
            qPrintable(QStringLiteral("the reply held %1 bytes at once (%2 sent meanwhile)")
                           .arg(upload.mostReplyBytesHeld())
                           .arg(sent)));
#if !defined(__SANITIZE_ADDRESS__)
        // (Left out under AddressSanitizer, whose quarantine keeps freed blocks resident.)
        const qint64 grown = qvtest::peakResidentKb() - peakBefore;
        QVERIFY2(grown < 32 * 1024, qPrintable(QString("peak grew by %1 kB").arg(grown)));
#endif
    }

    void endpointSetting()
    {
        qunsetenv("QORVISTOLEN_OCR_URL");
        QFile::remove("QorVistolenDev.ini");
        QCOMPARE(ocrEndpoint(), QStringLiteral("http://127.0.0.1:8080/uploadocrapi"));
        {
            QSettings ini("QorVistolenDev.ini", QSettings::IniFormat);
            ini.setValue("ocr/url", "https://ocr.example.test:8443/");
        }
        QCOMPARE(ocrEndpoint(), QStringLiteral("https://ocr.example.test:8443/uploadocrapi"));
        qputenv("QORVISTOLEN_OCR_URL", "http://127.0.0.1:9000/uploadocrapi");
        QCOMPARE(ocrEndpoint(), QStringLiteral("http://127.0.0.1:9000/uploadocrapi"));
        qunsetenv("QORVISTOLEN_OCR_URL");
        QFile::remove("QorVistolenDev.ini");
        QCOMPARE(ocrTimeoutMs(), 60000);
    }
};

QV_TEST_MAIN(TestALPostFile)
#include "tst_alpostfile.moc"
