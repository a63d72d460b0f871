#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QStringList>

#include "receiving/ReceivedListFile.h"

// The rows of the received list: entry texts with their check marks, kept in ascending
// case-insensitive order of the whole text. Replacing a text in place never moves its row.
class ReceivedListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit ReceivedListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    const QString& text(int row) const { return rows_[row].text; }
    bool isChecked(int row) const { return rows_[row].checked; }
    const QList<ReceivedRow>& rows() const { return rows_; }
    QStringList texts() const;

    // Sorted insertion with an empty check mark; returns the new row.
    int add(const QString& text);
    // The same for many texts at once, each placed as add() would place it in turn, with one
    // insertion and one reordering for views to follow instead of one insertion per text.
    void addAll(const QStringList& texts);
    // Replaces everything at once, then sorts: one reset instead of a sorted insert per row.
    void setRows(QList<ReceivedRow> rows);
    void setTexts(const QStringList& texts);
    void clear();

    void setText(int row, const QString& text);
    void setChecked(int row, bool checked);
    void toggleChecked(int row);
    void setAllChecked(bool checked);
    int checkedCount() const;
    // Removes every checked row; returns the new row of `keptRow` (-1 when it was removed).
    int removeChecked(int keptRow);
    // Every entry whose state flag is not "1" gets "1" in its place.
    void markAllSeen();

private:
    QList<ReceivedRow> rows_;
};

// The list's order: the whole text compared without regard to letter case.
bool receivedOrderLess(const QString& a, const QString& b);
