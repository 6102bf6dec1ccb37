/*
 * Builds the main window once through MainWindowUI and then checks the result from outside: object
 * names and classes, layout, form rows, spin box limits, menu entries, tab order and the icon. The
 * same window serves the whole run, so a test that changes a spin box puts the old value back for
 * the tests after it. Paired functions work in Qt Test's table style: the one ending in _data adds
 * rows, and its partner runs once per row and picks the values up by column name.
 */
#include "ui/MainWindowUI.h"
#include "widgets/CopyContentsTableWidget.h"
#include "widgets/ListWidgetDragDrop.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHeaderView>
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
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>

class TestMainWindowUI : public QObject
{
    Q_OBJECT

    QMainWindow window;
    MainWindowUI ui;

private slots:
    // Qt Test calls initTestCase() once before the other slots, so the pointers in ui are filled
    // before a test reads them.
    void initTestCase() { ui.setup(&window); }

    // Other parts of the window find the widgets by these names and kinds.
    void namedWidgets_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("className");
        const QList<QPair<const char*, const char*>> widgets = {
            {"centralwidget", "QWidget"},
            {"splitterMain", "QSplitter"},
            {"radioButtonTarCorpusRaw", "QRadioButton"},
            {"radioButtonTarCorpusList", "QRadioButton"},
            {"checkBoxTarFilesSep", "QCheckBox"},
            {"pushButtonAddTarCorpusFile", "QPushButton"},
            {"pushButtonAddTarCorpusDirectory", "QPushButton"},
            {"pushButtonTarCorpusClear", "QPushButton"},
            {"listWidgetTarCorpus", "ListWidgetDragDrop"},
            {"tabWidget", "QTabWidget"},
            {"tab", "QWidget"},
            {"tab_2", "QWidget"},
            {"pushButtonAddRefCorpusFile", "QPushButton"},
            {"pushButtonAddRefCorpusDirectory", "QPushButton"},
            {"pushButtonRefCorpusClear", "QPushButton"},
            {"radioButtonRefCorpusRaw", "QRadioButton"},
            {"radioButtonRefCorpusList", "QRadioButton"},
            {"listWidgetRefCorpus", "ListWidgetDragDrop"},
            {"comboBoxKeynessMeasure", "QComboBox"},
            {"comboBoxKeynessThreshold", "QComboBox"},
            {"comboBoxEffectMeasure", "QComboBox"},
            {"spinBoxEffectCutOff", "QSpinBox"},
            {"pushButtonAddKeywordsFile", "QPushButton"},
            {"pushButtonAddKeywordsDir", "QPushButton"},
            {"pushButtonKeywordsFileClear", "QPushButton"},
            {"listWidgetKeywordCorpus", "ListWidgetDragDrop"},
            {"spinBoxNormValue", "QSpinBox"},
            {"checkBoxIgnoreCase", "QCheckBox"},
            {"plainTextEditTokenDefinition", "QPlainTextEdit"},
            {"progressBar", "QProgressBar"},
            {"pushButtonStart", "QPushButton"},
            {"pushButtonStop", "QPushButton"},
            {"pushButtonResultsClear", "QPushButton"},
            {"splitter", "QSplitter"},
            {"tableWidgetResults", "CopyContentsTableWidget"},
            {"tableWidgetFileKeywords", "CopyContentsTableWidget"},
            {"tableWidgetKeywords", "CopyContentsTableWidget"},
            {"menubar", "QMenuBar"},
            {"menuFile", "QMenu"},
            {"menuHelp", "QMenu"},
            {"statusbar", "QStatusBar"},
        };
        for (const auto& [name, cls] : widgets)
            QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(cls);
    }

    void namedWidgets()
    {
        QFETCH(QString, name);
        QFETCH(QString, className);
        // The search goes through the whole tree below the window, and wanting exactly one hit
        // catches a duplicated name as well as a missing one. The check also has to come before
        // first(), which must not be called on an empty list.
        const QList<QWidget*> found = window.findChildren<QWidget*>(name);
        QCOMPARE(found.size(), 1);
        // className() gives the exact run-time class, so a subclass does not pass for its base. A
        // plain QListWidget in place of ListWidgetDragDrop would report QListWidget and fail the
        // row.
        QCOMPARE(QString::fromLatin1(found.first()->metaObject()->className()), className);
    }

    void placement()
    {
        QCOMPARE(window.objectName(), QStringLiteral("MainWindow"));
        QCOMPARE(window.centralWidget(), ui.centralwidget);
        QCOMPARE(window.menuBar(), ui.menubar);
        QCOMPARE(window.statusBar(), ui.statusbar);

        // Left panel and results side by side; the results take the extra width.
        QCOMPARE(ui.splitterMain->orientation(), Qt::Horizontal);
        QCOMPARE(ui.splitterMain->count(), 2);
        // isAncestorOf() accepts any depth, so a panel may wrap its lists and tables in further
        // containers without breaking this.
        QVERIFY(ui.splitterMain->widget(0)->isAncestorOf(ui.listWidgetTarCorpus));
        QVERIFY(ui.splitterMain->widget(1)->isAncestorOf(ui.tableWidgetResults));
        QCOMPARE(ui.splitterMain->widget(0)->sizePolicy().horizontalStretch(), 0);
        QCOMPARE(ui.splitterMain->widget(1)->sizePolicy().horizontalStretch(), 1);

        // Indexes in a vertical splitter run from top to bottom, so these comparisons fix the
        // order of the three tables.
        QCOMPARE(ui.splitter->orientation(), Qt::Vertical);
        QCOMPARE(ui.splitter->widget(0), ui.tableWidgetResults);
        QCOMPARE(ui.splitter->widget(1), ui.tableWidgetFileKeywords);
        QCOMPARE(ui.splitter->widget(2), ui.tableWidgetKeywords);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(ui.splitter->widget(i)->sizePolicy().verticalStretch(), 1);
        QCOMPARE(ui.tableWidgetKeywords->horizontalHeader()->defaultSectionSize(), 100);

        // The target grid and the tab widget share the spare height.
        QCOMPARE(ui.verticalLayoutLeft->count(), 4);
        QCOMPARE(ui.verticalLayoutLeft->stretch(0), 0);
        QCOMPARE(ui.verticalLayoutLeft->stretch(1), 1);
        QCOMPARE(ui.verticalLayoutLeft->stretch(2), 1);
        QCOMPARE(ui.verticalLayoutLeft->stretch(3), 0);

        QCOMPARE(ui.tabWidget->widget(0), ui.tab);
        QCOMPARE(ui.tabWidget->widget(1), ui.tab_2);
        QVERIFY(ui.tab->isAncestorOf(ui.comboBoxEffectMeasure));
        QVERIFY(ui.tab_2->isAncestorOf(ui.listWidgetKeywordCorpus));

        QCOMPARE(ui.buttonGroup->buttons().size(), 2);
        QVERIFY(ui.buttonGroup->exclusive());
        // A QButtonGroup is not a widget, and no layout takes ownership of it. With the window as
        // parent it is deleted together with the window.
        QCOMPARE(ui.buttonGroup->parent(), &window);
    }

    void settingsFormRows()
    {
        const QFormLayout* form = ui.formLayoutSettings;
        QCOMPARE(form->rowCount(), 4);
        const QStringList labels = {"Norm Freq.", "Case", "Token Def (Regex)", "Progress"};
        for (int row = 0; row < 4; ++row) {
            // qobject_cast gives null when the item in the label column is not a QLabel, and the
            // QVERIFY then ends the test before label->text() would read through a null pointer.
            auto* label = qobject_cast<QLabel*>(form->itemAt(row, QFormLayout::LabelRole)->widget());
            QVERIFY(label);
            QCOMPARE(label->text(), labels[row]);
        }
        QCOMPARE(form->itemAt(2, QFormLayout::FieldRole)->widget(), ui.plainTextEditTokenDefinition);
    }

    // Rows give a number to set and the number the box must hold afterwards. The two differ for
    // the rows just outside a limit: 1000000 becomes 999999 and 99 becomes 100.
    void spinBoxRanges_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("typed");
        QTest::addColumn<int>("kept");
        QTest::newRow("cut-off lowest") << "spinBoxEffectCutOff" << -1 << -1;
        QTest::newRow("cut-off highest") << "spinBoxEffectCutOff" << 999999 << 999999;
        QTest::newRow("cut-off below") << "spinBoxEffectCutOff" << -2 << -1;
        QTest::newRow("cut-off above") << "spinBoxEffectCutOff" << 1000000 << 999999;
        QTest::newRow("norm lowest") << "spinBoxNormValue" << 100 << 100;
        QTest::newRow("norm below") << "spinBoxNormValue" << 99 << 100;
        QTest::newRow("norm highest") << "spinBoxNormValue" << 10000000 << 10000000;
        QTest::newRow("norm above") << "spinBoxNormValue" << 10000001 << 10000000;
    }

    void spinBoxRanges()
    {
        QFETCH(QString, name);
        QFETCH(int, typed);
        QFETCH(int, kept);
        auto* box = window.findChild<QSpinBox*>(name);
        // The value is remembered and put back below because the window is shared:
        // normSpinBoxReadsAsWords() runs later and expects the box to start at 1000.
        const int before = box->value();
        // setValue() moves a number outside the range to the nearest limit and raises no error, so
        // -2 with a minimum of -1 leaves -1.
        box->setValue(typed);
        QCOMPARE(box->value(), kept);
        box->setValue(before);
    }

    void normSpinBoxReadsAsWords()
    {
        QSpinBox* box = ui.spinBoxNormValue;
        const int before = box->value();
        QCOMPARE(box->text(), QStringLiteral("per 1000 words"));
        // One step must add 100, so 1000 becomes 1100.
        box->stepUp();
        QCOMPARE(box->text(), QStringLiteral("per 1100 words"));
        box->setValue(before);
        QCOMPARE(ui.spinBoxEffectCutOff->singleStep(), 1);
    }

    void menus_data()
    {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QStringList>("entries");
        // An empty entry is a separator.
        QTest::newRow("File") << "menuFile"
                              << QStringList{"Open Target File(s)...",
                                             "Open Target Dir...",
                                             "",
                                             "Open Reference Files(s)...",
                                             "Open Reference Dir...",
                                             "",
                                             "Open Keywords File(s)...",
                                             "Open Keywords Dir...",
                                             "",
                                             "Close Target Files",
                                             "Close Reference Files",
                                             "Close Keyword List",
                                             "",
                                             "Quit"};
        QTest::newRow("Help") << "menuHelp"
                              << QStringList{"Show Help Page",       "", "Show License", "Show Verson History",
                                             "Check for Updates...", "", "About..."};
    }

    void menus()
    {
        QFETCH(QString, menu);
        QFETCH(QStringList, entries);
        const auto* m = window.findChild<QMenu*>(menu);
        QStringList shown;
        // Separators are turned into empty strings, so one list comparison checks the entries,
        // their order and the places of the separators.
        for (const QAction* action : m->actions()) {
            shown << (action->isSeparator() ? QString() : action->text());
            if (!action->isSeparator()) {
                QVERIFY(action->shortcut().isEmpty());
                // The actions belong to the window and not to the menu that shows them, so
                // deleting the menu alone would leave them alive.
                QCOMPARE(action->parent(), &window);
            }
        }
        QCOMPARE(shown, entries);
        QCOMPARE(ui.menubar->actions().size(), 2);
    }

    void tabOrder()
    {
        const QList<QWidget*> chain = {ui.pushButtonAddTarCorpusFile, ui.pushButtonAddTarCorpusDirectory,
                                       ui.pushButtonTarCorpusClear,   ui.listWidgetTarCorpus,
                                       ui.comboBoxKeynessMeasure,     ui.plainTextEditTokenDefinition,
                                       ui.pushButtonResultsClear,     ui.tableWidgetResults};
        // Stops one short of the end because the body reads chain[i + 1]: eight widgets give seven
        // pairs.
        for (qsizetype i = 0; i + 1 < chain.size(); ++i) {
            // The next widget in the focus chain that Tab can reach.
            QWidget* next = chain[i]->nextInFocusChain();
            // The focus chain is a ring, so the walk comes back to chain[i] if nothing else
            // accepts Tab. Without the first condition it would then never end; with it, next
            // equals the start and the comparison fails.
            while (next != chain[i] && !(next->focusPolicy() & Qt::TabFocus))
                next = next->nextInFocusChain();
            QCOMPARE(next, chain[i + 1]);
        }
    }

    // A development run takes the icon from the code tree. A wrong path would
    // leave the window without an icon of its own, without a message.
    void windowIconFromTheCodeTree()
    {
        QCOMPARE(MainWindowUI::iconPath(), QStringLiteral(VELMORA_SOURCE_ROOT "/to_include/icons/Velmora.png"));
        // QWidget::windowIcon() falls back to the application's icon when the widget has none.
        // With that one null, the size checked next can only come from an icon set on the window
        // itself.
        QVERIFY(QApplication::windowIcon().isNull());
        QCOMPARE(window.windowIcon().availableSizes(), QList<QSize>{QSize(256, 256)});
    }
};

// QTEST_MAIN creates a QApplication before the test object. This order is needed because window is
// a member, and widgets cannot be built without the application.
QTEST_MAIN(TestMainWindowUI)
#include "tst_mainwindowui.moc"
