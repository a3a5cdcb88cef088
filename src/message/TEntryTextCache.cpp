#include "message/TEntryTextCache.h"

#include <QCollator>
#include <QLocale>

bool TEntryTextCache::Matches(const QString &cached, const QString &current)
{
  // The usual case is the very string the slot was made from: no need to look at the text.
  return cached.isSharedWith(current) || cached == current;
}

const QCollatorSortKey &TEntryTextCache::SortKey(KeySlot slot, const QString &text,
                                                 const QCollator &collator,
                                                 const QString &localeName)
{
  KeyEntry &entry = m_keys[size_t(slot)];
  if (!entry.key || !Matches(entry.source, text) || !Matches(entry.localeName, localeName)) {
    entry.key.emplace(collator.sortKey(text));
    entry.ranking = 0;
    entry.source = text;
    entry.localeName = localeName;
  }
  return *entry.key;
}

std::optional<qint64> TEntryTextCache::Rank(KeySlot slot, quint64 ranking) const
{
  const KeyEntry &entry = m_keys[size_t(slot)];
  if (ranking == 0 || entry.ranking != ranking)
    return std::nullopt;
  return entry.rank;
}

void TEntryTextCache::SetRank(KeySlot slot, quint64 ranking, qint64 rank)
{
  KeyEntry &entry = m_keys[size_t(slot)];
  entry.ranking = ranking;
  entry.rank = rank;
}

const QString &TEntryTextCache::Upper(UpperSlot slot, const QString &text, const QLocale &locale,
                                      const QString &localeName)
{
  UpperEntry &entry = m_upper[size_t(slot)];
  if (!entry.valid || !Matches(entry.source, text) || !Matches(entry.localeName, localeName)) {
    entry.upper = locale.toUpper(text);
    entry.source = text;
    entry.localeName = localeName;
    entry.valid = true;
  }
  return entry.upper;
}
