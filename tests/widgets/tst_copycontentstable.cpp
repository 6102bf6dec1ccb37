/*
 * Tests a table widget that copies its selection to the clipboard as tab-separated text under a
 * line of column labels, keeps other keys to itself, and opens the file behind a first-column
 * cell. Most tests start from the small table built by fillFileKeywords and compare the whole
 * clipboard text. The clipboard outlives each test, so where an old value could mislead, a marker
 * text is set first. On Linux, the system opener is also run against a recording script.
 */
#include "widgets/CopyContentsTableWidget.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Counts the key presses that reach it from a child.
class KeyProbe : public QWidget
{
public:
    // Stays 0 as long as the child accepts its key events, because Qt passes only ignored ones up
    // to the parent.
    int keys = 0;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        ++keys;
        QWidget::keyPressEvent(event);
    }
};

// Setting the display role from a QVariant keeps numbers as numbers, which a text constructor
// would not. The item has no owner until setItem() hands it to a table.
QTableWidgetItem* cell(const QVariant& value)
{
    auto* item = new QTableWidgetItem;
    item->setData(Qt::DisplayRole, value);
    return item;
}

// A small file-keywords table: File, Rank (hidden), Key 1, Key 2; the second
// file has one keyword only, so its last cell holds no item.
void fillFileKeywords(CopyContentsTableWidget& table)
{
    // The column count has to come first, as labels are only applied to columns that exist.
    table.setColumnCount(4);
    table.setHorizontalHeaderLabels({"File", "Rank", "Key 1", "Key 2"});
    table.setRowCount(2);
    auto* a = cell(QStringLiteral("a.txt"));
    // The full path travels in the decoration role while the cell shows just the name; the click
    // test expects this path to be opened.
    a->setData(Qt::DecorationRole, QStringLiteral("/corpus/a.txt"));
    table.setItem(0, 0, a);
    table.setItem(0, 1, cell(7));
    table.setItem(0, 2, cell(QStringLiteral("war")));
    table.setItem(0, 3, cell(QStringLiteral("peace")));
    auto* b = cell(QStringLiteral("b.txt"));
    b->setData(Qt::DecorationRole, QStringLiteral("/corpus/b.txt"));
    table.setItem(1, 0, b);
    table.setItem(1, 1, cell(2.5));
    // The tab inside the value is deliberate test data: the expected texts carry it through
    // unchanged.
    table.setItem(1, 2, cell(QStringLiteral("tab\there")));
    // Hidden but still part of a selected range, so Rank must appear in copied text.
    table.hideColumn(1);
}

} // namespace

class TestCopyContentsTable : public QObject
{
    Q_OBJECT

private slots:
    // The four numbers are zero-based and inclusive: 0, 2, 0, 2 is the single cell "war", copied
    // as its label line and one value line.
    void copy_data()
    {
        QTest::addColumn<int>("top");
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("bottom");
        QTest::addColumn<int>("right");
        QTest::addColumn<QString>("expected");

        QTest::newRow("one cell") << 0 << 2 << 0 << 2 << "Key 1\nwar\n";
        QTest::newRow("whole row") << 0 << 0 << 0 << 3 << "File\tRank\tKey 1\tKey 2\na.txt\t7\twar\tpeace\n";
        QTest::newRow("rectangle over the hidden column")
            << 0 << 0 << 1 << 2 << "File\tRank\tKey 1\na.txt\t7\twar\nb.txt\t2.5\ttab\there\n";
        // The cell at row 1, column 3 has no item, so that line ends in a tab with nothing after
        // it and the field count is kept.
        QTest::newRow("empty cell gives an empty field")
            << 0 << 2 << 1 << 3 << "Key 1\tKey 2\nwar\tpeace\ntab\there\t\n";
    }

