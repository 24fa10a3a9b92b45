#pragma once

// Saving a capture so that the picture folder never holds a half-written picture and never
// loses an earlier one. The picture is encoded and written under a temporary name that no
// picture pattern (*.jpg, *.png, *.bmp, ...) matches, finished there (the JFIF density patch),
// and only then put in place under its final name. That name is never taken from another file:
// when the clock's name is taken, "_1", "_2", ... go before the extension.
//
// Threads: one object belongs to one job on one thread; the functions keep no state.

#include <opencv2/core.hpp>

#include <QByteArray>
#include <QString>

#include <vector>

namespace qv::proc {

// How a finished file is put in place under a name without replacing what is there.
enum class PlaceMethod {
    RenameNoReplace, // renameat2 with RENAME_NOREPLACE: atomic
    HardLink,        // link() and unlink(): for file systems without that flag
    ClaimAndRename,  // an exclusive empty file claims the name, the rename replaces only that
};
enum class PlaceResult { Placed, Taken, Failed };

// Puts the file `from` in place as `to` (both local file-system paths, same folder) with
// `method`, never replacing an existing `to`: Taken when `to` exists (nothing changed),
// Failed when the method is not supported here or the file system refused (nothing changed).
PlaceResult placeWithoutReplacing(const QByteArray& from, const QByteArray& to, PlaceMethod method);

// "name_<n>.ext" for "name.ext" (n >= 1): the candidate names after the clock's one is taken.
QString numberedPath(const QString& path, int n);

class CaptureFile
{
public:
    // `wanted` is the full path the job chose ("<folder>hh_mm_ss_zzz.<ext>").
    explicit CaptureFile(const QString& wanted);
    // Removes the temporary file unless the capture was put in place.
    ~CaptureFile();
    CaptureFile(const CaptureFile&) = delete;
    CaptureFile& operator=(const CaptureFile&) = delete;

    // Encodes `image` in the format of the wanted path's extension with `params` and writes it
    // to a new temporary file beside the wanted name, replacing what an earlier write() of this
    // object left. False when the file cannot be created or written whole, or when the encoder
    // module cannot be loaded. OpenCV's own errors (empty image, no encoder for the extension)
    // are thrown as cv::Exception.
    bool write(const cv::Mat& image, const std::vector<int>& params);

    // The temporary file written so far (empty before a successful write()).
    const QString& stagedPath() const { return m_staged; }

    // Puts the written file in place under the wanted name, or the first free numbered one.
    // Answers the final path; empty when nothing was written or it could not be placed.
    QString publish();

private:
    void discard();

    QString m_wanted;
    QString m_staged;
};

} // namespace qv::proc
