/*
 * Edits the running order by moving owning pointers, so a rule keeps its address wherever it
 * stands in the list, until it is deleted or cleared.
 */
#include "rules/TRulesList.h"

#include <algorithm>

TRulesList::TRulesList() = default;
TRulesList::~TRulesList() = default;

TRule *TRulesList::Items(int index) const
{
  if (index < 0 || index >= Count())
    return nullptr;
  return m_rules[size_t(index)].get();
}

int TRulesList::IndexOf(const TRule *rule) const
{
  for (int i = 0; i < Count(); ++i)
    if (m_rules[size_t(i)].get() == rule)
      return i;
  return -1;
}

TRule *TRulesList::Add(std::unique_ptr<TRule> rule)
{
  m_rules.push_back(std::move(rule));
  return m_rules.back().get();
}

TRule *TRulesList::Insert(int index, std::unique_ptr<TRule> rule)
{
  // A negative index inserts at the front, one past the end appends.
  index = std::clamp(index, 0, Count());
  return m_rules.insert(m_rules.begin() + index, std::move(rule))->get();
}

std::unique_ptr<TRule> TRulesList::Take(int index)
{
  if (index < 0 || index >= Count())
    return nullptr;
  std::unique_ptr<TRule> rule = std::move(m_rules[size_t(index)]);
  m_rules.erase(m_rules.begin() + index);
  return rule;
}

void TRulesList::Move(int from, int to)
{
  if (from < 0 || from >= Count() || to < 0 || to >= Count() || from == to)
    return;
  std::unique_ptr<TRule> rule = Take(from);
  // The target counts after the removal: moving 0 to 2 in A, B, C leaves B, C, and inserting at 2
  // gives B, C, A.
  m_rules.insert(m_rules.begin() + to, std::move(rule));
}

void TRulesList::SortByOrder()
{
  std::stable_sort(m_rules.begin(), m_rules.end(),
                   [](const auto &a, const auto &b) { return a->Order < b->Order; });
}
