// The program's screens at the first-start window size and maximised on a 1600x1000 display, on a
// generated folder: every control a user needs lies wholly inside the visible area (nothing cut by
// the window's edge, a divider or a scroll area), checked by widget geometry.
#include "DemoGenerator.h"
#include "app/TfrmMain.h"
#include "frame/TConfig.h"
#include "platform/DateTime.h"
#include "support/ScriptedPrompter.h"
#include "support/TempDir.h"

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <memory>

using namespace varnello;
using test::ScriptedPrompter;
using test::TempDir;

namespace {

const Date kToday{2026, 3, 11};

// The part of a widget that can be seen: its rectangle clipped by every ancestor up to the window.
QRect ShownPart(const QWidget* w) {
    QRect r = w->rect();
    for (const QWidget* p = w; p->parentWidget() && !p->isWindow(); p = p->parentWidget()) {
        r.translate(p->pos());
        r &= p->parentWidget()->rect();
    }
    return r;
}

bool WhollyShown(const QWidget* w) {
    return w && w->isVisible() && ShownPart(w).size() == w->size();
}

QString Describe(const QWidget* w) {
    return w->objectName() + QStringLiteral(" ") + QString::number(w->width()) + QStringLiteral("x") +
           QString::number(w->height()) + QStringLiteral(" shown ") + QString::number(ShownPart(w).width()) +
           QStringLiteral("x") + QString::number(ShownPart(w).height());
}

// One session of the program on a small generated folder.
struct Program {
    TempDir dir;
    ScriptedPrompter prompter;
    std::unique_ptr<TfrmMain> window;

    // size: the main window's inner size; empty keeps the first-start size of the settings.
    Program(QSize size, bool childMaximized) {
        demo::DemoOptions o;
        o.out = dir.Path();
        o.from = kToday.AddDays(-20);
        o.to = kToday;
        o.today = kToday;
        o.oddsWeeks = 1;
        o.realtimeDays = 0;
        o.force = true;
        demo::GenerateDemoData(o);
        MainWindowSetup setup;
        setup.dataDir = dir.Path();
        setup.prompter = &prompter;
        setup.splashMilliseconds = 10;
        prompter.QueueAnswer(false); // the UmaConn question
        window = std::make_unique<TfrmMain>(std::move(setup));
        window->Startup();
        window->Config().ChildFormMaximize = childMaximized;
        if (!size.isEmpty()) window->resize(size);
        window->show();
        QTest::qWaitForWindowExposed(window.get());
    }
    ~Program() { window->Shutdown(); }

    QWidget* Open(const char* action, const char* name) {
        window->findChild<QAction*>(QString::fromLatin1(action))->trigger();
        QApplication::processEvents();
        return window->findChild<QWidget*>(QString::fromLatin1(name));
    }
};

} // namespace

class ScreenLayoutTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() {
        SetClockForTesting([] { return DateTime{kToday, 10, 0, 0, 0}; });
    }
    void cleanup() { SetClockForTesting({}); }

    void firstStartWindowShowsEveryToolbarButton();
    void simulationRunControlsInView_data();
    void simulationRunControlsInView();
    void simulationConditionsAndResultsShareTheRoom_data() { simulationRunControlsInView_data(); }
    void simulationConditionsAndResultsShareTheRoom();
};

void ScreenLayoutTest::firstStartWindowShowsEveryToolbarButton() {
    Program p({}, false);
    QCOMPARE(p.window->size(), QSize(975, 730));
    auto* bar = p.window->findChild<QToolBar*>(QStringLiteral("ToolBar"));
    QVERIFY(bar);
    const auto buttons = bar->findChildren<QPushButton*>();
    QCOMPARE(buttons.size(), 7);
    for (const QPushButton* b : buttons)
        QVERIFY2(WhollyShown(b), qPrintable(Describe(b)));
    // Nothing is left behind the toolbar's "more" arrow.
    for (const QToolButton* more : bar->findChildren<QToolButton*>(QStringLiteral("qt_toolbar_ext_button")))
        QVERIFY(!more->isVisible());
}

