#pragma once

#include "platform/TitledColumnsModel.h"

#include "store/TListEntry.h"

#include <QAbstractTableModel>
#include <QList>
#include <QString>

class TTables;

// The White List or the Black List as an editable grid: columns Name and Email, one row per
// entry in the order ListEntries gives (by Email). The entries are read in one query and kept
// in memory, so a list of a hundred thousand addresses scrolls and filters at each keystroke
// without touching the database; the filter is a plain text compared in any letter case, so
// a quote or % in it means itself. Edits and deletes go to the table at once.
class TListTableModel : public TTitledColumnsModel<>
{
  Q_OBJECT
public:
  enum TColumn { colName = 0, colEmail = 1, ColumnCount };

  TListTableModel(TTables &tables, TAddressList list, QObject *parent = nullptr);

  TAddressList List() const { return m_list; }
  // Shows the entries whose Name or Email contains text in any letter case; an empty text
  // shows all of them.
  void SetFilter(const QString &text);
  QString Filter() const { return m_filter; }
  // Reads the entries again (after another writer changed the table).
  void Reload();
  // Appends an entry to the table and shows it (whatever the filter); the row, or -1 when
  // the table refused it.
  int AppendEntry(const QString &name, const QString &email);
  TListEntry Entry(int row) const { return m_entries.at(m_rows.at(row)); }

  int rowCount(const QModelIndex &parent = {}) const override;
  int columnCount(const QModelIndex &parent = {}) const override;
  QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex &index) const override;
  bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
  // Deletes the entries of the rows from the table; rows whose delete fails stay.
  bool removeRows(int row, int count, const QModelIndex &parent = {}) override;

private:
  TTables &m_tables;
  TAddressList m_list;
  QString m_filter;
  void applyFilter();
  bool shows(const TListEntry &entry) const;

  QList<TListEntry> m_entries; // the whole table
  QList<int> m_rows;           // the rows shown: indexes into m_entries
};
