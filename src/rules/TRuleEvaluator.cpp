#include "rules/TRuleEvaluator.h"

#include "app/DebugLog.h"
#include "intl/MessageStrings.h"
#include "message/TMailItem.h"
#include "message/TMessageLists.h"
#include "platform/LogPage.h"
#include "rules/SplitAddress.h"
#include "rules/TAuthenticationResults.h"
#include "rules/TKeywordMatcher.h"
#include "rules/TRulesList.h"
#include "store/TTables.h"

#include <QElapsedTimer>
#include <QHash>
#include <QLocale>

#include <limits>
#include <optional>

namespace
{

enum Row { RowGood = 68, RowUndecided = 69, RowBad = 70 };

constexpr qint64 kBytesPerKilobyte = 1024;
constexpr qint64 kProgressAfterMs = 500;
constexpr qint64 kProgressEveryMs = 100;

QString kindText(int kind)
{
  switch (kind) {
  case kindGood:
    return MessageString(RowGood);
  case kindBad:
    return MessageString(RowBad);
  default:
    return MessageString(RowUndecided);
  }
}

void setNote(TMailItem &entry, const QString &note)
{
  entry.Note = note;
  entry.SetColumnText(TMailItem::colNote, note);
}

// The value a condition found goes into the note only while the note is empty: once a rule
// has matched, its name stays in the note and later rules wrap it, so the note tells every
// rule that matched ("Black List rule (White List rule (address))").
void setDetail(TMailItem &entry, const QString &detail)
{
  if (entry.Note.isEmpty())
    setNote(entry, detail);
}

// A limit of Size kilobytes in bytes; a limit too large for 64 bits is as good as endless.
qint64 limitInBytes(qint64 kilobytes)
{
  qint64 bytes = 0;
  if (__builtin_mul_overflow(kilobytes, kBytesPerKilobyte, &bytes))
    return kilobytes < 0 ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
  return bytes;
}

std::optional<TAddressList> addressList(quint8 useList)
{
  switch (useList) {
  case UseWhiteList:
    return TAddressList::WhiteList;
  case UseBlackList:
    return TAddressList::BlackList;
  default:
    return std::nullopt;
  }
}

} // namespace

// What the rules ask about the message being evaluated, worked out once: many rules test the
// same sender, recipients and subject, and each would otherwise split the From line, split
// the recipients, lower-case the subject or look the same address up again. Kept only while
// one message is evaluated, so a change of the lists is seen by the next message.
struct TRuleEvaluator::Lookups {
  const TMailItem *Entry = nullptr;
  std::optional<TSplitAddress> From;
  std::optional<QStringList> Recipients;
  std::optional<QString> LowerSubject;
  std::optional<QString> Distrust;
  std::optional<QList<TListEntry>> WhiteList;
  QString WhiteListAddress;
  QHash<QString, std::optional<TListEntry>> ByEmail[2];
  QHash<QString, std::optional<TListEntry>> ByName[2];
};

// Opens the per-message memory (and a batch of list look-ups) unless one is open already;
// the scope that opened it closes it.
class TRuleEvaluator::LookupScope
{
public:
  LookupScope(TRuleEvaluator &evaluator, const TMailItem &entry) : m_evaluator(evaluator)
  {
    if (m_evaluator.m_lookups && m_evaluator.m_lookups->Entry == &entry)
      return;
    m_saved = std::move(m_evaluator.m_lookups);
    m_evaluator.m_lookups = std::make_unique<Lookups>();
    m_evaluator.m_lookups->Entry = &entry;
    m_evaluator.m_tables.BeginListLookups();
    m_owner = true;
  }
  ~LookupScope()
  {
    if (!m_owner)
      return;
    m_evaluator.m_tables.EndListLookups();
    m_evaluator.m_lookups = std::move(m_saved);
  }
  LookupScope(const LookupScope &) = delete;
  LookupScope &operator=(const LookupScope &) = delete;

private:
  TRuleEvaluator &m_evaluator;
  std::unique_ptr<Lookups> m_saved;
  bool m_owner = false;
};

TRuleEvaluator::TRuleEvaluator(const TRulesList &rules, TTables &tables, TMessageLists &messages)
    : m_rules(rules), m_tables(tables), m_messages(messages)
{
}

TRuleEvaluator::~TRuleEvaluator() = default;

QList<TListEntry> TRuleEvaluator::whiteListByEmail(const QString &address)
{
  if (!m_lookups->WhiteList || m_lookups->WhiteListAddress != address) {
    m_lookups->WhiteList = m_tables.WhiteListByEmail(address);
    m_lookups->WhiteListAddress = address;
  }
  return *m_lookups->WhiteList;
}

std::optional<TListEntry> TRuleEvaluator::findByEmail(TAddressList list, const QString &email)
{
  auto &known = m_lookups->ByEmail[int(list)];
  auto found = known.constFind(email);
  if (found == known.constEnd())
    found = known.insert(email, m_tables.FindByEmail(list, email));
  return *found;
}

