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

#include <algorithm>
#include <atomic>
#include <utility>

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
    // Every early failure answers at once and ends the upload.
    const auto fail = [this](const char* message) {
        emit sigReplyMessage(1, QString::fromLatin1(message));
        emit sigUploadDone();
    };
    if (m_filePath.isEmpty() || m_serverAddr.isEmpty()) {
        fail("The file path or URL is empty!");
        return;
    }
    QFile file(m_filePath);
    if (!file.open(QIODevice::ReadOnly) || file.size() == 0) {
        file.close();
        fail("Failed to open the file!");
        return;
    }
    const QByteArray contents = file.readAll();
    file.close();
    if (contents.isEmpty()) {
        fail("The file is empty!");
        return;
    }
    const QByteArray body = buildBody(contents);

    QNetworkRequest request(QUrl(m_serverAddr, QUrl::TolerantMode));
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("application/x-www-form-urlencoded;charset=utf-8"));
    request.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
    QNetworkReply* reply = m_manager->post(request, body);
    // Qt's network thread stops reading from the socket once this much waits unread, so what the
    // reply holds stays small however fast the service sends; takeReplyData empties it. The size
    // reaches that thread only once the transfer has been set up there, which Qt does in a
    // queued call after post(): a size set before that is lost. So it is set again from the event
    // queue, behind that call, and once more when the reply's header has come.
    const auto limitBuffer = [reply] { reply->setReadBufferSize(kOcrReadChunkBytes); };
    limitBuffer();
    QMetaObject::invokeMethod(reply, limitBuffer, Qt::QueuedConnection);
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] { takeReplyData(reply); });
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply, limitBuffer] {
        limitBuffer();
        // A declared length past the bound is refused before any of the body is read.
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > kMaxOcrReplyBytes) {
            m_tooLong = true;
            reply->abort();
        }
    });
    // The time-out bounds the whole upload. Qt's own transfer time-out would not do: it restarts
    // with every byte, so a service sending its answer a little at a time could hold the upload
    // for ever.
    auto* deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, reply, &QNetworkReply::abort);
    deadline->start(ocrTimeoutMs());
}

void ALPostFile::takeReplyData(QNetworkReply* reply)
{
    if (m_tooLong || !reply->isOpen())
        return;
    const qint64 available = reply->bytesAvailable();
    if (available <= 0)
        return;
    m_mostHeld = std::max(m_mostHeld, available);
    if (m_body.size() + available > kMaxOcrReplyBytes) {
        m_tooLong = true;
        m_body = QByteArray();
        reply->abort();
        return;
    }
    const qint64 needed = m_body.size() + available;
    if (needed > m_body.capacity()) {
        // Grow by doubling, but never past the bound, so that the last step does not reserve
        // twice the bound.
        const qint64 doubled = std::max<qint64>(needed, 2 * qint64(m_body.capacity()));
        m_body.reserve(int(std::min<qint64>(kMaxOcrReplyBytes, doubled)));
    }
    m_body.append(reply->read(available));
}

void ALPostFile::replyFinished(QNetworkReply* reply)
{
    if (!reply)
        return;
    try {
        takeReplyData(reply);
        // An aborted reply (time-out, or cut off past the bound) is answered as one that is not
        // JSON, whatever part of it had come.
        const bool aborted = m_tooLong || !reply->isOpen();
        QByteArray body = std::exchange(m_body, QByteArray());
        if (aborted)
            body = QByteArray();
        if (const auto answer = parseOcrReply(body))
            emit sigReplyMessage(answer->code, answer->text);
    } catch (...) {
        qDebug("error:ALPostFile::replyFinished");
    }
    emit sigUploadDone();
}
