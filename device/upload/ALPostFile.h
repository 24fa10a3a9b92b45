#pragma once

#include <QObject>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;

// One upload of a saved page to the text-recognition service, answered by sigReplyMessage with
// code 0 and the recognised text, or code 1 and a message. Some replies carry no usable member;
// then no answer comes (a transfer that takes too long ends as a failure, never silently).
//
// Threads: lives on the GUI thread; its network reply arrives there. One object, one upload; the
// owner deletes it (deferred) after the answer.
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

signals:
    void sigReplyMessage(int retCode, QString msg);

private slots:
    void replyFinished(QNetworkReply* reply);

private:
    void postFile();

    QString m_serverAddr;
    QString m_filePath;
    QNetworkAccessManager* m_manager;
};
