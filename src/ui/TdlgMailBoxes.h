#pragma once

#include <QDialog>

class QListWidget;
class TCheckEngine;

// The "Mail Boxes" window: the accounts in check order and a button to add one. It stands in
// for the options dialog's mailbox page so that a new user can set up an account from the
// main window.
class TdlgMailBoxes : public QDialog
{
  Q_OBJECT
public:
  explicit TdlgMailBoxes(TCheckEngine &engine, QWidget *parent = nullptr);

Q_SIGNALS:
  void AccountsChanged();

private:
  void btnAddClick();
  void refreshList();

  TCheckEngine &m_engine;
  QListWidget *lbMailboxes;
};
