// A command server that the socket tests run as a real child process, so that the creation lock,
// the socket in the runtime folder and the peer check meet other processes the way they are used.
//
//   server <name> [wait] [as <user>]
//
// "wait" makes it print "ready" and construct the server only once a line comes on its standard
// input, so that several of them can be let go at the same moment. "as <user>" makes it give up
// root for that user first. It prints "socket <path>" and "listening 0|1", then for every client handed out
// "connection <entries from the third on, joined by blanks>" and for every message of a started
// client "message <code> <payload>", which it answers with the payload reversed and the code plus
// one; "client gone" when a client object is destroyed. A line "quit" on its standard input ends
// the application (the server's close() runs on aboutToQuit); "exit <code>" is printed last.

#include "common/Arguments.h"
#include "socket/ClientSocket.h"
#include "socket/Server.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace {

void say(const QString& line)
{
    QTextStream(stdout) << line << Qt::endl;
}

bool becomeUser(const char* name)
{
    const passwd* user = ::getpwnam(name);
    return user && ::setgroups(0, nullptr) == 0 && ::setgid(user->pw_gid) == 0
        && ::setuid(user->pw_uid) == 0;
}

void serveClient(ClientSocket* client)
{
    QObject::connect(client, &QObject::destroyed, [] { say(QStringLiteral("client gone")); });
    QObject::connect(client, &ClientSocket::messageReceived, client,
        [client](const QByteArray& message, int code) {
            say(QStringLiteral("message %1 %2").arg(code).arg(QString::fromUtf8(message)));
            QByteArray reply = message;
            std::reverse(reply.begin(), reply.end());
            client->sendMessage(reply, code + 1);
        });
    client->start();
}

} // namespace

int main(int argc, char** argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    if (args.value(0) != QLatin1String("server") || args.size() < 2)
        return 2;
    const QString name = args.at(1);
    const int as = args.indexOf(QStringLiteral("as"));
    if (as > 0 && !becomeUser(args.value(as + 1).toLocal8Bit().constData())) {
        std::fprintf(stderr, "cannot become the user %s\n", qPrintable(args.value(as + 1)));
        return 3;
    }

    QCoreApplication app(argc, argv);
    if (args.contains(QStringLiteral("wait"))) {
        say(QStringLiteral("ready"));
        std::string line;
        std::getline(std::cin, line);
    }

    // Deletes itself after its close() on aboutToQuit.
    auto* server = new Server(name);
    say(QStringLiteral("socket %1").arg(server->socketPath()));
    say(QStringLiteral("listening %1").arg(server->isListening() ? 1 : 0));
    QObject::connect(server, &Server::newConnection, [](const Arguments& received, ClientSocket* client) {
        QStringList words;
        for (int i = Arguments::Rest; i < received.size(); ++i)
            words.append(QString::fromUtf8(received.at(i)));
        say(QStringLiteral("connection %1").arg(words.join(QLatin1Char(' '))));
        serveClient(client);
    });
    server->startAccepting();

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&input] {
        char buffer[256];
        const ssize_t size = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (size <= 0 || QByteArray(buffer, int(size)).contains("quit")) {
            input.setEnabled(false);
            QCoreApplication::quit();
        }
    });

    const int code = app.exec();
    say(QStringLiteral("exit %1").arg(code));
    return code;
}
