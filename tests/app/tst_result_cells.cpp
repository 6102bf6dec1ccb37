// The compact cells of the result tables answer like the plain items they
// replace: every role, the sort order, and roles set on them later.
#include "app/ResultCells.h"

#include <QApplication>
#include <QRandomGenerator>
#include <QTableWidget>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {

// Shared by the plain items below, with left for files and text and right for numbers. The compact
// cells must report the same values.
constexpr Qt::Alignment kLeft = Qt::AlignLeft | Qt::AlignVCenter;
constexpr Qt::Alignment kRight = Qt::AlignRight | Qt::AlignVCenter;

// The items the tables held before: a value, an alignment, and for files the
// path under role 1 and as the tool tip.
QTableWidgetItem* plainItem(const QString& kind, const QVariant& value)
{
    auto* item = new QTableWidgetItem;
    if (kind == QLatin1String("file")) {
        const FilePair pair = value.value<FilePair>();
        item->setText(pair.baseName);
        item->setData(Qt::DecorationRole, pair.path);
        item->setToolTip(pair.path);
        item->setTextAlignment(kLeft);
    } else if (kind == QLatin1String("text")) {
        item->setText(value.toString());
        item->setTextAlignment(kLeft);
    } else {
        // Stores the variant itself rather than its text, so that the item keeps its type and
        // sorts 9 before 10.
        item->setData(Qt::DisplayRole, value);
        item->setTextAlignment(kRight);
    }
    return item;
}

// Takes the same kinds as plainItem(), and like it treats an unknown kind as a number. A new kind
// has to be added to both.
QTableWidgetItem* compactCell(const QString& kind, const QVariant& value)
{
    if (kind == QLatin1String("file"))
        return new FileCell(value.value<FilePair>());
    if (kind == QLatin1String("text"))
        return new TextCell(value.toString());
    return numberCell(value);
}

} // namespace

// Builds the same value once as a plain item and once as a compact cell and takes the plain item's
// answer as the right one, so that few expected values need writing down here.
class TestResultCells : public QObject
{
    Q_OBJECT

private slots:
    void rolesLikePlainItems_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QVariant>("value");
        // Name and path differ, so a cell that mixes up the two is noticed.
        QTest::newRow("file") << "file" << QVariant::fromValue(FilePair{"a.txt", "/corpus/deep/a.txt"});
        QTest::newRow("keyword") << "text" << QVariant(QStringLiteral("ναός"));
        QTest::newRow("integer") << "number" << QVariant(qlonglong(9));
        QTest::newRow("real") << "number" << QVariant(2.5);
        // 300.0 has to stay a double; a cell that stored it as the integer 300 would fail the type
        // check.
        QTest::newRow("whole real") << "number" << QVariant(300.0);
        QTest::newRow("not a number") << "number" << QVariant(QStringLiteral("x"));
    }
    void rolesLikePlainItems()
    {
        QFETCH(QString, kind);
        QFETCH(QVariant, value);
        // No table takes these items over, so the test owns and deletes them.
        std::unique_ptr<QTableWidgetItem> plain(plainItem(kind, value)), cell(compactCell(kind, value));
        // Qt::UserRole is 256, so this asks for roles 0 to 257, including many that were never set
        // and must give an invalid value in both.
        for (int role = 0; role <= Qt::UserRole + 1; ++role) {
            const QVariant want = plain->data(role), got = cell->data(role);
            // The type is compared as well because QVariant finds an integer 300 and a real 300.0
            // equal.
            QVERIFY2(
                got.metaType() == want.metaType() && got == want,
                qPrintable(QStringLiteral("role %1: %2 instead of %3").arg(role).arg(got.toString(), want.toString())));
        }
        QCOMPARE(cell->text(), plain->text());
        QCOMPARE(cell->textAlignment(), plain->textAlignment());
        QCOMPARE(cell->toolTip(), plain->toolTip());
        QVERIFY(cell->flags() == plain->flags());
    }

    // A column of integers and reals, with ties, sorts as the plain items do,
    // both ways; ties keep their order.
    void sortLikePlainItems()
    {
        // A fixed seed gives the same 200 values on each run, so a failure can be repeated.
        QRandomGenerator rng(7);
        QTableWidget plain(200, 2), compact(200, 2);
        for (int r = 0; r < 200; ++r) {
            // About a third are reals from 0 to 9.5 in steps of a half, the rest integers from 0
            // to 9. That makes at most 20 distinct values in 200 rows, so ties are certain, also
            // between an integer and a real such as 3 and 3.0.
            const QVariant v =
                rng.bounded(3) == 0 ? QVariant(double(rng.bounded(20)) / 2) : QVariant(qlonglong(rng.bounded(10)));
            plain.setItem(r, 0, plainItem("number", v));
            compact.setItem(r, 0, numberCell(v));
            // The original row number travels with its row. Tied values look alike in column 0, so
            // only this column shows whether ties kept their order.
            plain.setItem(r, 1, new QTableWidgetItem(QString::number(r)));
            compact.setItem(r, 1, new QTableWidgetItem(QString::number(r)));
        }
        // The descending sort starts from the ascending result, in both tables alike.
        for (Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            plain.sortItems(0, order);
            compact.sortItems(0, order);
            for (int r = 0; r < 200; ++r)
                QCOMPARE(compact.item(r, 1)->text(), plain.item(r, 1)->text());
        }
    }

    // A role set on a cell later is what it answers.
    void setRoleWins()
    {
        std::unique_ptr<QTableWidgetItem> cell(numberCell(qlonglong(4)));
        cell->setData(Qt::DisplayRole, 2.5);
        QCOMPARE(cell->data(Qt::DisplayRole), QVariant(2.5));
        QCOMPARE(cell->data(Qt::EditRole), QVariant(2.5));
        std::unique_ptr<QTableWidgetItem> other(numberCell(qlonglong(3)));
        // Holds only if the comparison uses the new value: 2.5 is less than 3, the original 4 is
        // not.
        QVERIFY(*cell < *other);
        std::unique_ptr<QTableWidgetItem> text(new TextCell(QStringLiteral("war")));
        text->setTextAlignment(Qt::AlignCenter);
        QCOMPARE(text->textAlignment(), int(Qt::AlignCenter));
        // Setting one role must not lose the text the cell was built with.
        QCOMPARE(text->text(), QStringLiteral("war"));
    }
};

QTEST_MAIN(TestResultCells)
#include "tst_result_cells.moc"
