// The toolkit's command channel as one end receives it: arbitrary bytes arriving in pieces on a
// connection that the other end closes afterwards, read as frames by ClientSocket.
//
// Input: piece size (1 byte: 0 sends everything at once), then the bytes. The pieces are sent by a
// timer of the reader's own thread, so that they arrive while the reader waits for them.
//
// The messages reported must be exactly the whole frames at the start of the bytes, up to the
// first one that cannot be read, and the end of the connection must be reported once.

#include "FuzzSupport.h"

#include "common/Log.h"
#include "socket/ClientSocket.h"

#include <QCoreApplication>
#include <QTimer>
#include <QtEndian>

#include <sys/socket.h>
#include <unistd.h>

// The toolkit's log writes a file shared by its processes; the run writes nothing, so its entries
// go nowhere.
void clipLog(const QString&, int) {}
bool clipLogHasLevel(int)
{
    return false;
}

namespace {

// The peer is gone, so the reader must be done well within its own time-out per piece.
constexpr int kSettleMs = 3 * ClientSocket::timeoutMs;

struct Message
{
    QByteArray payload;
    int code;
    bool operator==(const Message& other) const { return payload == other.payload && code == other.code; }
};

// The frames a correct reader takes from the bytes: whole frames up to the first that is cut
// short, too long or too short for its message code.
QList<Message> framesOf(const QByteArray& bytes)
{
    QList<Message> messages;
    int pos = 0;
    while (bytes.size() - pos >= 4) {
        const quint32 length = qFromBigEndian<quint32>(bytes.constData() + pos);
        if (length > maxMessageFrameSize || length > quint32(bytes.size() - pos - 4) || length < 4)
            break;
        const char* body = bytes.constData() + pos + 4;
        messages.append({QByteArray(body + 4, int(length) - 4), qFromBigEndian<qint32>(body)});
        pos += 4 + int(length);
    }
    return messages;
}


} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzApplication<QCoreApplication>();
    FuzzInput in(data, size);
    const size_t piece = in.byte();
    const QByteArray bytes(reinterpret_cast<const char*>(in.rest()), int(in.restSize()));

    int fds[2];
    FUZZ_CHECK(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0);
    auto* local = new QLocalSocket;
    FUZZ_CHECK(local->setSocketDescriptor(fds[0]));
    int peer = fds[1];

    QList<Message> received;
    int ends = 0;
    {
        ClientSocket reader(local);
        QObject::connect(&reader, &ClientSocket::messageReceived,
                         [&](const QByteArray& payload, int code) { received.append({payload, code}); });
        QObject::connect(&reader, &ClientSocket::disconnected, [&] { ++ends; });

        int sent = 0;
        QTimer sender;
        sender.setInterval(0);
        QObject::connect(&sender, &QTimer::timeout, [&] {
            const int n = piece == 0 ? bytes.size() - sent : qMin(int(piece), bytes.size() - sent);
            if (n > 0) {
                const ssize_t written = ::send(peer, bytes.constData() + sent, size_t(n), MSG_NOSIGNAL);
                // The reader stops at the first bad frame and closes its end; the rest is lost.
                sent += written > 0 ? int(written) : bytes.size() - sent;
            }
            if (sent >= bytes.size()) {
                sender.stop();
                ::close(peer);
                peer = -1;
            }
        });
        sender.start();
        reader.start();

        runEventsUntil([&] { return ends > 0 && peer < 0; }, kSettleMs);
        if (peer >= 0)
            ::close(peer);
        FUZZ_CHECK(ends == 1);
        FUZZ_CHECK(reader.isClosed());
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    const QList<Message> expected = framesOf(bytes);
    FUZZ_CHECK(received == expected);
    return 0;
}
