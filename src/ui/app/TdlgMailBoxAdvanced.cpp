/*
 * Edits the login method, port and connection security of an account, and keeps the three
 * consistent while the user clicks. SetValues loads the widgets and the getters translate them
 * back, so the widgets themselves hold the state. The port is a choice of two standard numbers or
 * a typed one, and ticking a security box may move that choice. SSL and STARTTLS are never left
 * ticked together.
 */
#include "ui/app/TdlgMailBoxAdvanced.h"

#include "app/TMailbox.h"

#include "ui_TdlgMailBoxAdvanced.h"

TdlgMailBoxAdvanced::TdlgMailBoxAdvanced(QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::dlgMailBoxAdvanced>())
{
  ui->setupUi(this);
  // currentIndexChanged follows every change, from code too; activated is the user's own
  // choice, the only one that moves the focus.
  connect(ui->cbPort, &QComboBox::currentIndexChanged, this, &TdlgMailBoxAdvanced::cbPortChange);
  connect(ui->cbPort, &QComboBox::activated, this, &TdlgMailBoxAdvanced::cbPortSelect);
  // clicked comes only from the user, so the setChecked calls in this class do not set off these
  // handlers.
  connect(ui->cbSSL, &QCheckBox::clicked, this, &TdlgMailBoxAdvanced::cbSSLClick);
  connect(ui->cbSTLS, &QCheckBox::clicked, this, &TdlgMailBoxAdvanced::cbSTLSClick);
  SetValues(TMailbox::atBasic, TMailbox::DefaultPort, false, false);
}

TdlgMailBoxAdvanced::~TdlgMailBoxAdvanced() = default;

void TdlgMailBoxAdvanced::SetValues(int authType, int serverPort, bool useSSL, bool useSTLS)
{
  // The dialog may be shown again for the same account, and each opening gets its own first tick.
  m_sslTickedOnce = false;
  ui->cbAuthType->setCurrentIndex(authType == TMailbox::atAPOP ? 1 : 0);
  ui->cbSSL->setChecked(useSSL);
  // When both are asked for, SSL wins.
  ui->cbSTLS->setChecked(useSTLS && !useSSL);
  const int choice = serverPort == TMailbox::DefaultPort ? pcPOP3
                     : serverPort == TMailbox::SslPort   ? pcSSL
                                                         : pcOther;
  ui->cbPort->setCurrentIndex(choice);
  cbPortChange(choice); // also when the index did not change
  // The typed number goes in last, as cbPortChange leaves the text alone for this choice: 2110
  // selects pcOther and then appears in the field.
  if (choice == pcOther)
    ui->edtPort->setText(QString::number(serverPort));
}

int TdlgMailBoxAdvanced::AuthType() const
{
  return ui->cbAuthType->currentIndex() == 1 ? TMailbox::atAPOP : TMailbox::atBasic;
}

int TdlgMailBoxAdvanced::ServerPort() const
{
  switch (ui->cbPort->currentIndex()) {
  case pcSSL:
    return TMailbox::SslPort;
  case pcOther: {
    bool ok = false;
    const int port = ui->edtPort->text().toInt(&ok);
    // A typed 2110 is returned as it is, while 0, 70000 or letters give the default port.
    return ok && port > 0 && port <= 65535 ? port : TMailbox::DefaultPort;
  }
  default:
    return TMailbox::DefaultPort;
  }
}

bool TdlgMailBoxAdvanced::UseSSL() const
{
  return ui->cbSSL->isChecked();
}

bool TdlgMailBoxAdvanced::UseSTLS() const
{
  return ui->cbSTLS->isChecked();
}

void TdlgMailBoxAdvanced::cbPortChange(int index)
{
  // On a change to pcOther the previous number stays in the field as a starting point.
  const bool other = index == pcOther;
  if (index == pcPOP3)
    ui->edtPort->setText(QString::number(TMailbox::DefaultPort));
  else if (index == pcSSL)
    ui->edtPort->setText(QString::number(TMailbox::SslPort));
  ui->edtPort->setEnabled(other);
  ui->lblPort->setEnabled(other);
}

void TdlgMailBoxAdvanced::cbPortSelect(int index)
{
  if (index != pcOther)
    return;
  ui->edtPort->setFocus();
  ui->edtPort->selectAll();
}

void TdlgMailBoxAdvanced::cbSSLClick(bool checked)
{
  if (!checked)
    return;
  // SSL from the first byte and STARTTLS exclude each other.
  ui->cbSTLS->setChecked(false);
  if (m_sslTickedOnce)
    return;
  m_sslTickedOnce = true;
  // The index change calls cbPortChange, which fills in the number and locks the field.
  ui->cbPort->setCurrentIndex(pcSSL);
}

// Only the SSL choice is moved back; a port typed under pcOther is kept.
void TdlgMailBoxAdvanced::cbSTLSClick(bool checked)
{
  if (!checked)
    return;
  ui->cbSSL->setChecked(false);
  // STARTTLS starts in the clear: the port of implicit TLS cannot answer it.
  if (ui->cbPort->currentIndex() == pcSSL)
    ui->cbPort->setCurrentIndex(pcPOP3);
}
