/*
 * Declares the builder of a main window's widgets, with setup() as its one public entry point for
 * building. The private steps return nothing, so what they make can be handed on only through the
 * public members, and a step that uses another's widget has to run after it. The members start as
 * null and are plain pointers, so nothing may be reached through them before it has been built.
 * The builder declares no destructor and deletes nothing: once the window is gone, the pointers
 * dangle.
 */
#pragma once

#include "widgets/CopyContentsTableWidget.h"
#include "widgets/ListWidgetDragDrop.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QStringList>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWidget>

// Builds the main window's widget tree. The window keeps the builder as `ui`
// and reaches every widget through it by name (the header brings in every
// widget class, so users of `ui` need no further includes); the widgets themselves are
// owned by the window (Qt parent-child).
class MainWindowUI
{
public:
    // Combo-box items. The analysis engine matches these exact texts.
    static const QStringList KEYNESS_MEASURES;
    // Like its neighbours, a static object that may be filled at start-up. The order between
    // source files is not defined, so no other file's static initialiser may read it.
    static const QStringList KEYNESS_THRESHOLDS;
    static const QStringList EFFECT_MEASURES;

    // Where the window icon lives in the code tree.
    static QString iconPath();

    // Call this before reading any widget member; until a member is assigned, using it
    // dereferences null.
    void setup(QMainWindow* MainWindow);

    // Central area.
    QWidget* centralwidget = nullptr;
    // Layouts are not widgets. Once a layout is installed on a widget, whatever is added to it
    // becomes a child of that widget, and this is how ownership reaches the window.
    QVBoxLayout* verticalLayoutCentral = nullptr;
    QSplitter* splitterMain = nullptr;

    // Left panel.
    QWidget* widgetLeft = nullptr;
    QVBoxLayout* verticalLayoutLeft = nullptr;
    QHBoxLayout* horizontalLayoutTarHeader = nullptr;
    QLabel* labelTarCorpus = nullptr;
    QRadioButton* radioButtonTarCorpusRaw = nullptr;
    QRadioButton* radioButtonTarCorpusList = nullptr;
    QCheckBox* checkBoxTarFilesSep = nullptr;
    // Not a widget and not visible: a button group only ties buttons together, whatever their
    // parents are.
    QButtonGroup* buttonGroup = nullptr;
    QGridLayout* gridLayoutTar = nullptr;
    QPushButton* pushButtonAddTarCorpusFile = nullptr;
    QPushButton* pushButtonAddTarCorpusDirectory = nullptr;
    QPushButton* pushButtonTarCorpusClear = nullptr;
    ListWidgetDragDrop* listWidgetTarCorpus = nullptr;

    QTabWidget* tabWidget = nullptr;
    QWidget* tab = nullptr;
    QVBoxLayout* verticalLayoutRef = nullptr;
    QGridLayout* gridLayoutRef = nullptr;
    QPushButton* pushButtonAddRefCorpusFile = nullptr;
    QPushButton* pushButtonAddRefCorpusDirectory = nullptr;
    QPushButton* pushButtonRefCorpusClear = nullptr;
    QRadioButton* radioButtonRefCorpusRaw = nullptr;
    QRadioButton* radioButtonRefCorpusList = nullptr;
    ListWidgetDragDrop* listWidgetRefCorpus = nullptr;
    QFormLayout* formLayoutRef = nullptr;
    QComboBox* comboBoxKeynessMeasure = nullptr;
    // The measure combo boxes have no label member of their own; formLayoutRef can look one up
    // with labelForField().
    QLabel* labelKeynessThreshold = nullptr;
    QComboBox* comboBoxKeynessThreshold = nullptr;
    QComboBox* comboBoxEffectMeasure = nullptr;
    QLabel* labelEffectCutOff = nullptr;
    QSpinBox* spinBoxEffectCutOff = nullptr;

    QWidget* tab_2 = nullptr;
    QVBoxLayout* verticalLayoutKeywords = nullptr;
    QGridLayout* gridLayoutKeywords = nullptr;
    QPushButton* pushButtonAddKeywordsFile = nullptr;
    QPushButton* pushButtonAddKeywordsDir = nullptr;
    QPushButton* pushButtonKeywordsFileClear = nullptr;
    ListWidgetDragDrop* listWidgetKeywordCorpus = nullptr;

    QFormLayout* formLayoutSettings = nullptr;
    // A QSpinBox runs from 0 to 99 by default and clamps what it is given, so its range must be
    // widened before a larger value is set.
    QSpinBox* spinBoxNormValue = nullptr;
    QCheckBox* checkBoxIgnoreCase = nullptr;
    // A multi-line editor: its text can contain line breaks, which readers of it must expect.
    QPlainTextEdit* plainTextEditTokenDefinition = nullptr;
    QProgressBar* progressBar = nullptr;
    QPushButton* pushButtonStart = nullptr;
    QPushButton* pushButtonStop = nullptr;

    // Right panel.
    QWidget* widgetRight = nullptr;
    QVBoxLayout* verticalLayoutRight = nullptr;
    QLabel* labelResults = nullptr;
    QPushButton* pushButtonResultsClear = nullptr;
    QSplitter* splitter = nullptr;
    CopyContentsTableWidget* tableWidgetResults = nullptr;
    CopyContentsTableWidget* tableWidgetFileKeywords = nullptr;
    CopyContentsTableWidget* tableWidgetKeywords = nullptr;

    // Menus and status bar.
    QMenuBar* menubar = nullptr;
    QMenu* menuFile = nullptr;
    QMenu* menuHelp = nullptr;
    QStatusBar* statusbar = nullptr;
    // An action keeps one enabled state and one triggered() signal wherever it is shown, so
    // disabling it here disables its menu entry too.
    QAction* actionOpen_TarFile = nullptr;
    QAction* actionOpen_TarDir = nullptr;
    QAction* actionOpen_RefFile = nullptr;
    QAction* actionOpen_RefDir = nullptr;
    QAction* actionOpen_KeywordsFile = nullptr;
    QAction* actionOpen_KeywordsDir = nullptr;
    QAction* actionClose_TarFiles = nullptr;
    QAction* actionClose_RefFiles = nullptr;
    QAction* actionClose_Keyword_List = nullptr;
    QAction* actionQuit = nullptr;
    QAction* actionView_Help = nullptr;
    QAction* actionView_License = nullptr;
    QAction* actionView_Version_History = nullptr;
    QAction* actionCheck_For_Updates = nullptr;
    QAction* actionAbout = nullptr;

private:
    // The steps without a window parameter have to find the widgets they attach to through the
    // members above.
    void buildCentral(QMainWindow* window);
    void buildLeftPanel(QMainWindow* window);
    void buildTargetHeader(QMainWindow* window);
    void buildTargetGrid();
    void buildReferencePage();
    void buildKeywordPage();
    void buildSettingsForm();
    void buildRightPanel();
    void buildMenus(QMainWindow* window);
    void applyDefaults(QMainWindow* window);
};
