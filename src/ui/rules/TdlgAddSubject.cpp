/*
 * Moves word combinations of a subject between a source and a destination list, and on OK gives
 * the destination lines to a rule. The constructor fills both lists and the rule box; moveLines
 * then shifts items, and refreshButtons derives the state of the buttons from the selections, the
 * destination's content and m_editing. accept either extends the chosen rule or has a new one
 * confirmed in the rule dialog, and leaves in m_ruleToApply what the caller should run.
 */
#include "ui/rules/TdlgAddSubject.h"

#include "intl/MessageStrings.h"
#include "rules/RuleCommands.h"
#include "rules/TRulesList.h"
#include "ui/intl/Language.h"
#include "ui/rules/TdlgRule.h"

#include "ui_TdlgAddSubject.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QEvent>

namespace
{

// Stored as the data of the last entry in the rule box, where the other entries store a rule's
// index, so it must stay outside the range of indexes.
constexpr int kCreateNewRule = -1;

void AddEditableLine(QListWidget *list, const QString &text)
{
  auto *item = new QListWidgetItem(text, list);
  item->setFlags(item->flags() | Qt::ItemIsEditable);
}

bool HasSubjectCondition(const TRule &rule)
{
  for (const auto &condition : rule.Conditions())
    if (condition->CondType == CondSubject)
      return true;
  return false;
}

} // namespace

TdlgAddSubject::TdlgAddSubject(TRulesList &rules, const QString &subject, TMode mode,
                               TRuleDialogHooks hooks, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TdlgAddSubject>()), m_rules(rules), m_mode(mode),
      m_hooks(std::move(hooks))
{
  ui->setupUi(this);
  // Filled in at run time.
  MarkNotTranslated(ui->cbRule);
  const QStringList combinations = SubjectWordCombinations(subject);
  // A single combination leaves nothing to choose, so it starts in the destination and OK is
  // enabled at once.
  QListWidget *start = combinations.size() == 1 ? ui->lvDestination : ui->lvSource;
  for (const QString &combination : combinations)
    AddEditableLine(start, combination);
  start->setCurrentRow(0);

  int selected = -1;
  for (int i = 0; i < rules.Count(); ++i) {
    const TRule &rule = *rules.Items(i);
    const bool offered = mode == TMode::Mark
                             ? (rule.Action == ActBad || rule.Action == ActBadAndMark)
                             : rule.Action == ActGood;
    if (!offered)
      continue;
    // The index goes along as data because skipped rules make rows and indexes differ. In Mark
    // mode, with rules 1 and 3 of four finding messages Bad, rows 0 and 1 hold 1 and 3, and row 2
    // is the entry for a new rule.
    ui->cbRule->addItem(rule.Name, i);
    if (selected < 0 && HasSubjectCondition(rule))
      selected = ui->cbRule->count() - 1;
  }
  ui->cbRule->addItem(MessageString(msgCreateNewRule), kCreateNewRule);
  // Prefers the first offered rule that already has a subject condition. Without one, row 0 is the
  // first offered rule, or the entry for a new rule when none is offered.
  ui->cbRule->setCurrentIndex(qMax(0, selected));

  for (QListWidget *list : {ui->lvSource, ui->lvDestination}) {
    list->installEventFilter(this);
    list->viewport()->installEventFilter(this);
    connect(list, &QListWidget::itemSelectionChanged, this, &TdlgAddSubject::refreshButtons);
    connect(list->itemDelegate(), &QAbstractItemDelegate::closeEditor, this, [this] {
      m_editing = false;
      refreshButtons();
    });
  }
  connect(ui->lvSource, &QListWidget::itemDoubleClicked, this,
          [this] { moveLines(ui->lvSource, ui->lvDestination); });
  connect(ui->lvDestination, &QListWidget::itemDoubleClicked, this,
          [this] { moveLines(ui->lvDestination, ui->lvSource); });
  connect(ui->btnAdd, &QPushButton::clicked, this,
          [this] { moveLines(ui->lvSource, ui->lvDestination); });
  connect(ui->btnRemove, &QPushButton::clicked, this,
          [this] { moveLines(ui->lvDestination, ui->lvSource); });
  connect(ui->cbRule, &QComboBox::currentIndexChanged, this, &TdlgAddSubject::refreshButtons);
  connect(ui->btnClose, &QPushButton::clicked, this, &TdlgAddSubject::accept);
  connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  CancelOnCtrlBreak(this);
  refreshButtons();
  start->setFocus();
}

