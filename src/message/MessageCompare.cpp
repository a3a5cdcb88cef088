#include "message/MessageCompare.h"

#include "message/TMailItem.h"
#include "message/TMessagesList.h"

#include <QCollator>
#include <QCollatorSortKey>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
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

void SortMessages(TMessagesList &list, int columnClicked)
{
  const int column = std::abs(columnClicked);
  if (list.Count() < 2)
    return;

  // Collating is by far the dearest step: make one sort key per entry up front.
  struct Keyed
  {
    TMailItem *entry;
    std::optional<QCollatorSortKey> key;
  };
  const QCollator collator = TextCollator();
  std::vector<Keyed> keyed;
  keyed.reserve(size_t(list.Count()));
  for (TMailItem *entry : list) {
    std::optional<QCollatorSortKey> key;
    if (const auto text = CollatedText(entry, column))
      key.emplace(collator.sortKey(*text));
    keyed.push_back({entry, std::move(key)});
  }

  const bool ascending = columnClicked > 0;
  // Stable, so that entries comparing equal (every message under a column above 9) keep the
  // order the sort found them in.
  std::stable_sort(keyed.begin(), keyed.end(), [&](const Keyed &x, const Keyed &y) {
    if (const auto lines = CompareViewedLines(x.entry, y.entry))
      return *lines < 0;
    const auto textOrder = [&]() -> int {
      return x.key && y.key ? Sign(x.key->compare(*y.key)) : 0;
    };
    const int result = CompareAscending(x.entry, y.entry, column, textOrder);
    return (ascending ? result : -result) < 0;
  });

  QList<TMailItem *> &items = list.List();
  for (size_t i = 0; i < keyed.size(); ++i)
    items[qsizetype(i)] = keyed[i].entry;
}
