#pragma once

#include "rules/TRule.h"

#include <memory>
#include <vector>

// The user's rules in the order in which they run. Owns its rules; the rules dialog edits
// this same list in place.
class TRulesList
{
public:
  TRulesList();
  ~TRulesList();
  TRulesList(const TRulesList &) = delete;
  TRulesList &operator=(const TRulesList &) = delete;

  int Count() const { return int(m_rules.size()); }
  bool IsEmpty() const { return m_rules.empty(); }
  // The rule at index, or nullptr outside the list.
  TRule *Items(int index) const;
  int IndexOf(const TRule *rule) const;

  TRule *Add(std::unique_ptr<TRule> rule);
  TRule *Insert(int index, std::unique_ptr<TRule> rule);
  // Takes the rule out of the list and hands it to the caller.
  std::unique_ptr<TRule> Take(int index);
  void Delete(int index) { Take(index); }
  void Move(int from, int to);
  void Clear() { m_rules.clear(); }

  // By Order, ascending; rules with the same Order keep their relative order.
  void SortByOrder();

  auto begin() const { return m_rules.begin(); }
  auto end() const { return m_rules.end(); }

private:
  std::vector<std::unique_ptr<TRule>> m_rules;
};
