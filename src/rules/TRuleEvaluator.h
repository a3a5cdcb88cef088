#pragma once

#include "rules/SplitAddress.h"
#include "store/TListEntry.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class TCondition;
class TMailItem;
class TMessageLists;
class TRule;
class TRulesList;
class TTables;

// What the rules need from the rest of the program besides the lists. Each may be left empty.
struct TRuleHooks {
  // A rule marked (true) or unmarked (false) the entry: its UIDL joins or leaves the marked
  // UIDLs of the entry's session.
  std::function<void(TMailItem &entry, bool marked)> MarkedUidlChanged;
  // The count of marked entries changed: the Erase Marked command may change state.
  std::function<void()> RefreshCommandStates;
  // ApplyRules over many messages: called once it has run for half a second, then about ten
  // times a second, and a last time with done == total.
  std::function<void(int done, int total)> Progress;
  // Asked right after each Progress report: true ends ApplyRules there (the messages done so
  // far keep their new kinds).
  std::function<bool()> StopRequested;
};

// Classifies message entries by the user's rules and the two address lists.
//
// Every enabled rule runs on every new message in list order; each rule that matches sets
// the kind (the last one wins), may mark or unmark the message for deletion (never against
// the user's own decision), and wraps the note: "Rule (Earlier rule (detail))".
class TRuleEvaluator
{
public:
  TRuleEvaluator(const TRulesList &rules, TTables &tables, TMessageLists &messages);
  ~TRuleEvaluator();
  TRuleEvaluator(const TRuleEvaluator &) = delete;
  TRuleEvaluator &operator=(const TRuleEvaluator &) = delete;

  TRuleHooks Hooks;

  // A new entry: kind Undecided, empty note, then every enabled rule.
  void EvaluateNewMessage(TMailItem &entry);
  // Runs the rules again over every shown message: every enabled rule when ruleIndex is
  // below 0, otherwise only that rule (enabled or not) with its newly added keywords.
  // skipMarked leaves the messages marked for deletion alone.
  void ApplyRules(int ruleIndex, bool skipMarked);
  bool ApplyRuleToMessage(const TRule &rule, TMailItem &entry, bool skipMarked, bool newOnly);
  bool RuleMatches(const TRule &rule, TMailItem &entry, bool newOnly);
  // Writes the matched value into the entry's Note while the Note is empty, even when the
  // condition ends up false (a "does not contain" keyword that is there).
  bool ConditionMatches(const TCondition &condition, TMailItem &entry, bool newOnly);

private:
  // What is known about the message being evaluated (see the source).
  struct Lookups;
  class LookupScope;

  QList<TListEntry> whiteListByEmail(const QString &address);
  std::optional<TListEntry> findByEmail(TAddressList list, const QString &email);
  std::optional<TListEntry> findByName(TAddressList list, const QString &name);

  const TSplitAddress &fromParts(const TMailItem &entry);
  const QStringList &recipients(const TMailItem &entry);
  const QString &lowerSubject(const TMailItem &entry);
  bool fromWhiteList(TMailItem &entry);
  bool fromBlackList(TMailItem &entry);
  bool toInList(const TCondition &condition, TMailItem &entry);
  bool subjectMatches(const TCondition &condition, TMailItem &entry, bool newOnly);
  bool sizeMatches(const TCondition &condition, TMailItem &entry);
  bool trustsFromLine(const TMailItem &entry);
  void setMarked(TMailItem &entry, bool marked);
  void applyToMessage(int ruleIndex, bool skipMarked, TMailItem &entry);

  const TRulesList &m_rules;
  TTables &m_tables;
  TMessageLists &m_messages;
  std::unique_ptr<Lookups> m_lookups;
};