    void copy()
    {
        QFETCH(int, top);
        QFETCH(int, left);
        QFETCH(int, bottom);
        QFETCH(int, right);
        QFETCH(QString, expected);

        CopyContentsTableWidget table;
        fillFileKeywords(table);
        table.setRangeSelected(QTableWidgetSelectionRange(top, left, bottom, right), true);
        // Replaces the previous row's result, so a copy that never happens cannot pass.
        QApplication::clipboard()->setText(QStringLiteral("before"));
        QTest::keyClick(&table, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), expected);
    }

    void keywordTableBlock()
    {
        CopyContentsTableWidget table;
        table.setColumnCount(4);
        table.setHorizontalHeaderLabels({"Keyword", "Freq", "Keyness", "Effect"});
        table.setRowCount(3);
        // Whole reals lose their decimals in the copied text: 8.0 becomes 8 and 2.0 becomes 2,
        // while 12.25 stays as it is.
        const QVariantList rows[] = {{"war", 5, 12.25, 0.5}, {"peace", 3, 8.0, 0.25}, {"love", 1, 2.0, 0.1}};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c)
                table.setItem(r, c, cell(rows[r][c]));
        table.setRangeSelected(QTableWidgetSelectionRange(0, 0, 1, 1), true);
        table.copyTableItems();
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("Keyword\tFreq\nwar\t5\npeace\t3\n"));

        // Three rows by two columns: the labels, then one line per row, top down.
        table.clearSelection();
        // setRangeSelected() adds to the present selection, so without the clearing above, the
        // first block would still be selected too.
        table.setRangeSelected(QTableWidgetSelectionRange(0, 2, 2, 3), true);
        table.copyTableItems();
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("Keyness\tEffect\n12.25\t0.5\n8\t0.25\n2\t0.1\n"));
    }

    void selectAllThenCopy()
    {
        CopyContentsTableWidget table;
        fillFileKeywords(table);
        QTest::keyClick(&table, Qt::Key_A, Qt::ControlModifier);
        // 2 rows by 4 columns gives 8, counting the hidden column and the cell without an item.
        // The selection model is asked because the view's own list leaves out hidden cells.
        QCOMPARE(table.selectionModel()->selectedIndexes().size(), 8);
        QTest::keyClick(&table, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(),
                 QStringLiteral("File\tRank\tKey 1\tKey 2\na.txt\t7\twar\tpeace\nb.txt\t2.5\ttab\there\t\n"));
    }

    // With nothing selected, the copy must not even write an empty text or a label line.
    void copyWithoutSelectionLeavesClipboard()
    {
        CopyContentsTableWidget table;
        fillFileKeywords(table);
        QApplication::clipboard()->setText(QStringLiteral("before"));
        table.copyTableItems();
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));
    }

    // These keys would normally move the current cell or, for the letter, start editing or a
    // search.
    void otherKeysAreSwallowed_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("down") << int(Qt::Key_Down);
        QTest::newRow("right") << int(Qt::Key_Right);
        QTest::newRow("page down") << int(Qt::Key_PageDown);
        QTest::newRow("end") << int(Qt::Key_End);
        QTest::newRow("tab") << int(Qt::Key_Tab);
        QTest::newRow("letter") << int(Qt::Key_B);
    }

    void otherKeysAreSwallowed()
    {
        QFETCH(int, key);
        KeyProbe parent;
        // The probe is the parent, so it deletes the table and is the next to receive any key the
        // table ignores.
        auto* table = new CopyContentsTableWidget(&parent);
        fillFileKeywords(*table);
        table->setCurrentCell(0, 0);
        QTest::keyClick(table, Qt::Key(key));
        // Position, selection size and the parent's count together show that the key had no effect
        // on the table and went no further.
        QCOMPARE(table->currentRow(), 0);
        QCOMPARE(table->currentColumn(), 0);
        QCOMPARE(table->selectionModel()->selectedIndexes().size(), 1);
        QCOMPARE(parent.keys, 0);
    }

    void clickOnFirstColumnOpensThePath()
    {
        CopyContentsTableWidget table;
        fillFileKeywords(table);
        QStringList opened;
        // Records paths so that no real program starts.
        table.setFileOpener([&](const QString& path) { opened << path; });
        connect(&table, &QTableWidget::cellClicked, &table, &CopyContentsTableWidget::fileNameClicked);
        table.resize(400, 200);
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));

        const QRect second = table.visualItemRect(table.item(1, 0));
        // visualItemRect() is in viewport coordinates, so the clicks go to the viewport. Holding
        // Ctrl does not stop the path from opening.
        QTest::mouseClick(table.viewport(), Qt::LeftButton, Qt::ControlModifier, second.center());
        QTest::mouseClick(table.viewport(), Qt::LeftButton, Qt::NoModifier,
                          table.visualItemRect(table.item(0, 2)).center());
        // Columns 2 and 3 must add nothing, which leaves b.txt from the mouse click and a.txt from
        // the direct call, in that order.
        table.fileNameClicked(0, 3);
        table.fileNameClicked(0, 0);
        QCOMPARE(opened, (QStringList{"/corpus/b.txt", "/corpus/a.txt"}));
    }

