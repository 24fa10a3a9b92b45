/*
 * Checks the CommonUitls helpers against fixed cases: creating nested folders, telling a dotted
 * IPv4 text from others, and comparing or intersecting string lists. Each slot pins the edge cases
 * the helpers must keep: existing folders and files in the way, part counts, ranges and blanks in
 * addresses, and empty lists, duplicates, case and order in lists.
 */
#include "common/CommonUitls.h"

#include "QvTest.h"

#include <QFile>

class TestCommonUitls : public QObject
{
    Q_OBJECT
private slots:
    void makeDir()
    {
        // The temporary folder and everything made in it are removed when tmp goes out of scope.
        QTemporaryDir tmp;
        const QString deep = tmp.path() + "/a/b/c";
        // Three missing levels at once: makeDir must create every parent, not only the last
        // folder.
        QVERIFY(CommonUitls::makeDir(deep));
        QVERIFY(QDir(deep).exists());

        // An existing folder is left as it is, contents included.
        QFile marker(deep + "/keep.txt");
        QVERIFY(marker.open(QIODevice::WriteOnly));
        marker.close();
        QVERIFY(CommonUitls::makeDir(deep));
        QVERIFY(marker.exists());

        // A plain file in the way cannot become a folder.
        QFile file(tmp.path() + "/plain");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // A plain file at the path makes makeDir return false, not succeed silently.
        QVERIFY(!CommonUitls::makeDir(tmp.path() + "/plain"));
    }

    // Blanks are not trimmed, leading zeros are allowed up to three digits per part, and exactly
    // four parts are required.
    void isIpAddress_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("plain") << "192.168.1.10" << true;
        QTest::newRow("leading zeros") << "001.010.100.199" << true;
        QTest::newRow("all zero") << "0.0.0.0" << true;
        QTest::newRow("max") << "255.255.255.255" << true;
        // Each part must stay within 0..255, so 256 fails although it has three digits.
        QTest::newRow("256") << "10.0.0.256" << false;
        QTest::newRow("three parts") << "10.0.0" << false;
        QTest::newRow("five parts") << "10.0.0.1.2" << false;
        QTest::newRow("trailing dot") << "10.0.0.1." << false;
        QTest::newRow("leading blank") << " 10.0.0.1" << false;
        QTest::newRow("trailing blank") << "10.0.0.1 " << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("four digits") << "1000.0.0.1" << false;
    }
    void isIpAddress()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(CommonUitls::isIpAddress(text), valid);
    }

    // isSameList takes its lists by non-const reference and sorts them, so a caller's lists come
    // back reordered.
    void isSameList()
    {
        QStringList a, b;
        // Two empty lists count as different, so an empty result never reads as a match.
        QVERIFY(!CommonUitls::isSameList(a, b)); // two empty lists never match

        a = QStringList{"b", "a"};
        b = QStringList{"a", "b"};
        QVERIFY(CommonUitls::isSameList(a, b));
        QCOMPARE(a, (QStringList{"a", "b"})); // sorted in place
        QCOMPARE(b, (QStringList{"a", "b"}));

        a = QStringList{"a", "B"};
        b = QStringList{"a", "b"};
        QVERIFY(!CommonUitls::isSameList(a, b)); // case matters

        a = QStringList{"a"};
        b = QStringList{"a", "a"};
        // Sizes differ here, so duplicates count: one "a" does not match two.
        QVERIFY(!CommonUitls::isSameList(a, b));
    }

    // retainCommon keeps a multiset intersection in sorted order: each entry of other can match at
    // most one entry of list.
    void retainCommon_data()
    {
        QTest::addColumn<QStringList>("list");
        QTest::addColumn<QStringList>("other");
        QTest::addColumn<QStringList>("expected");
        // Worked case: list {"a","a","b"} and other {"a","c"}; other holds one "a", so one "a" is
        // kept, "b" is dropped and the result is {"a"}.
        QTest::newRow("duplicate matched once") << QStringList{"a", "a", "b"} << QStringList{"a", "c"}
                                                << QStringList{"a"};
        QTest::newRow("both duplicates matched") << QStringList{"a", "a"} << QStringList{"a", "a"}
                                                 << QStringList{"a", "a"};
        QTest::newRow("sorted result") << QStringList{"c", "a", "b"} << QStringList{"b", "c"}
                                       << QStringList{"b", "c"};
        QTest::newRow("other empty") << QStringList{"a"} << QStringList{} << QStringList{};
        QTest::newRow("list empty") << QStringList{} << QStringList{"a"} << QStringList{};
        QTest::newRow("nothing common") << QStringList{"x", "y"} << QStringList{"a"} << QStringList{};
    }
    void retainCommon()
    {
        QFETCH(QStringList, list);
        QFETCH(QStringList, other);
        QFETCH(QStringList, expected);
        // The result replaces list in place; other is only read.
        CommonUitls::retainCommon(list, other);
        QCOMPARE(list, expected);
    }

    // Unlike isSameList, camera lists are compared in their given order without sorting, and two
    // empty lists still do not match.
    void isSameCameraList()
    {
        QVERIFY(CommonUitls::isSameCameraList({"Cam A", "Cam B"}, {"Cam A", "Cam B"}));
        QVERIFY(!CommonUitls::isSameCameraList({"Cam A", "Cam B"}, {"Cam B", "Cam A"})); // order counts
        QVERIFY(!CommonUitls::isSameCameraList({}, {}));
        QVERIFY(!CommonUitls::isSameCameraList({"Cam A"}, {"Cam A", "Cam A"}));
    }
};

QV_TEST_MAIN(TestCommonUitls)
#include "tst_commonuitls.moc"
