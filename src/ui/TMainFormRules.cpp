// The main window's part of the rules: the rules dialog and the four quick rule commands of
// the message list. The dialogs live in ui/rules; the lists and rules are the engine's.

#include "ui/TMainForm.h"

#include "ui_TMainForm.h"

#include "engine/core/TCheckEngine.h"
#include "ui/rules/RuleDialogSupport.h"
#include "ui/rules/TdlgAddSelected.h"
#include "ui/rules/TdlgAddSubject.h"
#include "ui/rules/TdlgRule.h"
#include "ui/rules/TdlgRules.h"

#include <QAction>

namespace
{

// These strings must match the object names that createListActions gives the actions, since the
// lookup is by name and the compiler can't catch a mismatch.
const char *const kRuleCommandNames[] = {"tbMarkSender", "tbMarkSubject", "tbAddSender",
                                         "tbAddSubject"};

} // namespace

// The callback captures this window, so the hooks must not be used after the window is gone.
TRuleDialogHooks TMainForm::ruleDialogHooks()
{
  TRuleDialogHooks hooks;
  hooks.OpenOptions = [this](int page) { OpenOptions(page); };
  return hooks;
}

// Must run after createListActions has made the four actions: the lookups find them as children of
// the window, and their results go to connect without a null check.
void TMainForm::connectRuleCommands()
{
  const auto action = [this](const char *name) {
    return findChild<QAction *>(QLatin1String(name));
  };
  connect(action("tbMarkSender"), &QAction::triggered, this, [this] { quickSenderCommand(true); });
  connect(action("tbAddSender"), &QAction::triggered, this, [this] { quickSenderCommand(false); });
  connect(action("tbMarkSubject"), &QAction::triggered, this,
          [this] { quickSubjectCommand(true); });
  connect(action("tbAddSubject"), &QAction::triggered, this,
          [this] { quickSubjectCommand(false); });
}

void TMainForm::refreshRuleCommands(bool selected)
{
  // A name with no matching action is skipped here, unlike in connectRuleCommands.
  for (const char *name : kRuleCommandNames)
    if (auto *action = findChild<QAction *>(QLatin1String(name)))
      action->setEnabled(selected);
}

void TMainForm::openRules()
{
  TdlgRules::Open(m_engine, ruleDialogHooks(), this);
}

void TMainForm::quickSenderCommand(bool blackList)
{
  const QStringList senders = m_engine.CollectSenders(selectedRows(), blackList);
  if (senders.isEmpty())
    return;
  // The marks of the Black List command stay, whatever the user answers here.
  TdlgAddSelected dialog(senders, blackList, this);
  if (dialog.exec() != QDialog::Accepted)
    return;
  const TAddressList list = blackList ? TAddressList::BlackList : TAddressList::WhiteList;
  m_engine.AddToList(dialog.Lines(), list);
  // Kept in a local because the lambda below holds it by reference while EnsureListRule runs.
  const TRuleDialogHooks hooks = ruleDialogHooks();
  // The rules are saved here only when EnsureListRule returns false; the apply step below follows
  // either way.
  if (!m_engine.EnsureListRule(list, [this, &hooks](TRule &rule) {
        return TdlgRule::EditRule(this, rule, hooks, &m_engine.RulesList());
      }))
    SaveRulesOrSay(m_engine, this);
  // The subject command passes its dialog's RuleToApply() where this one passes -1.
  ApplyRulesWithProgress(m_engine, this, -1, true);
}

void TMainForm::quickSubjectCommand(bool markMode)
{
  const QList<int> rows = selectedRows();
  if (rows.isEmpty())
    return;
  // selectedRows sorts ascending, so with rows 7, 3 and 5 selected the subject comes from row 3
  // and the others are ignored.
  const std::optional<QString> subject = m_engine.SubjectOf(rows.first());
  if (!subject)
    return;
  TdlgAddSubject dialog(m_engine.RulesList(), *subject,
                        markMode ? TdlgAddSubject::TMode::Mark : TdlgAddSubject::TMode::Add,
                        ruleDialogHooks(), this);
  // Cancelling leaves before both the save and the apply.
  if (dialog.exec() != QDialog::Accepted)
    return;
  SaveRulesOrSay(m_engine, this);
  ApplyRulesWithProgress(m_engine, this, dialog.RuleToApply(), true);
}
