/*
 * Shows one address list as an editable grid from a copy held in memory. m_entries holds the
 * entries read from the table, and m_rows maps each visible row to an index in it, so filtering
 * rebuilds only the map. Edits, additions and deletions go to TTables first and reach the copy
 * only when it accepts them. Any change to m_entries must keep the indexes in m_rows valid.
 */
#include "store/TListTableModel.h"

#include "store/TTables.h"

TListTableModel::TListTableModel(TTables &tables, TAddressList list, QObject *parent)
    : TTitledColumnsModel(parent), m_tables(tables), m_list(list)
{
  setColumnTitles({QStringLiteral("Name"), QStringLiteral("Email")});
  Reload();
}

void TListTableModel::SetFilter(const QString &text)
{
  if (text == m_filter)
    return;
  m_filter = text;
  beginResetModel();
  applyFilter();
  endResetModel();
}

void TListTableModel::Reload()
{
  // The reset spans both steps, because the old row map does not fit the new entries.
  beginResetModel();
  m_entries = m_tables.ListEntries(m_list);
  applyFilter();
  endResetModel();
}

bool TListTableModel::shows(const TListEntry &entry) const
{
  return m_filter.isEmpty() || entry.Email.contains(m_filter, Qt::CaseInsensitive) ||
         entry.Name.contains(m_filter, Qt::CaseInsensitive);
}

void TListTableModel::applyFilter()
{
  m_rows.clear();
  // Room is reserved only when every entry will show; with a filter the number of matches is not
  // known yet.
  m_rows.reserve(m_filter.isEmpty() ? m_entries.size() : 0);
  for (int i = 0; i < m_entries.size(); ++i)
    if (shows(m_entries.at(i)))
      m_rows.append(i);
}

int TListTableModel::AppendEntry(const QString &name, const QString &email)
{
  // An ID of 0 means the table refused the entry, and the model is left as it was.
  const qint64 id = m_tables.AppendEntry(m_list, name, email);
  if (id == 0)
    return -1;
  const int row = int(m_rows.size());
  beginInsertRows({}, row, row);
  m_entries.append(TListEntry{id, name, email});
  // The new entry skips shows(), so it is visible even when it does not match the filter.
  m_rows.append(int(m_entries.size()) - 1);
  endInsertRows();
  return row;
}

int TListTableModel::rowCount(const QModelIndex &parent) const
{
  return parent.isValid() ? 0 : int(m_rows.size());
}

int TListTableModel::columnCount(const QModelIndex &parent) const
{
  return parent.isValid() ? 0 : ColumnCount;
}

QVariant TListTableModel::data(const QModelIndex &index, int role) const
{
  if (!index.isValid() || index.row() >= m_rows.size() ||
      (role != Qt::DisplayRole && role != Qt::EditRole))
    return {};
  const TListEntry &entry = m_entries.at(m_rows.at(index.row()));
  return index.column() == colName ? entry.Name : entry.Email;
}

QVariant TListTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
    return QAbstractTableModel::headerData(section, orientation, role);
  return columnTitle(section);
}

Qt::ItemFlags TListTableModel::flags(const QModelIndex &index) const
{
  if (!index.isValid())
    return Qt::NoItemFlags;
  return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable | Qt::ItemNeverHasChildren;
}

bool TListTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
  if (!index.isValid() || index.row() >= m_rows.size() || role != Qt::EditRole)
    return false;
  // The change is made on a copy, so a refused update leaves the shown entry with its old text.
  TListEntry changed = m_entries.at(m_rows.at(index.row()));
  (index.column() == colName ? changed.Name : changed.Email) = value.toString();
  if (!m_tables.UpdateEntry(m_list, changed))
    return false;
  // The row stays where it is until the list is read or filtered again, so that the user's
  // edit does not jump away under the cursor.
  m_entries[m_rows.at(index.row())] = changed;
  Q_EMIT dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
  return true;
}

bool TListTableModel::removeRows(int row, int count, const QModelIndex &parent)
{
  if (parent.isValid() || row < 0 || count <= 0 || row + count > m_rows.size())
    return false;
  bool all = true;
  // From the last row up, so that the rows still to do keep their numbers.
  for (int r = row + count - 1; r >= row; --r) {
    const int entry = m_rows.at(r);
    // A failed delete keeps its row and the loop goes on with the others; the result is then false
    // although some rows may be gone.
    if (!m_tables.DeleteEntry(m_list, m_entries.at(entry).ID)) {
      all = false;
      continue;
    }
    // Rows are announced one at a time, since only the table's answer tells whether each one goes.
    beginRemoveRows({}, r, r);
    m_entries.removeAt(entry);
    m_rows.removeAt(r);
    // Entries behind the removed one have moved down by one, so indexes above it must follow: with
    // rows 1, 4, 7, deleting entry 4 leaves 1, 6.
    for (int &shown : m_rows)
      if (shown > entry)
        --shown;
    endRemoveRows();
  }
  return all;
}
