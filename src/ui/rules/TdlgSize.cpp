/*
 * Edits the size limit of one condition, starting from its present value. Each change of the text
 * is parsed: text that is no valid size disables OK and brings up one warning at a time. The
 * caller takes the result over with ApplyTo.
 */
#include "ui/rules/TdlgSize.h"

#include "intl/MessageStrings.h"
#include "rules/RuleCommands.h"
#include "ui/rules/RuleDialogSupport.h"

#include "ui_TdlgSize.h"

#include <QMessageBox>
#include <QPushButton>

TdlgSize::TdlgSize(const TDispCondition &condition, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TdlgSize>())
{
  ui->setupUi(this);
  // Condition type 4 gets the "less" label, and every other type the "more" label.
  const bool more = condition.CondType != 4;
  ui->lbMore->setVisible(more);
  ui->lbLess->setVisible(!more);
  ui->edtSize->setText(QString::number(condition.Size));
  ui->edtSize->selectAll();
  // Connected after the field is filled, so the starting value cannot raise the warning.
  connect(ui->edtSize, &QLineEdit::textChanged, this, &TdlgSize::sizeChanged);
  connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
  CancelOnCtrlBreak(this);
}

TdlgSize::~TdlgSize() = default;

void TdlgSize::sizeChanged(const QString &text)
{
  const bool valid = ParseSizeField(text).has_value();
  ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(valid);
  if (valid || m_warning)
    return;
  // Shown without waiting for it, so the user can go on typing once it is closed.
  m_warning = new QMessageBox(QMessageBox::Critical, MessageString(msgWarning),
                              MessageString(msgEnterNumber), QMessageBox::Ok, this);
  m_warning->setObjectName(QStringLiteral("SizeWarning"));
  // Closing the box deletes it, which empties m_warning and lets a later wrong entry warn again.
  m_warning->setAttribute(Qt::WA_DeleteOnClose);
  m_warning->open();
}

void TdlgSize::ApplyTo(TDispCondition &condition) const
{
  // Text that does not parse counts as 0. Value is derived from Size here so that the two agree.
  condition.Size = ParseSizeField(ui->edtSize->text()).value_or(0);
  condition.Value = SizeValueText(condition.Size);
}
