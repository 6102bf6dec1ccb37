#pragma once

#include <QObject>
#include <array>

class QAction;
class QMenu;
class QMenuBar;

// The "Project" and "Results" menus between "File" and "Help". Features add
// their entries in any order; the menu keeps the fixed order and puts a
// separator between groups that have entries. Only entries marked as not
// needing a run are enabled before the first finished run.
class ResultsMenu : public QObject
{
    Q_OBJECT

public:
    enum Entry {
        Concordance,
        KeywordDispersion,
        RankingDetails,
        KeywordChart,
        RankingChart,
        ExportResults,
        OpenResults,
        CopyCommandLine,
        SaveFrequencyList,
        EntryCount
    };

    // Inserts both menus before `before` (the "Help" menu's action).
    ResultsMenu(QMenuBar* menubar, QAction* before, QObject* parent = nullptr);

    QMenu* projectMenu() const { return m_project; }
    QMenu* resultsMenu() const { return m_results; }

    // The entry's action, created on first use with its fixed text.
    QAction* action(Entry entry);
    void addProjectAction(QAction* action);
    // Entries that work without a run (opening saved results, for one).
    void setNeedsRun(Entry entry, bool needsRun);
    void setRunAvailable(bool available);
    bool runAvailable() const { return m_runAvailable; }

    static QString text(Entry entry);

private:
    void rebuild();

    QMenu* m_project = nullptr;
    QMenu* m_results = nullptr;
    std::array<QAction*, EntryCount> m_actions{};
    std::array<bool, EntryCount> m_needsRun{};
    bool m_runAvailable = false;
};
