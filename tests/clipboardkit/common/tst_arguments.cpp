// Argument lists for the command server: construction from command-line words, the stream form,
// malformed and hostile streams; per-user server names.

#include "KitTest.h"

#include "common/Arguments.h"
#include "common/Naming.h"

#include <QDataStream>

#include <pwd.h>
#include <unistd.h>

namespace {

// Writes with QDataStream's defaults, big-endian, in the byte form that streamForm() checks
// exactly.
QByteArray streamed(const Arguments& args)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << args;
    return bytes;
}

struct ReadResult {
    Arguments args;
    QDataStream::Status status;
};

ReadResult readBack(const QByteArray& bytes)
{
    ReadResult result;
    // The target starts with a stale entry. Every check of the read result therefore also shows
    // that reading replaces the old content instead of appending to it.
    result.args.append("left over from before");
    QDataStream stream(bytes);
    stream >> result.args;
    // The status tells success from failure: Ok, ReadPastEnd for a stream that ends too early,
    // ReadCorruptData for a count or length that is rejected outright.
    result.status = stream.status();
    return result;
}

// Four big-endian bytes. The hostile rows use it to write counts and lengths by hand.
QByteArray be32(quint32 value)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << value;
    return bytes;
}

} // namespace

// Lets QDataStream::Status be a column type in the data-driven rows.
Q_DECLARE_METATYPE(QDataStream::Status)

