// Build-time renderer of the program's artwork: reads the art list (art/images.txt), draws every
// picture it names from the SVG sources into PNG files (and the program icon into an ICO file),
// and writes the resource list that rcc compiles into the program.
//
// Usage: qv_render_art <art list> <svg folder> <output folder> <qrc file> [alias=path ...]
// The extra alias=path pairs are files made elsewhere in the build (catalogues, style sheet, font)
// that go into the same resource list.
//
// Art list, one statement a line (lines starting with '#' are comments):
//   stateset NAME SUFFIX:GLYPH[:BACK[:RADIUS]] ...   a family of button states; SUFFIX "-" is empty,
//                                                   BACK a fill behind the glyph ("none" for none),
//                                                   RADIUS a corner radius or "c" for a circle
//   states PATTERN WxH SVG X,Y,W,H STATESET [T=V]    one picture per state, PATTERN's %s = suffix
//   image NAME WxH                                   a picture drawn by the indented lines after it:
//     fill X,Y,W,H COLOUR [RADIUS|c]
//     svg X,Y,W,H SVG [T=V ...]
//   icon NAME SVG SIZE,SIZE,...                      a Windows icon with one 32-bit entry per size
// In an SVG, @T@ is replaced by the value given for T (states give GLYPH); a token left unreplaced
// is an error, so a misspelt name cannot slip through as a black shape.

#include <QByteArray>
#include <QColor>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QMap>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSvgRenderer>
#include <QTextStream>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace {

// The one error type of the tool: main catches it, prints its message and exits with 1, and any
// other exception is not caught there.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Prefixes the message with its place, which is "list:line", the qrc path or "arguments", and
// throws. It never returns, so callers go on as if the input were valid.
[[noreturn]] void fail(const QString& where, const QString& what)
{
    throw Failure((where + QStringLiteral(": ") + what).toStdString());
}

// One state of a state set. A suffix written as "-" is stored empty, and back is empty when the
// state has no fill.
struct StateEntry {
    QString suffix;
    QString glyph;
    QString back;   // empty: no fill
    QString radius; // "c" for a circle, else a number
};

// Shared by run and writeQrc. Statesets are filled by "stateset" lines and read by later "states"
// lines, so a set must be defined before it is used. Produced guards against duplicate outputs and
// becomes the resource list. svgCache holds each file's raw text before any token is replaced.
struct Context {
    QString svgDir;
    QString outDir;
    QHash<QString, QList<StateEntry>> statesets;
    QStringList produced; // resource names, relative to the image folder
    QHash<QString, QByteArray> svgCache;
};

QSize parseSize(const QString& text, const QString& where)
{
    // "64x48" gives 64 by 48. "64x48x2" fails because it has three parts, and "64" fails because
    // parts.value(1) is empty and does not convert.
    const QStringList parts = text.split(QLatin1Char('x'));
    bool okW = false, okH = false;
    const int w = parts.value(0).toInt(&okW);
    const int h = parts.value(1).toInt(&okH);
    if (parts.size() != 2 || !okW || !okH || w <= 0 || h <= 0)
        fail(where, QStringLiteral("bad size \"%1\"").arg(text));
    return QSize(w, h);
}

QRectF parseRect(const QString& text, const QString& where)
{
    // X,Y,W,H as doubles, such as "2,2,28,28". Only the count of parts and the number syntax are
    // checked.
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 4)
        fail(where, QStringLiteral("bad rectangle \"%1\"").arg(text));
    double v[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        v[i] = parts[i].toDouble(&ok);
        if (!ok)
            fail(where, QStringLiteral("bad rectangle \"%1\"").arg(text));
    }
    return QRectF(v[0], v[1], v[2], v[3]);
}

QColor parseColour(const QString& text, const QString& where)
{
    // Accepts whatever QColor's string constructor takes, such as "#336699" or a named colour.
    const QColor c(text);
    if (!c.isValid())
        fail(where, QStringLiteral("bad colour \"%1\"").arg(text));
    return c;
}

