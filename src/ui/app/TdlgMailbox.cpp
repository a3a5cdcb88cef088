#include "ui/app/TdlgMailbox.h"

#include "ui/app/TdlgMailBoxAdvanced.h"

#include "ui_TdlgMailbox.h"

#include <QLabel>
#include <QMessageBox>

TdlgMailbox::TdlgMailbox(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::dlgMailbox>())
{
  ui->setupUi(this);
  m_mailbox.AutoCheck = true;
  connect(ui->btnAdvanced, &QPushButton::clicked, this, &TdlgMailbox::btnAdvancedClick);
  lblStatus = new QLabel(this);
  lblStatus->setObjectName(QStringLiteral("lblStatus"));
  lblStatus->setWordWrap(true);
  lblStatus->hide();
  ui->layoutMain->addWidget(lblStatus, ui->layoutMain->rowCount(), 0, 1, -1);
  connect(ui->edtPass, &QLineEdit::textChanged, this, &TdlgMailbox::UpdateStatus);
}

void TdlgMailbox::SetKeyringAvailable(bool available)
{
  m_keyringAvailable = available;
  UpdateStatus();
}

void TdlgMailbox::UpdateStatus()
{
  const bool inSettings =
      !m_keyringAvailable && m_mailbox.PassCommand.isEmpty() && !ui->edtPass->text().isEmpty();
  lblStatus->setText(inSettings ? tr("No keyring answers: the password will be kept in the "
                                     "settings file, only lightly encoded, not encrypted.")
                                : QString());
  lblStatus->setVisible(inSettings);
}

TdlgMailbox::~TdlgMailbox() = default;

void TdlgMailbox::SetMailbox(const TMailbox &mailbox)
{
  m_mailbox = mailbox;
  ui->edtName->setText(mailbox.Name);
  ui->edtHost->setText(mailbox.Host);
  ui->edtUser->setText(mailbox.User);
  ui->edtPass->setText(mailbox.Pass);
  ui->cbAutoCheck->setChecked(mailbox.AutoCheck);
  UpdateStatus();
}

TMailbox TdlgMailbox::Mailbox() const
{
  TMailbox mailbox = m_mailbox;
  mailbox.Name = ui->edtName->text();
  mailbox.Host = ui->edtHost->text();
  mailbox.User = ui->edtUser->text();
  mailbox.Pass = ui->edtPass->text();
  mailbox.AutoCheck = ui->cbAutoCheck->isChecked();
  return mailbox;
}

void TdlgMailbox::accept()
{
  // As typed: a name of spaces is a name.
  if (ui->edtName->text().isEmpty() || ui->edtHost->text().isEmpty() ||
      ui->edtUser->text().isEmpty()) {
    // open(), not exec(): the dialog stays responsive to its own event loop and to tests.
    auto *box = new QMessageBox(QMessageBox::Critical, QStringLiteral("Error"),
                                tr("Mailbox Name, Server and User parameters cannot be empty. "
                                   "Please fill this fields before clicking of the OK button"),
                                QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    return;
  }
  QDialog::accept();
}

void TdlgMailbox::btnAdvancedClick()
{
  if (!m_dlgAdvanced) {
    m_dlgAdvanced = new TdlgMailBoxAdvanced(this);
    connect(m_dlgAdvanced, &QDialog::accepted, this, &TdlgMailbox::dlgAdvancedAccepted);
  }
  m_dlgAdvanced->SetValues(m_mailbox.AuthType, m_mailbox.ServerPort, m_mailbox.UseSSL,
                           m_mailbox.UseSTLS);
  m_dlgAdvanced->open();
}

void TdlgMailbox::dlgAdvancedAccepted()
{
  m_mailbox.AuthType = m_dlgAdvanced->AuthType();
  m_mailbox.ServerPort = m_dlgAdvanced->ServerPort();
  m_mailbox.UseSSL = m_dlgAdvanced->UseSSL();
  m_mailbox.UseSTLS = m_dlgAdvanced->UseSTLS();
}
