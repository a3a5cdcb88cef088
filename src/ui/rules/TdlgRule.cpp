/*
 * Edits one rule through a working copy: m_conditions, m_andOperation and the name and action
 * fields take the changes, and fillRule writes them to the rule only after OK. EditRule fills the
 * copy through load, while NewRule starts without conditions. Ticking a condition or clicking a
 * link in the description changes the copy and calls draw, which renders it again and updates the
 * OK button. accept keeps the dialog open while the action or name is missing, or another rule has
 * the name.
 */
#include "ui/rules/TdlgRule.h"

#include "intl/MessageStrings.h"
#include "rules/RuleFiles.h"
#include "rules/TRule.h"
#include "rules/TRulesList.h"
#include "ui/HelpPages.h"
#include "ui/rules/OpenValueDialog.h"
#include "ui/rules/TRuleDescriptionView.h"
#include "ui/rules/TdlgAndOr.h"

#include "ui_TdlgRule.h"

#include <QSignalBlocker>

TdlgRule::TdlgRule(TRuleDialogHooks hooks, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TdlgRule>()), m_hooks(std::move(hooks))
{
  ui->setupUi(this);
  m_view = new TRuleDescriptionView(ui->reRule);
  const TDescriptionTexts texts = TDescriptionTexts::FromMessageStrings();
  for (int type = 0; type < 5; ++type) {
    auto *item = new QListWidgetItem(texts.Captions[type], ui->clbConditions);
    // The type travels with the item, so the handlers need not rely on its row.
    item->setData(Qt::UserRole, type);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
  }
  ui->clbConditions->setCurrentRow(0);
  for (const QString &action : texts.Actions)
    ui->cbAction->addItem(action);
  ui->cbAction->setCurrentIndex(0);
  // Connected after the boxes are filled, so that setting their first state does not run
  // conditionToggled.
  connect(ui->clbConditions, &QListWidget::itemChanged, this, &TdlgRule::conditionToggled);
  connect(m_view, &TRuleDescriptionView::LinkClicked, this, &TdlgRule::linkClicked);
  connect(ui->btnOK, &QPushButton::clicked, this, &TdlgRule::accept);
  connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(ui->btnHelp, &QPushButton::clicked, this,
          [this] { OpenHelpTopic(this, QStringLiteral("dlgMessageRules")); });
  CancelOnCtrlBreak(this);
  draw();
}

TdlgRule::~TdlgRule() = default;

bool TdlgRule::EditRule(QWidget *parent, TRule &rule, const TRuleDialogHooks &hooks,
                        const TRulesList *rules)
{
  TdlgRule dialog(hooks, parent);
  dialog.m_rules = rules;
  // Lets accept tell this rule from the others when it compares names.
  dialog.m_rule = &rule;
  dialog.load(rule);
  if (dialog.exec() != QDialog::Accepted)
    return false;
  dialog.fillRule(rule);
  return true;
}

std::unique_ptr<TRule> TdlgRule::NewRule(QWidget *parent, const QString &name,
                                         const TRuleDialogHooks &hooks, const TRulesList *rules)
{
  TdlgRule dialog(hooks, parent);
  dialog.m_rules = rules;
  dialog.ui->edtName->setText(name);
  // No box is ticked at this point, so OK stays disabled until the user picks a condition.
  if (dialog.exec() != QDialog::Accepted)
    return nullptr;
  auto rule = std::make_unique<TRule>();
  // With the name set beforehand, fillRule sees a rename only if the user changed the field.
  rule->Name = name;
  rule->Enabled = 1;
  dialog.fillRule(*rule);
  return rule;
}

void TdlgRule::load(TRule &rule)
{
  m_conditions.clear();
  for (const auto &condition : rule.Conditions())
    m_conditions.push_back(TDispCondition::From(*condition));
  // An action beyond the known ones leaves the box empty, and accept then asks for a choice.
  ui->cbAction->setCurrentIndex(rule.Action <= ActBadAndMark ? int(rule.Action) : -1);
  ui->edtName->setText(rule.Name);
  m_andOperation = rule.AndOperation;
  // A rule read from a file may hold a type twice; its box is checked once.
  const QSignalBlocker blocker(ui->clbConditions);
  for (int row = 0; row < ui->clbConditions->count(); ++row) {
    QListWidgetItem *item = ui->clbConditions->item(row);
    const int type = item->data(Qt::UserRole).toInt();
    const bool present =
        std::any_of(m_conditions.begin(), m_conditions.end(),
                    [type](const TDispCondition &c) { return c.CondType == type; });
    item->setCheckState(present ? Qt::Checked : Qt::Unchecked);
  }
  draw();
}

