/*
 * Exercises ResultsModel, a Qt item model of result rows with a check box on each row. Small
 * helpers build rows with predictable names and read or set every row's check in row order. Each
 * case builds a fresh model, appends rows, then drives the check commands, row replacement,
 * deletion and out-of-range access, watching signals through QSignalSpy. The cases expect several
 * things. Bulk check commands emit one dataChanged over the check column, never a reset or layout
 * change. Appended rows start unchecked, ReplaceRows and DeleteAllRows drop all checks, and a copy
 * taken from Rows() does not follow later changes.
 */
#include "Exceptions.h"
#include "ResultsModel.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// Builds count rows named prefix, index and ".tif", each with count "1", path "/data" and type
// "tif". For example, MakeRows(2, "g") gives g0.tif and g1.tif, and a count of 0 gives an empty
// list.
ResultRows MakeRows(int count, const QString& prefix = QStringLiteral("f"))
{
    ResultRows rows;
    // Reserving up front matters in the million-row case, where appending would otherwise regrow
    // the list many times.
    rows.reserve(count);
    for (int i = 0; i < count; ++i)
        rows.append({prefix + QString::number(i) + ".tif", "1", "/data", "tif"});
    return rows;
}

// Reads rows 0 to ListCount()-1 in order, so the result has one entry per row and is empty for an
// empty model.
QList<bool> Checks(const ResultsModel& model)
{
    QList<bool> checks;
    for (int row = 0; row < model.ListCount(); ++row)
        checks << model.CellCheck(row);
    return checks;
}

// Touches only rows 0 to checks.size()-1. A list longer than the model would make SetCellCheck
// throw OutOfBoundsException, as the out-of-range case shows.
void SetChecks(ResultsModel& model, const QList<bool>& checks)
{
    for (int row = 0; row < checks.size(); ++row)
        model.SetCellCheck(row, checks[row]);
}

}  // namespace

TEST(ResultsModel, CheckCommandsOnAnEmptyListChangeNothing)
{
    ResultsModel model;
    // The spy is attached before the commands, so any change signal for an empty range, even one
    // with no rows in it, would be counted.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.SetAllChecks(true);
    model.SetAllChecks(false);
    model.InvertChecks();
    EXPECT_EQ(model.ListCount(), 0);
    EXPECT_EQ(changed.count(), 0);
}

TEST(ResultsModel, CheckCommands)
{
    // Every case starts five rows in this pattern. Inverting it gives {false, true, true, false,
    // true}.
    const QList<bool> mixed = {true, false, false, true, false};
    struct Case {
        const char* name;
        // A plain function pointer is enough because every lambda in the table captures nothing.
        void (*commands)(ResultsModel&);
        QList<bool> after;
    };
    const Case cases[] = {
        {"select all", [](ResultsModel& m) { m.SetAllChecks(true); }, {true, true, true, true, true}},
        {"unselect all", [](ResultsModel& m) { m.SetAllChecks(false); }, {false, false, false, false, false}},
        {"invert", [](ResultsModel& m) { m.InvertChecks(); }, {false, true, true, false, true}},
        {"invert twice restores", [](ResultsModel& m) {
             m.InvertChecks();
             m.InvertChecks();
         }, mixed},
        {"select then invert", [](ResultsModel& m) {
             m.SetAllChecks(true);
             m.InvertChecks();
         },
         {false, false, false, false, false}},
    };
    for (const Case& c : cases) {
        // A fresh model per case keeps one case's checks from leaking into the next.
        ResultsModel model;
        model.AppendRows(MakeRows(5));
        SetChecks(model, mixed);
        c.commands(model);
        EXPECT_EQ(Checks(model), c.after) << c.name;
        // The commands change only check state: row 2 still reads f2.tif afterwards.
        EXPECT_EQ(model.Cell(2, ResultsModel::NameColumn), "f2.tif") << c.name;
    }
}

