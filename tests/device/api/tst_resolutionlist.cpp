/*
 * Tests two static helpers of the device class. The first is resolutionText, which turns a
 * camera's sizes into a comma-joined resolution list and writes the largest size through two out
 * pointers. The second is compareBarData, the ordering used to sort sizes.
 */
#include "QorVistolenDev.h"

#include "QvTest.h"

// QTest columns and QFETCH need QList<QSize> registered as a metatype.
Q_DECLARE_METATYPE(QList<QSize>)

class TestResolutionList : public QObject
{
    Q_OBJECT
private slots:
    void text_data()
    {
        QTest::addColumn<QList<QSize>>("sizes");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QSize>("maximum");
        QTest::newRow("3672 wide") << QList<QSize>{{1920, 1080}, {3672, 2754}} << "4000x3000,3672x2754,1920x1080"
                                   << QSize(3672, 2754);
        // The enlarged size keeps the native proportions: 3672 x 2000 / 3671 = 2000.5, rounded to
        // an even height.
        QTest::newRow("3671 wide") << QList<QSize>{{3671, 2000}} << "3672x2000,3671x2000" << QSize(3671, 2000);
        QTest::newRow("3264 wide") << QList<QSize>{{3264, 2448}, {1920, 1080}} << "3672x2754,3264x2448,1920x1080"
                                   << QSize(3264, 2448);
        QTest::newRow("3264 wide, 16:9") << QList<QSize>{{1280, 720}, {3264, 1836}} << "3672x2066,3264x1836,1280x720"
                                         << QSize(3264, 1836);
        QTest::newRow("4096 wide, 16:9") << QList<QSize>{{4096, 2160}} << "4000x2110,4096x2160" << QSize(4096, 2160);
        // One pixel below 3264 wide, the list still gains a 3264-wide entry, and the native height
        // of 2448 is kept.
        QTest::newRow("3263 wide") << QList<QSize>{{3263, 2448}} << "3264x2448,3263x2448" << QSize(3263, 2448);
        QTest::newRow("2592 wide") << QList<QSize>{{640, 480}, {2592, 1944}} << "3264x2448,2592x1944,640x480"
                                   << QSize(2592, 1944);
        // At 2591 wide, no enlarged entry is added, while 2592 wide in the row above gets
        // 3264x2448.
        QTest::newRow("2591 wide") << QList<QSize>{{2591, 1944}, {640, 480}} << "2591x1944,640x480" << QSize(2591, 1944);
        QTest::newRow("nothing wider than 320") << QList<QSize>{} << "" << QSize(0, 0);
        QTest::newRow("duplicates kept") << QList<QSize>{{640, 480}, {1280, 720}, {640, 480}}
                                         << "1280x720,640x480,640x480" << QSize(1280, 720);
        // The walk keeps a later, narrower size that is taller: the largest pair is 1440x1440.
        QTest::newRow("taller later") << QList<QSize>{{1920, 1080}, {1440, 1440}} << "1920x1080,1440x1440"
                                      << QSize(1440, 1440);
    }
    void text()
    {
        QFETCH(QList<QSize>, sizes);
        QFETCH(QString, expected);
        QFETCH(QSize, maximum);
        // Both start at -1, so a call that never writes them fails even the empty row, which
        // expects 0x0.
        int width = -1, height = -1;
        QCOMPARE(QString::fromStdString(QorVistolenDev::resolutionText(sizes, &width, &height)), expected);
        QCOMPARE(QSize(width, height), maximum);
    }

    void sortOrder()
    {
        // Width decides first: 641x1 ranks before 640x900 despite its height.
        QVERIFY(QorVistolenDev::compareBarData(QSize(641, 1), QSize(640, 900)));
        // With equal widths, the taller size is not ranked first.
        QVERIFY(!QorVistolenDev::compareBarData(QSize(640, 900), QSize(640, 1)));
    }
};

QV_TEST_MAIN(TestResolutionList)
#include "tst_resolutionlist.moc"
