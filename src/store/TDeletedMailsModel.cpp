/*
 * Feeds the log of erased messages to a Qt table view. SetRows swaps in a complete list, and
 * data() then turns the fields of one row into text or alignment as the view asks, choosing by
 * TColumn. The stored values are never altered here; dates and sizes are formatted in the default
 * locale on each request.
 */
#include "store/TDeletedMailsModel.h"

#include <QDateTime>
#include <QLocale>

#include <cmath>

TDeletedMailsModel::TDeletedMailsModel(QObject *parent) : TTitledColumnsModel(parent)
{
  // The titles must stand in TColumn order: headerData passes the section number straight on,
  // while data() switches on the same number.
  setColumnTitles({QStringLiteral("Deletion Time"), QStringLiteral("Subject"),
                   QStringLiteral("From"), QStringLiteral("To"), QStringLiteral("Size"),
                   QStringLiteral("Message Date"), QStringLiteral("MailBox"),
                   QStringLiteral("Reason")});
}

void TDeletedMailsModel::SetRows(QList<TDeletedMail> rows)
{
  beginResetModel();
  m_rows = std::move(rows);
  endResetModel();
}

int TDeletedMailsModel::rowCount(const QModelIndex &parent) const
{
  return parent.isValid() ? 0 : int(m_rows.size());
}

int TDeletedMailsModel::columnCount(const QModelIndex &parent) const
{
  return parent.isValid() ? 0 : kColumnCount;
}

QDateTime TDeletedMailsModel::TimeOf(double days)
{
  const qint64 ms = std::llround(days * 86400000.0);
  return QDateTime(QDate(1899, 12, 30), QTime(0, 0)).addMSecs(ms);
}

QVariant TDeletedMailsModel::data(const QModelIndex &index, int role) const
{
  if (!index.isValid() || index.row() >= m_rows.size())
    return {};
  const TDeletedMail &row = m_rows.at(index.row());
  // Answered before the role check below, which would otherwise turn alignment away.
  if (role == Qt::TextAlignmentRole)
    return index.column() == colSize ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                     : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
  if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
    return {};
  const QLocale locale;
  switch (TColumn(index.column())) {
  case colDeletionTime:
    return locale.toString(TimeOf(row.DeletionDate), QLocale::ShortFormat);
  case colSubject:
    return row.Subject;
  case colFrom:
    return row.From;
  case colTo:
    return row.To;
  case colSize:
    return locale.toString(row.Size);
  case colMessageDate:
    // A zero date gives an empty cell instead of 30 December 1899.
    return row.Date == 0 ? QString() : locale.toString(TimeOf(row.Date), QLocale::ShortFormat);
  case colMailBox:
    return row.MailBox;
  case colReason:
    return row.Reason;
  case kColumnCount:
    break;
  }
  return {};
}

QVariant TDeletedMailsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
    return QAbstractTableModel::headerData(section, orientation, role);
  return columnTitle(section);
}