QByteArray loadSvg(Context& ctx, const QString& name, const QString& where)
{
    // The cache is keyed by file name and returns unsubstituted text, so each caller can fill in
    // its own token values.
    auto it = ctx.svgCache.find(name);
    if (it != ctx.svgCache.end())
        return *it;
    QFile f(ctx.svgDir + QLatin1Char('/') + name);
    if (!f.open(QIODevice::ReadOnly))
        fail(where, QStringLiteral("cannot read %1").arg(f.fileName()));
    const QByteArray data = f.readAll();
    ctx.svgCache.insert(name, data);
    return data;
}

void drawSvg(Context& ctx, QPainter& p, const QRectF& box, const QString& file,
             const QMap<QString, QString>& tokens, const QString& where)
{
    QByteArray svg = loadSvg(ctx, file, where);
    // Each key K turns every "@K@" into its value. For example, {GLYPH: "#fff"} makes "@GLYPH@"
    // into "#fff".
    for (auto it = tokens.cbegin(); it != tokens.cend(); ++it)
        svg.replace('@' + it.key().toUtf8() + '@', it.value().toUtf8());
    // Only tokens of upper-case letters are looked for, and the first one found is named in the
    // error.
    const QRegularExpression leftover(QStringLiteral("@[A-Z]+@"));
    const auto m = leftover.match(QString::fromUtf8(svg));
    if (m.hasMatch())
        fail(where, QStringLiteral("%1 needs a value for %2").arg(file, m.captured(0)));
    QSvgRenderer renderer(svg);
    if (!renderer.isValid())
        fail(where, QStringLiteral("%1 is not a valid SVG").arg(file));
    // The whole SVG is scaled into box on the caller's painter.
    renderer.render(&p, box);
}

void fillShape(QPainter& p, const QRectF& box, const QColor& colour, const QString& radius,
               const QString& where)
{
    // No pen, so the shape is exactly box with no outline past its edge.
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    if (radius == QLatin1String("c")) {
        p.drawEllipse(box);
    } else if (radius.isEmpty()) {
        p.drawRect(box);
    } else {
        // A numeric radius is used for both x and y corners of a rounded rectangle.
        bool ok = false;
        const double r = radius.toDouble(&ok);
        if (!ok)
            fail(where, QStringLiteral("bad radius \"%1\"").arg(radius));
        p.drawRoundedRect(box, r, r);
    }
}

