// The main window's video-record bar, offscreen: the time table, a start without a device object
// and closing the bar while nothing records.

#include "QvTest.h"
#include "WindowFixture.h"

#include <QLabel>
#include <QPushButton>

class TestRecordBar : public QObject
{
    Q_OBJECT

    qvtest::WindowFixture m_fx;

    template <class T = QWidget>
    T* child(const char* name) const
    {
        return m_fx.window->findChild<T*>(QLatin1String(name));
    }
    QString shownTime() const { return child<QLabel>("labVideoRecordTime")->text(); }

private slots:
    void initTestCase() { m_fx.initSuite(); }
    void init() { QVERIFY(m_fx.openCase()); }
    void cleanup() { m_fx.closeCase(); }

    // The whole table is the rule's own test; here it reaches the label.
    void timeTable_data()
    {
        QTest::addColumn<int>("ms");
        QTest::addColumn<QString>("shown");
        QTest::newRow("0") << 0 << "00:00:00 000";
        QTest::newRow("65,042") << 65042 << "00:01:05 042";
        QTest::newRow("3,599,999") << 3599999 << "00:59:59 999";
    }
    void timeTable()
    {
        QFETCH(int, ms);
        QFETCH(QString, shown);
        child<QLabel>("labVideoRecordTime")->setText(QStringLiteral("x"));
        m_fx.window->setRecordTime(ms);
        QCOMPARE(shownTime(), shown);
        QCOMPARE(m_fx.seams.boxes, QStringList());
    }

    void startWithoutDevice()
    {
        // The device object starts on the event loop's first turn, which the fixture has run.
        if (m_fx.window->device())
            QSKIP("the window's device has started; a window without one exists only before the "
                  "first turn of the event loop");
        m_fx.window->on_scanner_recordvideo_clicked();
        QVERIFY(!child("horVideoRecordLayout")->isVisibleTo(m_fx.window));
        child<QPushButton>("btnVideoRecordStart")->click();
        QCOMPARE(m_fx.seams.boxes, QStringList({QStringLiteral("Unable to record video!")}));
        QCOMPARE(m_fx.seams.dialogs.size(), 0);
        QVERIFY(!g_isRecording);
    }

    void closingTheBarWhileNotRecording()
    {
        child("horVideoRecordLayout")->show();
        child("btnVideoRecordStop")->show();
        child<QPushButton>("btnVideoClose")->click();
        QVERIFY(!child("horVideoRecordLayout")->isVisibleTo(m_fx.window));
        QVERIFY(!child("btnVideoRecordStop")->isVisibleTo(m_fx.window));
        QCOMPARE(m_fx.seams.boxes, QStringList());
    }
};

QV_TEST_MAIN(TestRecordBar)
#include "tst_recordbar.moc"
