/*
 * Emits the paths of a folder's pictures from run(). The destructor requests interruption and
 * waits, and run checks for it before each path, so at most one more path follows the request.
 */
#include "LoadPicMainOperation.h"

#include <QDir>

LoadPicMainOperation::LoadPicMainOperation(const QString& folder, QObject* parent)
    : QThread(parent)
    , m_folder(folder)
{
}

LoadPicMainOperation::~LoadPicMainOperation()
{
    requestInterruption();
    wait();
}

void LoadPicMainOperation::run()
{
    const QStringList names = QDir(m_folder).entryList(
        {QStringLiteral("*.jpg"), QStringLiteral("*.png"), QStringLiteral("*.bmp")},
        QDir::Files | QDir::Readable, QDir::Unsorted);
    int reported = 0;
    for (const QString& name : names) {
        if (reported == kMaxPictures || isInterruptionRequested())
            break;
        emit onLoadPicSignal(QStringLiteral("%1/%2").arg(m_folder, name));
        ++reported;
    }
}
