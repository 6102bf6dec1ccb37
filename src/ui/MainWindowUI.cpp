/*
 * Builds the main window's widget tree in code and keeps its parts in member pointers. setup runs
 * the steps in a fixed order: the central splitter, the left panel with corpus lists and settings,
 * the right panel with the result tables, the menus, and last the defaults, which touch widgets
 * from the earlier steps. Qt's parent tree owns what is created, either through the parent given
 * to the constructor or once a layout or tab widget adopts it. No signals are connected here, so
 * buttons and menu entries still need wiring by the caller.
 */
#include "ui/MainWindowUI.h"

#include "engine/AnalysisJob.h"
#include "widgets/CopyContentsTableWidget.h"
#include "widgets/ListWidgetDragDrop.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpacerItem>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <string>
#include <utility>
#include <vector>

#ifndef VELMORA_ICON_FILE
// Fallback for a build that sets no path. It is relative, so the icon is found only when the
// program runs from a folder that contains to_include.
#define VELMORA_ICON_FILE "to_include/icons/Velmora.png"
#endif

namespace {

QStringList toQt(const std::vector<std::string>& labels)
{
    QStringList out;
    for (const std::string& label : labels)
        out << QString::fromStdString(label);
    return out;
}

} // namespace

// Copied in order, so entry i of a combo box is entry i of the engine's vector. readProjectText
// checks a project's labels against the same vectors, so a label offered here is also accepted on
// loading.
const QStringList MainWindowUI::KEYNESS_MEASURES = toQt(velmora::keynessLabels);
const QStringList MainWindowUI::KEYNESS_THRESHOLDS = toQt(velmora::thresholdLabels);
const QStringList MainWindowUI::EFFECT_MEASURES = toQt(velmora::effectLabels);

