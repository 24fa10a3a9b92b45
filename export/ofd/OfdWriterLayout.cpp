// Page layout of OfdWriter: page records become lines of positioned items, in millimetres.

#include "OfdWriter.h"

namespace {

// Millimetres per unit of the lengths in the page records that only the layout reads.
constexpr double kFontUnit = 0.343;    // font size to text size
constexpr double kCellUnit = 0.215;    // cell width
// Advance of a printable ASCII character as a share of the text size; every other character
// (Chinese text above all) advances by the full size.
constexpr double kAsciiAdvance = 0.531;

// True when positions i and i+1 hold a high then a low surrogate. The bound check makes the last
// index, or an index past the end, answer false.
bool startsPair(const QString& text, int i)
{
    return i + 1 < text.size() && text.at(i).isHighSurrogate() && text.at(i + 1).isLowSurrogate();
}

} // namespace

// Appends to `pages` and never clears it, so a second call adds the pages again after the first
// set. Margins are stored as number() strings in millimetres.
void OfdWriter::buildPages(const QVector<OfdPage>& pageList)
{
    for (const OfdPage& page : pageList) {
        OfdPageContent content;
        content.physicalBox = pageBox(page);
        content.marginLeft = number(page.marginLeft * OfdUnits::kMargin);
        content.marginRight = number(page.marginRight * OfdUnits::kMargin);
        content.marginTop = number(page.marginTop * OfdUnits::kMargin);
        content.marginBottom = number(page.marginBottom * OfdUnits::kMargin);
        content.lines = layoutPage(page);
        pages.append(content);
    }
}

// Gives the page box as "0 0 width height" in millimetres. Only the size varies, because the
// origin is always the page corner.
QString OfdWriter::pageBox(const OfdPage& page) const
{
    return QStringLiteral("0 0 %1 %2")
        .arg(number(page.width * OfdUnits::kLayout), number(page.height * OfdUnits::kLayout));
}

// One working item is carried through the whole page. Each object's x is the previous x plus the
// previous width, so items sit side by side. Each non-blank block yields one line record, and y
// moves down by line height plus spacing between blocks.
QVector<OfdLine> OfdWriter::layoutPage(const OfdPage& page)
{
    const double left = page.marginLeft * OfdUnits::kMargin;
    const double right = page.width * OfdUnits::kLayout - page.marginRight * OfdUnits::kMargin;

    QVector<OfdLine> result;
    OfdLine line;
    line.spacing = page.lineSpacing * OfdUnits::kSpacing;

    OfdItem item;
    setDefaultTextStyle(item);
    item.size.clear();
    item.charScale = page.charScale;
    item.y = page.marginTop * OfdUnits::kMargin;

    // Uses the height that finishLine last fixed. The record keeps that height after its items are
    // cleared, so a blank block steps down by the preceding line's height plus spacing.
    const auto lineStep = [&]() { item.y += line.height.toDouble() + line.spacing; };
    const auto setTextStyle = [&](const OfdObject& object) {
        // A weight of exactly 50 maps to "400". Any other value maps to "500".
        item.weight = object.weight == 50 ? QStringLiteral("400") : QStringLiteral("500");
        item.italic = object.italic ? QStringLiteral("true") : QStringLiteral("false");
        item.underline = object.underline ? QStringLiteral("true") : QStringLiteral("false");
        item.fillColor = object.color;
    };
    // Copies the item with new text, then recomputes its width and deltaX so both match that text.
    const auto withText = [&](const OfdItem& from, const QString& text) {
        OfdItem part = from;
        part.text = text;
        part.width = textWidth(part);
        part.deltaX = deltaXString(part);
        return part;
    };

    int lastRow = 0;
    bool lastWasCell = false;
    for (const OfdBlock& block : page.blocks) {
        // The x is reset to the left margin and the width to 0, so the first object's x += width
        // starts exactly at the margin.
        item.x = left;
        item.width = 0;
        lastRow = 0;
        if (block.blankLine) {
            lineStep();
            continue;
        }
        for (const OfdObject& object : block.objects) {
            if (!object.isImage) {
                item.isImage = false;
                item.boxed = false;
                item.text = object.text;
                // Example: fontSize 12 gives 12 × 0.343 = 4.116 mm, which becomes both the size
                // and textY.
                item.size = number(object.fontSize * kFontUnit);
                item.fontId = fontId(object.fontFamily);
                item.textY = item.size;
                item.textX = QStringLiteral("0");
                item.deltaX = deltaXString(item);
                item.x += item.width;
                item.width = textWidth(item);
                item.height = item.size.toDouble();
                setTextStyle(object);

                // Splits at the first character whose running advance exceeds the room left.
                // Example: 10 mm of room, size 4, ASCII advance 2.124: after four characters the
                // sum is 8.496, and the fifth makes 10.62, so the split is 4. When nothing fits
                // and the item is not at the margin, an empty part closes the line and the whole
                // text moves down.
                while (!item.text.isEmpty() && item.width > right - item.x) {
                    const double space = right - item.x;
                    const double size = item.size.toDouble();
                    int split = 0;
                    double sum = 0;
                    for (; split < item.text.size(); ++split) {
                        sum += advance(item.text.at(split), size, item.charScale);
                        if (sum > space)
                            break;
                    }
                    if (split >= item.text.size())
                        break;
                    // A surrogate pair is one character: it moves to the next line whole.
                    if (split > 0 && startsPair(item.text, split - 1))
                        --split;
                    // At the line's start the next line is no wider: a character that does not
                    // fit here fits nowhere, so it stands alone on this line, past the margin.
                    if (split == 0 && item.x <= left) {
                        // Takes two code units when the text starts with a surrogate pair. If that
                        // is the whole text, the loop stops and the item is appended as it is.
                        split = startsPair(item.text, 0) ? 2 : 1;
                        if (split >= item.text.size())
                            break;
                    }

                    line.items.append(withText(item, item.text.left(split)));
                    finishLine(line);
                    result.append(line);
                    line.items.clear();

                    OfdItem tail = withText(item, item.text.mid(split));
                    tail.x = left;
                    // The tail starts one finished line lower: the line height plus the line
                    // spacing below the current item's y.
                    tail.y = line.height.toDouble() + item.y + line.spacing;
                    item = tail;
                }

                // A cell's width is its cellWidth × 0.215, whatever its text measures, so the next
                // item starts one cell further on. A higher row number returns x to the margin.
                if (object.isCell) {
                    item.boxed = true;
                    item.width = object.cellWidth * kCellUnit;
                    if (object.row > lastRow) {
                        item.x = left;
                        // The new row joins the same line record, each item keeping its own y.
                        lineStep();
                    }
                    setTextStyle(object);
                    lastRow = object.row;
                }
            } else {
                item.isImage = true;
                item.boxed = false;
                item.imagePath = object.imagePath;
                item.resourceIndex = object.resourceIndex;
                item.imageWidth = object.width;
                item.imageHeight = object.height;
                item.x += item.width;
                item.width = object.width * OfdUnits::kLayout;
                item.height = object.height * OfdUnits::kLayout;
                item.boundary = boundaryString(item.x, item.y, item.width, item.height);
                // Images staged through addImage already lie there; the refused copy is expected.
                copyImageToRes(item.imagePath, item.resourceIndex);
            }
            // A block ending in a cell adds no step after its record. The next block starts at the
            // last cell row's y.
            lastWasCell = !object.isImage && object.isCell;
            line.items.append(item);
            // Refixed after every object, so the wrap loop and lineStep see the current tallest
            // height.
            finishLine(line);
        }
        result.append(line);
        if (!lastWasCell)
            lineStep();
        line.items.clear();
    }
    return result;
}

