// What the shipped libQorVistolenDev.so exports: the names of the public headers and nothing else,
// and no way to arm the capture layer's test faults, to put a scripted device in place of the
// camera or to point the library at another encoder module. OpenCV's image writers (and the many
// libraries they pull in) sit in the encoder module beside it: neither the library nor the program
// needs them at start-up.

#include "QvTest.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

namespace {

// The output lines of `tool` with `arguments`; empty when it failed.
QStringList run(const QString& tool, const QStringList& arguments)
{
    QProcess process;
    process.start(tool, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning() << tool << "failed:" << process.readAllStandardError();
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

// `nm` with `arguments` on the shipped library; one entry a symbol line.
QStringList nm(const QStringList& arguments)
{
    return run("nm", arguments + QStringList{QStringLiteral(QV_DEVICE_LIBRARY)});
}

// The encoder module's path: beside the library.
QString encoderModule()
{
    return QFileInfo(QStringLiteral(QV_DEVICE_LIBRARY)).absolutePath() + '/' + QStringLiteral(QV_ENCODER_MODULE_NAME);
}

// The libraries `binary` names as needed (its dynamic section).
QStringList needed(const QString& binary)
{
    static const QRegularExpression entry("\\(NEEDED\\).*\\[(.+)\\]");
    QStringList names;
    for (const QString& line : run("readelf", {"-d", binary})) {
        const QRegularExpressionMatch match = entry.match(line);
        if (match.hasMatch())
            names << match.captured(1);
    }
    return names;
}

// The demangled name of an nm line ("address type name").
QString nameOf(const QString& line)
{
    return line.section(' ', 2);
}

} // namespace

class TestLibraryExports : public QObject
{
    Q_OBJECT

private slots:
    void onlyPublicNamesExported()
    {
        const QStringList lines = nm({"-D", "-C", "--defined-only"});
        QVERIFY(!lines.isEmpty());
        static const QRegularExpression publicName(
            "^(QorVistolenDev::|QorVistolenVirtualCamera::|qv::trimWorkingSet\\(\\)$"
            "|typeinfo for QorVistolenDev$|typeinfo name for QorVistolenDev$|vtable for QorVistolenDev$)");
        QStringList others;
        for (const QString& line : lines) {
            if (!publicName.match(nameOf(line)).hasMatch())
                others << line;
        }
        QVERIFY2(others.isEmpty(), qPrintable(others.join('\n')));
    }

    void publicNamesPresent_data()
    {
        QTest::addColumn<QString>("name");
        for (const char* name : {"QorVistolenDev::QorVistolenDev()", "QorVistolenDev::~QorVistolenDev()",
                                 "QorVistolenDev::staticMetaObject", "QorVistolenDev::setResultCallBack(void (*)(ScannerCb*))",
                                 "QorVistolenDev::setCamera(std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >, int)",
                                 "QorVistolenDev::openCamera(int, int, int)", "QorVistolenDev::SetCapture()",
                                 "qv::trimWorkingSet()", "QorVistolenVirtualCamera::plug(QorVistolenVirtualCamera::Device const&)",
                                 "QorVistolenVirtualCamera::step(int, int)", "vtable for QorVistolenDev"})
            QTest::newRow(name) << QString(name);
    }

    void publicNamesPresent()
    {
        QFETCH(QString, name);
        static const QStringList names = [] {
            QStringList list;
            for (const QString& line : nm({"-D", "-C", "--defined-only"}))
                list << nameOf(line);
            return list;
        }();
        QVERIFY2(names.contains(name), qPrintable(names.join('\n')));
    }

    // The fault hooks answer "no fault" and the V4L2 back end always uses the machine's calls in
    // the shipped library; arming a fault or installing a scripted device exists only in the
    // internal library the tests link.
    void noTestHooks_data()
    {
        QTest::addColumn<QString>("prefix");
        for (const char* prefix : {"vcap::Faults::inject", "vcap::Faults::clear", "vcap::Faults::calls",
                                   "vcap::v4l2::setV4l2System", "qv::codecs::setEncoderModulePaths",
                                   "qv::codecs::resetEncoderModulePaths"})
            QTest::newRow(prefix) << QString(prefix);
    }

    void noTestHooks()
    {
        QFETCH(QString, prefix);
        static const QStringList lines = nm({"-C"});
        QVERIFY2(!lines.isEmpty(), "the library has no symbol table");
        bool machineCallsFound = false;
        for (const QString& line : lines) {
            const QString name = nameOf(line);
            QVERIFY2(!name.startsWith(prefix), qPrintable(line));
            machineCallsFound = machineCallsFound || name.startsWith("vcap::v4l2::v4l2System()");
        }
        // The table is the one with the library's own names in it, not an empty or stripped one.
        QVERIFY2(machineCallsFound, "vcap::v4l2::v4l2System() missing from the symbol table");
    }

    // The library and the program need OpenCV's core and image processing, never its image
    // writers; the encoder module beside the library does.
    void imageWritersOnlyInTheModule_data()
    {
        QTest::addColumn<QString>("binary");
        QTest::addColumn<bool>("writers");
        QTest::newRow("library") << QStringLiteral(QV_DEVICE_LIBRARY) << false;
        QTest::newRow("program") << QStringLiteral(QV_PROGRAM) << false;
        QTest::newRow("encoder module") << encoderModule() << true;
    }

    void imageWritersOnlyInTheModule()
    {
        QFETCH(QString, binary);
        QFETCH(bool, writers);
        QVERIFY2(QFileInfo::exists(binary), qPrintable(binary));
        const QStringList names = needed(binary);
        QVERIFY2(!names.isEmpty(), qPrintable(binary));
        QCOMPARE(!names.filter(QStringLiteral("libopencv_imgcodecs")).isEmpty(), writers);
        if (binary != QLatin1String(QV_PROGRAM))
            QVERIFY2(!names.filter(QStringLiteral("libopencv_core")).isEmpty(), qPrintable(names.join(' ')));
    }

    // The module exports its one encode function and nothing else.
    void moduleExportsOneFunction()
    {
        QStringList names;
        for (const QString& line : run("nm", {"-D", "--defined-only", encoderModule()}))
            names << nameOf(line);
        QCOMPARE(names, QStringList{QStringLiteral("qv_codecs_encode_v1")});
    }
};

QV_TEST_MAIN(TestLibraryExports)
#include "tst_libraryexports.moc"