QImage newCanvas(const QSize& size)
{
    // The QImage constructor leaves pixels undefined, so the canvas is cleared to transparent
    // before any drawing.
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

void savePng(Context& ctx, const QImage& img, const QString& name, const QString& where)
{
    // The same name from two statements is an error rather than a silent overwrite.
    if (ctx.produced.contains(name))
        fail(where, QStringLiteral("%1 is drawn twice").arg(name));
    const QString path = ctx.outDir + QLatin1Char('/') + name;
    // Creates any subfolders in name, such as "buttons/ok.png". QSaveFile only replaces the file
    // on commit, so a failed write leaves no partial PNG.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || !img.save(&out, "PNG") || !out.commit())
        fail(where, QStringLiteral("cannot write %1").arg(path));
    // A name is recorded only after a successful write.
    ctx.produced << name;
}

// A Windows icon file: directory, then per size a BITMAPINFOHEADER, the BGRA rows bottom-up and an
// all-zero AND mask (the alpha channel decides transparency).
QByteArray icoFile(const QList<QImage>& images)
{
    QByteArray entries, data;
    // The directory is 6 bytes plus 16 per entry, and the bitmaps follow it. For three sizes the
    // first bitmap starts at 6 + 48 = 54.
    const int headerSize = 6 + 16 * images.size();
    for (const QImage& source : images) {
        const QImage img = source.convertToFormat(QImage::Format_ARGB32);
        const int w = img.width(), h = img.height();
        // The AND mask has one bit per pixel, with rows padded to 32 bits. A width of 48 gives
        // (48+31)/32 = 1 word, so 4 bytes per row.
        const int maskStride = ((w + 31) / 32) * 4;
        QByteArray bmp;
        QDataStream s(&bmp, QIODevice::WriteOnly);
        s.setByteOrder(QDataStream::LittleEndian);
        // A 40-byte BITMAPINFOHEADER. Its height is doubled because it covers the colour rows and
        // the mask. It uses 1 plane, 32 bits and no compression, and its image size for 16x16 is
        // 1024 + 4*16 = 1088. The resolution and palette fields are zero.
        s << quint32(40) << qint32(w) << qint32(2 * h) << quint16(1) << quint16(32) << quint32(0)
          << quint32(w * h * 4 + maskStride * h) << qint32(0) << qint32(0) << quint32(0)
          << quint32(0);
        for (int y = h - 1; y >= 0; --y) {
            const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
            for (int x = 0; x < w; ++x)
                s << quint8(qBlue(line[x])) << quint8(qGreen(line[x])) << quint8(qRed(line[x]))
                  << quint8(qAlpha(line[x]));
        }
        bmp.append(QByteArray(maskStride * h, '\0'));

        QByteArray entry;
        QDataStream e(&entry, QIODevice::WriteOnly);
        e.setByteOrder(QDataStream::LittleEndian);
        // A width or height byte of 0 stands for 256, the largest side run accepts. The offset is
        // headerSize plus the bitmaps already appended, so each entry points at its own bitmap.
        e << quint8(w >= 256 ? 0 : w) << quint8(h >= 256 ? 0 : h) << quint8(0) << quint8(0)
          << quint16(1) << quint16(32) << quint32(bmp.size())
          << quint32(headerSize + data.size());
        entries.append(entry);
        data.append(bmp);
    }
    QByteArray file;
    QDataStream f(&file, QIODevice::WriteOnly);
    f.setByteOrder(QDataStream::LittleEndian);
    // Reserved 0, type 1 for an icon, then the entry count.
    f << quint16(0) << quint16(1) << quint16(images.size());
    return file + entries + data;
}

QMap<QString, QString> parseTokens(const QStringList& words, int from, const QString& where)
{
    QMap<QString, QString> tokens;
    // Each word from index `from` on must be NAME=value. eq <= 0 rejects a word with no "=" or
    // with an empty name. The value may be empty, and a repeated name keeps the last value.
    for (int i = from; i < words.size(); ++i) {
        const int eq = words[i].indexOf(QLatin1Char('='));
        if (eq <= 0)
            fail(where, QStringLiteral("expected TOKEN=value, got \"%1\"").arg(words[i]));
        tokens.insert(words[i].left(eq), words[i].mid(eq + 1));
    }
    return tokens;
}

void run(Context& ctx, const QString& listPath)
{
    QFile f(listPath);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        fail(listPath, QStringLiteral("cannot read"));
    QTextStream in(&f);
    in.setCodec("UTF-8");

    QImage canvas;
    QString canvasName, canvasWhere;
    // Saves the open image, if any. It is called before each top-level statement and at the end,
    // so an image's drawing lines are exactly the indented lines right after it.
    auto flush = [&] {
        if (!canvasName.isEmpty())
            savePng(ctx, canvas, canvasName, canvasWhere);
        canvasName.clear();
    };

    int lineNo = 0;
    while (!in.atEnd()) {
        const QString raw = in.readLine();
        ++lineNo;
        const QString where = QStringLiteral("%1:%2").arg(listPath).arg(lineNo);
        // Uses trimmed text, so an indented '#' line is a comment too and does not end an image.
        if (raw.trimmed().startsWith(QLatin1Char('#')))
            continue;
        const QStringList words = raw.split(QRegularExpression(QStringLiteral("\\s+")),
                                             Qt::SkipEmptyParts);
        if (words.isEmpty())
            continue;
        // words is non-empty here, so raw has a first character. Any leading whitespace makes the
        // line a drawing line.
        const bool indented = raw.front().isSpace();
        const QString& cmd = words[0];

        if (indented) {
            if (canvasName.isEmpty())
                fail(where, QStringLiteral("drawing line outside an image"));
            // A painter per drawing line. It ends with the block, so each line is finished on the
            // canvas before the next one.
            QPainter p(&canvas);
            p.setRenderHint(QPainter::Antialiasing);
            // The fourth word is the optional radius; words.value(3) is empty when it is absent,
            // which gives a plain rectangle.
            if (cmd == QLatin1String("fill") && (words.size() == 3 || words.size() == 4)) {
                fillShape(p, parseRect(words[1], where), parseColour(words[2], where),
                          words.value(3), where);
            } else if (cmd == QLatin1String("svg") && words.size() >= 3) {
                drawSvg(ctx, p, parseRect(words[1], where), words[2], parseTokens(words, 3, where),
                        where);
            } else {
                fail(where, QStringLiteral("unknown drawing line"));
            }
            continue;
        }

        flush();
        if (cmd == QLatin1String("stateset") && words.size() >= 3) {
            QList<StateEntry> entries;
            for (int i = 2; i < words.size(); ++i) {
                const QStringList parts = words[i].split(QLatin1Char(':'));
                if (parts.size() < 2 || parts.size() > 4)
                    fail(where, QStringLiteral("bad state \"%1\"").arg(words[i]));
                StateEntry e;
                // A suffix of "-" becomes empty, so the pattern "btn%s.png" yields "btn.png",
                // while "hover" yields "btnhover.png".
                e.suffix = parts[0] == QLatin1String("-") ? QString() : parts[0];
                e.glyph = parts[1];
                // Glyph and back are parsed only to reject bad colours at this line; the strings
                // themselves are kept.
                parseColour(e.glyph, where);
                if (parts.size() > 2 && parts[2] != QLatin1String("none")) {
                    e.back = parts[2];
                    parseColour(e.back, where);
                }
                e.radius = parts.value(3);
                entries << e;
            }
            // A set name defined twice keeps only the later definition for the statements that
            // follow.
            ctx.statesets.insert(words[1], entries);
        } else if (cmd == QLatin1String("states") && words.size() >= 6) {
            const QString pattern = words[1];
            if (!pattern.contains(QLatin1String("%s")))
                fail(where, QStringLiteral("pattern without %s"));
            const QSize size = parseSize(words[2], where);
            const QRectF box = parseRect(words[4], where);
            if (!ctx.statesets.contains(words[5]))
                fail(where, QStringLiteral("unknown state set %1").arg(words[5]));
            const QMap<QString, QString> extra = parseTokens(words, 6, where);
            for (const StateEntry& e : ctx.statesets.value(words[5])) {
                QImage img = newCanvas(size);
                QPainter p(&img);
                p.setRenderHint(QPainter::Antialiasing);
                // The back fill covers the whole picture, not just box, and uses the state's
                // radius.
                if (!e.back.isEmpty())
                    fillShape(p, QRectF(QPointF(0, 0), QSizeF(size)), QColor(e.back), e.radius,
                              where);
                QMap<QString, QString> tokens = extra;
                // Inserted after the extra tokens, so GLYPH always comes from the state even if
                // the line also gives GLYPH=.
                tokens.insert(QStringLiteral("GLYPH"), e.glyph);
                drawSvg(ctx, p, box, words[3], tokens, where);
                p.end();
                QString name = pattern;
                // Every "%s" in the pattern gets the suffix.
                name.replace(QLatin1String("%s"), e.suffix);
                savePng(ctx, img, name, where);
            }
        } else if (cmd == QLatin1String("image") && words.size() == 3) {
            canvasName = words[1];
            canvasWhere = where;
            // Opens the canvas; the image is written by the next flush.
            canvas = newCanvas(parseSize(words[2], where));
        } else if (cmd == QLatin1String("icon") && words.size() >= 4) {
            QList<QImage> images;
            for (const QString& s : words[3].split(QLatin1Char(','))) {
                // A non-number reads as 0 and is rejected, as is anything above 256, which the
                // icon directory cannot express. For example, "16,32,256" gives three entries.
                const int side = s.toInt();
                if (side <= 0 || side > 256)
                    fail(where, QStringLiteral("bad icon size \"%1\"").arg(s));
                QImage img = newCanvas(QSize(side, side));
                QPainter p(&img);
                p.setRenderHint(QPainter::Antialiasing);
                drawSvg(ctx, p, QRectF(0, 0, side, side), words[2], parseTokens(words, 4, where),
                        where);
                p.end();
                images << img;
            }
            const QString path = ctx.outDir + QLatin1Char('/') + words[1];
            QDir().mkpath(QFileInfo(path).absolutePath());
            QSaveFile out(path);
            // Written directly, not through savePng, so no duplicate check applies, but the name
            // still goes into the resource list.
            if (!out.open(QIODevice::WriteOnly) || out.write(icoFile(images)) < 0 || !out.commit())
                fail(where, QStringLiteral("cannot write %1").arg(path));
            ctx.produced << words[1];
        } else {
            fail(where, QStringLiteral("unknown statement"));
        }
    }
    flush();
}

QString xmlEscaped(const QString& s)
{
    // Escapes &, <, > and the double quote, which matters inside the alias attributes.
    return s.toHtmlEscaped();
}

void writeQrc(const Context& ctx, const QString& qrcPath, const QStringList& extras)
{
    QString text;
    QTextStream out(&text);
    out << "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n<qresource prefix=\"/\">\n";
    QStringList names = ctx.produced;
    // Sorted so the resource list has a fixed order whatever the order of the art list.
    names.sort();
    for (const QString& name : names)
        out << "  <file alias=\"image/" << xmlEscaped(name) << "\">"
            << xmlEscaped(QDir(ctx.outDir).absoluteFilePath(name)) << "</file>\n";
    for (const QString& extra : extras) {
        const int eq = extra.indexOf(QLatin1Char('='));
        // Rejects an extra with no "=" or with an empty alias. Extras get their alias as given,
        // without the "image/" prefix.
        if (eq <= 0)
            fail(QStringLiteral("arguments"), QStringLiteral("expected alias=path, got %1").arg(extra));
        out << "  <file alias=\"" << xmlEscaped(extra.left(eq)) << "\">"
            << xmlEscaped(QFileInfo(extra.mid(eq + 1)).absoluteFilePath()) << "</file>\n";
    }
    out << "</qresource>\n</RCC>\n";
    // Pushes the buffered stream into text before text is encoded and written.
    out.flush();

    QSaveFile f(qrcPath);
    if (!f.open(QIODevice::WriteOnly) || f.write(text.toUtf8()) < 0 || !f.commit())
        fail(qrcPath, QStringLiteral("cannot write"));
}

} // namespace

