/*
 * Shows the engine's rule list and edits it in place: what the user ticks, moves, edits, adds or
 * removes goes into the live list. Each row holds a raw pointer to its rule, so a change of order
 * or length is followed by fillList or by taking the row out. Selecting a row makes its rule
 * current and copies its conditions; the description and its links work on those copies, and
 * accepted values are written back through Source. Check marks stay in the widget until
 * takeCheckMark moves them to Enabled, at the latest in done, before Open saves.
 */
#include "ui/rules/TdlgRules.h"

#include "engine/core/TCheckEngine.h"
#include "intl/MessageStrings.h"
#include "rules/RuleCommands.h"
#include "rules/RuleFiles.h"
#include "ui/HelpPages.h"
#include "ui/rules/OpenValueDialog.h"
#include "ui/rules/TRuleDescriptionView.h"
#include "ui/rules/TdlgAndOr.h"
#include "ui/rules/TdlgRule.h"

#include "ui_TdlgRules.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>

namespace
{

// Becomes null by itself when the dialog is destroyed, so Open never has to reset it although the
// dialog lives on its stack.
QPointer<TdlgRules> OpenRulesDialog;

} // namespace

TdlgRules::TdlgRules(TCheckEngine &engine, TRuleDialogHooks hooks, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TdlgRules>()), m_engine(engine),
      m_hooks(std::move(hooks))
{
  ui->setupUi(this);
  m_view = new TRuleDescriptionView(ui->reRule);
  connect(ui->clbRules, &QListWidget::currentRowChanged, this, &TdlgRules::ruleSelected);
  connect(ui->clbRules, &QListWidget::itemDoubleClicked, this, &TdlgRules::modifyClick);
  connect(m_view, &TRuleDescriptionView::LinkClicked, this, &TdlgRules::linkClicked);
  connect(ui->btnNew, &QPushButton::clicked, this, &TdlgRules::newClick);
  connect(ui->btnModify, &QPushButton::clicked, this, &TdlgRules::modifyClick);
  connect(ui->btnRemove, &QPushButton::clicked, this, &TdlgRules::removeClick);
  connect(ui->btnApply, &QPushButton::clicked, this, &TdlgRules::applyClick);
  connect(ui->btnUp, &QPushButton::clicked, this, [this] { moveClick(-1); });
  connect(ui->btnDown, &QPushButton::clicked, this, [this] { moveClick(1); });
  connect(ui->lblOptimize, &QLabel::linkActivated, this, &TdlgRules::optimizeClick);
  connect(ui->btnOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(ui->btnHelp, &QPushButton::clicked, this,
          [this] { OpenHelpTopic(this, QStringLiteral("dlgMessageRules")); });
  CancelOnCtrlBreak(this);
  // Comes last because selecting the first row runs ruleSelected through the connection above, and
  // that draws into m_view.
  fillList(0);
}

TdlgRules::~TdlgRules() = default;

TdlgRules *TdlgRules::Current()
{
  return OpenRulesDialog;
}

void TdlgRules::Open(TCheckEngine &engine, const TRuleDialogHooks &hooks, QWidget *parent)
{
  // exec runs its own event loop, so a second request can arrive while the first call is still in
  // here.
  if (OpenRulesDialog)
    return;
  {
    // The inner block destroys the dialog before the rules are saved. By then done has written
    // check marks and places into the rules.
    TdlgRules dialog(engine, hooks, parent);
    OpenRulesDialog = &dialog;
    dialog.exec();
  }
  SaveRulesOrSay(engine, parent);
}

// A row outside the list has no item and gives nullptr. Callers rely on this for -1 (nothing
// selected) and for a step past either end.
TRule *TdlgRules::ruleAt(int row) const
{
  const QListWidgetItem *item = ui->clbRules->item(row);
  return item ? static_cast<TRule *>(item->data(Qt::UserRole).value<void *>()) : nullptr;
}

void TdlgRules::fillList(int selectRow)
{
  ui->clbRules->clear();
  for (const auto &rule : m_engine.RulesList()) {
    auto *item = new QListWidgetItem(rule->Name, ui->clbRules);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(rule->Enabled != 0 ? Qt::Checked : Qt::Unchecked);
    item->setData(Qt::UserRole, QVariant::fromValue(static_cast<void *>(rule.get())));
  }
  // The wanted row is clamped: row 5 in a list of three selects row 2. An empty list has no row to
  // select, so the current rule and the description are cleared by a direct call.
  if (ui->clbRules->count() > 0)
    ui->clbRules->setCurrentRow(qBound(0, selectRow, ui->clbRules->count() - 1));
  else
    ruleSelected(-1);
}

void TdlgRules::takeCheckMark(int row)
{
  if (TRule *rule = ruleAt(row))
    rule->Enabled = ui->clbRules->item(row)->checkState() == Qt::Checked ? 1 : 0;
}

// With three rows, row 0 enables Down alone and row 2 Up alone; row -1 has no rule and disables
// both.
void TdlgRules::ruleSelected(int row)
{
  m_current = ruleAt(row);
  takeCheckMark(row);
  const int count = ui->clbRules->count();
  ui->btnUp->setEnabled(m_current && row > 0);
  ui->btnDown->setEnabled(m_current && row < count - 1);
  drawCurrent();
}

// The copies are rebuilt together with the text, because linkClicked uses indices into
// m_conditions that must match what is drawn.
void TdlgRules::drawCurrent()
{
  m_conditions.clear();
  if (!m_current) {
    m_view->Clear();
    return;
  }
  for (const auto &condition : m_current->Conditions())
    m_conditions.push_back(TDispCondition::From(*condition));
  m_view->Show(DrawRuleDescription(m_conditions, m_current->AndOperation,
                                   TDescriptionTexts::FromMessageStrings()));
}

void TdlgRules::linkClicked(const QString &text)
{
  if (!m_current)
    return;
  const TClickTarget target =
      ResolveClick(text, m_conditions, TDescriptionTexts::FromMessageStrings());
  if (target.Conjunction)
    TdlgAndOr::Edit(this, m_current->AndOperation);
  // A dialog changes just the display copy; CopyTo then carries an accepted value into the rule's
  // own condition. The copies are not rebuilt until the loop is over, so the indices stay valid.
  for (int index : target.Conditions) {
    TDispCondition &shown = m_conditions[size_t(index)];
    if (OpenValueDialog(this, shown, m_hooks) && shown.Source)
      shown.CopyTo(*shown.Source);
  }
  drawCurrent();
}

void TdlgRules::newClick()
{
  TRulesList &rules = m_engine.RulesList();
  std::unique_ptr<TRule> rule = TdlgRule::NewRule(this, NewRuleName(rules), m_hooks, &rules);
  if (!rule)
    return;
  rules.Add(std::move(rule));
  // The row to select is Count() - 1, the end of the list, where the added rule is expected.
  fillList(rules.Count() - 1);
}

void TdlgRules::modifyClick()
{
  const int row = ui->clbRules->currentRow();
  TRule *rule = ruleAt(row);
  if (!rule || !TdlgRule::EditRule(this, *rule, m_hooks, &m_engine.RulesList()))
    return;
  // Rebuilding the rows shows a changed name, and the same row is selected again.
  fillList(row);
}

void TdlgRules::removeClick()
{
  const int row = ui->clbRules->currentRow();
  TRule *rule = ruleAt(row);
  if (!rule || !AskConfirmation(this, MessageStringLines(msgRemoveRuleQuestion)))
    return;
  // The item goes first: taking it selects another rule, and this one must still exist then.
  delete ui->clbRules->takeItem(row);
  TRulesList &rules = m_engine.RulesList();
  // The file is deleted while the rule can still be read; after Delete the pointer must not be
  // used.
  DeleteRuleFile(*rule);
  rules.Delete(rules.IndexOf(rule));
  m_current = nullptr;
  m_conditions.clear();
  m_view->Clear();
}

void TdlgRules::applyClick()
{
  ApplyRulesWithProgress(m_engine, this, -1, false);
}

void TdlgRules::moveClick(int step)
{
  const int row = ui->clbRules->currentRow();
  const int target = row + step;
  if (!ruleAt(row) || !ruleAt(target))
    return;
  // fillList sets the marks from Enabled, so the marks of both rows are written back before the
  // rows are rebuilt.
  takeCheckMark(row);
  takeCheckMark(target);
  m_engine.RulesList().Move(row, target);
  fillList(target);
}

void TdlgRules::optimizeClick()
{
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const TOptimizeCount count = OptimizeKeywordsLists(m_engine.RulesList());
  QApplication::restoreOverrideCursor();
  QString text = MessageStringLines(msgOptimizationDone);
  // With 120 keywords before and 90 after, the three places receive 30, 120 and 90.
  text.replace(QStringLiteral("%1"), QString::number(count.Before - count.After))
      .replace(QStringLiteral("%2"), QString::number(count.Before))
      .replace(QStringLiteral("%3"), QString::number(count.After));
  // The optimisation may have changed the current rule's keywords, so its copies are taken anew
  // before the message box waits for the user.
  drawCurrent();
  QMessageBox::information(this, QStringLiteral("Vantrel"), text);
}

void TdlgRules::done(int result)
{
  // Check marks and places are taken over however the dialog is closed.
  for (int row = 0; row < ui->clbRules->count(); ++row) {
    takeCheckMark(row);
    // Order becomes the row number counted from 0, so it follows the sequence on screen.
    if (TRule *rule = ruleAt(row))
      rule->Order = row;
  }
  QDialog::done(result);
}