std::optional<TListEntry> TRuleEvaluator::findByName(TAddressList list, const QString &name)
{
  auto &known = m_lookups->ByName[int(list)];
  auto found = known.constFind(name);
  if (found == known.constEnd())
    found = known.insert(name, m_tables.FindByName(list, name));
  return *found;
}

const TSplitAddress &TRuleEvaluator::fromParts(const TMailItem &entry)
{
  if (!m_lookups->From)
    m_lookups->From = SplitAddress(entry.From);
  return *m_lookups->From;
}

const QStringList &TRuleEvaluator::recipients(const TMailItem &entry)
{
  if (!m_lookups->Recipients) {
    QStringList addresses;
    for (const QString &recipient : entry.ToList.split(u',')) {
      const QString address = recipient.trimmed();
      if (!address.isEmpty())
        addresses.append(address);
    }
    m_lookups->Recipients = std::move(addresses);
  }
  return *m_lookups->Recipients;
}

const QString &TRuleEvaluator::lowerSubject(const TMailItem &entry)
{
  if (!m_lookups->LowerSubject)
    m_lookups->LowerSubject = QLocale().toLower(entry.Subject);
  return *m_lookups->LowerSubject;
}

void TRuleEvaluator::EvaluateNewMessage(TMailItem &entry)
{
  const LookupScope scope(*this, entry);
  entry.Kind = kindUndecided;
  setNote(entry, QString());
  for (const auto &rule : m_rules)
    if (rule->Enabled != 0)
      ApplyRuleToMessage(*rule, entry, false, false);
}

void TRuleEvaluator::applyToMessage(int ruleIndex, bool skipMarked, TMailItem &entry)
{
  const LookupScope scope(*this, entry);
  if (ruleIndex >= 0) {
    if (const TRule *rule = m_rules.Items(ruleIndex))
      ApplyRuleToMessage(*rule, entry, skipMarked, true);
    return;
  }
  for (const auto &rule : m_rules)
    if (rule->Enabled != 0)
      ApplyRuleToMessage(*rule, entry, skipMarked, false);
}

void TRuleEvaluator::ApplyRules(int ruleIndex, bool skipMarked)
{
  DebugLog(QStringLiteral("ApplyRules"));
  // The rules never add or remove entries, but a hook might repaint; work on a copy.
  const QList<TMailItem *> entries = m_messages.ShownMessages.List();
  const int total = int(entries.size());
  // The lists are checked against the database once for the whole run.
  m_tables.BeginListLookups();
  QElapsedTimer clock;
  clock.start();
  qint64 lastReport = -1;
  for (int done = 0; done < total; ++done) {
    TMailItem *entry = entries.at(done);
    if (!entry->IsViewedLine())
      applyToMessage(ruleIndex, skipMarked, *entry);
    if (!Hooks.Progress || (done & 0xFF) != 0)
      continue;
    const qint64 elapsed = clock.elapsed();
    if (elapsed >= kProgressAfterMs &&
        (lastReport < 0 || elapsed - lastReport >= kProgressEveryMs)) {
      Hooks.Progress(done, total);
      lastReport = elapsed;
      if (Hooks.StopRequested && Hooks.StopRequested())
        break;
    }
  }
  m_tables.EndListLookups();
  if (Hooks.Progress && lastReport >= 0)
    Hooks.Progress(total, total);
  m_messages.AllEntriesChanged(); // the list shows the new kinds and notes
  DebugLog(QStringLiteral("/ApplyRules"));
}

bool TRuleEvaluator::ApplyRuleToMessage(const TRule &rule, TMailItem &entry, bool skipMarked,
                                        bool newOnly)
{
  if (entry.IsViewedLine())
    return false;
  if (skipMarked && entry.Mark == markDelete)
    return false;
  if (!RuleMatches(rule, entry, newOnly))
    return false;
  // A later rule decides again: take back what an earlier rule (or run) marked.
  if (entry.Decision != decUser && entry.Mark == markDelete)
    setMarked(entry, false);
  switch (rule.Action) {
  case ActGood:
    entry.Kind = kindGood;
    break;
  case ActBad:
    entry.Kind = kindBad;
    break;
  case ActBadAndMark:
    entry.Kind = kindBad;
    if (entry.Decision != decUser)
      setMarked(entry, true);
    break;
  default:
    break;
  }
  entry.SetColumnText(TMailItem::colKind, kindText(entry.Kind));
  setNote(entry,
          entry.Note.isEmpty() ? rule.Name : rule.Name + QStringLiteral(" (") + entry.Note + u')');
  // A mark the user set or took back by hand stays the user's for every later rule and run.
  if (entry.Decision != decUser)
    entry.Decision = decRule;
  return true;
}