void ScreenLayoutTest::simulationRunControlsInView_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("childMaximized");
    QTest::newRow("first start") << QSize() << false;
    QTest::newRow("first start, screen maximised") << QSize() << true;
    QTest::newRow("maximised on 1600x1000") << QSize(1600, 975) << true;
    QTest::newRow("1600x1000, screen not maximised") << QSize(1600, 975) << false;
}

void ScreenLayoutTest::simulationRunControlsInView() {
    QFETCH(QSize, size);
    QFETCH(bool, childMaximized);
    Program p(size, childMaximized);
    QWidget* screen = p.Open("btnBakenSimulationClick", "frmSimulation");
    QVERIFY(screen);
    // The window itself lies inside the area.
    auto* sub = qobject_cast<QMdiSubWindow*>(screen->parentWidget());
    QVERIFY(sub);
    const QRect area = sub->mdiArea()->viewport()->rect();
    QVERIFY2(area.contains(sub->geometry()), qPrintable(Describe(sub)));
    for (const char* name : {"edtKingaku", "rdoGrpSyukei", "rdoSyukei0", "rdoSyukei3", "btnSimulation", "btnCancel",
                             "btnPatternLoad", "btnPatternSave", "btnAllClear", "btnClose"}) {
        const QWidget* w = screen->findChild<QWidget*>(QString::fromLatin1(name));
        QVERIFY2(w, name);
        QVERIFY2(WhollyShown(w), qPrintable(Describe(w)));
    }
    // The results keep room below the bar: the grid's header and a few rows.
    const QWidget* results = screen->findChild<QTabWidget*>(QStringLiteral("pagResult"));
    QVERIFY(WhollyShown(results));
    QVERIFY2(results->height() >= 100, qPrintable(Describe(results)));
    // With room enough, the conditions are not squeezed into their scroll area either.
    if (size.height() >= 900) {
        const QWidget* grid = screen->findChild<QWidget*>(QStringLiteral("grdMark"));
        QVERIFY2(WhollyShown(grid), qPrintable(Describe(grid)));
    }
}

// The long rule discovery tab sets no height for the results: the race and index conditions keep
// their whole height at every size, and with room (maximised on 1600x1000) the three condition
// groups stand side by side and the result grid gets the rest.
void ScreenLayoutTest::simulationConditionsAndResultsShareTheRoom() {
    QFETCH(QSize, size);
    QFETCH(bool, childMaximized);
    Program p(size, childMaximized);
    QWidget* screen = p.Open("btnBakenSimulationClick", "frmSimulation");
    QVERIFY(screen);
    for (const char* name : {"fraRaceConditions", "PagSisu", "edtKyori1", "edtRankSa1_3"}) {
        const QWidget* w = screen->findChild<QWidget*>(QString::fromLatin1(name));
        QVERIFY2(w, name);
        QVERIFY2(WhollyShown(w), qPrintable(Describe(w)));
    }
    if (childMaximized && size.height() >= 900) {
        const QWidget* grid = screen->findChild<QWidget*>(QStringLiteral("grdSimulation"));
        const QWidget* bet = screen->findChild<QWidget*>(QStringLiteral("grdMark"));
        QVERIFY2(grid->height() >= 380, qPrintable(Describe(grid)));
        QVERIFY2(WhollyShown(bet), qPrintable(Describe(bet)));
        const QWidget* race = screen->findChild<QWidget*>(QStringLiteral("fraRaceConditions"));
        QVERIFY2(bet->mapTo(screen, QPoint(0, 0)).y() < race->mapTo(screen, QPoint(0, race->height())).y(),
                 "the bet stands beside the race conditions");
    }
}

QTEST_MAIN(ScreenLayoutTest)
#include "ScreenLayoutTest.moc"
