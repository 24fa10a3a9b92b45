/*
 * Collects the texts of a picture's property sheet and lays them out in a read-only dialog with a
 * Close button. PictureProperties::of reads everything up front: QFileInfo gives name, folder,
 * size and times, the MIME database the type, QImageReader the pixel size, and the first 64 KiB of
 * the file the density fields through PictureDensity. The constructor calls of() once and pairs
 * the eight values with eight translated captions and eight object names by index. The dialog
 * deletes itself once closed.
 */
#include "PicturePropertiesDialog.h"

#include "PictureDensity.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QImageReader>
#include <QLabel>
#include <QMimeDatabase>
#include <QVBoxLayout>

namespace {

// The texts share the main window's context, whose catalogues hold them.
const char kContext[] = "frmHighScanner";

QString noneStored()
{
    // One text stands for every value the file does not hold: no stored density, and a time the
    // file system does not give.
    return QCoreApplication::translate("frmHighScanner", "PROPERTY_DPI_NONE");
}

QString timeText(const QDateTime& time)
{
    // An invalid time, such as a birth time the file system does not record, falls back to the
    // none text.
    return time.isValid() ? time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))
                          : noneStored();
}

// Only the header is needed for the density fields; 64 KiB holds any JFIF or pHYs before the
// picture data in practice.
constexpr qint64 kHeaderBytes = 64 * 1024;

} // namespace

PictureProperties PictureProperties::of(const QString& path)
{
    const QFileInfo info(path);
    PictureProperties p;
    p.name = info.fileName();
    p.folder = QDir::toNativeSeparators(info.absolutePath());

    const QMimeType mime = QMimeDatabase().mimeTypeForFile(info);
    // A name without a suffix shows only the MIME comment. Otherwise the suffix follows in
    // brackets, as "(.jpg)".
    p.type = info.suffix().isEmpty()
                 ? mime.comment()
                 : QStringLiteral("%1 (.%2)").arg(mime.comment(), info.suffix());
    // The catalogue text is expected to carry a %1 for the byte count.
    p.size = QCoreApplication::translate("frmHighScanner", "PROPERTY_BYTES").arg(info.size());

    // An invalid size, for a file that no reader handles, leaves dimensions empty.
    const QSize pixels = QImageReader(path).size();
    if (pixels.isValid())
        p.dimensions = QCoreApplication::translate("frmHighScanner", "PROPERTY_PIXELS")
                           .arg(pixels.width())
                           .arg(pixels.height());

    QByteArray header;
    QFile file(path);
    // A file that does not open leaves header empty, which PictureDensity reads as having no
    // fields, so the none text is shown.
    if (file.open(QIODevice::ReadOnly))
        header = file.read(kHeaderBytes);
    int dpiX = 0;
    int dpiY = 0;
    // Equal densities show as one number. Unequal ones show both, so 300 and 200 give "300 x 200".
    if (PictureDensity::dotsPerInch(PictureDensity::read(header), &dpiX, &dpiY))
        p.dpi = dpiX == dpiY ? QString::number(dpiX)
                             : QStringLiteral("%1 x %2").arg(dpiX).arg(dpiY);
    else
        p.dpi = noneStored();

    p.created = timeText(info.birthTime());
    p.modified = timeText(info.lastModified());
    return p;
}

const char* const PicturePropertiesDialog::kValueNames[8] = {
    "propertyName", "propertyFolder",   "propertyType",    "propertySize",
    "propertyDimensions", "propertyDpi", "propertyCreated", "propertyModified"};

PicturePropertiesDialog::PicturePropertiesDialog(const QString& path, const QString& title,
                                                 QWidget* parent)
    : QDialog(parent)
    , m_path(path)
{
    setObjectName(QStringLiteral("PicturePropertiesDialog"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(title);

    const PictureProperties p = PictureProperties::of(path);
    // values, keys and kValueNames line up by index and must keep the same order.
    const QString values[8] = {p.name, p.folder,  p.type,    p.size,
                               p.dimensions, p.dpi, p.created, p.modified};
    // QT_TRANSLATE_NOOP only marks the keys for extraction. They are translated below through
    // kContext, which holds the same context name.
    static const char* const keys[8] = {
        QT_TRANSLATE_NOOP("frmHighScanner", "PROPERTY_NAME"),
        QT_TRANSLATE_NOOP("frmHighScanner", "PROPERTY_FOLDER"),
        QT_TRANSLATE_NOOP("frmHighScanner", "PROPERTY_TYPE"),
        QT_TRANSLATE_NOOP("frmHighScanner", "PROPERTY_SIZE"),
        QT_TRANSLATE_NOOP("frmHighScanner", "PROPERTY_DIMENSIONS"),
        QT_TRANSLATE_NOOP("frmHighScanner", "PROPERTY_DPI"),
        QT_TRANSLATE_NOOP("frmHighScanner", "PROPERTY_CREATED"),
        QT_TRANSLATE_NOOP("frmHighScanner", "PROPERTY_MODIFIED")};

    auto* form = new QFormLayout;
    for (int i = 0; i < 8; ++i) {
        auto* value = new QLabel(this);
        value->setObjectName(QLatin1String(kValueNames[i]));
        // Plain text, so a file name containing markup shows as typed.
        value->setTextFormat(Qt::PlainText);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        value->setWordWrap(true);
        value->setText(values[i]);
        auto* label = new QLabel(this);
        label->setTextFormat(Qt::PlainText);
        label->setText(QCoreApplication::translate(kContext, keys[i]));
        form->addRow(label, value);
    }

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // Close emits rejected. reject() then closes the dialog, and WA_DeleteOnClose deletes it.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // Built on this, the box becomes the dialog's layout and takes the form as a child layout.
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    setMinimumWidth(420);
}

PicturePropertiesDialog::~PicturePropertiesDialog() = default;
