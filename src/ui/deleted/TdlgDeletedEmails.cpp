#include "ui/deleted/TdlgDeletedEmails.h"

#include <QLabel>
#include <QVBoxLayout>

TdlgDeletedEmails::TdlgDeletedEmails(TCheckEngine &engine, QWidget *parent) : QDialog(parent)
{
  Q_UNUSED(engine);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(tr("The deleted e-mails log is not available yet."), this));
}

TdlgDeletedEmails::~TdlgDeletedEmails() = default;
