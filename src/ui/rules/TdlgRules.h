#pragma once

#include "rules/RuleDescription.h"
#include "ui/rules/RuleDialogSupport.h"

#include <QDialog>

#include <memory>
#include <vector>

class QListWidgetItem;
class TCheckEngine;
class TRule;
class TRuleDescriptionView;

namespace Ui
{
class TdlgRules;
}

// "Message Rules": the rules in the order they run, with their check marks (Enabled) and the
// description of the selected one. It changes the engine's rule list at once; there is no
// Cancel. Open it through Open, which saves the rules when it closes.
class TdlgRules : public QDialog
{
  Q_OBJECT
public:
  TdlgRules(TCheckEngine &engine, TRuleDialogHooks hooks, QWidget *parent);
  ~TdlgRules() override;

  // Shows the one rules dialog (a second request while it is open does nothing), then saves
  // every rule; where a file cannot be written the user is told and that file stays as it was.
  static void Open(TCheckEngine &engine, const TRuleDialogHooks &hooks, QWidget *parent);
  // The open rules dialog, if any.
  static TdlgRules *Current();

  void done(int result) override;

private:
  TRule *ruleAt(int row) const;
  void fillList(int selectRow);
  void ruleSelected(int row);
  void takeCheckMark(int row);
  void drawCurrent();
  void linkClicked(const QString &text);
  void newClick();
  void modifyClick();
  void removeClick();
  void applyClick();
  void moveClick(int step);
  void optimizeClick();

  std::unique_ptr<Ui::TdlgRules> ui;
  TCheckEngine &m_engine;
  TRuleDialogHooks m_hooks;
  TRuleDescriptionView *m_view;
  TRule *m_current = nullptr;
  // Display copies of the current rule's conditions, for its description and its links.
  std::vector<TDispCondition> m_conditions;
};
