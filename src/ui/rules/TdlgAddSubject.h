#pragma once

#include "ui/rules/RuleDialogSupport.h"

#include <QDialog>

#include <memory>

class QListWidget;
class TRulesList;

namespace Ui
{
class TdlgAddSubject;
}

// "Add words from subject to the rule": the user picks word combinations of a subject and
// the rule they go to (or a new one). Mark mode offers the rules that find messages Bad, Add
// mode those that find them Good.
class TdlgAddSubject : public QDialog
{
  Q_OBJECT
public:
  enum class TMode { Mark, Add };

  TdlgAddSubject(TRulesList &rules, const QString &subject, TMode mode, TRuleDialogHooks hooks,
                 QWidget *parent);
  ~TdlgAddSubject() override;

  // After OK: the index of the rule that got the words (only its new words are to run again),
  // or -1 when a new rule was made (or offered and refused): then all enabled rules run.
  int RuleToApply() const { return m_ruleToApply; }

  // OK adds the words; with Shift held down the rule's properties are shown afterwards.
  void accept() override;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void moveLines(QListWidget *from, QListWidget *to);
  void refreshButtons();
  QStringList destinationLines() const;

  std::unique_ptr<Ui::TdlgAddSubject> ui;
  TRulesList &m_rules;
  TMode m_mode;
  TRuleDialogHooks m_hooks;
  int m_ruleToApply = -1;
  bool m_editing = false;
};
