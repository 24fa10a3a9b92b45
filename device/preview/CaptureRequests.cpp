/*
 * Keeps the preview's pending requests as one bit per RequestKind in m_pending. set marks a kind,
 * takeNext hands out and clears the first pending kind in fixed order, and the static helpers give
 * a kind's command word and whether it saves a picture.
 */
#include "preview/CaptureRequests.h"

namespace qv::preview {

void CaptureRequests::set(RequestKind kind)
{
    // Setting a kind that is already pending changes nothing, so repeated requests collapse into
    // one; for example, ExportOcr (value 3) is bit 8.
    m_pending |= bit(kind);
}

void CaptureRequests::clear(RequestKind kind)
{
    m_pending &= ~bit(kind);
}

bool CaptureRequests::isPending(RequestKind kind) const
{
    return (m_pending & bit(kind)) != 0;
}

std::optional<RequestKind> CaptureRequests::takeNext()
{
    // The list order decides priority. With Barcode and Capture both pending, Capture is returned
    // and Barcode stays for the next call; with none pending the result is nullopt.
    for (RequestKind kind : {RequestKind::Capture, RequestKind::ExportImg, RequestKind::ExportPdf,
                             RequestKind::ExportOcr, RequestKind::Barcode, RequestKind::Qrcode}) {
        if (isPending(kind)) {
            clear(kind);
            return kind;
        }
    }
    return std::nullopt;
}

QString CaptureRequests::command(RequestKind kind)
{
    switch (kind) {
    case RequestKind::Capture:
        return QStringLiteral("capture");
    case RequestKind::ExportImg:
        return QStringLiteral("exportimg");
    case RequestKind::ExportPdf:
        return QStringLiteral("exportpdf");
    case RequestKind::ExportOcr:
        return QStringLiteral("exportocr");
    case RequestKind::Barcode:
        return QStringLiteral("barcode");
    case RequestKind::Qrcode:
        return QStringLiteral("qrcode");
    }
    return QString();
}

bool CaptureRequests::savesPicture(RequestKind kind)
{
    return kind != RequestKind::Barcode && kind != RequestKind::Qrcode;
}

} // namespace qv::preview