namespace {

// Returns the argument with its own type, so an object can be created, named and assigned in one
// expression. Works for layouts, actions and button groups as well as widgets, since setObjectName
// belongs to QObject. The pointer must not be null.
template <class W>
W* named(W* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QPushButton* button(QWidget* parent, const char* name, const QString& text)
{
    auto* b = named(new QPushButton(parent), name);
    b->setText(text);
    return b;
}

// Makes a new item on each call, because the layout that receives it takes ownership and one item
// cannot sit in two layouts. It is no QObject, so it has neither parent nor name.
QSpacerItem* expandingSpacer()
{
    return new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
}

} // namespace

// Both branches join or wrap the macro at compile time, so it has to be a string literal. The path
// is not checked here; setup does that.
QString MainWindowUI::iconPath()
{
#ifdef VELMORA_ICON_BESIDE_EXE
    // The Windows packages keep their resources beside the executable,
    // wherever it was installed or unpacked.
    return QCoreApplication::applicationDirPath() + QStringLiteral("/" VELMORA_ICON_BESIDE_EXE);
#else
    return QStringLiteral(VELMORA_ICON_FILE);
#endif
}

void MainWindowUI::setup(QMainWindow* MainWindow)
{
    MainWindow->setObjectName(QStringLiteral("MainWindow"));
    MainWindow->resize(861, 681);

    const QString icon = iconPath();
    // Without the file, the window keeps its default icon instead of getting one with nothing to
    // draw.
    if (QFileInfo(icon).isFile())
        MainWindow->setWindowIcon(QIcon(icon));

    // splitterMain must exist before either panel is built. Left before right gives them the
    // splitter indexes 0 and 1, which applyDefaults relies on.
    buildCentral(MainWindow);
    buildLeftPanel(MainWindow);
    buildRightPanel();
    buildMenus(MainWindow);
    applyDefaults(MainWindow);
}

void MainWindowUI::buildCentral(QMainWindow* window)
{
    centralwidget = named(new QWidget(window), "centralwidget");
    verticalLayoutCentral = named(new QVBoxLayout(centralwidget), "verticalLayoutCentral");
    splitterMain = named(new QSplitter(Qt::Horizontal, centralwidget), "splitterMain");
    // Lets the user drag either panel down to nothing.
    splitterMain->setChildrenCollapsible(true);
    verticalLayoutCentral->addWidget(splitterMain);
    window->setCentralWidget(centralwidget);
}

void MainWindowUI::buildLeftPanel(QMainWindow* window)
{
    widgetLeft = named(new QWidget(splitterMain), "widgetLeft");
    verticalLayoutLeft = named(new QVBoxLayout(widgetLeft), "verticalLayoutLeft");
    verticalLayoutLeft->setContentsMargins(0, 0, 0, 0);
    splitterMain->addWidget(widgetLeft);

    buildTargetHeader(window);
    buildTargetGrid();

    tabWidget = named(new QTabWidget(widgetLeft), "tabWidget");
    verticalLayoutLeft->addWidget(tabWidget);
    // The tab widget has to exist already, and the order of these two calls sets the tab indexes
    // that a project's mode is mapped to.
    buildReferencePage();
    buildKeywordPage();

    buildSettingsForm();

    // The indexes follow the order of insertion: 0 the target header, 1 the target grid, 2 the
    // tabs, 3 the settings form. Spare height is split evenly between 1 and 2, which hold the file
    // lists; header and form get none. A row inserted above would shift these numbers.
    verticalLayoutLeft->setStretch(0, 0);
    verticalLayoutLeft->setStretch(1, 1);
    verticalLayoutLeft->setStretch(2, 1);
    verticalLayoutLeft->setStretch(3, 0);
}

void MainWindowUI::buildTargetHeader(QMainWindow* window)
{
    // Made without a parent and adopted by addLayout at the end. The widgets in it get widgetLeft
    // as parent directly, since a layout never becomes a widget's parent.
    horizontalLayoutTarHeader = named(new QHBoxLayout(), "horizontalLayoutTarHeader");
    labelTarCorpus = named(new QLabel(QStringLiteral("Target Corpus"), widgetLeft), "labelTarCorpus");
    radioButtonTarCorpusRaw = named(new QRadioButton(QStringLiteral("Raw"), widgetLeft), "radioButtonTarCorpusRaw");
    radioButtonTarCorpusRaw->setChecked(true);
    radioButtonTarCorpusList = named(new QRadioButton(QStringLiteral("List"), widgetLeft), "radioButtonTarCorpusList");
    checkBoxTarFilesSep =
        named(new QCheckBox(QStringLiteral("Treat files separately"), widgetLeft), "checkBoxTarFilesSep");
    checkBoxTarFilesSep->setChecked(false);

    // Ties Raw and List together whatever other radio buttons widgetLeft may hold. A group is no
    // widget and sits in no layout, so the window is its parent.
    buttonGroup = named(new QButtonGroup(window), "buttonGroup");
    buttonGroup->setExclusive(true);
    buttonGroup->addButton(radioButtonTarCorpusRaw);
    buttonGroup->addButton(radioButtonTarCorpusList);

    horizontalLayoutTarHeader->addWidget(labelTarCorpus);
    horizontalLayoutTarHeader->addWidget(radioButtonTarCorpusRaw);
    horizontalLayoutTarHeader->addWidget(radioButtonTarCorpusList);
    horizontalLayoutTarHeader->addWidget(checkBoxTarFilesSep);
    horizontalLayoutTarHeader->addStretch();
    verticalLayoutLeft->addLayout(horizontalLayoutTarHeader);
}

void MainWindowUI::buildTargetGrid()
{
    gridLayoutTar = named(new QGridLayout(), "gridLayoutTar");
    gridLayoutTar->setSizeConstraint(QLayout::SetMaximumSize);
    pushButtonAddTarCorpusFile = button(widgetLeft, "pushButtonAddTarCorpusFile", QStringLiteral("Add Target File(s)"));
    pushButtonAddTarCorpusDirectory =
        button(widgetLeft, "pushButtonAddTarCorpusDirectory", QStringLiteral("Add Target Directory"));
    pushButtonTarCorpusClear = button(widgetLeft, "pushButtonTarCorpusClear", QStringLiteral("Clear"));
    listWidgetTarCorpus = named(new ListWidgetDragDrop(widgetLeft), "listWidgetTarCorpus");
    listWidgetTarCorpus->setMinimumHeight(75);

    gridLayoutTar->addWidget(pushButtonAddTarCorpusFile, 0, 0);
    gridLayoutTar->addWidget(pushButtonAddTarCorpusDirectory, 0, 1);
    gridLayoutTar->addWidget(pushButtonTarCorpusClear, 0, 2);
    // Takes the spare width of the row, so the three buttons stay together on the left.
    gridLayoutTar->addItem(expandingSpacer(), 0, 3);
    // Row 1, spanning one row and columns 0 to 3, so the list also runs below the spacer. Another
    // column above needs a wider span here.
    gridLayoutTar->addWidget(listWidgetTarCorpus, 1, 0, 1, 4);
    verticalLayoutLeft->addLayout(gridLayoutTar);
}

void MainWindowUI::buildReferencePage()
{
    // Has no parent until addTab hands the page to the tab widget at the end.
    tab = named(new QWidget(), "tab");
    verticalLayoutRef = named(new QVBoxLayout(tab), "verticalLayoutRef");

    gridLayoutRef = named(new QGridLayout(), "gridLayoutRef");
    pushButtonAddRefCorpusFile = button(tab, "pushButtonAddRefCorpusFile", QStringLiteral("Add Reference File(s)"));
    pushButtonAddRefCorpusDirectory =
        button(tab, "pushButtonAddRefCorpusDirectory", QStringLiteral("Add Reference Directory"));
    pushButtonRefCorpusClear = button(tab, "pushButtonRefCorpusClear", QStringLiteral("Clear"));
    // No button group: the two exclude each other as radio buttons of one parent.
    radioButtonRefCorpusRaw = named(new QRadioButton(QStringLiteral("Raw"), tab), "radioButtonRefCorpusRaw");
    radioButtonRefCorpusRaw->setChecked(true);
    radioButtonRefCorpusList = named(new QRadioButton(QStringLiteral("List"), tab), "radioButtonRefCorpusList");
    listWidgetRefCorpus = named(new ListWidgetDragDrop(tab), "listWidgetRefCorpus");
    listWidgetRefCorpus->setMinimumHeight(75);

    gridLayoutRef->addWidget(pushButtonAddRefCorpusFile, 0, 0);
    gridLayoutRef->addWidget(pushButtonAddRefCorpusDirectory, 0, 1);
    gridLayoutRef->addWidget(pushButtonRefCorpusClear, 0, 2);
    gridLayoutRef->addWidget(radioButtonRefCorpusRaw, 0, 3);
    gridLayoutRef->addWidget(radioButtonRefCorpusList, 0, 4);
    gridLayoutRef->addItem(expandingSpacer(), 0, 5);
    // Spans six columns, two more than the target grid, because the radio buttons share the button
    // row here.
    gridLayoutRef->addWidget(listWidgetRefCorpus, 1, 0, 1, 6);
    verticalLayoutRef->addLayout(gridLayoutRef);

    formLayoutRef = named(new QFormLayout(), "formLayoutRef");

    comboBoxKeynessMeasure = named(new QComboBox(tab), "comboBoxKeynessMeasure");
    comboBoxKeynessMeasure->addItems(KEYNESS_MEASURES);
    labelKeynessThreshold = named(new QLabel(QStringLiteral("Threshold (p-value)"), tab), "labelKeynessThreshold");
    comboBoxKeynessThreshold = named(new QComboBox(tab), "comboBoxKeynessThreshold");
    comboBoxKeynessThreshold->addItems(KEYNESS_THRESHOLDS);
    // A form row takes a single field, so the two combo boxes and their label are packed into one
    // layout. The stretch at its end keeps them at their natural width.
    auto* keynessRow = named(new QHBoxLayout(), "horizontalLayoutKeyness");
    keynessRow->addWidget(comboBoxKeynessMeasure);
    keynessRow->addWidget(labelKeynessThreshold);
    keynessRow->addWidget(comboBoxKeynessThreshold);
    keynessRow->addStretch();
    formLayoutRef->addRow(QStringLiteral("Keyness Statistic"), keynessRow);

    comboBoxEffectMeasure = named(new QComboBox(tab), "comboBoxEffectMeasure");
    comboBoxEffectMeasure->addItems(EFFECT_MEASURES);
    labelEffectCutOff = named(new QLabel(QStringLiteral("Threshold (rank)"), tab), "labelEffectCutOff");
    spinBoxEffectCutOff = named(new QSpinBox(tab), "spinBoxEffectCutOff");
    // The range has to come before the value: a new QSpinBox allows 0 to 99, so 1000 set first
    // would be cut to 99. readProjectText accepts the same -1 to 999999; with a wider range here,
    // a project could be saved that is then refused on loading.
    spinBoxEffectCutOff->setRange(-1, 999999);
    spinBoxEffectCutOff->setSingleStep(1);
    spinBoxEffectCutOff->setValue(1000);
    auto* effectRow = named(new QHBoxLayout(), "horizontalLayoutEffect");
    effectRow->addWidget(comboBoxEffectMeasure);
    effectRow->addWidget(labelEffectCutOff);
    effectRow->addWidget(spinBoxEffectCutOff);
    effectRow->addStretch();
    formLayoutRef->addRow(QStringLiteral("Effect Size Measure"), effectRow);

    verticalLayoutRef->addLayout(formLayoutRef);
    tabWidget->addTab(tab, QStringLiteral("Reference Corpus"));
}

// This page has no Raw or List choice, and the "keywords" section of a project file accordingly
// holds only files, without a format.
void MainWindowUI::buildKeywordPage()
{
    tab_2 = named(new QWidget(), "tab_2");
    verticalLayoutKeywords = named(new QVBoxLayout(tab_2), "verticalLayoutKeywords");
    gridLayoutKeywords = named(new QGridLayout(), "gridLayoutKeywords");
    pushButtonAddKeywordsFile = button(tab_2, "pushButtonAddKeywordsFile", QStringLiteral("Add Keywords File(s)"));
    pushButtonAddKeywordsDir = button(tab_2, "pushButtonAddKeywordsDir", QStringLiteral("Add Keywords Directory"));
    pushButtonKeywordsFileClear = button(tab_2, "pushButtonKeywordsFileClear", QStringLiteral("Clear"));
    listWidgetKeywordCorpus = named(new ListWidgetDragDrop(tab_2), "listWidgetKeywordCorpus");
    listWidgetKeywordCorpus->setMinimumHeight(75);

    gridLayoutKeywords->addWidget(pushButtonAddKeywordsFile, 0, 0);
    gridLayoutKeywords->addWidget(pushButtonAddKeywordsDir, 0, 1);
    gridLayoutKeywords->addWidget(pushButtonKeywordsFileClear, 0, 2);
    gridLayoutKeywords->addItem(expandingSpacer(), 0, 3);
    gridLayoutKeywords->addWidget(listWidgetKeywordCorpus, 1, 0, 1, 4);
    verticalLayoutKeywords->addLayout(gridLayoutKeywords);
    tabWidget->addTab(tab_2, QStringLiteral("Key word list(s)"));
}

// Placed below the tabs rather than inside one, so these settings stay visible and apply whichever
// page is open.
void MainWindowUI::buildSettingsForm()
{
    formLayoutSettings = named(new QFormLayout(), "formLayoutSettings");
    // Set explicitly because the default depends on the platform's style. The token field can then
    // use the full width, while the rows that end in a stretch keep their widgets small.
    formLayoutSettings->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);

