/*
 * Links the engine to its rules, address lists and shown messages. A rule pass lends the evaluator
 * temporary hooks; a list without a rule gets one only after a question and an edit. Collecting
 * senders can also mark their messages, which, like a rule pass, ends by updating the command
 * states.
 */
#include "engine/core/TCheckEngine.h"

#include "engine/TPOP3Thread.h"
#include "intl/MessageStrings.h"
#include "message/TMailItem.h"
#include "rules/RuleCommands.h"
#include "rules/RuleFiles.h"

#include <algorithm>

bool TCheckEngine::SaveRules()
{
  return SaveRulesList(Rules, RulesFolder(m_applicationDataFolder));
}

void TCheckEngine::ApplyRules(int ruleIndex, bool skipMarked,
                              const std::function<bool(int, int)> &progress)
{
  bool stop = false;
  if (progress) {
    // A false from progress sets stop, which StopRequested hands back to the evaluator. Both
    // lambdas refer to this local, so they are cleared before it goes out of scope.
    Evaluator.Hooks.Progress = [&](int done, int total) { stop = !progress(done, total); };
    Evaluator.Hooks.StopRequested = [&] { return stop; };
  }
  Evaluator.ApplyRules(ruleIndex, skipMarked);
  Evaluator.Hooks.Progress = nullptr;
  Evaluator.Hooks.StopRequested = nullptr;
  UpdateCommandStates();
  ScheduleStatusBar();
}

int TCheckEngine::AddToList(const QStringList &lines, TAddressList list)
{
  return ::AddToList(Tables, lines, list);
}

bool TCheckEngine::EnsureListRule(TAddressList list, const std::function<bool(TRule &)> &editRule)
{
  if (HasListRule(Rules, list))
    return true;
  const QString listName =
      MessageString(list == TAddressList::WhiteList ? msgWhiteList : msgBlackList);
  const QString question =
      MessageStringLines(msgCreateListRuleQuestion).replace(QStringLiteral("%1"), listName);
  if (Ask(QStringLiteral("Vantrel: ") + MessageString(msgConfirmation), question)) {
    std::unique_ptr<TRule> rule = MakeListRule(Rules, list);
    if (editRule && editRule(*rule))
      Rules.Add(std::move(rule));
  }
  // Reached after a refusal or rejected edit too: true means the rules were saved, not that one
  // was added.
  return SaveRules();
}

QStringList TCheckEngine::CollectSenders(const QList<int> &rows, bool mark)
{
  QList<int> ordered = rows;
  std::sort(ordered.begin(), ordered.end());
  QStringList senders;
  const auto less = [](const QString &a, const QString &b) {
    return QString::compare(a, b, Qt::CaseInsensitive) < 0;
  };
  for (int row : ordered) {
    TMailItem *entry = ShownEntry(row);
    if (entry == nullptr || entry->IsViewedLine())
      continue;
    if (mark) {
      NoteUserDecision(*entry);
      entry->Decision = decUser;
      // An already marked entry still becomes a user decision, but its mark is not set again.
      if (entry->Mark != markDelete) {
        Lists.SetMark(entry, markDelete);
        MarkedUidlChanged(*entry, true);
      }
      Lists.EntryChanged(entry);
    }
    // Keeps senders sorted and unique regardless of case: after "Ann", a later "ANN" is skipped,
    // so the lowest row's spelling stays.
    const auto at = std::lower_bound(senders.begin(), senders.end(), entry->From, less);
    if (at == senders.end() || QString::compare(*at, entry->From, Qt::CaseInsensitive) != 0)
      senders.insert(at, entry->From);
  }
  if (mark) {
    UpdateCommandStates();
    ScheduleStatusBar();
  }
  return senders;
}

std::optional<QString> TCheckEngine::SubjectOf(int row) const
{
  // No value means no message at that row; an empty subject is still a value.
  const TMailItem *entry = ShownEntry(row);
  if (entry == nullptr || entry->IsViewedLine())
    return std::nullopt;
  return entry->Subject;
}
