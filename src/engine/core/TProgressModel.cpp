/*
 * Keeps one row per session and caches the texts a view shows for it. SetSessions, Rebind and
 * Refresh all go through Fill, which pulls a fresh status from the m_statusOf callback into the
 * row; data() then answers from the row alone, so painting never calls back into a session. Rows
 * are found by comparing session pointers, but Fill dereferences the pointer, so a session's row
 * has to be taken out or rebound before it is filled again after the session is freed.
 */
#include "engine/core/TProgressModel.h"

#include <QLocale>

#include <algorithm>

namespace
{

// Has to match the number of TColumn values: data() answers an empty QVariant for a column it has
// no case for.
constexpr int kColumnCount = 4;

const char *const kColumnCaptions[kColumnCount] = {"Mailbox", "Status", "Messages", "Bytes"};

// Shows number in the locale's format, made again only when number differs from the one
// shown; a negative number shows nothing.
void ShowCount(qint64 number, QString &text, qint64 &shown)
{
  // Resetting shown to -1 forces the next known number to be formatted: after 1500, then -1, a
  // second 1500 differs from -1 and gets its text back.
  if (number < 0) {
    text.clear();
    shown = -1;
  } else if (shown != number || text.isEmpty()) {
    text = QLocale().toString(qlonglong(number));
    shown = number;
  }
}

} // namespace

TProgressModel::TProgressModel(TStatusSource statusOf, QObject *parent)
    : TTitledColumnsModel(parent), m_statusOf(std::move(statusOf))
{
  QStringList titles;
  for (const char *caption : kColumnCaptions)
    titles.append(QLatin1String(caption));
  setColumnTitles(titles);
}

TProgressModel::~TProgressModel() = default;

int TProgressModel::RowOf(const TPOP3Thread *session) const
{
  // Only addresses are compared, so looking up a session that is already freed is harmless here;
  // -1 means it has no row.
  const auto found = std::find_if(m_rows.begin(), m_rows.end(),
                                  [session](const TRow &row) { return row.Session == session; });
  return found == m_rows.end() ? -1 : int(found - m_rows.begin());
}

void TProgressModel::Fill(TRow &row) const
{
  const TStatus status = m_statusOf(*row.Session);
  row.Caption = status.Caption;
  row.Status = status.Text;
  row.Failed = status.Failed;
  row.CertificateFingerprint = status.CertificateFingerprint;
  row.CertificateReason = status.CertificateReason;
  // The counts seldom change while a session reads, and their texts (in the locale's format)
  // cost more than the rest of the row: they are made again only when the counts change.
  ShowCount(status.Failed ? -1 : status.Messages, row.Messages, row.MessagesShown);
  ShowCount(status.Failed ? -1 : status.TotalSize, row.TotalSize, row.TotalSizeShown);
}

void TProgressModel::SetSessions(const std::vector<TPOP3Thread *> &sessions)
{
  // Goes from the last row to the first, so erasing one does not shift the rows still to be
  // visited.
  for (int row = int(m_rows.size()) - 1; row >= 0; --row) {
    if (std::find(sessions.begin(), sessions.end(), m_rows[size_t(row)].Session) != sessions.end())
      continue;
    beginRemoveRows(QModelIndex(), row, row);
    m_rows.erase(m_rows.begin() + row);
    endRemoveRows();
  }
  for (const TPOP3Thread *session : sessions) {
    if (RowOf(session) >= 0)
      continue;
    // The new row's index is the old row count, since rows are only appended. It is filled before
    // endInsertRows, so a view reacting to the insertion already finds its texts.
    const int row = int(m_rows.size());
    beginInsertRows(QModelIndex(), row, row);
    TRow added;
    added.Session = session;
    m_rows.push_back(std::move(added));
    Fill(m_rows.back());
    endInsertRows();
  }
  for (const TPOP3Thread *session : sessions)
    Refresh(session);
}

void TProgressModel::Rebind(const QString &caption, const TPOP3Thread *session)
{
  // Matches the caption from the last Fill and takes the first hit. The new pointer must be stored
  // before Refresh, which finds the row by it.
  for (size_t row = 0; row < m_rows.size(); ++row)
    if (m_rows[row].Caption == caption) {
      m_rows[row].Session = session;
      Refresh(session);
      return;
    }
}

void TProgressModel::Refresh(const TPOP3Thread *session)
{
  const int row = RowOf(session);
  if (row < 0)
    return;
  TRow &shown = m_rows[size_t(row)];
  // The old row is kept for comparison, so an unchanged status emits nothing and a changed one
  // emits a single signal spanning all columns.
  const TRow before = shown;
  Fill(shown);
  if (shown.Caption != before.Caption || shown.Status != before.Status ||
      shown.Failed != before.Failed || shown.Messages != before.Messages ||
      shown.TotalSize != before.TotalSize ||
      shown.CertificateFingerprint != before.CertificateFingerprint ||
      shown.CertificateReason != before.CertificateReason)
    Q_EMIT dataChanged(index(row, 0), index(row, kColumnCount - 1));
}

void TProgressModel::Forget(const TPOP3Thread *session)
{
  const int row = RowOf(session);
  if (row < 0)
    return;
  beginRemoveRows(QModelIndex(), row, row);
  m_rows.erase(m_rows.begin() + row);
  endRemoveRows();
}

int TProgressModel::rowCount(const QModelIndex &parent) const
{
  // The model is a flat table: a valid parent is a cell, and cells have no children.
  return parent.isValid() ? 0 : int(m_rows.size());
}

int TProgressModel::columnCount(const QModelIndex &parent) const
{
  return parent.isValid() ? 0 : kColumnCount;
}

QVariant TProgressModel::data(const QModelIndex &index, int role) const
{
  if (!index.isValid() || index.row() >= int(m_rows.size()))
    return QVariant();
  const TRow &row = m_rows[size_t(index.row())];
  if (role == FailedRole)
    return row.Failed;
  if (role == CertificateFingerprintRole)
    return row.CertificateFingerprint;
  if (role == CertificateReasonRole)
    return row.CertificateReason;
  if (role == Qt::TextAlignmentRole)
    return QVariant::fromValue((index.column() >= colMessages ? Qt::AlignRight : Qt::AlignLeft) |
                               Qt::AlignVCenter);
  if (role != Qt::DisplayRole)
    return QVariant();
  switch (index.column()) {
  case colMailbox:
    return row.Caption;
  case colStatus:
    return row.Status;
  case colMessages:
    return row.Messages;
  case colTotalSize:
    return row.TotalSize;
  default:
    return QVariant();
  }
}

QVariant TProgressModel::headerData(int section, Qt::Orientation orientation, int role) const
{
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
      section >= kColumnCount)
    return QVariant();
  return columnTitle(section);
}