    spinBoxNormValue = named(new QSpinBox(widgetLeft), "spinBoxNormValue");
    // Before setValue for the same reason as the cut-off above, and equal to the limits
    // readProjectText puts on "norm".
    spinBoxNormValue->setRange(100, 10000000);
    spinBoxNormValue->setSingleStep(100);
    spinBoxNormValue->setValue(1000);
    // Shown as "per 1000 words"; value() still returns the bare number.
    spinBoxNormValue->setPrefix(QStringLiteral("per "));
    spinBoxNormValue->setSuffix(QStringLiteral(" words"));
    auto* normRow = named(new QHBoxLayout(), "horizontalLayoutNorm");
    normRow->addWidget(spinBoxNormValue);
    normRow->addStretch();
    formLayoutSettings->addRow(QStringLiteral("Norm Freq."), normRow);

    checkBoxIgnoreCase =
        named(new QCheckBox(QStringLiteral("Ignore case (Change to lowercase)"), widgetLeft), "checkBoxIgnoreCase");
    checkBoxIgnoreCase->setChecked(true);
    auto* caseRow = named(new QHBoxLayout(), "horizontalLayoutCase");
    caseRow->addWidget(checkBoxIgnoreCase);
    caseRow->addStretch();
    formLayoutSettings->addRow(QStringLiteral("Case"), caseRow);

