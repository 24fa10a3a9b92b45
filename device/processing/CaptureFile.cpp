/*
 * Saves an encoded capture under a hidden ".part" name beside the wanted path, then moves it to
 * the wanted name or to a numbered variant without ever replacing an existing file.
 * CaptureFile::write encodes the picture and stages it; publish tries the wanted name, then "_1",
 * "_2" and so on up to 10000, through placeWithoutReplacing. When errno marks a method as
 * unsupported, publish falls back from renameat2 with RENAME_NOREPLACE to a hard link, then to
 * claim-and-rename. A new write and the destructor both remove a staged file that was not
 * published, so calls go write and then publish.
 */
#include "processing/CaptureFile.h"

#include "codecs/PictureEncoder.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace qv::proc {

namespace {

// Enough for every capture of a day in one millisecond slot; past it the save fails rather than
// search for ever.
constexpr int kMaxNumberedNames = 10000;

// These codes mean "this method is not available here" and trigger the next method; any other
// errno is a real failure.
bool unsupported(int error)
{
    return error == EINVAL || error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP || error == EPERM;
}

// Loops over short writes: with 10000 bytes and a write that returns 4096, 5904 bytes remain.
// EINTR is retried, and a return of 0 ends the loop as a failure rather than spinning.
bool writeAll(int fd, const uchar* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

} // namespace

// Taken is answered only for EEXIST; on Failed, errno is left as the call set it, so publish can
// test it.
PlaceResult placeWithoutReplacing(const QByteArray& from, const QByteArray& to, PlaceMethod method)
{
    switch (method) {
    case PlaceMethod::RenameNoReplace:
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
            return PlaceResult::Placed;
        return errno == EEXIST ? PlaceResult::Taken : PlaceResult::Failed;
    case PlaceMethod::HardLink:
        // link fails with EEXIST when `to` exists, so an existing file is never touched.
        if (::link(from.constData(), to.constData()) == 0) {
            ::unlink(from.constData());
            return PlaceResult::Placed;
        }
        return errno == EEXIST ? PlaceResult::Taken : PlaceResult::Failed;
    case PlaceMethod::ClaimAndRename: {
        // O_EXCL creates the name atomically or fails with EEXIST, so two writers cannot both
        // claim it.
        const int fd = ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0)
            return errno == EEXIST ? PlaceResult::Taken : PlaceResult::Failed;
        ::close(fd);
        // The claimed empty file is ours: replacing it loses nothing.
        if (::rename(from.constData(), to.constData()) == 0)
            return PlaceResult::Placed;
        ::unlink(to.constData());
        return PlaceResult::Failed;
    }
    }
    return PlaceResult::Failed;
}

// Example: "/pics/12_00_00_000.jpg" with n = 2 gives "/pics/12_00_00_000_2.jpg". Only a dot after
// the last slash counts, so "/a.b/name" gives "/a.b/name_2".
QString numberedPath(const QString& path, int n)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    const int at = dot > slash ? dot : path.size();
    return path.left(at) + QStringLiteral("_%1").arg(n) + path.mid(at);
}

CaptureFile::CaptureFile(const QString& wanted)
    : m_wanted(wanted)
{
}

CaptureFile::~CaptureFile()
{
    discard();
}

void CaptureFile::discard()
{
    if (!m_staged.isEmpty())
        ::unlink(QFile::encodeName(m_staged).constData());
    m_staged.clear();
}

bool CaptureFile::write(const cv::Mat& image, const std::vector<int>& params)
{
    // Removes a file left by an earlier write, so one object never leaves two staged files.
    discard();
    const QString extension = QFileInfo(m_wanted).suffix();
    std::vector<uchar> encoded;
    // The extension with its leading dot chooses the encoder.
    if (!qv::codecs::encodePicture("." + extension.toStdString(), image, params, encoded))
        return false;

    // A dot file ending in ".part" beside the wanted name: hidden, and matched by no picture
    // pattern, so that a reader of the folder never sees it as a picture.
    const int slash = m_wanted.lastIndexOf(QLatin1Char('/'));
    const QString folder = m_wanted.left(slash + 1);
    const QString base = m_wanted.mid(slash + 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        // For folder "/pics/" and base "12.jpg" this gives "/pics/.12.jpg.0000002a.part"; an
        // existing name leads to another random value, with at most 100 tries.
        const QString candidate = QStringLiteral("%1.%2.%3.part")
                                      .arg(folder, base)
                                      .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        const QByteArray name = QFile::encodeName(candidate);
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            qDebug().noquote() << "CaptureFile: cannot create" << candidate << ":" << qt_error_string(errno);
            return false;
        }
        // Recorded before the data is written, so discard also removes a partly written file.
        m_staged = candidate;
        const bool written = writeAll(fd, encoded.data(), encoded.size());
        const bool closed = ::close(fd) == 0;
        if (!written || !closed) {
            qDebug().noquote() << "CaptureFile: cannot write" << candidate;
            discard();
            return false;
        }
        return true;
    }
    return false;
}

QString CaptureFile::publish()
{
    if (m_staged.isEmpty())
        return QString();
    const QByteArray from = QFile::encodeName(m_staged);
    // The first method the file system supports is used for every name.
    PlaceMethod method = PlaceMethod::RenameNoReplace;
    for (int n = 0; n <= kMaxNumberedNames; ++n) {
        const QString candidate = n == 0 ? m_wanted : numberedPath(m_wanted, n);
        const QByteArray to = QFile::encodeName(candidate);
        for (;;) {
            const PlaceResult placed = placeWithoutReplacing(from, to, method);
            if (placed == PlaceResult::Placed) {
                m_staged.clear();
                return candidate;
            }
            if (placed == PlaceResult::Taken)
                break;
            // Saved at once, before logging or a later call can change errno.
            const int error = errno;
            if (method != PlaceMethod::ClaimAndRename && unsupported(error)) {
                // The downgraded method is kept for every later numbered name, so an unsupported
                // method is tried only once.
                method = method == PlaceMethod::RenameNoReplace ? PlaceMethod::HardLink : PlaceMethod::ClaimAndRename;
                continue;
            }
            qDebug().noquote() << "CaptureFile: cannot put in place" << candidate << ":" << qt_error_string(error);
            return QString();
        }
    }
    return QString();
}

} // namespace qv::proc
