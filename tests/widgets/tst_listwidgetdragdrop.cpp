/*
 * Drives the file list widget by direct calls, synthetic drag events, a simulated key press and
 * its context menu. Paths enter through addFiles or a drop, pass the extension and duplicate rules
 * and are sorted; the tests then compare the stored full paths with the displayed rows, which must
 * stay parallel because selection, removal and copying go by row. The list is built afresh in each
 * test, whereas the clipboard belongs to the whole application.
 */
#include "widgets/ListWidgetDragDrop.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDropEvent>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

class TestListWidgetDragDrop : public QObject
{
    Q_OBJECT

private:
    static QStringList rowTexts(const QListWidget& list)
    {
        QStringList texts;
        for (int i = 0; i < list.count(); ++i)
            texts << list.item(i)->text();
        return texts;
    }

    // Select without Clear adds to the selection, so repeated calls build up several rows; the
    // current row is left alone.
    static void selectRow(ListWidgetDragDrop& list, int row)
    {
        list.selectionModel()->select(list.model()->index(row, 0), QItemSelectionModel::Select);
    }

    // Qt delivers drop events only inside a real drag, so the test calls the
    // handlers directly, enter first, as a drag from a file manager would.
    struct DropTarget : ListWidgetDragDrop
    {
        using ListWidgetDragDrop::dragEnterEvent;
        using ListWidgetDragDrop::dropEvent;
    };

