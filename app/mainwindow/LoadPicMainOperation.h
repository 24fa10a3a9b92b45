#pragma once

// Lists the pictures of a folder on a thread of its own and reports each path. Nothing in the
// program starts it: the list begins empty at every start.
//
// Threads: made and started on the GUI thread; run() lists the folder on its own thread and the
// signal reaches the window queued. The folder is fixed at construction, so nothing is shared
// while it runs.

#include <QString>
#include <QThread>

class LoadPicMainOperation : public QThread
{
    Q_OBJECT

public:
    // At most this many pictures are reported per run.
    static constexpr int kMaxPictures = 50;

    explicit LoadPicMainOperation(const QString& folder, QObject* parent = nullptr);
    ~LoadPicMainOperation() override;

    QString folder() const { return m_folder; }

signals:
    // "<folder>/<file name>" of one picture.
    void onLoadPicSignal(QString path);

protected:
    // The readable "*.jpg", "*.png" and "*.bmp" files of the folder in the order the file system
    // gives them, at most kMaxPictures.
    void run() override;

private:
    const QString m_folder;
};
