/*
 * Shows a rule's conjunction as two radio buttons and reads it back as 1 or 0; Edit runs the
 * dialog and leaves its argument untouched on cancel.
 */
#include "ui/rules/TdlgAndOr.h"

#include "ui/rules/RuleDialogSupport.h"

#include "ui_TdlgAndOr.h"

// Any nonzero value selects And, so a 2 comes back as 1.
TdlgAndOr::TdlgAndOr(quint8 andOperation, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TdlgAndOr>())
{
  ui->setupUi(this);
  (andOperation != 0 ? ui->rbAnd : ui->rbOr)->setChecked(true);
  connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
  CancelOnCtrlBreak(this);
}

TdlgAndOr::~TdlgAndOr() = default;

quint8 TdlgAndOr::AndOperation() const
{
  return ui->rbAnd->isChecked() ? 1 : 0;
}

bool TdlgAndOr::Edit(QWidget *parent, quint8 &andOperation)
{
  TdlgAndOr dialog(andOperation, parent);
  if (dialog.exec() != QDialog::Accepted)
    return false;
  andOperation = dialog.AndOperation();
  return true;
}