    // Returns whether the drop was accepted; a refused enter ends it early, as Qt sends no drop
    // after one. The mime data lives on this stack frame and the events hold just a pointer to it.
    static bool drop(DropTarget& target, const QList<QUrl>& urls)
    {
        QMimeData data;
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // Start as ignored, so that an accepted event can be the handler's doing alone.
        enter.ignore();
        target.dragEnterEvent(&enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent event(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        event.ignore();
        target.dropEvent(&event);
        return event.isAccepted();
    }

private slots:
    void naturalOrder_data()
    {
        QTest::addColumn<QStringList>("given");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("digit runs by value, case folded") << QStringList{"/c/b10.txt", "/c/B1.txt", "/c/b9.txt"}
                                                          << QStringList{"/c/B1.txt", "/c/b9.txt", "/c/b10.txt"};
        QTest::newRow("c2 before c10") << QStringList{"/c10.txt", "/c2.txt"} << QStringList{"/c2.txt", "/c10.txt"};
        QTest::newRow("folders decide first")
            << QStringList{"/docs/a.txt", "/data/z1.txt"} << QStringList{"/data/z1.txt", "/docs/a.txt"};
        QTest::newRow("same name, two folders")
            << QStringList{"/z/a.txt", "/b/a.txt"} << QStringList{"/b/a.txt", "/z/a.txt"};
        QTest::newRow("folder numbers by value")
            << QStringList{"/sub10/a.txt", "/sub9/b.txt"} << QStringList{"/sub9/b.txt", "/sub10/a.txt"};
        // The text run of notes2.txt ends at the digit, and "notes" is a prefix of "notes.txt", so
        // it goes first. Comparing character by character would reverse this, as '.' precedes '2'.
        QTest::newRow("shorter key first")
            << QStringList{"/notes.txt", "/notes2.txt"} << QStringList{"/notes2.txt", "/notes.txt"};
        // The smaller value already has 20 digits, past the 64-bit limit of about 1.8e19, so runs
        // cannot be compared as machine integers.
        QTest::newRow("runs longer than 64 bits")
            << QStringList{"/a100000000000000000000.txt", "/a99999999999999999999.txt"}
            << QStringList{"/a99999999999999999999.txt", "/a100000000000000000000.txt"};
        // "É" (U+00C9) sorts before "é" (U+00E9) raw, but both fold to "é".
        QTest::newRow("non-ASCII case folding")
            << QStringList{QString::fromUtf8("/Éb.txt"), QString::fromUtf8("/éa.txt")}
            << QStringList{QString::fromUtf8("/éa.txt"), QString::fromUtf8("/Éb.txt")};
        // Final sigma: "ΟΔΟΣ" folds to "οδος", equal to the lower-case name, so
        // the numbers decide; a plain per-letter fold ("οδοσ") would put it last.
        QTest::newRow("final sigma") << QStringList{QString::fromUtf8("/οδος2.txt"), QString::fromUtf8("/ΟΔΟΣ1.txt")}
                                     << QStringList{QString::fromUtf8("/ΟΔΟΣ1.txt"), QString::fromUtf8("/οδος2.txt")};
        // 01 and 1 have the same value, so the keys tie. Together with the next row this requires
        // a stable sort: a tie-break on the text would fail one of the two.
        QTest::newRow("equal keys keep their order")
            << QStringList{"/x01.txt", "/x1.txt"} << QStringList{"/x01.txt", "/x1.txt"};
        QTest::newRow("equal keys keep their order, reversed")
            << QStringList{"/x1.txt", "/x01.txt"} << QStringList{"/x1.txt", "/x01.txt"};
    }

    void naturalOrder()
    {
        QFETCH(QStringList, given);
        QFETCH(QStringList, expected);
        QCOMPARE(ListWidgetDragDrop::naturalSort(given), expected);

        ListWidgetDragDrop list;
        list.addFiles(given);
        QCOMPARE(list.getFileNames(), expected);
        QStringList shown;
        for (const QString& path : expected)
            shown << path.section(QLatin1Char('/'), -1);
        QCOMPARE(rowTexts(list), shown);
        QCOMPARE(list.getDisplayNames(), shown);
    }

    void extensionRule_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("lower case") << "/d/notes.txt" << true;
        QTest::newRow("upper case") << "/d/notes.TXT" << true;
        // Only the given spelling and its full upper case count; .Txt is neither.
        QTest::newRow("mixed case") << "/d/notes.Txt" << false;
        QTest::newRow("double extension") << "/d/notes.txt.gz" << false;
        QTest::newRow("only a leading dot") << "/d/.txt" << false;
        QTest::newRow("ends in a dot") << "/d/notes." << false;
        QTest::newRow("dot only in the folder") << "/d.txt/notes" << false;
        QTest::newRow("no folder") << "notes.txt" << true;
        QTest::newRow("hidden file with extension") << "/d/.notes.txt" << true;
        QTest::newRow("empty") << "" << false;
    }

    void extensionRule()
    {
        QFETCH(QString, path);
        QFETCH(bool, accepted);
        ListWidgetDragDrop list;
        QSignalSpy changed(&list, &ListWidgetDragDrop::signalFileListChanged);
        list.addFiles({path});
        QCOMPARE(list.getFileCount(), accepted ? 1 : 0);
        QCOMPARE(list.count(), accepted ? 1 : 0);
        QCOMPARE(changed.count(), 1); // also when nothing was added
    }

    void givenExtensionsAndTheirUpperCase()
    {
        // Each extension gains its upper-case form, the repeated .MD is merged, and the sorted
        // result puts capitals first: three given, four kept. .Md matches none of them.
        ListWidgetDragDrop list(nullptr, {".md", ".txt", ".MD"});
        QCOMPARE(list.validExtensions(), (QStringList{".MD", ".TXT", ".md", ".txt"}));
        list.addFiles({"/a.MD", "/b.Md", "/c.TXT", "/d.md"});
        QCOMPARE(list.getFileNames(), (QStringList{"/a.MD", "/c.TXT", "/d.md"}));
    }

    void duplicatesAreExactText()
    {
        ListWidgetDragDrop list;
        QSignalSpy changed(&list, &ListWidgetDragDrop::signalFileListChanged);
        list.addFiles({"/d/a.txt", "/d/b.txt"});
        // One new path among three: a.txt is known already, A.txt differs in case and is added,
        // and the last a.txt repeats the first.
        list.addFiles({"/d/a.txt", "/d/A.txt", "/d/a.txt"});
        QCOMPARE(changed.count(), 2);
        QCOMPARE(list.getFileCount(), 3);
        QCOMPARE(list.count(), 3);
        QCOMPARE(list.get_id_for_file_name("/d/b.txt"), 2);
        QCOMPARE(list.get_id_for_file_name("/d/missing.txt"), -1);
    }

    void fullPathDisplay()
    {
        ListWidgetDragDrop list;
        list.addFiles({"/x/b.txt", "/y/a.txt"});
        // Sorting goes by the whole path, /x before /y, so the short names can look unsorted.
        // Switching the display rewrites the existing rows and keeps their order.
        QCOMPARE(rowTexts(list), (QStringList{"b.txt", "a.txt"}));
        list.setDisplayFullPath(true);
        QCOMPARE(rowTexts(list), (QStringList{"/x/b.txt", "/y/a.txt"}));
    }

    void dropWithRejectedFirstPath()
    {
        DropTarget list;
        list.addFiles({"/d/m.txt"});
        QSignalSpy changed(&list, &ListWidgetDragDrop::signalFileListChanged);
        QVERIFY(drop(
            list, {QUrl::fromLocalFile("/d/a.pdf"), QUrl::fromLocalFile("/d/z.txt"), QUrl::fromLocalFile("/d/b.txt")}));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(list.getFileNames(), (QStringList{"/d/b.txt", "/d/m.txt", "/d/z.txt"}));
        // The first dropped path, a.pdf, was refused and has no row, so none becomes current even
        // though two others were added.
        QCOMPARE(list.currentRow(), -1);
    }

    void dropSetsCurrentRowToFirstPath()
    {
        DropTarget list;
        list.addFiles({"/d/a.txt", "/d/c.txt"});
        // The web address is not a local file and is passed over; b.txt slots in between a and c,
        // at row 1.
        QVERIFY(drop(list, {QUrl::fromLocalFile("/d/b.txt"), QUrl(QStringLiteral("https://example.org/x.txt"))}));
        QCOMPARE(list.getFileNames(), (QStringList{"/d/a.txt", "/d/b.txt", "/d/c.txt"}));
        QCOMPARE(list.currentRow(), 1);
    }

    void dropFolderAddsNothing()
    {
        DropTarget list;
        // Accepting a drop and adding rows are separate outcomes: the handler accepts the folder,
        // yet the list stays empty.
        QVERIFY(drop(list, {QUrl::fromLocalFile(QDir::tempPath())}));
        QCOMPARE(list.getFileCount(), 0);
    }

    void removeNonContiguousSelection()
    {
        ListWidgetDragDrop list;
        list.addFiles({"/d/f0.txt", "/d/f1.txt", "/d/f2.txt", "/d/f3.txt", "/d/f4.txt"});
        // Selected from the higher row down, with a gap. Removing index 1 first would shift f4 to
        // index 3, so a removal that then used the old index 3 would take f4 instead of f3.
        selectRow(list, 3);
        selectRow(list, 1);
        // Stands for a right click. The menu must be shown without blocking, or this emit would
        // not return. The rows are selected beforehand because the label depends on how many there
        // are: plural for two, singular for one or none.
        emit list.customContextMenuRequested(QPoint(2, 2));
        QMenu* menu = list.contextMenu();
        QVERIFY(menu);
        QCOMPARE(menu->actions().size(), 1);
        QCOMPARE(menu->actions().first()->text(), QStringLiteral("Remove Items"));
        QSignalSpy changed(&list, &ListWidgetDragDrop::signalFileListChanged);
        menu->actions().first()->trigger();
        menu->close();
        QCOMPARE(changed.count(), 1);
        QCOMPARE(list.getFileNames(), (QStringList{"/d/f0.txt", "/d/f2.txt", "/d/f4.txt"}));
        QCOMPARE(rowTexts(list), (QStringList{"f0.txt", "f2.txt", "f4.txt"}));
    }

    void removeWithoutSelectionEmptiesTheList()
    {
        ListWidgetDragDrop list;
        list.addFiles({"/d/a.txt", "/d/b.txt"});
        // With nothing selected the action applies to the whole list, though its label is
        // singular.
        emit list.customContextMenuRequested(QPoint(2, 2));
        QCOMPARE(list.contextMenu()->actions().first()->text(), QStringLiteral("Remove Item"));
        list.contextMenu()->actions().first()->trigger();
        list.contextMenu()->close();
        QCOMPARE(list.getFileCount(), 0);
        QCOMPARE(list.count(), 0);
    }

    void removeOneSelected()
    {
        ListWidgetDragDrop list;
        list.addFiles({"/d/a.txt", "/d/b.txt"});
        selectRow(list, 1);
        emit list.customContextMenuRequested(QPoint(2, 2));
        QCOMPARE(list.contextMenu()->actions().first()->text(), QStringLiteral("Remove Item"));
        list.contextMenu()->actions().first()->trigger();
        list.contextMenu()->close();
        QCOMPARE(list.getFileNames(), QStringList{"/d/a.txt"});
    }

    void copyPutsFullPathsOnTheClipboard()
    {
        ListWidgetDragDrop list;
        list.addFiles({"/x/a.txt", "/y/b.txt", "/z/c.txt"});
        selectRow(list, 2);
        selectRow(list, 0);
        // The selection model's own order decides the order of the lines.
        QStringList expected;
        const QStringList all = list.getFileNames();
        for (const QModelIndex& index : list.selectionModel()->selectedIndexes())
            expected << all.at(index.row());
        QCOMPARE(expected.size(), 2);
        QCOMPARE(list.getSelectedItems(), expected);
        QCOMPARE(list.getSelectedDisplayItems(), (QStringList{expected[0].mid(3), expected[1].mid(3)}));

        // The clipboard outlives a test, so a known text goes in first to show whether the key
        // press replaced it.
        QApplication::clipboard()->setText(QStringLiteral("before"));
        QTest::keyClick(&list, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), expected.join(QLatin1Char('\n')));
    }

    void copyWithoutSelectionLeavesClipboard()
    {
        ListWidgetDragDrop list;
        list.addFiles({"/x/a.txt"});
        QApplication::clipboard()->setText(QStringLiteral("before"));
        QTest::keyClick(&list, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));
    }

    void additionClearsSelection()
    {
        ListWidgetDragDrop list;
        list.addFiles({"/d/a.txt", "/d/c.txt"});
        // b.txt takes row 1, where c.txt was selected; a selection kept by row number would then
        // mean another file.
        selectRow(list, 1);
        list.addFiles({"/d/b.txt"});
        QVERIFY(list.getSelectedRows().isEmpty());
    }
};

QTEST_MAIN(TestListWidgetDragDrop)
#include "tst_listwidgetdragdrop.moc"
