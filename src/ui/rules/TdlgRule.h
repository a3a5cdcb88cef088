#pragma once

#include "rules/RuleDescription.h"
#include "ui/rules/RuleDialogSupport.h"

#include <QDialog>

#include <memory>
#include <vector>

class TRule;
class TRulesList;
class TRuleDescriptionView;
class QListWidgetItem;

namespace Ui
{
class TdlgRule;
}

// "Rule properties": the condition types of one rule, its action, its name, and through the
// links of its description the and/or switch and each condition's value. It works on copies;
// the rule changes only on OK.
class TdlgRule : public QDialog
{
  Q_OBJECT
public:
  TdlgRule(TRuleDialogHooks hooks, QWidget *parent);
  ~TdlgRule() override;

  // Shows the rule; on OK its conditions, action, name and and/or switch are replaced (a
  // renamed rule loses its old file first) and true is returned. With rules, a name that
  // another rule of that list has (in any letter case) is refused.
  static bool EditRule(QWidget *parent, TRule &rule, const TRuleDialogHooks &hooks,
                       const TRulesList *rules = nullptr);

  // An empty dialog proposing name: on OK the new rule (Enabled) made from it, else none.
  static std::unique_ptr<TRule> NewRule(QWidget *parent, const QString &name,
                                        const TRuleDialogHooks &hooks,
                                        const TRulesList *rules = nullptr);

  void accept() override;

private:
  void load(TRule &rule);
  void fillRule(TRule &rule) const;
  void conditionToggled(QListWidgetItem *item);
  void linkClicked(const QString &text);
  void draw();
  void refreshOK();

  std::unique_ptr<Ui::TdlgRule> ui;
  TRuleDialogHooks m_hooks;
  TRuleDescriptionView *m_view;
  std::vector<TDispCondition> m_conditions;
  quint8 m_andOperation = 0;
  // The list whose other rules' names are taken, and the rule being edited.
  const TRulesList *m_rules = nullptr;
  const TRule *m_rule = nullptr;
};
