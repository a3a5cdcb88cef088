/*
 * Runs a paged dialog whose Next button also finishes it. On the first two pages updateNext
 * enables that button only while the page's fields are filled; showPage switches the page, focus
 * and button text together. The page count is settled at the first show, so navigation compares
 * with m_pageCount, not with a fixed last page. Input stays in the controls, and in three members
 * for the Advanced dialog, until finish hands it to the engine. Both accept and reject end in
 * done.
 */
#include "ui/options/TdlgWizard.h"

#include "ui_TdlgWizard.h"

#include "app/AddressBook.h"
#include "app/Settings.h"
#include "engine/core/TCheckEngine.h"
#include "intl/MessageStrings.h"
#include "ui/app/TdlgMailBoxAdvanced.h"
#include "ui/sync/TdlgSynchronize.h"

#include <QCloseEvent>
#include <QMessageBox>
#include <QPushButton>

namespace
{

const QString kCaption = QStringLiteral("Vantrel");
// These numbers double as row positions in cbWABSynchronize: the constructor selects a row by one,
// and finish stores the chosen row straight into WABSync. The rows must keep this order.
constexpr int kNeverSynchronize = 3;
constexpr int kOncePerDay = 2;

bool filled(const QLineEdit *edit)
{
  // Blanks alone count as empty, so three spaces leave Next disabled.
  return !edit->text().trimmed().isEmpty();
}

} // namespace

TdlgWizard::TdlgWizard(TCheckEngine &engine, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::dlgWizard>()), m_engine(engine)
{
  ui->setupUi(this);
  ui->cbWABSynchronize->setCurrentIndex(kOncePerDay);
  ui->btnBack->setEnabled(false);
  ui->btnNext->setEnabled(false);
  ui->btnNext->setDefault(true);
  connect(ui->btnNext, &QPushButton::clicked, this, &TdlgWizard::btnNextClick);
  connect(ui->btnBack, &QPushButton::clicked, this, &TdlgWizard::btnBackClick);
  connect(ui->btnCancel, &QPushButton::clicked, this, &TdlgWizard::reject);
  connect(ui->btnAdvanced, &QPushButton::clicked, this, &TdlgWizard::btnAdvancedClick);
  connect(ui->tbCheckNow, &QPushButton::clicked, this, &TdlgWizard::tbCheckNowClick);
  for (QLineEdit *edit : {ui->edtName, ui->edtHost, ui->edtUser, ui->edtPass})
    connect(edit, &QLineEdit::textChanged, this, &TdlgWizard::updateNext);
  ui->pgWizard->setCurrentWidget(ui->First);
}

TdlgWizard::~TdlgWizard() = default;

void TdlgWizard::showEvent(QShowEvent *event)
{
  QDialog::showEvent(event);
  if (m_shown)
    return;
  m_shown = true;
  ui->edtName->setFocus();
  // Without contacts there is nothing to synchronise with: no third page, and no
  // synchronisation at all until the user asks for one.
  if (!AddressBookHasContacts(AddressBookPath())) {
    Settings().WABSync = kNeverSynchronize;
    m_pageCount = 2;
  } else {
    m_pageCount = 3;
  }
}

void TdlgWizard::updateNext()
{
  switch (m_page) {
  case 1:
    ui->btnNext->setEnabled(filled(ui->edtName));
    break;
  case 2:
    ui->btnNext->setEnabled(filled(ui->edtHost) && filled(ui->edtUser) && filled(ui->edtPass));
    break;
  // The third page requires no input, and Next is already enabled because page 2 had to be
  // complete to get here.
  default:
    break;
  }
}

void TdlgWizard::showPage(int page)
{
  m_page = page;
  ui->btnNext->setText(MessageString(page == m_pageCount ? msgFinish : msgNext));
  ui->btnBack->setEnabled(page > 1);
  switch (page) {
  case 1:
    ui->pgWizard->setCurrentWidget(ui->First);
    ui->edtName->setFocus();
    break;
  case 2:
    ui->pgWizard->setCurrentWidget(ui->Second);
    ui->edtHost->setFocus();
    break;
  default:
    ui->pgWizard->setCurrentWidget(ui->Third);
    ui->cbWABSynchronize->setFocus();
    break;
  }
  updateNext();
}

void TdlgWizard::btnNextClick()
{
  // From page 2, a count of 2 gives 3 > 2 and finishes, while a count of 3 gives 3 > 3, which is
  // false, and page 3 opens.
  if (m_page + 1 > m_pageCount) {
    finish();
    return;
  }
  showPage(m_page + 1);
}

void TdlgWizard::btnBackClick()
{
  if (m_page > 1)
    showPage(m_page - 1);
}

void TdlgWizard::finish()
{
  TMailbox account;
  // As typed: a name with blanks around it keeps them.
  account.Name = ui->edtName->text();
  account.Host = ui->edtHost->text();
  account.User = ui->edtUser->text();
  account.Pass = ui->edtPass->text();
  account.AuthType = m_authType;
  account.ServerPort = m_serverPort;
  account.UseSSL = m_useSSL;
  account.AutoCheck = true;
  QString error;
  // An empty result means the account was not added; the wizard stays open with the input intact
  // for another try.
  if (m_engine.AddAccount(account, &error).isEmpty()) {
    QMessageBox::warning(this, kCaption, error);
    return;
  }
  // The combo box counts only when its page was part of the wizard.
  if (m_pageCount == 3) {
    Settings().WABSync = ui->cbWABSynchronize->currentIndex();
    SaveSettings(false);
  }
  accept();
}

void TdlgWizard::btnAdvancedClick()
{
  TdlgMailBoxAdvanced dialog(this);
  dialog.SetValues(m_authType, m_serverPort, m_useSSL, false);
  if (dialog.exec() != QDialog::Accepted)
    return;
  m_authType = dialog.AuthType();
  m_serverPort = dialog.ServerPort();
  m_useSSL = dialog.UseSSL();
}

void TdlgWizard::tbCheckNowClick()
{
  if (QMessageBox::question(this, kCaption, MessageStringLines(msgSyncWhiteListQuestion),
                            QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
    return;
  auto *window = new TdlgSynchronize(m_engine, false, nullptr);
  window->show();
  // "Once per day" need not run again today.
  m_engine.NoteAddressBookSyncedToday();
  window->raise();
  window->activateWindow();
}

void TdlgWizard::reject()
{
  if (!m_closeBox &&
      QMessageBox::question(this, kCaption, MessageStringLines(msgCancelWizardQuestion),
                            QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
    return;
  QDialog::reject();
}

void TdlgWizard::closeEvent(QCloseEvent *event)
{
  // QDialog::closeEvent calls the virtual reject, so the flag must be set during that call to skip
  // the question. It is cleared afterwards so that a later Cancel or Escape asks again.
  m_closeBox = true;
  QDialog::closeEvent(event);
  m_closeBox = false;
}

void TdlgWizard::done(int result)
{
  // The closing steps, whichever way the wizard closes.
  if (!m_closed) {
    // Set before the work so that a further call of done skips these steps. A failed save only
    // warns, and the dialog still closes.
    m_closed = true;
    m_engine.AddBuiltInListRulesIfNone();
    QString error;
    if (!m_engine.SaveAccounts(&error))
      QMessageBox::warning(this, kCaption, error);
  }
  QDialog::done(result);
}