#ifdef Q_OS_LINUX
    // The system opener runs xdg-open with the path as its only argument, no
    // shell, and waits for it. A stand-in xdg-open earlier on PATH records
    // what it was given.
    void systemOpenerPassesOneArgument()
    {
        QTemporaryDir bin;
        QVERIFY(bin.isValid());
        const QString record = bin.filePath(QStringLiteral("record"));
        QFile script(bin.filePath(QStringLiteral("xdg-open")));
        QVERIFY(script.open(QIODevice::WriteOnly));
        // Writes the argument count and the first argument on separate lines, so a path split at
        // its spaces would show a count above 1.
        script.write(
            QStringLiteral("#!/bin/sh\nsleep 0.2\nprintf '%s\\n' \"$#\" \"$1\" > '%1'\n").arg(record).toUtf8());
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        const QByteArray oldPath = qgetenv("PATH");
        const QString oldCwd = QDir::currentPath();
        // The script's folder goes in front so that it is found first; the old entries stay
        // because the script itself needs sleep.
        qputenv("PATH", bin.path().toUtf8() + ':' + oldPath);
        // Deletes the record after reading it, so the second call cannot pass on the first one's
        // output. A missing record gives an empty string.
        auto recorded = [&record] {
            QFile out(record);
            const QString text = out.open(QIODevice::ReadOnly) ? QString::fromUtf8(out.readAll()) : QString();
            out.close();
            QFile::remove(record);
            return text;
        };

        // Written only after the stand-in's pause: the call waited for it.
        const QString path = QStringLiteral("/no/such dir/$(touch x); a.txt");
        CopyContentsTableWidget::openWithSystem(path);
        const QString first = recorded();

        // A relative name reaches the opener as an absolute path, never as an option.
        QDir::setCurrent(bin.path());
        // The name is resolved against the current folder, giving the folder's path followed by
        // /-n.txt, which starts with a slash instead of a dash.
        CopyContentsTableWidget::openWithSystem(QStringLiteral("-n.txt"));
        const QString second = recorded();
        // Folder and PATH belong to the whole process, and a failed check returns at once, so both
        // are restored before the results are compared.
        QDir::setCurrent(oldCwd);
        qputenv("PATH", oldPath);

        QCOMPARE(first, QStringLiteral("1\n%1\n").arg(path));
        QCOMPARE(second, QStringLiteral("1\n%1\n").arg(bin.filePath(QStringLiteral("-n.txt"))));
        QVERIFY(!QFile::exists(bin.filePath(QStringLiteral("x"))));
    }
#endif
};

// Creates the application object that the widgets and the clipboard need before the tests run.
QTEST_MAIN(TestCopyContentsTable)
#include "tst_copycontentstable.moc"
