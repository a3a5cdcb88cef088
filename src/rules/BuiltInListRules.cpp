/*
 * Builds two enabled rules, each with a single From condition tied to an address list through
 * UseList, and adds them only while the rule list is empty.
 */
#include "rules/BuiltInListRules.h"

#include "intl/MessageStrings.h"
#include "rules/TRulesList.h"

namespace
{

// Row numbers passed to MessageString, so a rule takes its name and its condition text from the
// message table when it is made.
enum Row {
  RowWhiteListPeople = 71,
  RowBlackListPeople = 72,
  RowWhiteListRule = 80,
  RowBlackListRule = 81
};

std::unique_ptr<TRule> listRule(int nameRow, quint8 action, quint8 list, int valueRow)
{
  auto rule = std::make_unique<TRule>();
  rule->Name = MessageString(nameRow);
  rule->Action = action;
  rule->Enabled = 1;
  rule->AndOperation = 0;
  rule->Order = 0;
  TCondition *condition = rule->AddCondition();
  condition->CondType = CondFrom;
  condition->UseList = list;
  condition->Substrings = MessageString(valueRow);
  condition->bContains = 1;
  condition->bAnyone = 1;
  return rule;
}

} // namespace

bool AddBuiltInListRules(TRulesList &rules)
{
  if (!rules.IsEmpty())
    return false;
  rules.Add(listRule(RowWhiteListRule, ActGood, UseWhiteList, RowWhiteListPeople));
  rules.Add(listRule(RowBlackListRule, ActBad, UseBlackList, RowBlackListPeople));
  return true;
}
