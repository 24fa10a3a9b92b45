// Window geometry kept per screen and resolution in the "_geometry.ini" file beside the settings.

#include "KitTest.h"

#include "gui/WindowGeometry.h"

#include <QScreen>
#include <QSettings>
#include <QWidget>

class TestWindowGeometry : public QObject
{
    Q_OBJECT

private:
    // The expected settings folder: XDG_CONFIG_HOME followed by "/QorVistolenTest".
    QString configFolder() const
    {
        return QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")) + QStringLiteral("/QorVistolenTest");
    }

private slots:
    // Runs before every test function. Deleting the geometry file keeps each test from seeing
    // values saved by another.
    void init() { QFile::remove(settingsFileNameWithSuffix(QStringLiteral("_geometry.ini"))); }

    // Keys take the form "Options/<name>_geometry". Screens above 0 add "_screen_<n>", while
    // screen 0 and -1 both use the plain key. When not per screen, the key is always "_global",
    // whatever the screen.
    void keys_data()
    {
        QTest::addColumn<int>("screen");
        QTest::addColumn<bool>("perScreen");
        QTest::addColumn<QString>("key");
        QTest::newRow("second screen") << 1 << true << "Options/w_geometry_screen_1";
        QTest::newRow("third screen") << 2 << true << "Options/w_geometry_screen_2";
        QTest::newRow("primary screen") << 0 << true << "Options/w_geometry";
        QTest::newRow("no screen") << -1 << true << "Options/w_geometry";
        QTest::newRow("not per screen") << 1 << false << "Options/w_geometry_global";
        QTest::newRow("not per screen, primary") << 0 << false << "Options/w_geometry_global";
    }
    void keys()
    {
        QFETCH(int, screen);
        QFETCH(bool, perScreen);
        QFETCH(QString, key);
        QCOMPARE(geometryOptionKeyFor(QStringLiteral("w"), screen, perScreen), key);
    }

    void resolutionSuffix()
    {
        // The suffix is "_<width>x<height>". For a window, it uses its screen's full geometry, not
        // the available geometry.
        QCOMPARE(screenResolutionSuffixFor(QSize(1920, 1080)), QStringLiteral("_1920x1080"));
        QWidget window;
        const QSize screen = window.screen()->geometry().size();
        QCOMPARE(screenResolutionSuffix(&window),
            QStringLiteral("_%1x%2").arg(screen.width()).arg(screen.height()));
    }

    // Each file name is the application name plus the suffix as given, ".bad" included, inside
    // configFolder.
    void fileNames()
    {
        const QString application = QCoreApplication::applicationName();
        QCOMPARE(settingsFileNameWithSuffix(QStringLiteral("_geometry.ini")),
            configFolder() + QLatin1Char('/') + application + QStringLiteral("_geometry.ini"));
        QCOMPARE(settingsFileNameWithSuffix(QStringLiteral(".bad")),
            configFolder() + QLatin1Char('/') + application + QStringLiteral(".bad"));
        QCOMPARE(settingsFolderPath(), configFolder());

        // Only a final ".ini" is replaced.
        QCoreApplication::setApplicationName(QStringLiteral("a.ini.b"));
        QCOMPARE(settingsFileNameWithSuffix(QStringLiteral("_geometry.ini")),
            configFolder() + QStringLiteral("/a.ini.b_geometry.ini"));
        // The application name is restored so later tests build the same file names.
        QCoreApplication::setApplicationName(application);
    }

    void geometryText()
    {
        QWidget window;
        window.setGeometry(10, 20, 300, 200);
        // The text has the form "x,y widthxheight", taken from the window's geometry.
        QCOMPARE(geometryToString(&window), QStringLiteral("10,20 300x200"));
    }

    // Saved under the key with the resolution and without it; restored from the first that holds
    // something.
    void saveAndRestore_data()
    {
        QTest::addColumn<bool>("perScreen");
        QTest::addColumn<bool>("resolutionKeyKept");
        QTest::newRow("per screen") << true << true;
        QTest::newRow("global") << false << true;
        QTest::newRow("per screen, other resolution") << true << false;
    }
    void saveAndRestore()
    {
        QFETCH(bool, perScreen);
        QFETCH(bool, resolutionKeyKept);
        QWidget window;
        window.setObjectName(QStringLiteral("w"));
        const QRect saved(40, 50, 300, 200);
        window.setGeometry(saved);
        // One save writes the same saveGeometry() bytes under both the key with the resolution
        // suffix and the plain key.
        saveWindowGeometry(&window, perScreen);

        const int screen = QGuiApplication::screens().indexOf(window.screen());
        const QString key = geometryOptionKeyFor(QStringLiteral("w"), screen, perScreen);
        // geometryOptionKey for the window must give the key built from the index of its screen in
        // QGuiApplication::screens().
        QCOMPARE(key, geometryOptionKey(&window, true, perScreen));
        const QString resolution = screenResolutionSuffix(&window);
        QCOMPARE(geometryOptionValue(key + resolution).toByteArray(), window.saveGeometry());
        QCOMPARE(geometryOptionValue(key).toByteArray(), window.saveGeometry());
        // The last row deletes the resolution key from the file, so restoring must fall back to
        // the plain key. In every row the saved rectangle must come back.
        if (!resolutionKeyKept) {
            QSettings file(settingsFileNameWithSuffix(QStringLiteral("_geometry.ini")), QSettings::IniFormat);
            file.remove(key + resolution);
        }

        // The geometry is moved away first, so the comparison proves that the restore changed it
        // back.
        window.setGeometry(5, 6, 120, 90);
        restoreWindowGeometry(&window, perScreen);
        QCOMPARE(window.geometry(), saved);
    }

    // With nothing stored, a restore leaves the geometry unchanged and stores no value under the
    // window's plain per-screen key.
    void nothingStored()
    {
        QWidget window;
        window.setObjectName(QStringLiteral("fresh"));
        window.setGeometry(30, 40, 200, 100);
        restoreWindowGeometry(&window, true);
        QCOMPARE(window.geometry(), QRect(30, 40, 200, 100));
        QVERIFY(!geometryOptionValue(QStringLiteral("Options/fresh_geometry")).isValid());
    }

    void stateBlobs()
    {
        // Empty before any save, because init removed the geometry file.
        QVERIFY(savedWindowState(QStringLiteral("main")).isEmpty());
        // The length is given explicitly, so the zero bytes stay part of the blob instead of
        // ending it. The round trip must keep them and the 0xff byte.
        const QByteArray state("\x00\x01state\xff", 9);
        saveWindowState(QStringLiteral("main"), state);
        QCOMPARE(savedWindowState(QStringLiteral("main")), state);
        QCOMPARE(geometryOptionValue(QStringLiteral("Options/main_state")).toByteArray(), state);
        // The generic setter and getter work on the same file for any key.
        setGeometryOptionValue(QStringLiteral("Options/other"), 5);
        QCOMPARE(geometryOptionValue(QStringLiteral("Options/other")).toInt(), 5);
    }
};

KIT_TEST_MAIN(TestWindowGeometry)
#include "tst_windowgeometry.moc"
