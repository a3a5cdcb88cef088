#pragma once

#include <QDialog>

class TCheckEngine;

// The log of the messages erased on their servers, with a keyword filter and a date range.
// Opened modally (exec()).
class TdlgDeletedEmails : public QDialog
{
  Q_OBJECT
public:
  explicit TdlgDeletedEmails(TCheckEngine &engine, QWidget *parent = nullptr);
  ~TdlgDeletedEmails() override;
};