TdlgAddSubject::~TdlgAddSubject() = default;

bool TdlgAddSubject::eventFilter(QObject *watched, QEvent *event)
{
  // Entering the list by keyboard selects its first line, so that Remove has something to act on.
  if (event->type() == QEvent::FocusIn && watched == ui->lvDestination &&
      ui->lvDestination->selectedItems().isEmpty() && ui->lvDestination->count() > 0)
    ui->lvDestination->setCurrentRow(0);
  // An editor (F2) opening is a child added to a list's viewport.
  if (event->type() == QEvent::ChildAdded &&
      (watched == ui->lvSource->viewport() || watched == ui->lvDestination->viewport())) {
    m_editing = true;
    refreshButtons();
  }
  return QDialog::eventFilter(watched, event);
}

void TdlgAddSubject::moveLines(QListWidget *from, QListWidget *to)
{
  const QList<QListWidgetItem *> selected = from->selectedItems();
  if (selected.isEmpty())
    return;
  // The selection comes in no promised order; sorting by row keeps the lines in the order they
  // had.
  QList<QListWidgetItem *> ordered = selected;
  std::sort(ordered.begin(), ordered.end(),
            [from](auto *a, auto *b) { return from->row(a) < from->row(b); });
  // Leaves only the moved lines selected, so the opposite button can take the same ones back.
  to->clearSelection();
  for (QListWidgetItem *item : ordered) {
    // An item can belong to one list only, so it is taken out before it is added. Its row is
    // looked up each time because earlier removals shift it: of rows 1 and 3, the second is at row
    // 2 once the first is gone.
    from->takeItem(from->row(item));
    to->addItem(item);
    item->setSelected(true);
  }
  refreshButtons();
}

void TdlgAddSubject::refreshButtons()
{
  const bool sourceSelected = !ui->lvSource->selectedItems().isEmpty();
  const bool haveLines = ui->lvDestination->count() > 0;
  ui->btnAdd->setEnabled(!m_editing && sourceSelected);
  ui->btnRemove->setEnabled(!m_editing && !ui->lvDestination->selectedItems().isEmpty());
  ui->btnClose->setEnabled(!m_editing && haveLines);
  ui->btnCancel->setEnabled(!m_editing);
  // Enter moves the selected source lines while there are some, and presses OK otherwise.
  ui->btnAdd->setDefault(sourceSelected);
  ui->btnClose->setDefault(!sourceSelected);
  ui->lbHint->setVisible(ui->cbRule->currentData().toInt() != kCreateNewRule);
}

QStringList TdlgAddSubject::destinationLines() const
{
  QStringList lines;
  for (int row = 0; row < ui->lvDestination->count(); ++row)
    lines << ui->lvDestination->item(row)->text();
  return lines;
}

void TdlgAddSubject::accept()
{
  const QStringList lines = destinationLines();
  // Enter can get here without the button, so the conditions that enable it are tested again.
  if (lines.isEmpty() || m_editing)
    return;
  const bool shift = QApplication::keyboardModifiers().testFlag(Qt::ShiftModifier);
  const int ruleIndex = ui->cbRule->currentData().toInt();
  // Hides this dialog, but exec() returns only after this method does, so m_ruleToApply is set
  // before the caller reads it. The rule dialog takes the parent window as its own because this
  // one is no longer visible.
  QDialog::accept();
  // The entry for a new rule stores -1, for which Items has to give null to reach the part below.
  if (TRule *rule = m_rules.Items(ruleIndex)) {
    AddKeywordsToRule(*rule, lines);
    m_ruleToApply = ruleIndex;
    // The words stay added whatever the user does with the properties.
    if (shift)
      TdlgRule::EditRule(parentWidget(), *rule, m_hooks, &m_rules);
    return;
  }
  m_ruleToApply = -1;
  std::unique_ptr<TRule> rule =
      MakeKeywordRule(m_rules, lines, m_mode == TMode::Mark ? ActBad : ActGood);
  // The list takes ownership only after OK; a refused rule is freed here.
  if (TdlgRule::EditRule(parentWidget(), *rule, m_hooks, &m_rules))
    m_rules.Add(std::move(rule));
}
