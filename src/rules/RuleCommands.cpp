/*
 * Turns what the user picks or types into changes of rules and address tables. The functions that
 * make a rule return it to the caller, who owns it and has to add it to the list, while AddToList,
 * OptimizeKeywordsLists and AddKeywordsToRule change their arguments in place. Keyword texts are
 * handled as lists of lines and joined again with CR LF. TKeywordSearch alone keeps state between
 * calls: the line and text of its last hit.
 */
#include "rules/RuleCommands.h"

#include "intl/MessageStrings.h"
#include "rules/SplitAddress.h"
#include "rules/TKeywordMatcher.h"
#include "rules/TRulesList.h"
#include "store/TTables.h"

#include <QLocale>

#include <algorithm>
#include <limits>

namespace
{

bool IsWordSeparator(QChar c)
{
  return c == u' ' || c == u',' || c == u'.' || c == u'!' || c == u'?' || c == u':';
}

bool IsBlank(const QString &line)
{
  return line.trimmed().isEmpty();
}

// A list kept sorted ignoring case that takes no duplicates (ignoring case).
void AddSortedUnique(QStringList &list, const QString &text)
{
  const auto less = [](const QString &a, const QString &b) {
    return QString::compare(a, b, Qt::CaseInsensitive) < 0;
  };
  // The list must already be in the order of less, or the binary search can miss a duplicate. The
  // spelling that came first stays: "now" after "Now" is dropped.
  const auto at = std::lower_bound(list.begin(), list.end(), text, less);
  if (at != list.end() && QString::compare(*at, text, Qt::CaseInsensitive) == 0)
    return;
  list.insert(at, text);
}

// Sorting by length puts a line ahead of the longer ones that may contain it, so one forward pass
// is enough. With "win", "free money" and "free", the four-character "free" removes "free money",
// while "win" is too short to remove anything. The containment test minds case, so "Free money"
// would stay.
void OptimizeLines(QStringList &lines)
{
  std::stable_sort(lines.begin(), lines.end(),
                   [](const QString &a, const QString &b) { return a.size() < b.size(); });
  qsizetype i = 0;
  while (i + 1 < lines.size()) {
    // A copy, because the removals below change the list. The inner loop runs from the end so that
    // a removal does not shift lines still to be tested.
    const QString line = lines.at(i);
    if (IsBlank(line)) {
      lines.removeAt(i);
      // The next line has moved into place i, so i must not advance.
      continue;
    }
    // Short keywords are left alone: "win" inside "winner" is a different word.
    if (line.size() > 3)
      for (qsizetype later = lines.size() - 1; later > i; --later)
        if (IsBlank(lines.at(later)) || lines.at(later).contains(line))
          lines.removeAt(later);
    ++i;
  }
  std::stable_sort(lines.begin(), lines.end(), [](const QString &a, const QString &b) {
    return QString::compare(a, b, Qt::CaseInsensitive) < 0;
  });
}

std::unique_ptr<TRule> NewRule(const TRulesList &rules, quint8 action)
{
  auto rule = std::make_unique<TRule>();
  rule->Name = NewRuleName(rules);
  rule->Action = action;
  rule->Enabled = 1;
  return rule;
}

} // namespace

QString NewRuleName(const TRulesList &rules)
{
  return MessageString(msgRuleNumber) + QString::number(rules.Count() + 1);
}

// For "Buy now, cheap" the loop adds the words "Buy", "now" and "cheap" and the pairs "Buy now"
// and "now cheap". A pair is joined by one space whatever separated its words in the subject.
QStringList SubjectWordCombinations(const QString &subject)
{
  QStringList combinations;
  AddSortedUnique(combinations, subject);
  QString rest = subject;
  QString previous;
  for (;;) {
    rest = rest.trimmed();
    qsizetype start = 0;
    while (start < rest.size() && IsWordSeparator(rest.at(start)))
      ++start;
    if (start == rest.size())
      break;
    qsizetype end = start;
    while (end < rest.size() && !IsWordSeparator(rest.at(end)))
      ++end;
    const QString word = rest.mid(start, end - start);
    rest = rest.mid(end);
    AddSortedUnique(combinations, word);
    if (!previous.isEmpty())
      AddSortedUnique(combinations, previous + u' ' + word);
    previous = word;
  }
  // A stable sort, so texts of equal length keep the alphabetical order that AddSortedUnique gave
  // them.
  std::stable_sort(combinations.begin(), combinations.end(),
                   [](const QString &a, const QString &b) { return a.size() > b.size(); });
  return combinations;
}

int AddToList(TTables &tables, const QStringList &lines, TAddressList list)
{
  int added = 0;
  for (const QString &line : lines) {
    // Lines come from a memo the user typed into: spaces around a line are not part of a name.
    const TSplitAddress parts = SplitAddress(line.trimmed());
    if (!parts.Success)
      continue;
    // Without an address only the name can show a duplicate, and the White List is not touched.
    if (parts.Address.isEmpty()) {
      if (tables.FindByName(list, parts.Name))
        continue;
    } else {
      // This comes before the duplicate test, so a sender who is already on the Black List still
      // leaves the White List.
      if (list == TAddressList::BlackList)
        if (const auto white = tables.FindByEmail(TAddressList::WhiteList, parts.Address))
          tables.DeleteEntry(TAddressList::WhiteList, white->ID);
      // One address may stand in the list under several names; the line is skipped only when the
      // name matches too.
      const QList<TListEntry> same = tables.FindAllByEmail(list, parts.Address);
      if (std::any_of(same.begin(), same.end(), [&](const TListEntry &entry) {
            return QString::compare(entry.Name, parts.Name, Qt::CaseInsensitive) == 0;
          }))
        continue;
    }
    if (tables.AppendEntry(list, parts.Name, parts.Address) != 0)
      ++added;
  }
  return added;
}

