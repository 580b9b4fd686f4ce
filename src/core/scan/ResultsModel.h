// The results list: the program's working table in memory, five text columns (check box, Name,
// Count, Path, Type), shown by the main window's list view. Rows are added at the end and never
// sorted. Built for a million rows: check-box commands change every row in one model change.
#pragma once

#include "ResultRow.h"

#include <QAbstractTableModel>
#include <cstdint>
#include <vector>

class ResultsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { CheckColumn = 0, NameColumn, CountColumn, PathColumn, TypeColumn, ColumnCount };

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    int ListCount() const { return static_cast<int>(rows_.size()); }
    // The text of a cell; column 0's text is always empty. A row out of range raises
    // OutOfBoundsException, as do the check-box accessors.
    QString Cell(int row, int column) const;
    bool CellCheck(int row) const;
    void SetCellCheck(int row, bool checked);

    // The whole row; out of range raises OutOfBoundsException.
    const ResultRow& Row(int row) const;

    // Appends rows, unchecked.
    void AppendRows(const ResultRows& rows);
    // Replaces every row in one step; all check boxes start clear. A big list that goes is freed
    // on a background thread.
    void ReplaceRows(ResultRows rows);
    void DeleteAllRows();

    void SetAllChecks(bool checked);
    void InvertChecks();

    // The rows as they stand. Copies share the data until one side changes it, so handing a copy
    // to another thread is cheap.
    const ResultRows& Rows() const { return rows_; }

private:
    void ChecksChanged();

    ResultRows rows_;
    std::vector<std::uint8_t> checks_;
};
