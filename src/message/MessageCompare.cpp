#include "message/MessageCompare.h"

#include "message/TListTexts.h"
#include "message/TMailItem.h"
#include "message/TMessagesList.h"
#include "message/TTextCollation.h"

#include <QCollator>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace
{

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
    const TListTexts::TKeyColumn keyColumn = TListTexts::KeyColumnOf(column);
    if (keyColumn == TListTexts::keyColumnCount)
      return 0;
    return Sign(TextCollator().compare(TListTexts::KeyText(a, keyColumn),
                                       TListTexts::KeyText(b, keyColumn)));
  };
  const int ascending = CompareAscending(a, b, column, textOrder);
  return columnClicked > 0 ? ascending : -ascending;
}

namespace
{

using EntryIterator = QList<TMailItem *>::iterator;

// Sorts the messages by a key taken from each once. compare is the ascending three-way order
// of two keys; descending sorts by its reverse, which negates every tie-break together.
// Entries that compare equal keep the order the sort found them in.
template <typename Key, typename MakeKey, typename Compare>
void SortByKey(EntryIterator first, EntryIterator last, bool ascending, MakeKey makeKey,
               Compare compare)
{
  struct Keyed {
    Key key;
    TMailItem *entry;
    qsizetype place;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(size_t(last - first));
  qsizetype place = 0;
  for (auto it = first; it != last; ++it)
    keyed.push_back({makeKey(*it), *it, place++});
  const int direction = ascending ? 1 : -1;
  std::sort(keyed.begin(), keyed.end(), [&](const Keyed &x, const Keyed &y) {
    if (const int order = compare(x.key, y.key))
      return order * direction < 0;
    return x.place < y.place;
  });
  for (const Keyed &item : keyed)
    *first++ = item.entry;
}

// Sorts entries by their texts' collation keys in the manner of a radix sort: by the keys'
// first 16 bytes, kept in the sorted array itself, then each run of entries whose keys agree
// so far by their next 16 bytes, and so on. Each key is read once per round it takes part in,
// not once per comparison.
class TextSort
{
  using ItemIterator = std::vector<TListTexts::TSortItem>::iterator;

public:
  TextSort(int column, bool ascending)
      : m_column(column), m_byKind(column == TMailItem::colKind), m_direction(ascending ? 1 : -1)
  {
  }

  // The keys come from index, which keeps them from sort to sort; without one they are made
  // for this sort.
  void Sort(EntryIterator first, EntryIterator last, TListTexts *index)
  {
    if (first == last)
      return;
    const TListTexts::TKeyColumn keyColumn = TListTexts::KeyColumnOf(m_column);
    // The working arrays are the index's when there is one.
    TListTexts::TSortScratch scratch =
        index != nullptr ? index->TakeSortScratch() : TListTexts::TSortScratch();
    // The entries are visited in the order they sit in memory, not in the list's order: a
    // sort reads every entry, and in list order each read would wait for memory.
    auto &visits = scratch.Visits;
    visits.reserve(size_t(last - first));
    qsizetype place = 0;
    for (auto it = first; it != last; ++it)
      visits.emplace_back(*it, place++);
    std::sort(visits.begin(), visits.end(), [](const auto &x, const auto &y) {
      return std::less<const TMailItem *>()(x.first, y.first);
    });
    // Without an index the keys' bytes after the first 16 are made into one array here.
    std::vector<std::uint8_t> madeBytes;
    if (index != nullptr) {
      index->KeepKeys(keyColumn);
      index->PrepareRefresh();
    }
    std::vector<TListTexts::TSortItem> &items = scratch.Items;
    items.reserve(visits.size());
    for (const auto &[entry, at] : visits) {
      TListTexts::TKeyView key;
      if (index != nullptr) {
        key = index->RefreshedKey(entry, keyColumn);
      } else {
        TTextCollation::KeyBuffer bytes;
        TTextCollation::Current().MakeKey(TListTexts::KeyText(entry, keyColumn), bytes);
        key.First = TTextCollation::PrefixOf(bytes.constData(), bytes.size(), 0);
        if (!key.First.complete) {
          key.RestAt = std::uint32_t(madeBytes.size());
          key.RestSize = std::uint32_t(bytes.size() - 16);
          madeBytes.insert(madeBytes.end(), bytes.constData() + 16,
                           bytes.constData() + bytes.size());
        }
      }
      items.push_back(
          {key.First, entry->Kind, entry->Mark, entry->Time, key.RestAt, key.RestSize, entry, at});
    }
    m_keyBytes = index != nullptr ? index->KeyBytes(keyColumn) : madeBytes.data();
    SortRun(items.begin(), items.end(), 0);
    for (const TListTexts::TSortItem &item : items)
      *first++ = item.Entry;
    if (index != nullptr)
      index->GiveBackSortScratch(std::move(scratch));
  }

private:
  // The ascending order of two items as far as the key bytes compared so far tell.
  int Compare(const TListTexts::TSortItem &x, const TListTexts::TSortItem &y) const
  {
    if (m_byKind) {
      if (x.Kind != y.Kind)
        return Sign(x.Kind - y.Kind);
      if (x.Mark != y.Mark)
        return Sign(y.Mark - x.Mark); // marked first
    }
    if (const int byText = TTextCollation::ComparePrefixes(x.Part, y.Part))
      return byText;
    if (!x.Part.complete)
      return 0;                                  // the next bytes decide
    return m_byKind ? Sign(y.Time - x.Time) : 0; // newest first
  }

  bool SameSoFar(const TListTexts::TSortItem &x, const TListTexts::TSortItem &y) const
  {
    return (!m_byKind || (x.Kind == y.Kind && x.Mark == y.Mark)) && x.Part == y.Part;
  }

  void SortRun(ItemIterator first, ItemIterator last, qsizetype offset) const
  {
    std::sort(first, last, [this](const TListTexts::TSortItem &x, const TListTexts::TSortItem &y) {
      if (const int order = Compare(x, y))
        return order * m_direction < 0;
      return x.Place < y.Place;
    });
    for (auto run = first; run != last;) {
      auto end = run + 1;
      while (end != last && SameSoFar(*run, *end))
        ++end;
      if (end - run > 1 && !run->Part.complete) {
        for (auto it = run; it != end; ++it)
          it->Part = TTextCollation::PrefixOf(m_keyBytes + it->RestAt, it->RestSize, offset);
        SortRun(run, end, offset + 16);
      }
      run = end;
    }
  }

  int m_column;
  bool m_byKind;
  int m_direction;
  const std::uint8_t *m_keyBytes = nullptr; // the keys' bytes after their first 16
};

struct MailboxKey {
  QStringView name;
  int msgNum;
};

int CompareMailboxKeys(const MailboxKey &x, const MailboxKey &y)
{
  if (const int byName = x.name.compare(y.name, Qt::CaseSensitive))
    return Sign(byName);
  return Sign(x.msgNum - y.msgNum);
}

MailboxKey MakeMailboxKey(const TMailItem *entry)
{
  const QString &text = entry->Columns[TMailItem::colMailbox - 1];
  const qsizetype slash = text.lastIndexOf(QLatin1Char('/'));
  return {slash < 0 ? QStringView(text) : QStringView(text).left(slash), entry->MsgNum};
}

void SortColumn(EntryIterator first, EntryIterator last, int column, bool ascending,
                TListTexts *index)
{
  const auto byNumber = [&](auto value) {
    using Value = decltype(value(static_cast<const TMailItem *>(nullptr)));
    SortByKey<Value>(first, last, ascending, value,
                     [](Value x, Value y) { return Sign(double(x) - double(y)); });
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
    SortByKey<MailboxKey>(first, last, ascending, MakeMailboxKey, CompareMailboxKeys);
    return;
  default:
    break;
  }
  TextSort(column, ascending).Sort(first, last, index);
}

// Moves the viewed-messages lines to the front, keeping the order within both groups, and
// tells where the messages start. There are a few lines at most: no buffer for the messages.
QList<TMailItem *>::iterator ViewedLinesFirst(QList<TMailItem *> &items)
{
  std::vector<TMailItem *> lines;
  auto messagesEnd = items.begin();
  for (TMailItem *entry : items) {
    if (entry->IsViewedLine())
      lines.push_back(entry);
    else
      *messagesEnd++ = entry;
  }
  if (lines.empty())
    return items.begin();
  std::move_backward(items.begin(), messagesEnd, items.end());
  std::copy(lines.begin(), lines.end(), items.begin());
  return items.begin() + qsizetype(lines.size());
}

} // namespace

void SortMessages(TMessagesList &list, int columnClicked, TListTexts *index)
{
  if (list.Count() < 2)
    return;
  QList<TMailItem *> &items = list.List();
  // Viewed-messages lines come first in either direction and compare equal among themselves.
  const auto messages = ViewedLinesFirst(items);
  const int column = std::abs(columnClicked);
  // Above the last column every message compares equal: the order stays as it is.
  if (column > TMailItem::colPreview)
    return;
  SortColumn(messages, items.end(), column, columnClicked > 0, index);
}
