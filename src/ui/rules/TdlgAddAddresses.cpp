/*
 * Lets the user type address lines into a memo and hands them back unchecked, so the caller gets
 * whatever was typed.
 */
#include "ui/rules/TdlgAddAddresses.h"

#include "ui/rules/RuleDialogSupport.h"

#include "ui_TdlgAddAddresses.h"

TdlgAddAddresses::TdlgAddAddresses(QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TdlgAddAddresses>())
{
  ui->setupUi(this);
  connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
  CancelOnCtrlBreak(this);
}

TdlgAddAddresses::~TdlgAddAddresses() = default;

QStringList TdlgAddAddresses::Lines() const
{
  QStringList lines = ui->mAddresses->toPlainText().split(u'\n');
  // Trimming serves the test alone; a line that is kept still has its outer spaces.
  lines.removeIf([](const QString &line) { return line.trimmed().isEmpty(); });
  return lines;
}
