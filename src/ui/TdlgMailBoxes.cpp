/*
 * Lists the engine's accounts and adds new ones through a separate mailbox dialog. The engine owns
 * the accounts, and the list is only a copy of their names, filled at construction and again after
 * each successful addition. AccountsChanged tells the rest of the program about an addition, after
 * the list has been refreshed.
 */
#include "ui/TdlgMailBoxes.h"

#include "app/TMailbox.h"
#include "engine/core/TCheckEngine.h"
#include "ui/app/TdlgMailbox.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

TdlgMailBoxes::TdlgMailBoxes(TCheckEngine &engine, QWidget *parent)
    : QDialog(parent), m_engine(engine), lbMailboxes(new QListWidget(this))
{
  setObjectName(QStringLiteral("dlgMailBoxes"));
  setWindowTitle(QStringLiteral("Mail Boxes"));
  lbMailboxes->setObjectName(QStringLiteral("lbMailboxes"));
  auto *caption = new QLabel(QStringLiteral("&Mailboxes to check:"), this);
  caption->setBuddy(lbMailboxes);
  auto *buttons = new QDialogButtonBox(Qt::Vertical, this);
  QPushButton *add = buttons->addButton(QStringLiteral("&Add..."), QDialogButtonBox::ActionRole);
  add->setObjectName(QStringLiteral("btnAdd"));
  QPushButton *close = buttons->addButton(QDialogButtonBox::Close);
  close->setObjectName(QStringLiteral("btnClose"));
  connect(add, &QPushButton::clicked, this, &TdlgMailBoxes::btnAddClick);
  // The Close button has the reject role, so the box reports it through rejected and not accepted.
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto *row = new QHBoxLayout;
  row->addWidget(lbMailboxes, 1);
  row->addWidget(buttons);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(caption);
  layout->addLayout(row);
  resize(420, 260);
  refreshList();
}

void TdlgMailBoxes::refreshList()
{
  lbMailboxes->clear();
  lbMailboxes->addItems(m_engine.AccountNames());
}

void TdlgMailBoxes::btnAddClick()
{
  // The dialog opens without blocking and deletes itself on closing, so its values are read in the
  // accepted handler before anything else runs.
  auto *dialog = new TdlgMailbox(this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  connect(dialog, &QDialog::accepted, this, [this, dialog] {
    QString error;
    // An empty result means that the account was not added; the list then stays as it is and no
    // signal is sent.
    if (m_engine.AddAccount(dialog->Mailbox(), &error).isEmpty()) {
      QMessageBox::warning(this, QStringLiteral("Vantrel"), error);
      return;
    }
    refreshList();
    Q_EMIT AccountsChanged();
  });
  dialog->open();
}
