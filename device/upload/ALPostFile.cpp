#include "upload/ALPostFile.h"

#include "upload/OcrEndpoint.h"
#include "upload/OcrReply.h"

#include <QDebug>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <atomic>

namespace {
std::atomic<int> g_live{0};
}

ALPostFile::ALPostFile()
    : m_manager(new QNetworkAccessManager(this))
{
    ++g_live;
    connect(m_manager, SIGNAL(finished(QNetworkReply*)), this, SLOT(replyFinished(QNetworkReply*)));
}

ALPostFile::~ALPostFile()
{
    --g_live;
}

int ALPostFile::liveCount()
{
    return g_live;
}

void ALPostFile::setServerAddr(QString addr)
{
    m_serverAddr = addr;
}

void ALPostFile::setPostFilePath(QString filePath)
{
    m_filePath = filePath;
    postFile();
}

QByteArray ALPostFile::buildBody(const QByteArray& contents)
{
    // Written out directly: a URL query object would percent-encode "=" and break the format the
    // service expects.
    return QByteArrayLiteral("file=") + contents.toBase64();
}

void ALPostFile::postFile()
{
    if (m_filePath.isEmpty() || m_serverAddr.isEmpty()) {
        emit sigReplyMessage(1, QStringLiteral("The file path or URL is empty!"));
        return;
    }
    QFile file(m_filePath);
    if (!file.open(QIODevice::ReadOnly) || file.size() == 0) {
        file.close();
        emit sigReplyMessage(1, QStringLiteral("Failed to open the file!"));
        return;
    }
    const QByteArray contents = file.readAll();
    file.close();
    if (contents.isEmpty()) {
        emit sigReplyMessage(1, QStringLiteral("The file is empty!"));
        return;
    }
    const QByteArray body = buildBody(contents);

    QNetworkRequest request(QUrl(m_serverAddr, QUrl::TolerantMode));
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("application/x-www-form-urlencoded;charset=utf-8"));
    request.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
    QNetworkReply* reply = m_manager->post(request, body);
    // The time-out bounds the whole upload. Qt's own transfer time-out would not do: it restarts
    // with every byte, so a service sending its answer a little at a time could hold the upload
    // for ever.
    auto* deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, reply, &QNetworkReply::abort);
    deadline->start(ocrTimeoutMs());
    // The answer is a short JSON text; a reply far longer than that is cut off.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > kMaxOcrReplyBytes)
            reply->abort();
    });
}

void ALPostFile::replyFinished(QNetworkReply* reply)
{
    if (!reply)
        return;
    try {
        // An aborted reply is closed and has nothing left to read.
        QByteArray body = reply->isOpen() ? reply->readAll() : QByteArray();
        if (body.size() > kMaxOcrReplyBytes)
            body.clear(); // cut off: answered as a reply that is not JSON
        if (const auto answer = parseOcrReply(body))
            emit sigReplyMessage(answer->code, answer->text);
    } catch (...) {
        qDebug("error:ALPostFile::replyFinished");
    }
}
