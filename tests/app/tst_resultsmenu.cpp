/*
 * Checks the Project and Results menus that a ResultsMenu puts on a window's menu bar: their place
 * before Help, the order and separators of the entries, and when entries are enabled. Each test
 * builds its own main window, asks the ResultsMenu for actions by entry and then compares what the
 * menu bar or the menu shows. The order test is driven by a table of added entries and expected
 * texts, so a new case needs only a new row.
 */
#include "app/ResultsMenu.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QtTest>

// What a menu shows, a separator as "-".
static QStringList shown(const QMenu* menu)
{
    QStringList texts;
    for (const QAction* a : menu->actions())
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return texts;
}

class TestResultsMenu : public QObject
{
    Q_OBJECT

private slots:
    void sitsBetweenFileAndHelp();
    void keepsTheOrderWhateverTheOrderOfAdding_data();
    void keepsTheOrderWhateverTheOrderOfAdding();
    void onlyOpenResultsBeforeARun();
};

void TestResultsMenu::sitsBetweenFileAndHelp()
{
    QMainWindow window;
    QMenu* file = window.menuBar()->addMenu(QStringLiteral("File"));
    QMenu* help = window.menuBar()->addMenu(QStringLiteral("Help"));
    // The Help action marks the place: the new menus have to land before it although Help is
    // already on the bar.
    ResultsMenu menus(window.menuBar(), help->menuAction());
    menus.action(ResultsMenu::Concordance);
    menus.addProjectAction(new QAction(QStringLiteral("Save Project..."), &window));

    QStringList titles;
    for (const QAction* a : window.menuBar()->actions()) {
        // Hidden actions are left out, so a menu that is on the bar but not visible does not
        // count.
        if (a->isVisible())
            titles << a->text();
    }
    QCOMPARE(titles, (QStringList{QStringLiteral("File"), QStringLiteral("Project"), QStringLiteral("Results"),
                                  QStringLiteral("Help")}));
    Q_UNUSED(file);
}

void TestResultsMenu::keepsTheOrderWhateverTheOrderOfAdding_data()
{
    QTest::addColumn<QList<int>>("added");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("one entry, no separator")
        << QList<int>{ResultsMenu::ExportResults} << QStringList{"Export Results..."};
    // Added last group first: the result must follow the menu's fixed order, with a separator only
    // between two groups that have entries.
    QTest::newRow("groups get separators, backwards")
        << QList<int>{ResultsMenu::SaveFrequencyList, ResultsMenu::KeywordChart, ResultsMenu::Concordance}
        << QStringList{"Concordance...", "-", "Keyword Chart...", "-", "Save Frequency List..."};
    QTest::newRow("an empty middle group leaves one separator")
        << QList<int>{ResultsMenu::OpenResults, ResultsMenu::RankingDetails, ResultsMenu::KeywordDispersion}
        << QStringList{"Keyword Dispersion...", "Ranking Details...", "-", "Open Results..."};
    // All nine entries by number in falling order: groups of three, two and four, so two
    // separators and eleven texts.
    QTest::newRow("every entry") << QList<int>{8, 7, 6, 5, 4, 3, 2, 1, 0}
                                 << QStringList{"Concordance...",
                                                "Keyword Dispersion...",
                                                "Ranking Details...",
                                                "-",
                                                "Keyword Chart...",
                                                "Ranking Chart...",
                                                "-",
                                                "Export Results...",
                                                "Open Results...",
                                                "Copy Command Line",
                                                "Save Frequency List..."};
}

void TestResultsMenu::keepsTheOrderWhateverTheOrderOfAdding()
{
    QFETCH(QList<int>, added);
    QFETCH(QStringList, expected);

    QMainWindow window;
    QMenu* help = window.menuBar()->addMenu(QStringLiteral("Help"));
    ResultsMenu menus(window.menuBar(), help->menuAction());
    // A QPointer turns null when its action is deleted, which is how the check after the rebuilds
    // notices a lost action.
    QList<QPointer<QAction>> held;
    for (int entry : added)
        held << menus.action(ResultsMenu::Entry(entry));

    QCOMPARE(shown(menus.resultsMenu()), expected);
    // Rebuilding the menu must not take the features' actions from them.
    for (const QPointer<QAction>& a : held)
        QVERIFY(a);
    // Asking again for an entry must hand back the same action and not a second one.
    QCOMPARE(menus.action(ResultsMenu::Entry(added.first())), held.first().data());
}

void TestResultsMenu::onlyOpenResultsBeforeARun()
{
    QMainWindow window;
    QMenu* help = window.menuBar()->addMenu(QStringLiteral("Help"));
    ResultsMenu menus(window.menuBar(), help->menuAction());
    // Both pointers are fetched once and kept, so the later checks show that setRunAvailable
    // changes actions already handed out.
    QAction* concordance = menus.action(ResultsMenu::Concordance);
    QAction* open = menus.action(ResultsMenu::OpenResults);
    QVERIFY(!concordance->isEnabled());
    QVERIFY(open->isEnabled());

    menus.setRunAvailable(true);
    QVERIFY(concordance->isEnabled());
    // An entry added after the run is enabled at once.
    QVERIFY(menus.action(ResultsMenu::RankingDetails)->isEnabled());

    menus.setRunAvailable(false);
    QVERIFY(!concordance->isEnabled());
    QVERIFY(open->isEnabled());
}

QTEST_MAIN(TestResultsMenu)
#include "tst_resultsmenu.moc"
