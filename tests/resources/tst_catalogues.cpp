// The five compiled catalogues in the resource tree: every text the program looks up is in every
// catalogue it belongs to, the English one gives the English texts exactly, the others give real
// translations that keep the placeholders, and the .ts sources hold nothing unfinished.

#include "CatalogueFixture.h"
#include "QvTest.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTranslator>
#include <QXmlStreamReader>

#include <map>
#include <set>
#include <tuple>

using fixture::In;

namespace {

// Builds the path of a .ts source in the source tree, whose location is fixed at compile time by
// QV_SOURCE_DIR. Here name is a catalogue's source file name from the fixture.
QString tsPath(const char* name)
{
    return QStringLiteral(QV_SOURCE_DIR "/resources/translations/") + QLatin1String(name);
}

// Passes n = 3 for numerus texts so that a plural form is picked, and -1 otherwise so that no
// numerus form is chosen. When the catalogue lacks the text, QTranslator gives back an empty
// string, and the callers rely on that to tell a missing text apart.
QString lookup(const QTranslator& tr, const fixture::Text& t)
{
    return tr.translate(t.context, t.source, t.comment, t.numerus ? 3 : -1);
}

// %1, %2 ... and %n, as a sorted set: a translation must keep every placeholder of its text.
QStringList placeholders(const QString& text)
{
    // A set drops repeats, so the comparison ignores order and count: "%2 of %1, %1" and "%1 %2"
    // both give [%1, %2]. A multi-digit number is captured whole, so "%10" is one placeholder and
    // not "%1" followed by 0.
    QSet<QString> found;
    const QRegularExpression re(QStringLiteral("%(\\d+|n)"));
    for (auto it = re.globalMatch(text); it.hasNext();)
        found.insert(it.next().captured(0));
    QStringList list = found.values();
    list.sort();
    return list;
}

// Maps the fixture's In marker onto a catalogue code. A ChineseOnly text belongs only to zh, and a
// None text belongs to no catalogue.
bool belongsTo(const fixture::Text& t, const QString& code)
{
    switch (t.in) {
    case In::AllFive:
        return true;
    case In::ChineseOnly:
        return code == QLatin1String("zh");
    case In::None:
        return false;
    }
    // Reached only for a value outside the enum.
    return false;
}

// One message of a .ts source.
struct TsMessage {
    // The type is the translation element's type attribute, such as unfinished, vanished or
    // obsolete in the Qt Linguist format. It is empty for a finished entry.
    QString context, source, comment, type;
    QStringList translations; // one, or the numerus forms
};

// Streams the XML in one pass and returns each message that has a translation element; a message
// without one is never appended. The context comes from the latest name element, and language from
// the TS element. On an open failure the list comes back empty; on a parse error it holds the
// messages read so far. Both error and language must point to valid strings.
QList<TsMessage> readTs(const QString& path, QString* language, QString* error)
{
    QList<TsMessage> out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot open ") + path;
        return out;
    }
    QXmlStreamReader xml(&f);
    // Kept across messages until the next name element, so each message inherits the context it is
    // nested in.
    QString context;
    TsMessage msg;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        const auto name = xml.name();
        if (name == QLatin1String("TS")) {
            *language = xml.attributes().value(QLatin1String("language")).toString();
        } else if (name == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (name == QLatin1String("message")) {
            // Resets every field so that no source, comment or form of the previous message
            // carries over.
            msg = TsMessage();
            msg.context = context;
        } else if (name == QLatin1String("source")) {
            msg.source = xml.readElementText();
        } else if (name == QLatin1String("comment")) {
            msg.comment = xml.readElementText();
        } else if (name == QLatin1String("translation")) {
            // Read while the reader still stands on the translation start element; the inner loop
            // moves it away.
            msg.type = xml.attributes().value(QLatin1String("type")).toString();
            QString text;
            bool numerus = false;
            // Reads up to the end of translation. Character data is gathered only while no
            // numerusform has been seen. Once one appears, each form is taken through
            // readElementText, which consumes it up to its own end tag.
            while (!(xml.isEndElement() && xml.name() == QLatin1String("translation"))
                   && !xml.atEnd()) {
                xml.readNext();
                if (xml.isCharacters() && !numerus)
                    text += xml.text();
                if (xml.isStartElement() && xml.name() == QLatin1String("numerusform")) {
                    numerus = true;
                    msg.translations << xml.readElementText();
                }
            }
            // A plain translation gives exactly one entry, even an empty one, so that the
            // empty-text check in sources sees it.
            if (!numerus)
                msg.translations << text;
            out << msg;
        }
    }
    if (xml.hasError())
        *error = path + QStringLiteral(": ") + xml.errorString();
    return out;
}

} // namespace