    plainTextEditTokenDefinition = named(new QPlainTextEdit(widgetLeft), "plainTextEditTokenDefinition");
    plainTextEditTokenDefinition->setMaximumHeight(50);
    formLayoutSettings->addRow(QStringLiteral("Token Def (Regex)"), plainTextEditTokenDefinition);

    progressBar = named(new QProgressBar(widgetLeft), "progressBar");
    // Only the bar is shown, without a percentage; it starts empty in Qt's default range of 0 to
    // 100.
    progressBar->setTextVisible(false);
    progressBar->setValue(0);
    pushButtonStart = button(widgetLeft, "pushButtonStart", QStringLiteral("Start"));
    pushButtonStop = button(widgetLeft, "pushButtonStop", QStringLiteral("Stop"));
    auto* progressRow = named(new QHBoxLayout(), "horizontalLayoutProgress");
    progressRow->addWidget(progressBar);
    progressRow->addWidget(pushButtonStart);
    progressRow->addWidget(pushButtonStop);
    formLayoutSettings->addRow(QStringLiteral("Progress"), progressRow);

    verticalLayoutLeft->addLayout(formLayoutSettings);
}

void MainWindowUI::buildRightPanel()
{
    widgetRight = named(new QWidget(splitterMain), "widgetRight");
    verticalLayoutRight = named(new QVBoxLayout(widgetRight), "verticalLayoutRight");
    verticalLayoutRight->setContentsMargins(0, 0, 0, 0);
    splitterMain->addWidget(widgetRight);

    auto* header = named(new QHBoxLayout(), "horizontalLayoutResults");
    labelResults = named(new QLabel(QStringLiteral("Results"), widgetRight), "labelResults");
    pushButtonResultsClear = button(widgetRight, "pushButtonResultsClear", QStringLiteral("Clear"));
    header->addWidget(labelResults);
    header->addStretch();
    header->addWidget(pushButtonResultsClear);
    verticalLayoutRight->addLayout(header);

    splitter = named(new QSplitter(Qt::Vertical, widgetRight), "splitter");
    splitter->setChildrenCollapsible(true);
    tableWidgetResults = named(new CopyContentsTableWidget(splitter), "tableWidgetResults");
    tableWidgetFileKeywords = named(new CopyContentsTableWidget(splitter), "tableWidgetFileKeywords");
    tableWidgetKeywords = named(new CopyContentsTableWidget(splitter), "tableWidgetKeywords");
    tableWidgetKeywords->horizontalHeader()->setDefaultSectionSize(100);
    // The order gives the panes their indexes from top to bottom: 0 results, 1 file keywords, 2
    // keywords. The sizes in applyDefaults are listed in that order.
    splitter->addWidget(tableWidgetResults);
    splitter->addWidget(tableWidgetFileKeywords);
    splitter->addWidget(tableWidgetKeywords);
    verticalLayoutRight->addWidget(splitter);
}

