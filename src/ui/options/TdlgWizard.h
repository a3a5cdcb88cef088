#pragma once

#include "app/TMailbox.h"

#include <QDialog>

#include <memory>

class TCheckEngine;

namespace Ui
{
class dlgWizard;
}

// "Initial setup": leads a new user through the first mailbox account in two pages (name;
// server, account and password), and a third on how often the White List follows the address
// book when that holds contacts. Finishing adds the account. However it closes, a rule list
// that is still empty gets the two rules that put the White List and the Black List to work,
// and the accounts are saved.
class TdlgWizard : public QDialog
{
  Q_OBJECT
public:
  explicit TdlgWizard(TCheckEngine &engine, QWidget *parent = nullptr);
  ~TdlgWizard() override;

  int Page() const { return m_page; }
  int PageCount() const { return m_pageCount; }

  // Cancel and Escape ask before the wizard closes; the window's close box does not.
  void reject() override;
  void done(int result) override;

protected:
  void showEvent(QShowEvent *event) override;
  void closeEvent(QCloseEvent *event) override;

private:
  void btnNextClick();
  void btnBackClick();
  void btnAdvancedClick();
  void tbCheckNowClick();
  void showPage(int page);
  void updateNext();
  void finish();

  std::unique_ptr<Ui::dlgWizard> ui;
  TCheckEngine &m_engine;
  int m_authType = TMailbox::atBasic;
  int m_serverPort = TMailbox::DefaultPort;
  bool m_useSSL = false;
  int m_page = 1;
  int m_pageCount = 3;
  bool m_shown = false;
  bool m_closeBox = false;
  bool m_closed = false;
};
