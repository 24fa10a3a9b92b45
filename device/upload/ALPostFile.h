#pragma once

#include <QObject>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;

// One upload of a saved page to the text-recognition service, answered by sigReplyMessage with
// code 0 and the recognised text, or code 1 and a message. Some replies carry no usable member;
// then no answer comes (a transfer that takes too long ends as a failure, never silently).
// sigUploadDone follows on every path, answered or not, so that the owner can release the object.
//
// The reply held in memory never exceeds kMaxOcrReplyBytes: it is read as it arrives, from a small
// network buffer, and the transfer is aborted as soon as it would grow past the bound.
//
// Threads: lives on the GUI thread; its network reply arrives there. One object, one upload; the
// owner deletes it (deferred) once sigUploadDone has come.
class ALPostFile : public QObject
{
    Q_OBJECT
public:
    ALPostFile();
    ~ALPostFile() override;

    // Upload objects alive now; lets the owner's tests see that each one is released.
    static int liveCount();

    Q_INVOKABLE void setServerAddr(QString addr);
    // Stores the path and sends the file at once; call after setServerAddr.
    Q_INVOKABLE void setPostFilePath(QString filePath);

    // The request body for file contents: "file=" and the standard Base64 text, with "+", "/"
    // and "=" as they are.
    static QByteArray buildBody(const QByteArray& contents);

    // The most bytes the reply held unread at one time during this upload: what Qt's network
    // thread delivered before the upload could take it. It stays near kOcrReadChunkBytes however
    // long the GUI thread is busy, since that thread stops reading at the limit.
    qint64 mostReplyBytesHeld() const { return m_mostHeld; }

signals:
    void sigReplyMessage(int retCode, QString msg);
    // The upload is over, whether or not sigReplyMessage came; emitted once, last.
    void sigUploadDone();

private slots:
    void replyFinished(QNetworkReply* reply);

private:
    void postFile();
    // Moves what the reply holds into m_body, or aborts it when that would pass the bound.
    void takeReplyData(QNetworkReply* reply);

    QString m_serverAddr;
    QString m_filePath;
    QNetworkAccessManager* m_manager;
    QByteArray m_body;
    qint64 m_mostHeld = 0;
    bool m_tooLong = false;
};