class TestCatalogues : public QObject {
    Q_OBJECT

private slots:
    // Adds one row per fixture catalogue, named by its code, holding the code and its resource
    // path.
    void compiledCatalogue_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("resource");
        for (const auto& c : fixture::kCatalogues)
            QTest::newRow(c.code) << QString::fromLatin1(c.code) << QString::fromLatin1(c.resource);
    }

    // Reads the compiled catalogue as the program does and looks up every text of the fixture.
    void compiledCatalogue()
    {
        QFETCH(QString, code);
        QFETCH(QString, resource);
        QTranslator tr;
        // Loads the .qm from the resource tree, as the program does; the resource path serves as
        // the failure message.
        QVERIFY2(tr.load(resource), qPrintable(resource));
        QVERIFY(!tr.isEmpty());

        // Only en must match the English texts exactly. Only zh, kr and jp are checked for text
        // left in English, since a German word may match the English one.
        const bool english = code == QLatin1String("en");
        const bool cjk = code == QLatin1String("zh") || code == QLatin1String("kr")
                         || code == QLatin1String("jp");
        QStringList problems;
        // Collects every problem before failing, so that one run lists them all.
        for (const auto& t : fixture::kTexts) {
            const QString where = QStringLiteral("%1/%2").arg(QLatin1String(t.context),
                                                               QString::fromUtf8(t.source));
            const QString got = lookup(tr, t);
            const QString englishText = QString::fromUtf8(t.english);

            // English texts in all five catalogues must equal the fixture's English. Other English
            // entries fall through to the membership checks below.
            if (english && t.in == In::AllFive) {
                if (got != englishText)
                    problems << QStringLiteral("%1: \"%2\" instead of \"%3\"")
                                    .arg(where, got, englishText);
                continue;
            }
            // Example: a ChineseOnly text looked up in the de catalogue must come back empty; any
            // text there is reported.
            if (!belongsTo(t, code)) {
                // Not in this catalogue: the program shows the source text.
                if (!got.isEmpty())
                    problems << QStringLiteral("%1: should not be translated, got \"%2\"")
                                    .arg(where, got);
                continue;
            }
            // A whitespace-only translation counts as missing.
            if (got.trimmed().isEmpty()) {
                problems << QStringLiteral("%1: missing").arg(where);
                continue;
            }
            // Catches a catalogue that returns its lookup key, such as a MSG_ name. A source that
            // is itself the English text is not reported.
            if (got == QString::fromUtf8(t.source) && got != englishText)
                problems << QStringLiteral("%1: the key itself, not a text").arg(where);
            // Skips texts the fixture marks as the same in every language.
            if (cjk && got == englishText && !fixture::sameInEveryLanguage(t.source))
                problems << QStringLiteral("%1: left in English").arg(where);
            if (placeholders(got) != placeholders(englishText))
                problems << QStringLiteral("%1: placeholders %2 instead of %3")
                                .arg(where, placeholders(got).join(QLatin1Char(',')),
                                     placeholders(englishText).join(QLatin1Char(',')));
        }
        // Fails with every collected problem, one per line.
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }

    // Words the operator sees side by side differ in every language: the colour label and the
    // colour box's first entry, the question box's title and its two buttons.
    void neighboursDiffer_data()
    {
        QTest::addColumn<QString>("resource");
        QTest::addColumn<QByteArray>("context");
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QByteArray>("second");
        const struct {
            const char* what;
            const char* context;
            const char* first;
            const char* second;
        } pairs[] = {
            {"colour label and first entry", "frmHighScanner", "COLORTYPE", "COLOUR"},
            {"question title and confirm", "frmMessageBox", "MSG_QUESTION", "MSG_CONFIRM"},
            {"question title and cancel", "frmMessageBox", "MSG_QUESTION", "MSG_CANCAL"},
        };
        // Adds one row for each catalogue and pair, named by the catalogue code and the pair's
        // description.
        for (const auto& c : fixture::kCatalogues)
            for (const auto& p : pairs)
                QTest::addRow("%s %s", c.code, p.what)
                    << QString::fromLatin1(c.resource) << QByteArray(p.context)
                    << QByteArray(p.first) << QByteArray(p.second);
    }
    void neighboursDiffer()
    {
        QFETCH(QString, resource);
        QFETCH(QByteArray, context);
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, second);
        QTranslator tr;
        QVERIFY(tr.load(resource));
        // No comment is passed, so the entry without a comment is looked up.
        const QString a = tr.translate(context.constData(), first.constData());
        const QString b = tr.translate(context.constData(), second.constData());
        // Requires both texts first, so that a missing text fails here rather than passing or
        // failing by chance below.
        QVERIFY(!a.isEmpty() && !b.isEmpty());
        // The failure message shows the word the two share.
        QVERIFY2(a != b, qPrintable(a));
    }

    void previewMenuWordForWord()
    {
        for (const auto& c : fixture::kCatalogues) {
            QTranslator tr;
            QVERIFY(tr.load(QString::fromLatin1(c.resource)));
            for (const auto& m : fixture::kPreviewMenu) {
                const QString code = QString::fromLatin1(c.code);
                // The en catalogue, or any code other than zh, kr, de and jp, must give back the
                // source word itself.
                const char* expected = code == QLatin1String("zh")   ? m.zh
                                       : code == QLatin1String("kr") ? m.kr
                                       : code == QLatin1String("de") ? m.de
                                       : code == QLatin1String("jp") ? m.jp
                                                                     : m.source;
                // QCOMPARE ends the test at the first mismatch, so later catalogues are not
                // checked in that run.
                QCOMPARE(tr.translate("VistolenDev", m.source), QString::fromUtf8(expected));
            }
        }
    }

    // Qt picks the numerus form by the catalogue's language: German and English have a singular.
    void numerusForms_data()
    {
        QTest::addColumn<QString>("resource");
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("expected");
        // The paths point at fixed .qm files in the resource tree. n = 1 and n = 3 select the
        // singular and the plural form; the Japanese case is checked only with n = 3.
        QTest::newRow("en 1") << ":/image/qt_en_US.qm" << 1 << "%1 (%n line)";
        QTest::newRow("en 3") << ":/image/qt_en_US.qm" << 3 << "%1 (%n lines)";
        QTest::newRow("de 1") << ":/image/qt_de_DE.qm" << 1 << "%1 (%n Zeile)";
        QTest::newRow("de 3") << ":/image/qt_de_DE.qm" << 3 << "%1 (%n Zeilen)";
        QTest::newRow("jp 3") << ":/image/qt_ja_JP.qm" << 3 << QString::fromUtf8("%1（%n 行）");
    }

    void numerusForms()
    {
        QFETCH(QString, resource);
        QFETCH(int, n);
        QFETCH(QString, expected);
        QTranslator tr;
        QVERIFY(tr.load(resource));
        // QTranslator::translate returns the chosen form without substituting %n, so the expected
        // texts keep %1 and %n literally.
        QCOMPARE(tr.translate("QObject", "%1 (%n lines)", "Label for multi-line text in clipboard",
                              n),
                 expected);
    }

    void sources_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("locale");
        // Adds one row per catalogue with its .ts source path and the locale its TS element must
        // declare.
        for (const auto& c : fixture::kCatalogues)
            QTest::newRow(c.code) << tsPath(c.source) << QString::fromLatin1(c.locale);
    }

    // What lrelease would drop or ship half-done shows in the sources: no unfinished, vanished or
    // obsolete entry, no empty translation, no text twice.
    void sources()
    {
        QFETCH(QString, path);
        QFETCH(QString, locale);
        QString language, error;
        const QList<TsMessage> messages = readTs(path, &language, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // The language attribute must match the fixture's locale for this catalogue.
        QCOMPARE(language, locale);
        // Guards against a file that parses but yields no message.
        QVERIFY(!messages.isEmpty());
        QStringList problems;
        // The key is context, source and comment. The same source under two different comments is
        // therefore allowed, while an exact repeat is not.
        std::set<std::tuple<QString, QString, QString>> seen;
        for (const TsMessage& m : messages) {
            const QString where = m.context + QLatin1Char('/') + m.source;
            // Any type attribute is reported, whether unfinished, vanished or obsolete.
            if (!m.type.isEmpty())
                problems << QStringLiteral("%1: marked %2").arg(where, m.type);
            // Checks each numerus form as well as a single translation.
            for (const QString& t : m.translations)
                if (t.isEmpty())
                    problems << QStringLiteral("%1: empty translation").arg(where);
            // insert reports false in its second member when the key was already present.
            if (!seen.insert({m.context, m.source, m.comment}).second)
                problems << QStringLiteral("%1: listed twice").arg(where);
        }
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }

    // Every text the program's code and forms hand to a translator, as lupdate finds it, is in
    // the catalogues it belongs to: a new text in the code fails here until the five catalogues
    // have it.
    void codeTextsAreInTheCatalogues()
    {
        // Runs lupdate over four source folders and writes code.ts in the current directory. The
        // lupdate path is fixed at compile time by QV_LUPDATE.
        QProcess lupdate;
        QStringList args = {QStringLiteral("-silent"), QStringLiteral("-recursive")};
        for (const char* folder : {"app", "export", "device", "clipboardkit"})
            args << QStringLiteral(QV_SOURCE_DIR "/") + QLatin1String(folder);
        args << QStringLiteral("-ts") << QDir::current().absoluteFilePath(QStringLiteral("code.ts"));
        lupdate.start(QStringLiteral(QV_LUPDATE), args);
        // Allows two minutes. On a timeout or a failure to start, errorString explains why.
        QVERIFY2(lupdate.waitForFinished(120000), qPrintable(lupdate.errorString()));
        QCOMPARE(lupdate.exitStatus(), QProcess::NormalExit);
        // On a non-zero exit code, lupdate's standard error becomes the failure message.
        QVERIFY2(lupdate.exitCode() == 0, lupdate.readAllStandardError().constData());

        QString language, error;
        // The relative name resolves against the same current directory that the -ts argument was
        // built from.
        const QList<TsMessage> found = readTs(QStringLiteral("code.ts"), &language, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // A low count means lupdate found next to nothing, so the comparison below would prove
        // little.
        QVERIFY(found.size() > 50);

        std::map<QString, std::set<std::tuple<QString, QString, QString>>> catalogue;
        for (const auto& c : fixture::kCatalogues) {
            // The error is checked after each file; once set, it is never cleared.
            for (const TsMessage& m : readTs(tsPath(c.source), &language, &error))
                catalogue[QString::fromLatin1(c.code)].insert({m.context, m.source, m.comment});
            QVERIFY2(error.isEmpty(), qPrintable(error));
        }
        QStringList problems;
        for (const TsMessage& m : found) {
            const auto key = std::make_tuple(m.context, m.source, m.comment);
            for (const auto& c : fixture::kCatalogues) {
                const QString code = QString::fromLatin1(c.code);
                const bool in = catalogue[code].count(key) > 0;
                bool wanted = true;
                // Two exceptions apply. frmOcrResult texts belong only to zh, and the
                // ExportSetDialog "Dialog" title belongs to none. Example: a frmOcrResult text
                // found in de is reported as "should not be in the de catalogue".
                if (m.context == QLatin1String("frmOcrResult"))
                    wanted = code == QLatin1String("zh");
                else if (m.context == QLatin1String("ExportSetDialog")
                         && m.source == QLatin1String("Dialog"))
                    wanted = false;
                // One comparison covers both directions: a text missing where it is wanted, and a
                // text present where it is not.
                if (in != wanted)
                    problems << QStringLiteral("%1/%2%3: %4 the %5 catalogue")
                                    .arg(m.context, m.source,
                                         m.comment.isEmpty() ? QString()
                                                             : QStringLiteral(" (") + m.comment
                                                                   + QLatin1Char(')'),
                                         in ? QStringLiteral("should not be in")
                                            : QStringLiteral("missing from"),
                                         code);
            }
        }
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }

    // A text added later to one catalogue must reach the other four as well.
    void sameTextsInEveryCatalogue()
    {
        // Maps each catalogue code to its context/source/comment keys, joined with '/'.
        std::map<QString, std::set<QString>> keysOf;
        for (const auto& c : fixture::kCatalogues) {
            QString language, error;
            for (const TsMessage& m : readTs(tsPath(c.source), &language, &error)) {
                // Skipped because these texts belong to the zh catalogue alone.
                if (m.context == QLatin1String("frmOcrResult"))
                    continue;
                keysOf[QString::fromLatin1(c.code)].insert(m.context + QLatin1Char('/') + m.source
                                                            + QLatin1Char('/') + m.comment);
            }
            QVERIFY2(error.isEmpty(), qPrintable(error));
        }
        // English is the reference. operator[] creates an empty set if en is absent, in which case
        // every other catalogue's keys count as extra.
        const auto& english = keysOf[QStringLiteral("en")];
        // The loop includes English itself, which always passes.
        for (const auto& entry : keysOf) {
            QStringList missing, extra;
            for (const QString& k : english)
                if (!entry.second.count(k))
                    missing << k;
            for (const QString& k : entry.second)
                if (!english.count(k))
                    extra << k;
            // Fails at the first catalogue that differs, naming what it lacks and what it has
            // besides.
            QVERIFY2(missing.isEmpty() && extra.isEmpty(),
                     qPrintable(QStringLiteral("%1 lacks [%2] and has besides [%3]")
                                    .arg(entry.first, missing.join(QStringLiteral(", ")),
                                         extra.join(QStringLiteral(", ")))));
        }
    }
};

QV_TEST_MAIN(TestCatalogues)
#include "tst_catalogues.moc"