// Line height is the largest item height. Example: items 4.116 and 6 give "6". Every text item
// then takes that height, with textY "5". An image at first-item y 20 with height 4 gets y = 20 +
// 6 − 4 − kImageLift.
void OfdWriter::finishLine(OfdLine& line) const
{
    if (line.items.isEmpty())
        return;
    line.height = number(line.items.first().height);
    for (const OfdItem& item : qAsConst(line.items)) {
        if (item.height > line.height.toDouble())
            line.height = number(item.height);
    }
    const double height = line.height.toDouble();
    const double base = line.items.first().y;
    for (OfdItem& item : line.items) {
        if (item.isImage) {
            // Bottom-aligned on the line; y grows downwards.
            item.y = height + base - item.height - OfdUnits::kImageLift;
        } else {
            item.height = height;
            item.textY = number(height - 1);
        }
        item.boundary = boundaryString(item.x, item.y, item.width, item.height);
    }
}

// Counts per UTF-16 unit, so a surrogate pair advances twice the full size. Example: size 4, scale
// 1 gives 2.124 for 'A' and 4 for a Chinese character.
double OfdWriter::advance(QChar c, double size, double charScale) const
{
    const ushort code = c.unicode();
    const double full = size * charScale;
    return (code >= 32 && code <= 127) ? full * kAsciiAdvance : full;
}

double OfdWriter::textWidth(const OfdItem& item) const
{
    const double size = item.size.toDouble();
    double width = 0;
    for (const QChar c : item.text)
        width += advance(c, size, item.charScale);
    return width;
}

// Gives n − 1 values for n code units, and empty for text of zero or one unit. Example: "ab" at
// size 4 gives "2.124".
QString OfdWriter::deltaXString(const OfdItem& item) const
{
    const double size = item.size.toDouble();
    QStringList advances;
    for (int i = 0; i + 1 < item.text.size(); ++i)
        advances.append(number(advance(item.text.at(i), size, item.charScale)));
    return advances.join(QLatin1Char(' '));
}

QString OfdWriter::boundaryString(double x, double y, double width, double height) const
{
    return QStringLiteral("%1 %2 %3 %4").arg(number(x), number(y), number(width), number(height));
}