void MainWindowUI::buildMenus(QMainWindow* window)
{
    menubar = named(new QMenuBar(window), "menubar");
    window->setMenuBar(menubar);
    menuFile = named(new QMenu(QStringLiteral("File"), menubar), "menuFile");
    menuHelp = named(new QMenu(QStringLiteral("Help"), menubar), "menuHelp");
    statusbar = named(new QStatusBar(window), "statusbar");
    window->setStatusBar(statusbar);

    // The window is the parent of each action, so the actions live as long as it does; a menu only
    // refers to the actions added to it.
    auto action = [window](const char* name, const QString& text) {
        auto* a = named(new QAction(text, window), name);
        return a;
    };
    actionOpen_TarFile = action("actionOpen_TarFile", QStringLiteral("Open Target File(s)..."));
    actionOpen_TarDir = action("actionOpen_TarDir", QStringLiteral("Open Target Dir..."));
    actionOpen_RefFile = action("actionOpen_RefFile", QStringLiteral("Open Reference Files(s)..."));
    actionOpen_RefDir = action("actionOpen_RefDir", QStringLiteral("Open Reference Dir..."));
    actionOpen_KeywordsFile = action("actionOpen_KeywordsFile", QStringLiteral("Open Keywords File(s)..."));
    actionOpen_KeywordsDir = action("actionOpen_KeywordsDir", QStringLiteral("Open Keywords Dir..."));
    actionClose_TarFiles = action("actionClose_TarFiles", QStringLiteral("Close Target Files"));
    actionClose_RefFiles = action("actionClose_RefFiles", QStringLiteral("Close Reference Files"));
    actionClose_Keyword_List = action("actionClose_Keyword_List", QStringLiteral("Close Keyword List"));
    actionQuit = action("actionQuit", QStringLiteral("Quit"));
    actionView_Help = action("actionView_Help", QStringLiteral("Show Help Page"));
    actionView_License = action("actionView_License", QStringLiteral("Show License"));
    actionView_Version_History = action("actionView_Version_History", QStringLiteral("Show Verson History"));
    actionCheck_For_Updates = action("actionCheck_For_Updates", QStringLiteral("Check for Updates..."));
    actionAbout = action("actionAbout", QStringLiteral("About..."));

    // A null entry is a separator.
    const std::vector<QAction*> fileEntries = {
        actionOpen_TarFile,
        actionOpen_TarDir,
        nullptr,
        actionOpen_RefFile,
        actionOpen_RefDir,
        nullptr,
        actionOpen_KeywordsFile,
        actionOpen_KeywordsDir,
        nullptr,
        actionClose_TarFiles,
        actionClose_RefFiles,
        actionClose_Keyword_List,
        nullptr,
        actionQuit,
    };
    const std::vector<QAction*> helpEntries = {
        actionView_Help,         nullptr, actionView_License, actionView_Version_History,
        actionCheck_For_Updates, nullptr, actionAbout,
    };
    // Points to the two vectors instead of copying them; both are locals that outlast the loop.
    const std::pair<QMenu*, const std::vector<QAction*>*> menus[] = {{menuFile, &fileEntries},
                                                                     {menuHelp, &helpEntries}};
    for (const auto& [menu, entries] : menus) {
        for (QAction* entry : *entries) {
            if (entry)
                menu->addAction(entry);
            else
                menu->addSeparator();
        }
        // Having the menu bar as parent does not show a menu in it; this call does, and the order
        // of the array puts File before Help.
        menubar->addAction(menu->menuAction());
    }
}

