#pragma once

// The pending requests of the preview: at most one of each kind, served one at a time in a
// fixed order. GUI thread only.

#include <QString>

#include <optional>

namespace qv::preview {

// In serving order: the first pending kind in this list is served first.
enum class RequestKind : int { Capture, ExportImg, ExportPdf, ExportOcr, Barcode, Qrcode };

class CaptureRequests
{
public:
    void set(RequestKind kind);
    void clear(RequestKind kind);
    bool isPending(RequestKind kind) const;
    bool any() const { return m_pending != 0; }

    // The first pending kind in serving order, made idle; the others stay pending.
    std::optional<RequestKind> takeNext();

    // The worker's command word for a kind ("capture", "exportimg", ...).
    static QString command(RequestKind kind);
    // Whether the kind saves a processed picture (as opposed to searching for a code).
    static bool savesPicture(RequestKind kind);

private:
    static unsigned bit(RequestKind kind) { return 1u << unsigned(kind); }
    unsigned m_pending = 0;
};

} // namespace qv::preview
