/*
 * Builds two menus on the menu bar and fills the "Results" one from a table with a slot per entry.
 * Actions are created lazily: the first request for an entry stores its action in m_actions and
 * lays the whole menu out again, so the order follows the enum and not the order of the requests.
 * Whether an entry is enabled comes from its needs-run flag and from m_runAvailable, and is worked
 * out again when the action is created or either value is set.
 */
#include "app/ResultsMenu.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace {

// The groups of the "Results" menu, each ending before the given entry.
constexpr ResultsMenu::Entry groupEnds[] = {ResultsMenu::KeywordChart, ResultsMenu::ExportResults,
                                            ResultsMenu::EntryCount};

} // namespace

ResultsMenu::ResultsMenu(QMenuBar* menubar, QAction* before, QObject* parent) : QObject(parent)
{
    m_project = new QMenu(QStringLiteral("Project"), menubar);
    m_project->setObjectName(QStringLiteral("menuProject"));
    m_results = new QMenu(QStringLiteral("Results"), menubar);
    m_results->setObjectName(QStringLiteral("menuResults"));
    // Both go before the same action, so the later insertion lands between m_project and `before`.
    menubar->insertMenu(before, m_project);
    menubar->insertMenu(before, m_results);
    // An empty menu would open as a stray strip; it shows once it has entries.
    m_project->menuAction()->setVisible(false);
    m_results->menuAction()->setVisible(false);
    m_needsRun.fill(true);
    m_needsRun[OpenResults] = false;
}

QString ResultsMenu::text(Entry entry)
{
    switch (entry) {
    case Concordance:
        return QStringLiteral("Concordance...");
    case KeywordDispersion:
        return QStringLiteral("Keyword Dispersion...");
    case RankingDetails:
        return QStringLiteral("Ranking Details...");
    case KeywordChart:
        return QStringLiteral("Keyword Chart...");
    case RankingChart:
        return QStringLiteral("Ranking Chart...");
    case ExportResults:
        return QStringLiteral("Export Results...");
    case OpenResults:
        return QStringLiteral("Open Results...");
    case CopyCommandLine:
        return QStringLiteral("Copy Command Line");
    case SaveFrequencyList:
        return QStringLiteral("Save Frequency List...");
    case EntryCount:
        break;
    }
    return {};
}

QAction* ResultsMenu::action(Entry entry)
{
    // A reference to the slot, so the new action is already in m_actions when rebuild() reads it.
    QAction*& a = m_actions[entry];
    if (!a) {
        a = new QAction(text(entry), m_results);
        a->setEnabled(!m_needsRun[entry] || m_runAvailable);
        rebuild();
    }
    return a;
}

void ResultsMenu::addProjectAction(QAction* action)
{
    m_project->addAction(action);
    m_project->menuAction()->setVisible(true);
}

// Works before the action exists too: the flag is stored and action() reads it on creation.
void ResultsMenu::setNeedsRun(Entry entry, bool needsRun)
{
    m_needsRun[entry] = needsRun;
    if (m_actions[entry])
        m_actions[entry]->setEnabled(!needsRun || m_runAvailable);
}

void ResultsMenu::setRunAvailable(bool available)
{
    m_runAvailable = available;
    for (int i = 0; i < EntryCount; ++i) {
        if (m_actions[i])
            m_actions[i]->setEnabled(!m_needsRun[i] || available);
    }
}

void ResultsMenu::rebuild()
{
    // Not clear(): it would delete the actions, which the features hold.
    for (QAction* old : m_results->actions()) {
        // removeAction() only detaches. Separators are made anew by each rebuild, so old ones are
        // deleted here or they would pile up.
        m_results->removeAction(old);
        if (old->isSeparator())
            delete old;
    }
    int entry = 0;
    bool any = false;
    // `entry` runs on across the groups, which cover 0-2, 3-4 and 5-8.
    for (Entry end : groupEnds) {
        bool groupStarted = false;
        for (; entry < end; ++entry) {
            if (!m_actions[entry])
                continue;
            // The separator waits for a group's first present entry. With only Concordance and
            // OpenResults, the middle group adds nothing and one separator stands between the two.
            if (!groupStarted && any)
                m_results->addSeparator();
            groupStarted = true;
            any = true;
            m_results->addAction(m_actions[entry]);
        }
    }
    m_results->menuAction()->setVisible(any);
}
