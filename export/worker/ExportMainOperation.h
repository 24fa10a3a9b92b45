#pragma once

#include "ExportParams.h"

#include <QMutex>
#include <QString>
#include <QStringList>
#include <QThread>

// The export worker: each start runs the one export its command names ("ExportImg", "ExportPdf"
// or "ExportOfd") and answers with onExportResultSignal; the command is emptied, so a start
// without a new command does nothing.
//
// Threads: the GUI thread sets the command and parameters only while the thread is not running
// (it waits for a running export first); run() holds the mutex for the whole export. The result
// signal is emitted on the worker thread and reaches the GUI thread queued.
class ExportMainOperation : public QThread
{
    Q_OBJECT
public:
    explicit ExportMainOperation(QObject* parent = nullptr);
    ~ExportMainOperation() override;

    void setCommand(const QString& command) { m_command = command; }
    void setFileList(const QStringList& files) { m_fileList = files; }
    // All but exportType and savePath are taken from params; savePath is the target folder.
    void setParams(const ExportParams& params) { m_params = params; }

signals:
    // path: the folder (image export) or the document written; empty when nothing could be
    // exported. skipped: the pictures left out of an export that wrote the others.
    void onExportResultSignal(int exportType, QString path, QStringList skipped);

protected:
    void run() override;

private:
    QMutex m_mutex;
    QString m_command;
    QStringList m_fileList;
    ExportParams m_params;
};