void TdlgRule::fillRule(TRule &rule) const
{
  rule.ClearConditions();
  for (const TDispCondition &shown : m_conditions)
    shown.CopyTo(*rule.AddCondition());
  // accept has ruled out -1, which would turn into 255 here.
  rule.Action = quint8(ui->cbAction->currentIndex());
  const QString name = ui->edtName->text();
  // The comparison heeds case, so going from "Spam" to "spam" is a rename too. The file is deleted
  // while the rule still has its old name.
  if (name != rule.Name) {
    // The new name means a new file; the rule list's save writes it.
    DeleteRuleFile(rule);
    rule.Name = name;
  }
  rule.AndOperation = m_andOperation;
}

void TdlgRule::conditionToggled(QListWidgetItem *item)
{
  const int type = item->data(Qt::UserRole).toInt();
  if (item->checkState() == Qt::Checked) {
    // A ticked type starts with fresh values at the end of the list; unticking and ticking it
    // again thus loses its value and moves it last.
    TDispCondition condition = TDispCondition::OfType(type);
    m_conditions.push_back(condition);
  } else {
    const auto first = std::find_if(m_conditions.begin(), m_conditions.end(),
                                    [type](const TDispCondition &c) { return c.CondType == type; });
    if (first != m_conditions.end())
      m_conditions.erase(first);
  }
  draw();
}

void TdlgRule::linkClicked(const QString &text)
{
  const TDescriptionTexts texts = TDescriptionTexts::FromMessageStrings();
  // A click is known by its text alone, so several conditions may match it; their dialogs then
  // open in turn. Each one edits its condition in place, which keeps the remaining indexes valid.
  const TClickTarget target = ResolveClick(text, m_conditions, texts);
  if (target.Conjunction)
    TdlgAndOr::Edit(this, m_andOperation);
  for (int index : target.Conditions)
    OpenValueDialog(this, m_conditions[size_t(index)], m_hooks);
  draw();
}

void TdlgRule::draw()
{
  m_view->Show(
      DrawRuleDescription(m_conditions, m_andOperation, TDescriptionTexts::FromMessageStrings()));
  refreshOK();
}

void TdlgRule::refreshOK()
{
  bool anyChecked = false;
  for (int row = 0; row < ui->clbConditions->count(); ++row)
    anyChecked |= ui->clbConditions->item(row)->checkState() == Qt::Checked;
  // A rule without conditions cannot be confirmed.
  ui->btnOK->setEnabled(anyChecked);
}

void TdlgRule::accept()
{
  const bool noName = ui->edtName->text().isEmpty();
  // The action comes first, and its message covers a missing name as well, so the user is told of
  // both at once.
  if (ui->cbAction->currentIndex() < 0) {
    ShowRuleWarning(this, MessageString(noName ? msgRuleNeedsActionAndName : msgRuleNeedsAction));
    ui->cbAction->setFocus();
    return;
  }
  if (noName) {
    ShowRuleWarning(this, MessageString(msgRuleNeedsName));
    ui->edtName->setFocus();
    return;
  }
  // Without a rule list, names are not compared.
  if (m_rules) {
    const QString name = ui->edtName->text();
    // The edited rule is skipped by address, or keeping its own name would be refused. Case is
    // ignored, so "spam" clashes with another rule's "Spam".
    for (const auto &other : *m_rules)
      if (other.get() != m_rule && other->Name.compare(name, Qt::CaseInsensitive) == 0) {
        ShowRuleWarning(this, QStringLiteral("There is a rule named \"%1\" already. Please "
                                             "enter another name.")
                                  .arg(other->Name));
        ui->edtName->setFocus();
        return;
      }
  }
  QDialog::accept();
}
