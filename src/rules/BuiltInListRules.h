#pragma once

class TRulesList;

// Gives an empty rule list the two rules that put the White List and the Black List to
// work: "The White List rule" (Good) and, after it, "The Black List rule" (Bad), so that a
// sender on both lists ends Bad. A list that holds any rule is left alone. True when the
// rules were added.
bool AddBuiltInListRules(TRulesList &rules);
