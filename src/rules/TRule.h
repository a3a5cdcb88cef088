#pragma once

#include "rules/TCondition.h"

#include <QString>

#include <memory>
#include <vector>

// What a matching rule does to a message (stored in rule files).
enum TRuleAction : quint8 {
  ActGood = 0,       // kind Good
  ActBad = 1,        // kind Bad
  ActBadAndMark = 2, // kind Bad, and marked for deletion unless the user decided the mark
};

// A named set of conditions joined by "and" or "or", with one action. Owned by the rule
// list; owns its conditions.
class TRule
{
public:
  TRule();
  ~TRule();
  TRule(const TRule &) = delete;
  TRule &operator=(const TRule &) = delete;

  quint8 Action = ActGood;
  quint8 Enabled = 0;
  QString Name;
  quint8 AndOperation = 0;
  // The file the rule was last read from or written to; empty until then.
  QString FileName;
  qint32 Order = 0;

  const std::vector<std::unique_ptr<TCondition>> &Conditions() const { return m_conditions; }
  int ConditionCount() const { return int(m_conditions.size()); }
  TCondition *Condition(int index) const;

  // Appends a new, empty condition that already knows its rule.
  TCondition *AddCondition();
  void AddCondition(std::unique_ptr<TCondition> condition);
  void DeleteCondition(int index);
  void ClearConditions() { m_conditions.clear(); }

private:
  std::vector<std::unique_ptr<TCondition>> m_conditions;
};