// Runs last because it reaches into widgets from both panels; called earlier it would use pointers
// not yet set.
void MainWindowUI::applyDefaults(QMainWindow*)
{
    tabWidget->setCurrentIndex(0);
    comboBoxKeynessMeasure->setCurrentIndex(0);
    comboBoxKeynessThreshold->setCurrentIndex(0);
    comboBoxEffectMeasure->setCurrentIndex(0);

    // When the window grows, the left panel keeps its width and the results take the extra space.
    splitterMain->setStretchFactor(0, 0);
    splitterMain->setStretchFactor(1, 1);
    for (int pane = 0; pane < 3; ++pane)
        splitter->setStretchFactor(pane, 1);
    // The sizes act as proportions, since the splitter fits them to the height it really has: they
    // add up to 580, so at 870, handles aside, the panes get 330, 270 and 270. The equal stretch
    // factors above govern later resizing.
    splitter->setSizes({220, 180, 180});

    // Stops rows from being edited in place by a double click or key; code can still change them.
    for (auto* list : {listWidgetTarCorpus, listWidgetRefCorpus, listWidgetKeywordCorpus})
        list->setEditTriggers(QAbstractItemView::NoEditTriggers);

    // Each call puts its second widget right after its first, so the calls form a chain and their
    // order matters: each one starts from the widget the last one placed. To insert a widget,
    // split one pair into two calls at the same spot.
    QWidget::setTabOrder(pushButtonAddTarCorpusFile, pushButtonAddTarCorpusDirectory);
    QWidget::setTabOrder(pushButtonAddTarCorpusDirectory, pushButtonTarCorpusClear);
    QWidget::setTabOrder(pushButtonTarCorpusClear, listWidgetTarCorpus);
    // From here the chain leaves the target list for the Reference Corpus page, goes on to the
    // token field and ends in the results.
    QWidget::setTabOrder(listWidgetTarCorpus, comboBoxKeynessMeasure);
    QWidget::setTabOrder(comboBoxKeynessMeasure, plainTextEditTokenDefinition);
    QWidget::setTabOrder(plainTextEditTokenDefinition, pushButtonResultsClear);
    QWidget::setTabOrder(pushButtonResultsClear, tableWidgetResults);
}
