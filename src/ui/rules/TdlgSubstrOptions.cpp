/*
 * Lets the user choose between present and absent and between any one and all keywords, with a
 * preview of the resulting sentence. The choices go into a private copy of the condition, so the
 * caller's condition stays untouched until it reads Contains and Anyone.
 */
#include "ui/rules/TdlgSubstrOptions.h"

#include "ui/rules/RuleDialogSupport.h"

#include "ui_TdlgSubstrOptions.h"

TdlgSubstrOptions::TdlgSubstrOptions(const TDispCondition &condition, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TdlgSubstrOptions>()), m_condition(condition)
{
  ui->setupUi(this);
  (condition.bContains != 0 ? ui->rbContains : ui->rbDoesNotContain)->setChecked(true);
  (condition.bAnyone != 0 ? ui->rbAnyone : ui->rbAll)->setChecked(true);
  // clicked reacts to the user and not to setChecked, so the constructor draws the first preview
  // itself.
  for (QRadioButton *radio : {ui->rbContains, ui->rbDoesNotContain, ui->rbAnyone, ui->rbAll})
    connect(radio, &QRadioButton::clicked, this, &TdlgSubstrOptions::drawPreview);
  connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
  CancelOnCtrlBreak(this);
  drawPreview();
}

TdlgSubstrOptions::~TdlgSubstrOptions() = default;

quint8 TdlgSubstrOptions::Contains() const
{
  return ui->rbContains->isChecked() ? 1 : 0;
}

quint8 TdlgSubstrOptions::Anyone() const
{
  return ui->rbAnyone->isChecked() ? 1 : 0;
}

void TdlgSubstrOptions::drawPreview()
{
  // Both options are read from the buttons on each click, so the sentence fits whichever pair was
  // changed.
  m_condition.bContains = Contains();
  m_condition.bAnyone = Anyone();
  ui->mRule->setPlainText(KeywordSentence(m_condition, TDescriptionTexts::FromMessageStrings()));
}
