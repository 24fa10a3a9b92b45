#pragma once

// Shared start-up of the project's test executables: a QApplication (widgets are tested
// offscreen) and a fresh temporary working folder, removed when the test ends, so that no test
// sees files another one left behind.

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

namespace qvtest {

// Runs the test object inside a temporary working folder.
template <class TestObject>
int runInTemporaryFolder(int argc, char** argv)
{
    QApplication app(argc, argv);
    QTemporaryDir workDir;
    if (!workDir.isValid()) {
        qCritical("cannot create a temporary working folder");
        return 1;
    }
    const QString previous = QDir::currentPath();
    QDir::setCurrent(workDir.path());
    TestObject test;
    const int rc = QTest::qExec(&test, argc, argv);
    QDir::setCurrent(previous);
    return rc;
}

// Folder of the committed test fixtures.
inline QString dataDir()
{
    return QStringLiteral(QV_TEST_DATA_DIR);
}

} // namespace qvtest

#define QV_TEST_MAIN(TestObject)                                       \
    int main(int argc, char** argv)                                    \
    {                                                                  \
        return qvtest::runInTemporaryFolder<TestObject>(argc, argv);   \
    }
