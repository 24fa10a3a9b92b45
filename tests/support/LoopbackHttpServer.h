/*
 * Listens on a system-chosen loopback port. Each connection buffers incoming bytes until the
 * header block and its Content-Length body have arrived, records the parsed request in requests,
 * then lets respond() act on the mode chosen by the last setter call. A setter affects only
 * requests parsed after it. Held sockets are kept as QPointers so release() skips any already
 * destroyed. Every answer ends by closing the connection, matching the Connection: close header.
 */
#pragma once

// A small HTTP server on the loopback address for tests: it records each request and answers
// with what the test chose (a body, nothing at all, pieces with pauses, or a flood of bytes).

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <atomic>
#include <utility>

namespace qvtest {

struct RecordedRequest
{
    QByteArray method;
    QByteArray path;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // The lookup ignores case on both sides, returns the first match, and returns an empty array
    // when the header is absent.
    QByteArray header(const QByteArray& name) const
    {
        for (const auto& h : headers) {
            if (h.first.toLower() == name.toLower())
                return h.second;
        }
        return QByteArray();
    }
};

class LoopbackHttpServer : public QTcpServer
{
public:
    enum class Mode { Answer, Stall, Hold, Pieces, Flood };

    // Port 0 lets the system pick a free port, which url() reads back through serverPort().
    LoopbackHttpServer() { listen(QHostAddress::LocalHost, 0); }

    QString url(const QString& path = QStringLiteral("/uploadocrapi")) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(path);
    }

    void answer(const QByteArray& body, int status = 200)
    {
        m_mode = Mode::Answer;
        m_body = body;
        m_status = status;
    }
    void stall() { m_mode = Mode::Stall; }
    // Keeps each request unanswered until release() answers all of them, so that a test decides
    // when a reply comes instead of a timer.
    void hold() { m_mode = Mode::Hold; }
    void release(const QByteArray& body, int status = 200)
    {
        m_body = body;
        m_status = status;
        // std::exchange leaves m_held empty, so each held socket is answered once; a null entry is
        // a socket that was already destroyed.
        for (QTcpSocket* socket : std::exchange(m_held, {})) {
            if (socket) {
                socket->write(headerFor(m_body.size()) + m_body);
                socket->disconnectFromHost();
            }
        }
    }
    // Sends the body in `pieces` parts, `pauseMs` apart.
    void answerInPieces(const QByteArray& body, int pieces, int pauseMs)
    {
        m_mode = Mode::Pieces;
        m_body = body;
        m_pieces = pieces;
        m_pauseMs = pauseMs;
    }
    // Sends `bytes` of garbage as the body; without a declared length the body simply runs until
    // the connection closes.
    void flood(qint64 bytes, bool declareLength = true)
    {
        m_mode = Mode::Flood;
        m_floodBytes = bytes;
        m_floodDeclared = declareLength;
    }

    // Bytes of flood answers handed to the system so far; may be read from any thread.
    qint64 floodBytesWritten() const { return m_floodWritten.load(); }

    QList<RecordedRequest> requests;

protected:
    void incomingConnection(qintptr handle) override
    {
        auto* socket = new QTcpSocket(this);
        socket->setSocketDescriptor(handle);
        // The buffer is on the heap and freed when its socket is destroyed, because the readyRead
        // lambda holds only a pointer to it.
        auto* buffer = new QByteArray;
        connect(socket, &QObject::destroyed, [buffer] { delete buffer; });
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            // Nothing is parsed until the blank line arrives; for example, 120 bytes of headers
            // put end at 120 and the body at offset 124.
            const int end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            RecordedRequest request;
            const QList<QByteArray> lines = buffer->left(end).split('\n');
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            request.method = first.value(0);
            request.path = first.value(1);
            for (int i = 1; i < lines.size(); ++i) {
                const int colon = lines[i].indexOf(':');
                if (colon > 0)
                    request.headers.append({lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed()});
            }
            // A missing or non-numeric Content-Length reads as 0, so such a request is recorded as
            // soon as its headers are complete.
            const int length = request.header("Content-Length").toInt();
            // Returns and waits for further readyRead signals until the whole declared body is
            // buffered.
            if (buffer->size() < end + 4 + length)
                return;
            request.body = buffer->mid(end + 4, length);
            buffer->clear();
            requests.append(request);
            respond(socket);
        });
    }