class TestArguments : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        // The code under test reads both variables, so no test may leave them set for the next
        // one.
        qunsetenv("WEXLO_ACTION_ID");
        qunsetenv("USERNAME");
    }

    void reservedEntries()
    {
        // A default Arguments holds only the two reserved entries: the current path as UTF-8, and
        // the action id taken from WEXLO_ACTION_ID.
        qputenv("WEXLO_ACTION_ID", "1234567890123");
        const Arguments args;
        QCOMPARE(args.size(), 2);
        QCOMPARE(args.at(Arguments::CurrentPath), QDir::currentPath().toUtf8());
        QCOMPARE(args.at(Arguments::ActionId), QByteArray("1234567890123"));

        qunsetenv("WEXLO_ACTION_ID");
        // Two words give four entries: the two reserved ones, then the words from index Rest on.
        // With the variable unset, the id entry is empty.
        Arguments other({QStringLiteral("x"), QStringLiteral("y")});
        QCOMPARE(other.size(), 4);
        QVERIFY(other.at(Arguments::ActionId).isEmpty());
        other.set(Arguments::Rest, "z");
        QCOMPARE(other.at(Arguments::Rest), QByteArray("z"));
        // reset() drops the words and refills the reserved entries, leaving a size of 2.
        other.reset();
        QCOMPARE(other.size(), 2);
        QCOMPARE(other.at(Arguments::CurrentPath), QDir::currentPath().toUtf8());
    }

    void fromWords_data()
    {
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<QList<QByteArray>>("entries");
        // Before "--", "-e" becomes "eval" and escapes are resolved. From "--" on, words are kept
        // verbatim, escapes included.
        QTest::newRow("after -- nothing changes")
            << QStringList {"a", "-e", "b", "--", "-e", "c\\n"}
            << QList<QByteArray> {"a", "eval", "b", "--", "-e", "c\\n"};
        QTest::newRow("escapes resolved") << QStringList {"a\\tb", "x\\", "a\\\\b", "\\q", "\\n"}
                                          << QList<QByteArray> {"a\tb", "x", "a\\b", "q", "\n"};
        // Words are stored as UTF-8, so é becomes the two bytes C3 A9.
        QTest::newRow("utf-8") << QStringList {"\u00e9"} << QList<QByteArray> {"\xc3\xa9"};
        QTest::newRow("empty word") << QStringList {""} << QList<QByteArray> {""};
        QTest::newRow("none") << QStringList() << QList<QByteArray>();
    }
    void fromWords()
    {
        QFETCH(QStringList, words);
        QFETCH(QList<QByteArray>, entries);
        const Arguments args(words);
        // mid(Rest) skips the reserved entries, so only the converted words are compared.
        QCOMPARE(args.mid(Arguments::Rest).toList(), entries);
    }

    void unescaping_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("unescaped");
        QTest::newRow("tab") << "a\\tb" << "a\tb";
        QTest::newRow("line feed") << "a\\nb" << "a\nb";
        // A lone trailing backslash is dropped, and a backslash before an unknown letter leaves
        // just that letter.
        QTest::newRow("trailing backslash") << "x\\" << "x";
        QTest::newRow("backslash") << "a\\\\b" << "a\\b";
        QTest::newRow("other") << "\\q" << "q";
        QTest::newRow("plain") << "plain" << "plain";
    }
    void unescaping()
    {
        QFETCH(QString, text);
        QFETCH(QString, unescaped);
        QCOMPARE(unescapeArgument(text), unescaped);
    }

    void roundTrip_data()
    {
        QTest::addColumn<QList<QByteArray>>("words");
        QTest::newRow("reserved only") << QList<QByteArray>();
        QTest::newRow("words") << QList<QByteArray> {"write", "text/plain", "x"};
        QTest::newRow("empty entry") << QList<QByteArray> {"", "after"};
        QTest::newRow("binary") << QList<QByteArray> {QByteArray("\0\xff\n", 3)};
        // A 200000-byte entry must also survive the round trip whole.
        QTest::newRow("entry past a read piece") << QList<QByteArray> {QByteArray(200000, 'b')};
    }
    void roundTrip()
    {
        QFETCH(QList<QByteArray>, words);
        // The reserved action id is streamed like any other entry and must come back as "42".
        qputenv("WEXLO_ACTION_ID", "42");
        Arguments args;
        for (const QByteArray& word : words)
            args.append(word);
        const ReadResult read = readBack(streamed(args));
        QCOMPARE(read.status, QDataStream::Ok);
        // Compares every entry, the reserved ones included.
        QCOMPARE(read.args, args);
        QCOMPARE(read.args.at(Arguments::ActionId), QByteArray("42"));
    }

    void streamForm()
    {
        Arguments args;
        args[Arguments::CurrentPath] = "/w";
        args[Arguments::ActionId] = "";
        args.append("ok");
        // The layout is a 4-byte count of 3, then each entry as a 4-byte length and its bytes: 2
        // and "/w", 0 for the empty id, 2 and "ok".
        QCOMPARE(streamed(args).toHex(' '),
            QByteArray("00 00 00 03 00 00 00 02 2f 77 00 00 00 00 00 00 00 02 6f 6b"));
    }

    // The count in the stream is a claim, never a size to allocate: a huge count with few entries
    // behind it, or a huge entry length with a few bytes behind it, fails as a short read.
    void hostileStreams_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("entries");
        QTest::addColumn<QDataStream::Status>("status");
        // Two well-formed entries, "a" and "b", each written as length 1 followed by one byte.
        const QByteArray two = be32(1) + "a" + be32(1) + "b";
        // A count with the top bit set is taken as negative and rejected as corrupt. No entry is
        // kept, not even the stale one.
        QTest::newRow("negative count") << be32(quint32(-1)) + two << 0 << QDataStream::ReadCorruptData;
        QTest::newRow("most negative count") << be32(0x80000000u) << 0 << QDataStream::ReadCorruptData;
        // 0x7fffffff claims about two billion entries. Reading keeps the two that are present and
        // then stops with ReadPastEnd.
        QTest::newRow("huge count, two entries") << be32(0x7fffffff) + two << 2 << QDataStream::ReadPastEnd;
        QTest::newRow("count larger by one") << be32(3) + two << 2 << QDataStream::ReadPastEnd;
        QTest::newRow("truncated entry") << be32(3) + two + be32(100) + QByteArray(10, 'x') << 2 << QDataStream::ReadPastEnd;
        // Length 0xfffffff0 is rejected as corrupt, while 0x7ffffff0 on the next row is accepted
        // as a length. With only 3 bytes behind it, the read is short and the entry is dropped.
        QTest::newRow("huge entry length") << be32(1) + be32(0xfffffff0u) + "abc" << 0 << QDataStream::ReadCorruptData;
        QTest::newRow("entry length near the limit") << be32(1) + be32(0x7ffffff0u) + "abc" << 0 << QDataStream::ReadPastEnd;
        // A count of 2, the entry "a", then only two of the four bytes of the next length. One
        // entry is kept.
        QTest::newRow("truncated length") << be32(2) + be32(1) + "a" + QByteArray(2, '\0') << 1 << QDataStream::ReadPastEnd;
        QTest::newRow("no count") << QByteArray("\0\0", 2) << 0 << QDataStream::ReadPastEnd;
        QTest::newRow("empty stream") << QByteArray() << 0 << QDataStream::ReadPastEnd;
        QTest::newRow("zero count") << be32(0) << 0 << QDataStream::Ok;
        // A zero length yields an empty entry and status Ok.
        QTest::newRow("zero-length entry") << be32(1) + be32(0) << 1 << QDataStream::Ok;
    }
    void hostileStreams()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, entries);
        QFETCH(QDataStream::Status, status);
        const ReadResult read = readBack(bytes);
        QCOMPARE(read.status, status);
        QCOMPARE(read.args.size(), entries);
        // Every row with entries begins with "a", except the zero-length row, whose single entry
        // is empty.
        if (entries > 0)
            QCOMPARE(read.args.first(), QByteArray(QTest::currentDataTag() == QByteArray("zero-length entry") ? "" : "a"));
    }

    void metaType()
    {
        // Registration by name must give the same id as qMetaTypeId, so QVariant and queued
        // connections can carry the type.
        const int id = QMetaType::type("Arguments");
        QVERIFY(id != QMetaType::UnknownType);
        QCOMPARE(id, qMetaTypeId<Arguments>());
        Arguments args;
        args.append("x");
        const QVariant variant = QVariant::fromValue(args);
        QCOMPARE(variant.value<Arguments>(), args);
    }

    void serverNames()
    {
        const QString application = QCoreApplication::applicationName();
        // The application name is lowercased and the user name kept as is, joined by underscores.
        // "MixedCase" and "SomeéUser" give "mixedcase_SomeéUser_x", and the default server uses
        // the suffix "s".
        QCoreApplication::setApplicationName(QStringLiteral("MixedCase"));
        qputenv("USERNAME", "Some\xc3\xa9User");
        QCOMPARE(commandServerName(QStringLiteral("x")), QStringLiteral("mixedcase_Some\u00e9User_x"));
        QCOMPARE(defaultServerName(), QStringLiteral("mixedcase_Some\u00e9User_s"));

        // Without USERNAME (Linux sets none) the effective user names the server.
        qunsetenv("USERNAME");
        const QString user = userNameForUid(::geteuid());
        QVERIFY(!user.isEmpty());
        if (const passwd* entry = ::getpwuid(::geteuid()))
            QCOMPARE(user, QString::fromLocal8Bit(entry->pw_name));
        QCOMPARE(defaultServerName(), QStringLiteral("mixedcase_") + user + QStringLiteral("_s"));
        // An empty USERNAME is treated like an unset one, so the effective user's name is used
        // again.
        qputenv("USERNAME", "");
        QCOMPARE(defaultServerName(), QStringLiteral("mixedcase_") + user + QStringLiteral("_s"));
        // Puts the application name back for the tests that follow.
        QCoreApplication::setApplicationName(application);
    }

    void userWithoutPasswdEntry()
    {
        // Searches upward from uid 61000 for one without a passwd entry, trying up to 65000.
        uid_t uid = 61000;
        while (::getpwuid(uid) && uid < 65000)
            ++uid;
        QVERIFY(!::getpwuid(uid));
        // Without a passwd entry the name is the uid in decimal, for example "61000".
        QCOMPARE(userNameForUid(uid), QString::number(uid));
    }

    void clipboardTabName() { QCOMPARE(defaultClipboardTabName(), QStringLiteral("&clipboard")); }
};

KIT_TEST_MAIN(TestArguments)
#include "tst_arguments.moc"