// A disabled rule counts too, since Enabled is not looked at.
bool HasListRule(const TRulesList &rules, TAddressList list)
{
  for (const auto &rule : rules)
    for (const auto &condition : rule->Conditions())
      if (condition->CondType == CondFrom && condition->UseList == quint8(list))
        return true;
  return false;
}

std::unique_ptr<TRule> MakeListRule(const TRulesList &rules, TAddressList list)
{
  const bool white = list == TAddressList::WhiteList;
  auto rule = NewRule(rules, white ? ActGood : ActBadAndMark);
  TCondition *condition = rule->AddCondition();
  condition->CondType = CondFrom;
  condition->UseList = quint8(list);
  condition->Substrings = MessageString(white ? msgPeopleFromWhiteList : msgPeopleFromBlackList);
  condition->bContains = 1;
  condition->bAnyone = 1;
  return rule;
}

TOptimizeCount OptimizeKeywordsLists(TRulesList &rules)
{
  TOptimizeCount count;
  for (const auto &rule : rules)
    for (const auto &condition : rule->Conditions()) {
      QStringList lines = TKeywordMatcher::SplitLines(condition->Substrings);
      count.Before += int(lines.size());
      OptimizeLines(lines);
      count.After += int(lines.size());
      // Every kept line gets a CR LF, the last one included; AddKeywordsToRule allows for that
      // ending.
      QString text;
      for (const QString &line : lines)
        text += line + QStringLiteral("\r\n");
      condition->Substrings = text;
    }
  return count;
}

// An existing Subject condition keeps its bContains and bAnyone; only a new one has them set to 1.
// Adding "b" and "c" to a condition that holds "a" gives three lines and a NewCount of 2.
void AddKeywordsToRule(TRule &rule, const QStringList &lines)
{
  const QString keywords = lines.join(QStringLiteral("\r\n"));
  TCondition *subject = nullptr;
  for (const auto &condition : rule.Conditions())
    if (condition->CondType == CondSubject) {
      subject = condition.get();
      break;
    }
  if (subject) {
    // A list that already ends with a break (as optimized lists do) would otherwise get an
    // empty keyword, which every subject contains.
    if (!subject->Substrings.isEmpty() && !subject->Substrings.endsWith(u'\n'))
      subject->Substrings += QStringLiteral("\r\n");
    subject->Substrings += keywords;
  } else {
    subject = rule.AddCondition();
    subject->CondType = CondSubject;
    subject->Substrings = keywords;
    subject->bContains = 1;
    subject->bAnyone = 1;
  }
  subject->NewCount = int(lines.size());
}

std::unique_ptr<TRule> MakeKeywordRule(const TRulesList &rules, const QStringList &lines,
                                       quint8 action)
{
  auto rule = NewRule(rules, action);
  AddKeywordsToRule(*rule, lines);
  return rule;
}

std::optional<qint32> ParseSizeField(const QString &text)
{
  // Ten digits are enough for 2147483647 and cannot overflow the 64-bit conversion. 2147483648
  // passes here and is turned down by the range test below; a sign or a space fails the digit
  // test.
  if (text.isEmpty() || text.size() > 10 ||
      !std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
    return std::nullopt;
  const qint64 value = text.toLongLong();
  if (value > std::numeric_limits<qint32>::max())
    return std::nullopt;
  return qint32(value);
}

QString SizeValueText(qint64 size)
{
  QLocale locale;
  // Some locales (the C locale among them) leave the separators out unless asked.
  locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
  return locale.toString(size) + u' ' + MessageString(msgKilobytes);
}

namespace
{

char16_t FoldAsciiCase(QChar c)
{
  const char16_t u = c.unicode();
  return (u >= u'A' && u <= u'Z') ? char16_t(u + 32) : u;
}

qsizetype IndexIgnoringAsciiCase(const QString &line, const QString &text)
{
  // The bound keeps line.at(at + i) in range and skips the loop when text is longer than the line.
  for (qsizetype at = 0; at + text.size() <= line.size(); ++at) {
    qsizetype i = 0;
    while (i < text.size() && FoldAsciiCase(line.at(at + i)) == FoldAsciiCase(text.at(i)))
      ++i;
    if (i == text.size())
      return at;
  }
  return -1;
}

} // namespace

TKeywordSearch::THit TKeywordSearch::FindNext(const QStringList &lines, int caretLine,
                                              const QString &text, bool down)
{
  THit hit;
  const QString wanted = text.toLower();
  if (wanted.isEmpty() || lines.isEmpty())
    return hit;
  const int step = down ? 1 : -1;
  int line = qBound(0, caretLine, int(lines.size()) - 1);
  if (line == m_lastLine && wanted == m_lastText)
    line += step;
  for (; line >= 0 && line < lines.size(); line += step) {
    const qsizetype at = IndexIgnoringAsciiCase(lines.at(line), wanted);
    if (at < 0)
      continue;
    hit = {line, int(at), int(wanted.size())};
    // Only a hit is remembered; a search that finds nothing leaves the previous one in place.
    m_lastLine = line;
    m_lastText = wanted;
    return hit;
  }
  return hit;
}
