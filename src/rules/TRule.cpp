/*
 * Manages the conditions a rule owns; a pointer handed out stays valid until that condition is
 * deleted or the rule is cleared or destroyed.
 */
#include "rules/TRule.h"

TRule::TRule() = default;
TRule::~TRule() = default;

TCondition *TRule::Condition(int index) const
{
  if (index < 0 || index >= ConditionCount())
    return nullptr;
  return m_conditions[size_t(index)].get();
}

TCondition *TRule::AddCondition()
{
  AddCondition(std::make_unique<TCondition>());
  return m_conditions.back().get();
}

void TRule::AddCondition(std::unique_ptr<TCondition> condition)
{
  // The condition must not be null.
  condition->Rule = this;
  m_conditions.push_back(std::move(condition));
}

void TRule::DeleteCondition(int index)
{
  if (index >= 0 && index < ConditionCount())
    m_conditions.erase(m_conditions.begin() + index);
}
