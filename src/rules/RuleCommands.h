#pragma once

#include "store/TListEntry.h"

#include <QString>
#include <QStringList>

#include <memory>

class TRule;
class TRulesList;
class TTables;

// The widget-free parts of the rule dialogs and the quick rule commands.

// The name proposed for a new rule: "Rule #" and the number of rules plus one.
QString NewRuleName(const TRulesList &rules);

// The texts a subject offers for a keyword list: the whole subject, every word and every pair
// of neighbouring words, without duplicates (ignoring case), longest first.
QStringList SubjectWordCombinations(const QString &subject);

// Adds "Name <Email>" lines to an address list; lines already there (same address and name,
// ignoring case) are skipped. A sender going to the Black List leaves the White List.
// Returns how many entries were added.
int AddToList(TTables &tables, const QStringList &lines, TAddressList list);

// Whether some condition of some rule tests the From line against the list.
bool HasListRule(const TRulesList &rules, TAddressList list);
// The rule offered when no rule tests the From line against the list.
std::unique_ptr<TRule> MakeListRule(const TRulesList &rules, TAddressList list);

// Keyword lists without blank lines and without lines that contain a longer-than-three
// character line of the same list, sorted ignoring case.
struct TOptimizeCount {
  int Before = 0;
  int After = 0;
};
TOptimizeCount OptimizeKeywordsLists(TRulesList &rules);

// Appends keywords to a rule's first Subject condition (or a new one); that condition's
// NewCount becomes the number of lines added.
void AddKeywordsToRule(TRule &rule, const QStringList &lines);
// A new enabled rule holding one Subject condition with the keywords.
std::unique_ptr<TRule> MakeKeywordRule(const TRulesList &rules, const QStringList &lines,
                                       quint8 action);