// The offscreen platform's complaint about a missing runtime folder is noise on a build machine.
void quietHandler(QtMsgType type, const QMessageLogContext&, const QString& msg)
{
    // Drops only messages that begin with "QStandardPaths:". Everything else goes to stderr, and a
    // fatal message still aborts.
    if (msg.startsWith(QLatin1String("QStandardPaths:")))
        return;
    std::fprintf(stderr, "%s\n", qPrintable(msg));
    if (type == QtFatalMsg)
        std::abort();
}

int main(int argc, char** argv)
{
    // Installed before QGuiApplication is built, so messages from its start-up are filtered too.
    qInstallMessageHandler(quietHandler);
    // Only painting into images: no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    // args includes the program name, so 5 means the four required arguments.
    if (args.size() < 5) {
        std::fprintf(stderr,
                     "usage: %s <art list> <svg folder> <output folder> <qrc> [alias=path...]\n",
                     argv[0]);
        return 2;
    }
    Context ctx;
    ctx.svgDir = args[2];
    ctx.outDir = args[3];
    // The qrc file is written only after every picture has been drawn, so a failed list leaves no
    // resource list naming a partial set.
    try {
        run(ctx, args[1]);
        writeQrc(ctx, args[4], args.mid(5));
    } catch (const Failure& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