private:
    void respond(QTcpSocket* socket)
    {
        switch (m_mode) {
        case Mode::Stall:
            return; // never answers
        case Mode::Hold:
            m_held.append(socket);
            return;
        case Mode::Answer:
            socket->write(headerFor(m_body.size()) + m_body);
            socket->disconnectFromHost();
            return;
        case Mode::Pieces: {
            socket->write(headerFor(m_body.size()));
            // Ceiling division: a 10-byte body in 3 pieces gives a step of 4, sending 4, 4 and 2
            // bytes; max keeps the step at least 1 for an empty body.
            const int step = std::max(1, (m_body.size() + m_pieces - 1) / m_pieces);
            for (int i = 0; i < m_pieces; ++i) {
                const QByteArray part = m_body.mid(i * step, step);
                const bool last = i == m_pieces - 1;
                // The timers are parented to the socket, so pending pieces are dropped if it goes
                // away; piece i fires after pauseMs*(i+1), so even the first piece waits one
                // pause.
                QTimer::singleShot(m_pauseMs * (i + 1), socket, [socket, part, last] {
                    socket->write(part);
                    if (last)
                        socket->disconnectFromHost();
                });
            }
            return;
        }
        case Mode::Flood: {
            socket->write(m_floodDeclared ? headerFor(m_floodBytes) : headerWithoutLength());
            // The counter is on the heap and freed with the socket, because pump runs again on
            // every bytesWritten and must remember progress.
            auto* sent = new qint64(0);
            connect(socket, &QObject::destroyed, [sent] { delete sent; });
            auto pump = [this, socket, sent] {
                const QByteArray chunk(256 * 1024, 'g');
                // Keeps at most about 1 MiB queued in the socket and tops it up on each
                // bytesWritten, rather than queueing the whole flood at once.
                while (*sent < m_floodBytes && socket->bytesToWrite() < 4 * chunk.size()) {
                    const qint64 n = std::min<qint64>(chunk.size(), m_floodBytes - *sent);
                    socket->write(chunk.constData(), n);
                    *sent += n;
                }
                // Closes only after every byte has been queued and the socket's write buffer has
                // drained.
                if (*sent >= m_floodBytes && socket->bytesToWrite() == 0)
                    socket->disconnectFromHost();
            };
            // Adds bytes as the socket reports them written; the atomic lets another thread poll
            // floodBytesWritten() while this runs.
            connect(socket, &QTcpSocket::bytesWritten, socket, [this](qint64 bytes) { m_floodWritten += bytes; });
            connect(socket, &QTcpSocket::bytesWritten, socket, pump);
            pump();
            return;
        }
        }
    }

    QByteArray headerWithoutLength() const
    {
        return QByteArrayLiteral("HTTP/1.1 ") + QByteArray::number(m_status) +
               QByteArrayLiteral(" OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n");
    }

    QByteArray headerFor(qint64 length) const
    {
        return QByteArrayLiteral("HTTP/1.1 ") + QByteArray::number(m_status) +
               QByteArrayLiteral(" OK\r\nContent-Type: application/json\r\nContent-Length: ") +
               QByteArray::number(length) + QByteArrayLiteral("\r\nConnection: close\r\n\r\n");
    }

    Mode m_mode = Mode::Answer;
    QByteArray m_body;
    int m_status = 200;
    int m_pieces = 1;
    int m_pauseMs = 0;
    qint64 m_floodBytes = 0;
    bool m_floodDeclared = true;
    std::atomic<qint64> m_floodWritten {0};
    QList<QPointer<QTcpSocket>> m_held;
};

} // namespace qvtest
