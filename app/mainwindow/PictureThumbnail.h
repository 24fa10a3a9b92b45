#pragma once

// Thumbnails of the picture list: read at thumbnail size, never decoded at full size only to be
// scaled down, and read on worker threads so that adding many pictures keeps the window
// answering.

#include <QImage>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <functional>

namespace PictureThumbnail {

// The picture at `path` at its thumbnail size (PictureListRules::thumbnailSize). The decoder
// scales while it decodes where it can (a JPEG decodes at 1/2, 1/4 or 1/8 of its size), then the
// result is smoothed to the exact size. Null when the file does not load. Any thread.
QImage read(const QString& path);

// As read() for a JPEG, whose decoder scales while it decodes (a few milliseconds for a camera
// page, so that one picture may be read on the GUI thread without a wait). Any other file is not
// decoded here: the answer is null and `deferred` is set, to read it with read() elsewhere.
QImage readIfQuick(const QString& path, bool* deferred);

} // namespace PictureThumbnail

// Reads thumbnails on a pool of its own and hands each back on the thread the loader lives in.
//
// Threads: request() and pending() on the loader's thread, where the answers arrive as well; the
// reading runs on the pool's threads. The destructor waits for readings under way; answers not
// yet delivered are dropped with the loader.
class ThumbnailLoader : public QObject
{
    Q_OBJECT

public:
    using Done = std::function<void(const QImage& thumbnail)>;

    explicit ThumbnailLoader(QObject* parent = nullptr);
    ~ThumbnailLoader() override;

    // Reads the thumbnail of `path` and calls `done` with it (null when the file does not load),
    // unless `context` has been destroyed by then.
    void request(const QString& path, QObject* context, Done done);

    // Requests whose answer has not been delivered yet.
    int pending() const { return m_pending; }

    // Threads the pool reads on: the cores this process may run on, less the one the GUI needs.
    static int readerThreads();

private:
    QThreadPool m_pool;
    int m_pending = 0;
};
