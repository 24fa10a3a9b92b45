/*
 * Runs the export that the stored command names while holding the mutex, clears the command, and
 * emits the written folder or document path with type 0 for images, 1 for PDF or 2 for OFD.
 */
#include "ExportMainOperation.h"

#include "ExportJobs.h"

#include <QMutexLocker>

ExportMainOperation::ExportMainOperation(QObject* parent)
    : QThread(parent)
{
}

ExportMainOperation::~ExportMainOperation()
{
    wait();
}

void ExportMainOperation::run()
{
    QMutexLocker lock(&m_mutex);
    int type = -1;
    ExportResult result;
    if (m_command == QLatin1String("ExportPdf")) {
        type = 1;
        m_command.clear();
        result = exportPdf(m_fileList, m_params);
    } else if (m_command == QLatin1String("ExportImg")) {
        type = 0;
        m_command.clear();
        result = exportImages(m_fileList, m_params);
    } else if (m_command == QLatin1String("ExportOfd")) {
        type = 2;
        m_command.clear();
        result = exportOfd(m_fileList, m_params);
    }
    // An unknown or empty command leaves type at -1, so nothing is emitted.
    if (type >= 0)
        emit onExportResultSignal(type, result.path, result.skipped);
}
