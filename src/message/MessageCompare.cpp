#include "message/MessageCompare.h"

#include "message/TMailItem.h"
#include "message/TMessagesList.h"

#include <QCollator>
#include <QCollatorSortKey>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace {

int Sign(double value)
{
  return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

QCollator TextCollator()
{
  QCollator collator;
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  return collator;
}

// The Mailbox / Msg text up to its last "/": the mailbox name with its trailing blank.
QString MailboxPart(const TMailItem *entry)
{
  const QString &text = entry->Columns[TMailItem::colMailbox - 1];
  const qsizetype slash = text.lastIndexOf(QLatin1Char('/'));
  return slash < 0 ? text : text.left(slash);
}

// The texts a column collates by; null for columns compared by numbers only.
std::optional<QString> CollatedText(const TMailItem *entry, int column)
{
  switch (column) {
  case TMailItem::colKind:
  case TMailItem::colSubject:
    return entry->ColumnText(TMailItem::colSubject);
  case TMailItem::colFrom:
  case TMailItem::colTo:
  case TMailItem::colNote:
    return entry->ColumnText(column);
  case TMailItem::colPreview:
    return entry->Preview;
  default:
    return std::nullopt;
  }
}

// The ascending comparison of two messages, textOrder being the collated comparison of their
// column text (used by the text columns and by the Kind column's tie-break).
int CompareAscending(const TMailItem *a, const TMailItem *b, int column,
                     const std::function<int()> &textOrder)
{
  switch (column) {
  case TMailItem::colCaption:
    return Sign(a->Mark - b->Mark);
  case TMailItem::colKind: {
    if (a->Kind != b->Kind)
      return Sign(a->Kind - b->Kind);
    if (a->Mark != b->Mark)
      return Sign(b->Mark - a->Mark); // marked first
    if (const int byText = textOrder())
      return byText;
    return Sign(b->Time - a->Time); // newest first
  }
  case TMailItem::colSize:
    return Sign(double(a->Size) - double(b->Size));
  case TMailItem::colTime:
    return Sign(a->Time - b->Time);
  case TMailItem::colFrom:
  case TMailItem::colTo:
  case TMailItem::colSubject:
  case TMailItem::colNote:
  case TMailItem::colPreview:
    return textOrder();
  case TMailItem::colMailbox: {
    // Byte order, so that case matters: the name's UTF-16 order is the byte order of its
    // UTF-8 form for every character outside the surrogates, which names do not use.
    const int byName = Sign(MailboxPart(a).compare(MailboxPart(b), Qt::CaseSensitive));
    if (byName)
      return byName;
    return Sign(double(a->MsgNum) - double(b->MsgNum));
  }
  default:
    return 0;
  }
}

// Viewed-messages lines first in either direction; nullopt when neither is one.
std::optional<int> CompareViewedLines(const TMailItem *a, const TMailItem *b)
{
  const bool lineA = a->IsViewedLine();
  const bool lineB = b->IsViewedLine();
  if (!lineA && !lineB)
    return std::nullopt;
  if (lineA && lineB)
    return 0;
  return lineA ? -1 : 1;
}

} // namespace

int CompareMessages(const TMailItem *a, const TMailItem *b, int columnClicked)
{
  if (const auto lines = CompareViewedLines(a, b))
    return *lines;
  const int column = std::abs(columnClicked);
  if (column > TMailItem::colPreview)
    return 0;
  const auto textOrder = [&]() -> int {
    const auto textA = CollatedText(a, column);
    const auto textB = CollatedText(b, column);
    if (!textA || !textB)
      return 0;
    return Sign(TextCollator().compare(*textA, *textB));
  };
  const int ascending = CompareAscending(a, b, column, textOrder);
  return columnClicked > 0 ? ascending : -ascending;
}

