// The receiving side of the single-instance channel: peers that connect, send arbitrary bytes in
// arbitrary pieces, close or stay open, several at once. Every connection must end with one
// verdict once its peer has closed, and only the exact message is taken.
//
// Input: a list of steps. Each step is one byte: bits 0-1 the action, bits 2-7 the connection
// (of kConnections). Actions: 0 connect, 1 send (the next byte is the length, then that many
// bytes), 2 close the peer's end, 3 let the receiver run.
//
// The connections are socket pairs handed to an instance that holds no lock and listens nowhere,
// so nothing is made in the runtime folder.

#include "FuzzSupport.h"

#include "SingleInstance.h"

#include <QCoreApplication>
#include <QLocalSocket>

#include <sys/socket.h>
#include <unistd.h>

namespace {

// More than the receiver reads at once, so that some are turned away as busy.
constexpr int kConnections = SingleInstance::kMaxPendingConnections + 2;
// The receiver ends a connection whose peer is gone within this time, or it hangs.
constexpr int kSettleMs = 10000;

struct Peer
{
    int fd = -1;
    bool used = false;
    QByteArray sent;
};


} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzApplication<QCoreApplication>();
    FuzzInput in(data, size);
    SingleInstance receiver{SingleInstance::Unlisted{}};
    int accepted = 0;
    int verdicts = 0;
    QObject::connect(&receiver, &SingleInstance::messageReceived, [&](const QString& message) {
        FUZZ_CHECK(message == QLatin1String(SingleInstance::kRaiseMessage));
        ++accepted;
        ++verdicts;
    });
    QObject::connect(&receiver, &SingleInstance::messageRejected, [&](const QString&) { ++verdicts; });

    Peer peers[kConnections];
    int opened = 0;
    auto connectPeer = [&](Peer& peer) {
        if (peer.used)
            return;
        int fds[2];
        FUZZ_CHECK(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0);
        auto* socket = new QLocalSocket;
        FUZZ_CHECK(socket->setSocketDescriptor(fds[0]));
        peer.fd = fds[1];
        peer.used = true;
        ++opened;
        receiver.handleConnection(socket);
    };
    auto closePeer = [](Peer& peer) {
        if (peer.fd >= 0) {
            ::close(peer.fd);
            peer.fd = -1;
        }
    };

    while (in.restSize() > 0) {
        const uint8_t step = in.byte();
        Peer& peer = peers[(step >> 2) % kConnections];
        switch (step & 3) {
        case 0:
            connectPeer(peer);
            break;
        case 1: {
            connectPeer(peer);
            const size_t length = std::min<size_t>(in.byte(), in.restSize());
            const uint8_t* bytes = in.rest();
            for (size_t i = 0; i < length; ++i)
                in.byte();
            if (peer.fd < 0 || length == 0)
                break;
            // A receiver that has already judged the connection has closed it; the peer just
            // loses what it sends.
            const ssize_t n = ::send(peer.fd, bytes, length, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0)
                peer.sent.append(reinterpret_cast<const char*>(bytes), int(n));
            break;
        }
        case 2:
            connectPeer(peer);
            closePeer(peer);
            break;
        default:
            QCoreApplication::processEvents();
            break;
        }
    }

    int mayAccept = 0;
    for (Peer& peer : peers) {
        closePeer(peer);
        if (peer.used && peer.sent == SingleInstance::kRaiseMessage)
            ++mayAccept;
    }
    runEventsUntil([&] { return verdicts >= opened; }, kSettleMs);
    FUZZ_CHECK(verdicts == opened);
    FUZZ_CHECK(accepted <= mayAccept);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
