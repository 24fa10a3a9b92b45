#pragma once

// The automatic document outline of the live preview, found on the picture that stands for a
// camera frame. Plain functions on QImage (never QPixmap), so that the search runs on whichever
// thread has the picture: the streaming thread finds the corners while it decodes the preview
// picture, and the GUI thread only draws them.

#include <QImage>
#include <QPointF>

#include <array>
#include <optional>

namespace qv::preview {

// Four corners of the outline in pixels of the picture searched; the edges run from corner i to
// corner (i + 1) mod 4.
using PageCorners = std::array<QPointF, 4>;

// The corners of the rotated rectangle HandlerImage::largestContourRect finds on `picture`
// (converted as HandlerImage::qImageToCvMat converts it), or nothing when it finds no region.
// Any thread; reads only `picture`.
std::optional<PageCorners> findPageCorners(const QImage& picture);

// Whether a pixmap made from `picture` on this platform holds exactly its colours, so that the
// corners found on the picture are those a search on the pixmap would find. True for 32-bit and
// 24-bit RGB pictures on a display with 24-bit colour; decided once on the GUI thread
// (rememberPixmapFormats) and read anywhere after that.
bool pixmapKeepsColours(const QImage& picture);
// Looks, on the GUI thread, at what pixmaps make of RGB pictures. Before it has run,
// pixmapKeepsColours answers false.
void rememberPixmapFormats();

} // namespace qv::preview
