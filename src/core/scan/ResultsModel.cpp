/*
 * Keeps the rows in one list and their check boxes in a byte vector of the same length, index for
 * index. The list view reads both through data and changes checks through setData. Appending emits
 * a row insertion, replacing resets the whole model, and each bulk check command emits one
 * dataChanged over the whole check column.
 */
#include "ResultsModel.h"

#include "Exceptions.h"
#include "ReleaseInBackground.h"

namespace {
// Below this many rows, freeing the old list costs less than handing it to another thread.
constexpr qsizetype kReleaseInBackgroundRows = 20000;

// Raises for a negative row as well as one at or past count, so callers need no check of their
// own.
void CheckRow(int row, int count)
{
    if (row < 0 || row >= count)
        throw OutOfBoundsException("row " + std::to_string(row) + " of " + std::to_string(count));
}
}  // namespace

int ResultsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ListCount();
}

int ResultsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

const ResultRow& ResultsModel::Row(int row) const
{
    CheckRow(row, ListCount());
    return rows_[row];
}

QString ResultsModel::Cell(int row, int column) const
{
    const ResultRow& r = Row(row);
    switch (column) {
    case NameColumn: return r.name;
    case CountColumn: return r.pagecount;
    case PathColumn: return r.filepath;
    case TypeColumn: return r.filetype;
    default: return {};
    }
}

QVariant ResultsModel::data(const QModelIndex& index, int role) const
{
    // A row past the end gives no data here, instead of the exception Cell would raise.
    if (!index.isValid() || index.row() >= ListCount())
        return {};
    if (role == Qt::DisplayRole && index.column() != CheckColumn)
        return Cell(index.row(), index.column());
    if (role == Qt::CheckStateRole && index.column() == CheckColumn)
        return checks_[static_cast<size_t>(index.row())] ? Qt::Checked : Qt::Unchecked;
    if (role == Qt::ToolTipRole && index.column() != CheckColumn)
        return Cell(index.row(), index.column());
    return {};
}

bool ResultsModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.row() >= ListCount() || index.column() != CheckColumn ||
        role != Qt::CheckStateRole)
        return false;
    // Any state other than Checked, partly checked included, clears the box.
    SetCellCheck(index.row(), value.value<Qt::CheckState>() == Qt::Checked);
    return true;
}

Qt::ItemFlags ResultsModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags result = QAbstractTableModel::flags(index);
    if (index.column() == CheckColumn)
        result |= Qt::ItemIsUserCheckable;
    return result;
}

QVariant ResultsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    // Indexed by the Column enum; the check column's heading is a single space.
    static const char* const headings[ColumnCount] = {" ", "Name", "Count", "Path", "Type"};
    return section >= 0 && section < ColumnCount ? QString::fromLatin1(headings[section]) : QVariant();
}

bool ResultsModel::CellCheck(int row) const
{
    CheckRow(row, ListCount());
    return checks_[static_cast<size_t>(row)] != 0;
}

void ResultsModel::SetCellCheck(int row, bool checked)
{
    CheckRow(row, ListCount());
    checks_[static_cast<size_t>(row)] = checked ? 1 : 0;
    const QModelIndex cell = index(row, CheckColumn);
    emit dataChanged(cell, cell, {Qt::CheckStateRole});
}

void ResultsModel::AppendRows(const ResultRows& rows)
{
    if (rows.isEmpty())
        return;
    const int first = ListCount();
    // Example: with 10 rows and 3 new ones, rows 10 to 12 are announced.
    beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
    rows_.append(rows);
    // Keeps the old checks and adds zeros, so checks_ stays as long as rows_.
    checks_.resize(rows_.size(), 0);
    endInsertRows();
}

void ResultsModel::ReplaceRows(ResultRows rows)
{
    beginResetModel();
    // After the swap, rows holds the old list, which goes only after endResetModel. Example: an
    // old list of 50000 rows is freed in the background; one of 100 rows is freed here on return.
    rows_.swap(rows);
    checks_.assign(rows_.size(), 0);
    endResetModel();
    if (rows.size() >= kReleaseInBackgroundRows)
        ReleaseInBackground(std::move(rows));
}

void ResultsModel::DeleteAllRows()
{
    ReplaceRows({});
}

void ResultsModel::SetAllChecks(bool checked)
{
    std::fill(checks_.begin(), checks_.end(), checked ? 1 : 0);
    ChecksChanged();
}

void ResultsModel::InvertChecks()
{
    // XOR flips each byte between 0 and 1, the only values the setters store.
    for (auto& check : checks_)
        check ^= 1;
    ChecksChanged();
}

void ResultsModel::ChecksChanged()
{
    // With no rows, index(-1, …) would be invalid, so nothing is emitted.
    if (!rows_.isEmpty())
        emit dataChanged(index(0, CheckColumn), index(ListCount() - 1, CheckColumn), {Qt::CheckStateRole});
}