void TRuleEvaluator::setMarked(TMailItem &entry, bool marked)
{
  m_messages.SetMark(&entry, marked ? markDelete : markNone);
  if (Hooks.MarkedUidlChanged)
    Hooks.MarkedUidlChanged(entry, marked);
  if (Hooks.RefreshCommandStates)
    Hooks.RefreshCommandStates();
}

bool TRuleEvaluator::RuleMatches(const TRule &rule, TMailItem &entry, bool newOnly)
{
  const LookupScope scope(*this, entry);
  if (rule.ConditionCount() == 0)
    return false;
  const bool all = rule.AndOperation != 0;
  for (const auto &condition : rule.Conditions()) {
    const bool holds = ConditionMatches(*condition, entry, newOnly);
    if (holds != all)
      return holds;
  }
  return all;
}

bool TRuleEvaluator::ConditionMatches(const TCondition &condition, TMailItem &entry, bool newOnly)
{
  const LookupScope scope(*this, entry);
  switch (condition.CondType) {
  case CondFrom:
    if (condition.UseList == UseWhiteList)
      return fromWhiteList(entry);
    return condition.UseList == UseBlackList && fromBlackList(entry);
  case CondTo:
    return toInList(condition, entry);
  case CondSubject:
    return subjectMatches(condition, entry, newOnly);
  case CondSizeMore:
  case CondSizeLess:
    return sizeMatches(condition, entry);
  default:
    return false;
  }
}

// The White List asks for the address and, when the From line has a display name, the
// same name: a spammer who borrows a friend's address rarely borrows the name as well.
bool TRuleEvaluator::fromWhiteList(TMailItem &entry)
{
  // A sender without an address must not match the entries that have none.
  if (entry.Address.trimmed().isEmpty())
    return false;
  const QList<TListEntry> entries = whiteListByEmail(entry.Address.trimmed().toLower());
  if (entries.isEmpty())
    return false;
  const TSplitAddress &from = fromParts(entry);
  if (from.Success) {
    const QString name = from.Name.trimmed();
    bool sameName = false;
    for (const TListEntry &listed : entries)
      sameName = sameName || listed.Name.trimmed().compare(name, Qt::CaseInsensitive) == 0;
    if (!sameName)
      return false;
  }
  if (!trustsFromLine(entry))
    return false;
  setDetail(entry, entry.Address);
  return true;
}

bool TRuleEvaluator::trustsFromLine(const TMailItem &entry)
{
  if (!m_lookups->Distrust)
    m_lookups->Distrust = TAuthenticationResults::FromMessage(entry.Text).Distrust();
  const QString &why = *m_lookups->Distrust;
  if (why.isEmpty())
    return true;
  LogLine(QStringLiteral("White List not applied to the message from %1 (\"%2\", UIDL %3): the "
                         "receiving server reports %4")
              .arg(entry.Address, entry.Subject, entry.UIDL, why));
  return false;
}

bool TRuleEvaluator::fromBlackList(TMailItem &entry)
{
  std::optional<TListEntry> byEmail;
  if (!entry.Address.trimmed().isEmpty())
    byEmail = findByEmail(TAddressList::BlackList, entry.Address.trimmed());
  if (!byEmail) {
    const TSplitAddress &from = fromParts(entry);
    if (!from.Success || from.Name.trimmed().isEmpty())
      return false;
    const std::optional<TListEntry> byName =
        findByName(TAddressList::BlackList, from.Name.trimmed());
    if (!byName)
      return false;
    setDetail(entry, byName->Name);
    return true;
  }
  setDetail(entry, byEmail->Email);
  return true;
}

bool TRuleEvaluator::toInList(const TCondition &condition, TMailItem &entry)
{
  const std::optional<TAddressList> list = addressList(condition.UseList);
  if (!list)
    return false;
  for (const QString &address : recipients(entry)) {
    if (const std::optional<TListEntry> found = findByEmail(*list, address)) {
      setDetail(entry, found->Email);
      return true;
    }
  }
  return false;
}

bool TRuleEvaluator::subjectMatches(const TCondition &condition, TMailItem &entry, bool newOnly)
{
  const TKeywordMatcher &keywords = newOnly ? condition.NewKeywords() : condition.Keywords();
  const QString &subject = lowerSubject(entry);
  bool found = false;
  if (condition.bAnyone != 0) {
    const int index = keywords.FirstFound(subject);
    found = index >= 0;
    if (found)
      setDetail(entry, keywords.Lowered().at(index));
  } else {
    found = keywords.AllFound(subject);
  }
  return condition.bContains != 0 ? found : !found;
}

bool TRuleEvaluator::sizeMatches(const TCondition &condition, TMailItem &entry)
{
  const qint64 size = entry.Size;
  const qint64 limit = limitInBytes(condition.Size);
  const bool more = condition.CondType == CondSizeMore;
  const bool holds = more ? size > limit : size < limit;
  if (holds)
    setDetail(entry, QString::number(size) +
                         (more ? QStringLiteral(" > ") : QStringLiteral(" < ")) +
                         QString::number(limit));
  return holds;
}
