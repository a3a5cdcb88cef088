#pragma once

#include <QDialog>
#include <QTimer>

#include <memory>

class QLabel;
class TCheckEngine;
class TDeletedMailsModel;

namespace Ui
{
class dlgDeletedEmails;
}

// The log of the messages erased on their servers, with a keyword filter and a date range.
// Opened modally (exec()). Its place, size and column widths are kept between openings.
class TdlgDeletedEmails : public QDialog
{
  Q_OBJECT
public:
  explicit TdlgDeletedEmails(TCheckEngine &engine, QWidget *parent = nullptr);
  ~TdlgDeletedEmails() override;

  // The keyword filter waits this long after the last change of the keyword.
  static constexpr int kFilterDelayMs = 750;

  void done(int result) override;

private:
  void tmFilterTimer();
  void cbFilterClick(bool checked);
  void ApplyFilter();
  void CopyFromEmail();
  void SavePlacement();
  void RestoreColumnWidths();

  std::unique_ptr<Ui::dlgDeletedEmails> ui;
  TCheckEngine &m_engine;
  TDeletedMailsModel *m_model = nullptr;
  QLabel *lblRecords = nullptr; // the status bar's one text: the number of records
  QTimer tmFilter;
  // The keyword in force: set when the filter timer fires, not while the user types.
  QString m_keyword;
};
