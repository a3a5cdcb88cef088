#pragma once

#include "store/TListEntry.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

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

// The size dialog's field: a decimal number from 0 to the largest 32-bit signed value;
// nothing for anything else (an empty field included).
std::optional<qint32> ParseSizeField(const QString &text);
// A size condition's value text: the number with the locale's thousands separators, a space
// and "KB".
QString SizeValueText(qint64 size);

// The keyword dialog's Find Next over the lines of the keyword box. A second search for the
// same text from the line of the previous hit starts one line further on.
class TKeywordSearch
{
public:
  struct THit {
    int Line = -1;
    int Column = 0;
    int Length = 0;
  };
  // Looks for text (letters A-Z in any case) from caretLine to the last line (down) or to
  // the first (up); Line -1 when it is not found.
  THit FindNext(const QStringList &lines, int caretLine, const QString &text, bool down);

private:
  int m_lastLine = -1;
  QString m_lastText;
};
