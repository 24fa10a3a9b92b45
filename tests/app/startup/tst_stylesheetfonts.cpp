// The program's style sheet declares the main window's font on its container; the labels, boxes
// and buttons inside must be drawn in it, and fit, in every language. Without that they fall back
// to the desktop's default font, whose size differs from desktop to desktop (12 pt offscreen).

#include "AppFonts.h"
#include "ShellSeams.h"
#include "StartupHelpers.h"
#include "frmHighScanner.h"

#include "InstalledTranslators.h"
#include "QvTest.h"

#include <QAbstractButton>
#include <QFontInfo>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString textOf(const QWidget* w)
{
    if (auto* label = qobject_cast<const QLabel*>(w))
        return label->text();
    if (auto* button = qobject_cast<const QAbstractButton*>(w))
        return button->text();
    return QString();
}

// Texts under `container` not drawn in its font family, or given less room than they ask for.
QStringList problemsUnder(const QWidget* container)
{
    const QString family = QFontInfo(container->font()).family();
    QStringList problems;
    for (const QWidget* w : container->findChildren<QWidget*>()) {
        const QString text = textOf(w);
        if (!w->isVisible() || text.isEmpty())
            continue;
        const QString name = w->objectName() + QStringLiteral(" \"") + text + QLatin1Char('"');
        const QString drawnIn = QFontInfo(w->font()).family();
        if (drawnIn != family)
            problems << name + QStringLiteral(" drawn in ") + drawnIn + QStringLiteral(", not ")
                            + family;
        const QSize hint = w->sizeHint();
        if (w->width() < hint.width() || w->height() < hint.height())
            problems << name + QStringLiteral(" clipped: %1 x %2 for %3 x %4")
                                   .arg(w->width())
                                   .arg(w->height())
                                   .arg(hint.width())
                                   .arg(hint.height());
    }
    return problems;
}

} // namespace

class TestStyleSheetFonts : public QObject
{
    Q_OBJECT

    qvtest::TranslatorBaseline m_translators;

private slots:
    void initTestCase()
    {
        installDefaultTranslator();
        m_translators.take();
        loadStyleSheet(QStringLiteral("black"));
        installFontSubstitutions();
        ShellSeams::setSystemLocaleHook([] { return QLocale(QStringLiteral("en_US")); });
        ShellSeams::setTrayAvailableHook([] { return true; });
        ShellSeams::setTerminateHook([](int) { return false; });
    }

    void cleanup()
    {
        // The window took its translators with it; one still installed was left behind, and would
        // answer the next function's texts.
        const QString left = m_translators.restore();
        QVERIFY2(left.isEmpty(), qPrintable(left));
    }

    // What a rule of the sheet declares on a container reaches the container's children; a
    // child's own font or rule still wins, and widgets outside keep the application's font.
    void containerFontReachesItsChildren()
    {
        QWidget window;
        auto* container = new QWidget(&window);
        container->setObjectName(QStringLiteral("main_container"));
        auto* outside = new QLabel(QStringLiteral("outside"), &window);
        auto* layout = new QVBoxLayout(container);
        auto* plain = new QLabel(QStringLiteral("plain"));
        auto* ownSize = new QLabel(QStringLiteral("00:00:00 000"));
        QFont big = ownSize->font();
        big.setPointSize(14);
        ownSize->setFont(big);
        auto* ownRule = new QLabel(QStringLiteral("1"));
        ownRule->setObjectName(QStringLiteral("labelNumber")); // the sheet gives it 14px
        auto* button = new QPushButton(QStringLiteral("button"));
        for (QWidget* w : {static_cast<QWidget*>(plain), static_cast<QWidget*>(ownSize),
                           static_cast<QWidget*>(ownRule), static_cast<QWidget*>(button)})
            layout->addWidget(w);
        auto* outerLayout = new QVBoxLayout(&window);
        outerLayout->addWidget(container);
        outerLayout->addWidget(outside);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        const QString family = QStringLiteral("微软雅黑");
        QCOMPARE(container->font().family(), family);
        QCOMPARE(container->font().pointSize(), 10);
        QCOMPARE(plain->font().family(), family);
        QCOMPARE(plain->font().pointSize(), 10);
        QCOMPARE(button->font().family(), family);
        QCOMPARE(button->font().pointSize(), 10);
        QCOMPARE(ownSize->font().family(), family);
        QCOMPARE(ownSize->font().pointSize(), 14);
        QCOMPARE(ownRule->font().family(), family);
        QCOMPARE(ownRule->font().pixelSize(), 14);
        QCOMPARE(outside->font(), QApplication::font());
    }

    void mainWindowTextsFit_data()
    {
        QTest::addColumn<QString>("code");
        for (const char* code : {"en", "zh", "kr", "de", "jp"})
            QTest::newRow(code) << QString::fromLatin1(code);
    }

    void mainWindowTextsFit()
    {
        QFETCH(QString, code);
        QScopedPointer<frmHighScanner> window(new frmHighScanner);
        // The catalogue installed by the set-up posts a language change, handled here as on the
        // event loop's first turn.
        QCoreApplication::processEvents();
        window->loadLanguage(code);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.data()));
        QWidget* container = window->findChild<QWidget*>(QStringLiteral("main_container"));
        QVERIFY(container);
        QCOMPARE(container->font().family(), QStringLiteral("微软雅黑"));
        // Layouts settle on posted events; wait for them rather than for a time.
        QTRY_VERIFY2_WITH_TIMEOUT(problemsUnder(container).isEmpty(),
                                  qPrintable(problemsUnder(container).join(QLatin1Char('\n'))),
                                  30000);
    }
};

QV_TEST_MAIN(TestStyleSheetFonts)
#include "tst_stylesheetfonts.moc"