namespace {

// The text a column collates by and the cache slot of its key; false for columns that compare
// numbers only.
bool CollatedSlot(const TMailItem *entry, int column, const QString *&text,
                  TEntryTextCache::KeySlot &slot)
{
  switch (column) {
  case TMailItem::colKind:
  case TMailItem::colSubject:
    text = &entry->Columns[TMailItem::colSubject - 1];
    slot = TEntryTextCache::keySubject;
    return true;
  case TMailItem::colFrom:
    text = &entry->Columns[TMailItem::colFrom - 1];
    slot = TEntryTextCache::keyFrom;
    return true;
  case TMailItem::colTo:
    text = &entry->Columns[TMailItem::colTo - 1];
    slot = TEntryTextCache::keyTo;
    return true;
  case TMailItem::colNote:
    text = &entry->Columns[TMailItem::colNote - 1];
    slot = TEntryTextCache::keyNote;
    return true;
  case TMailItem::colPreview:
    text = &entry->Preview;
    slot = TEntryTextCache::keyPreview;
    return true;
  default:
    return false;
  }
}

// The entry's cached collation key for the column (the column must collate).
const QCollatorSortKey *CachedKey(TMailItem *entry, int column, const QCollator &collator,
                                  const QString &localeName)
{
  const QString *text = nullptr;
  TEntryTextCache::KeySlot slot = TEntryTextCache::keySubject;
  if (!CollatedSlot(entry, column, text, slot))
    return nullptr;
  return &entry->TextCache->SortKey(slot, *text, collator, localeName);
}

// Sorts the messages by a key taken from each once. less is the strict ascending order of two
// keys; descending sorts by the reverse, which negates every tie-break together. Stable, so
// that entries comparing equal keep the order the sort found them in.
template<typename Key, typename MakeKey, typename Less>
void SortByKey(QList<TMailItem *>::iterator first, QList<TMailItem *>::iterator last,
               bool ascending, MakeKey makeKey, Less less)
{
  std::vector<std::pair<Key, TMailItem *>> keyed;
  keyed.reserve(size_t(last - first));
  for (auto it = first; it != last; ++it)
    keyed.emplace_back(makeKey(*it), *it);
  if (ascending)
    std::stable_sort(keyed.begin(), keyed.end(),
                     [&](const auto &x, const auto &y) { return less(x.first, y.first); });
  else
    std::stable_sort(keyed.begin(), keyed.end(),
                     [&](const auto &x, const auto &y) { return less(y.first, x.first); });
  for (const auto &pair : keyed)
    *first++ = pair.second;
}

// The subject's place from an earlier ranking when every entry has one, else its key.
struct KindKey
{
  int kind;
  int mark;
  qint64 subjectRank;
  const QCollatorSortKey *subject;
  double time;
};

int CompareSubjects(const KindKey &x, const KindKey &y)
{
  if (x.subject == nullptr)
    return x.subjectRank < y.subjectRank ? -1 : (x.subjectRank > y.subjectRank ? 1 : 0);
  return x.subject->compare(*y.subject);
}

bool KindLess(const KindKey &x, const KindKey &y)
{
  if (x.kind != y.kind)
    return x.kind < y.kind;
  if (x.mark != y.mark)
    return x.mark > y.mark; // marked first
  if (const int byText = CompareSubjects(x, y))
    return byText < 0;
  return Sign(y.time - x.time) < 0; // newest first
}

using EntryIterator = QList<TMailItem *>::iterator;

// Brings every entry's key for the column up to date (a remade key loses its place) and tells
// the ranking all of them have a place in, or 0 when they have none in common.
quint64 CommonRanking(EntryIterator first, EntryIterator last, int column,
                      const QCollator &collator, const QString &localeName)
{
  const QString *text = nullptr;
  TEntryTextCache::KeySlot slot = TEntryTextCache::keySubject;
  bool common = true;
  quint64 ranking = 0;
  for (auto it = first; it != last; ++it) {
    CachedKey(*it, column, collator, localeName);
    CollatedSlot(*it, column, text, slot);
    if (it == first)
      ranking = (*it)->TextCache->Ranking(slot);
    common = common && (*it)->TextCache->Rank(slot, ranking).has_value();
  }
  return common ? ranking : 0;
}

// Gives the sorted entries their places in a new ranking: equal texts share one, and the
// places rise with the texts whichever way the list was sorted.
void RankSorted(EntryIterator first, EntryIterator last, int column, bool ascending,
                const QCollator &collator, const QString &localeName)
{
  static quint64 lastRanking = 0;
  const quint64 ranking = ++lastRanking;
  const QString *text = nullptr;
  TEntryTextCache::KeySlot slot = TEntryTextCache::keySubject;
  qint64 rank = 0;
  const QCollatorSortKey *previous = nullptr;
  for (auto it = first; it != last; ++it) {
    const QCollatorSortKey *key = CachedKey(*it, column, collator, localeName);
    if (previous != nullptr && previous->compare(*key) != 0)
      ++rank;
    previous = key;
    CollatedSlot(*it, column, text, slot);
    (*it)->TextCache->SetRank(slot, ranking, ascending ? rank : -rank);
  }
}

// Sorting by a text compares collation keys, which sit all over the heap: a sort of many
// entries spends its time waiting for memory. Entries that were all sorted by the same text
// before (typing in the search box shows a part of the last list again) are sorted by their
// places from then, which sit in the sorted array itself.
void SortText(EntryIterator first, EntryIterator last, int column, bool ascending)
{
  const QCollator collator = TextCollator();
  const QString localeName = collator.locale().bcp47Name();
  quint64 ranking = CommonRanking(first, last, column, collator, localeName);
  if (ranking == 0 && column == TMailItem::colKind) {
    // The Kind order breaks ties by subject: place the subjects first, on a copy of the list.
    QList<TMailItem *> bySubject(first, last);
    SortText(bySubject.begin(), bySubject.end(), TMailItem::colSubject, true);
    ranking = CommonRanking(first, last, column, collator, localeName);
  }
  const QString *text = nullptr;
  TEntryTextCache::KeySlot slot = TEntryTextCache::keySubject;
  const auto rankOf = [&](TMailItem *e) {
    CollatedSlot(e, column, text, slot);
    return *e->TextCache->Rank(slot, ranking);
  };
  if (column == TMailItem::colKind) {
    SortByKey<KindKey>(first, last, ascending,
                       [&](TMailItem *e) -> KindKey {
                         if (ranking != 0)
                           return {e->Kind, e->Mark, rankOf(e), nullptr, e->Time};
                         // Subjects that could not be placed compare by their keys.
                         return {e->Kind, e->Mark, 0, CachedKey(e, column, collator, localeName),
                                 e->Time};
                       },
                       KindLess);
    return;
  }
  if (ranking != 0) {
    SortByKey<qint64>(first, last, ascending, rankOf, std::less<qint64>());
    return;
  }
  SortByKey<const QCollatorSortKey *>(
      first, last, ascending,
      [&](TMailItem *e) { return CachedKey(e, column, collator, localeName); },
      [](const QCollatorSortKey *x, const QCollatorSortKey *y) { return x->compare(*y) < 0; });
  RankSorted(first, last, column, ascending, collator, localeName);
}

struct MailboxKey
{
  QStringView name;
  int msgNum;
};

bool MailboxLess(const MailboxKey &x, const MailboxKey &y)
{
  if (const int byName = x.name.compare(y.name, Qt::CaseSensitive))
    return byName < 0;
  return x.msgNum < y.msgNum;
}

MailboxKey MakeMailboxKey(const TMailItem *entry)
{
  const QString &text = entry->Columns[TMailItem::colMailbox - 1];
  const qsizetype slash = text.lastIndexOf(QLatin1Char('/'));
  return {slash < 0 ? QStringView(text) : QStringView(text).left(slash), entry->MsgNum};
}

void SortColumn(QList<TMailItem *>::iterator first, QList<TMailItem *>::iterator last,
                int column, bool ascending)
{
  const auto byNumber = [&](auto value) {
    using Value = decltype(value(static_cast<const TMailItem *>(nullptr)));
    SortByKey<Value>(first, last, ascending, value,
                     [](Value x, Value y) { return Sign(double(x) - double(y)) < 0; });
  };
  switch (column) {
  case TMailItem::colCaption:
    byNumber([](const TMailItem *e) { return e->Mark; });
    return;
  case TMailItem::colSize:
    byNumber([](const TMailItem *e) { return e->Size; });
    return;
  case TMailItem::colTime:
    byNumber([](const TMailItem *e) { return e->Time; });
    return;
  case TMailItem::colMailbox:
    SortByKey<MailboxKey>(first, last, ascending, MakeMailboxKey, MailboxLess);
    return;
  default:
    break;
  }
  SortText(first, last, column, ascending);
}

} // namespace

void SortMessages(TMessagesList &list, int columnClicked)
{
  if (list.Count() < 2)
    return;
  QList<TMailItem *> &items = list.List();
  // Viewed-messages lines come first in either direction and compare equal among themselves.
  const auto messages = std::stable_partition(
      items.begin(), items.end(), [](const TMailItem *entry) { return entry->IsViewedLine(); });
  const int column = std::abs(columnClicked);
  // Above the last column every message compares equal: the order stays as it is.
  if (column > TMailItem::colPreview)
    return;
  SortColumn(messages, items.end(), column, columnClicked > 0);
}