TEST(ResultsModel, CommandsOnAMillionRowsChangeTheModelOnce)
{
    ResultsModel model;
    model.AppendRows(MakeRows(1'000'000));
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy layout(&model, &QAbstractItemModel::layoutChanged);

    model.SetAllChecks(true);
    ASSERT_EQ(changed.count(), 1);
    // The single dataChanged spans row 0 to row 999999 of CheckColumn and names only
    // CheckStateRole, so views repaint just the boxes.
    EXPECT_EQ(changed[0][0].toModelIndex(), model.index(0, ResultsModel::CheckColumn));
    EXPECT_EQ(changed[0][1].toModelIndex(), model.index(999'999, ResultsModel::CheckColumn));
    EXPECT_EQ(changed[0][2].value<QList<int>>(), QList<int>{Qt::CheckStateRole});
    EXPECT_TRUE(model.CellCheck(0));
    EXPECT_TRUE(model.CellCheck(999'999));

    model.InvertChecks();
    EXPECT_EQ(changed.count(), 2);
    // Row 500000 was checked by SetAllChecks(true), so after the invert it reads false.
    EXPECT_FALSE(model.CellCheck(500'000));
    model.SetAllChecks(false);
    EXPECT_EQ(changed.count(), 3);
    // Neither command may fall back to a model reset or a layout change.
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(layout.count(), 0);
}

// Trace: SetCellCheck(1) plus two g rows gives {F,T,F,F,F}, and inverting gives {T,F,T,T,T}. The h
// row appended after the invert reads false, so the invert acts only on rows present at the time.
TEST(ResultsModel, RowsAppendedMeanwhileStartUncheckedAndKeepEarlierChecks)
{
    ResultsModel model;
    model.AppendRows(MakeRows(3));
    model.SetCellCheck(1, true);
    model.AppendRows(MakeRows(2, "g"));
    EXPECT_EQ(Checks(model), (QList<bool>{false, true, false, false, false}));
    model.InvertChecks();
    model.AppendRows(MakeRows(1, "h"));
    EXPECT_EQ(Checks(model), (QList<bool>{true, false, true, true, true, false}));
    // Appending an empty list changes nothing: the count stays 6 and row 5 is still h0.tif.
    model.AppendRows({});
    EXPECT_EQ(model.ListCount(), 6);
    EXPECT_EQ(model.Cell(5, ResultsModel::NameColumn), "h0.tif");
}

TEST(ResultsModel, ReplacingOrDeletingRowsClearsChecks)
{
    ResultsModel model;
    model.AppendRows(MakeRows(3));
    model.SetAllChecks(true);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    // ReplaceRows emits one modelReset, and the four new rows start unchecked despite the earlier
    // select-all.
    model.ReplaceRows(MakeRows(4, "r"));
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(Checks(model), (QList<bool>{false, false, false, false}));
    EXPECT_EQ(model.Cell(3, ResultsModel::NameColumn), "r3.tif");

    model.SetAllChecks(true);
    // Rows appended after DeleteAllRows start unchecked, so no check survives from the deleted
    // rows that had the same row numbers.
    model.DeleteAllRows();
    EXPECT_EQ(model.ListCount(), 0);
    model.AppendRows(MakeRows(2));
    EXPECT_EQ(Checks(model), (QList<bool>{false, false}));
}

// Row numbers are valid only from 0 to ListCount()-1. Cell, CellCheck and SetCellCheck throw
// OutOfBoundsException outside that range, including on an empty model.
TEST(ResultsModel, RowsOutOfRangeRaiseOutOfBounds)
{
    ResultsModel model;
    EXPECT_THROW(model.Cell(0, 1), OutOfBoundsException);
    EXPECT_THROW(model.CellCheck(0), OutOfBoundsException);
    model.AppendRows(MakeRows(2));
    EXPECT_THROW(model.Cell(-1, 1), OutOfBoundsException);
    EXPECT_THROW(model.Cell(2, 1), OutOfBoundsException);
    EXPECT_THROW(model.CellCheck(model.ListCount()), OutOfBoundsException);
    EXPECT_THROW(model.CellCheck(-1), OutOfBoundsException);
    EXPECT_THROW(model.SetCellCheck(2, true), OutOfBoundsException);
    // The failed SetCellCheck left both existing checks unchanged.
    EXPECT_EQ(Checks(model), (QList<bool>{false, false}));
    // Cell gives empty text for the check column; its state is read through CellCheck.
    EXPECT_EQ(model.Cell(1, ResultsModel::CheckColumn), "");
    // The Qt-facing data() answers row 2 of a two-row model with an invalid QVariant instead of
    // throwing.
    EXPECT_FALSE(model.data(model.index(2, 1), Qt::DisplayRole).isValid());
}

// Five columns: CheckColumn is checkable and answers only CheckStateRole. The other four answer
// only DisplayRole and accept no edits.
TEST(ResultsModel, ColumnsHeadingsAndTheCheckBox)
{
    ResultsModel model;
    model.AppendRows({{"a.tif", "7", "/p", "tif"}});
    const char* const headings[] = {" ", "Name", "Count", "Path", "Type"};
    const char* const texts[] = {"", "a.tif", "7", "/p", "tif"};
    ASSERT_EQ(model.columnCount(), 5);
    for (int column = 0; column < 5; ++column) {
        const QModelIndex cell = model.index(0, column);
        const bool box = column == ResultsModel::CheckColumn;
        EXPECT_EQ(model.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString(), headings[column]);
        EXPECT_EQ(model.Cell(0, column), texts[column]);
        EXPECT_EQ(model.flags(cell).testFlag(Qt::ItemIsUserCheckable), box) << column;
        EXPECT_EQ(model.data(cell, Qt::CheckStateRole).isValid(), box) << column;
        EXPECT_EQ(model.data(cell, Qt::DisplayRole).isValid(), !box) << column;
        // CheckStateRole is accepted only on the box column, which leaves row 0 checked for the
        // lines after the loop.
        EXPECT_EQ(model.setData(cell, Qt::Checked, Qt::CheckStateRole), box) << column;
    }
    EXPECT_EQ(model.data(model.index(0, 0), Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Checked);
    EXPECT_TRUE(model.CellCheck(0));
    EXPECT_TRUE(model.setData(model.index(0, 0), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_FALSE(model.CellCheck(0));
    // An EditRole write to the name column is refused, and the text stays a.tif.
    EXPECT_FALSE(model.setData(model.index(0, 1), "b.tif", Qt::EditRole));
    EXPECT_EQ(model.Cell(0, 1), "a.tif");
}

// Rows() hands back a value. Later appends, checks and ReplaceRows({}) leave earlier copies at 3
// and 5 rows.
TEST(ResultsModel, ACopyOfTheRowsStaysAsItWas)
{
    ResultsModel model;
    model.AppendRows(MakeRows(3));
    const ResultRows copy = model.Rows();
    model.AppendRows(MakeRows(2, "g"));
    model.SetAllChecks(true);
    // The copy equals a freshly built three-row list, so neither the g rows nor the select-all
    // reached it.
    EXPECT_EQ(copy, MakeRows(3));
    const ResultRows second = model.Rows();
    model.ReplaceRows({});
    EXPECT_EQ(second.size(), 5);
    EXPECT_EQ(copy.size(), 3);
}
