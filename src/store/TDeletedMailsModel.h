#pragma once

#include "platform/TitledColumnsModel.h"

#include "store/TDeletedMail.h"

#include <QAbstractTableModel>
#include <QList>

// The rows of the log of erased messages as the deleted e-mails window lists them, in its
// column order. Read-only; the window replaces the rows whenever its filter changes.
class TDeletedMailsModel : public TTitledColumnsModel<>
{
  Q_OBJECT
public:
  enum TColumn {
    colDeletionTime = 0,
    colSubject,
    colFrom,
    colTo,
    colSize,
    colMessageDate,
    colMailBox,
    colReason,
    kColumnCount
  };

  explicit TDeletedMailsModel(QObject *parent = nullptr);

  void SetRows(QList<TDeletedMail> rows);
  const TDeletedMail &Row(int row) const { return m_rows.at(row); }

  int rowCount(const QModelIndex &parent = {}) const override;
  int columnCount(const QModelIndex &parent = {}) const override;
  QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

  // A time of the log (days since 30 December 1899) as local date and time.
  static QDateTime TimeOf(double days);

private:
  QList<TDeletedMail> m_rows;
};
