#pragma once

#include <QCollatorSortKey>
#include <QString>

#include <array>
#include <memory>
#include <optional>

class QCollator;
class QLocale;

// Texts derived from an entry's display texts that sorting and the search filter need again
// and again: the collation key of each text column, and the upper-cased sender and subject.
// Typing in the search box rebuilds and re-sorts the list on every key, so each is made once
// and remade only when its text or the locale changed. A slot remembers the text it was made
// from, so code that writes the entry's texts directly needs to tell nobody.
class TEntryTextCache
{
public:
  // The texts a sort collates by.
  enum KeySlot : int { keySubject, keyFrom, keyTo, keyNote, keyPreview, keySlotCount };
  // The texts the search filter upper-cases.
  enum UpperSlot : int { upperFrom, upperSubject, upperSlotCount };

  // The collation key of text under collator; localeName names the collator's locale.
  const QCollatorSortKey &SortKey(KeySlot slot, const QString &text, const QCollator &collator,
                                  const QString &localeName);
  // The entry's place among the entries of one earlier sort by this slot's text (equal texts
  // share a place), or nothing when it took no part in that sort or its key was remade since.
  // Places of one ranking order the entries as their keys do, without touching the keys.
  std::optional<qint64> Rank(KeySlot slot, quint64 ranking) const;
  void SetRank(KeySlot slot, quint64 ranking, qint64 rank);
  // The ranking the entry's place belongs to; 0 when it has none.
  quint64 Ranking(KeySlot slot) const { return m_keys[size_t(slot)].ranking; }

  // text upper-cased with locale's rules.
  const QString &Upper(UpperSlot slot, const QString &text, const QLocale &locale,
                       const QString &localeName);

private:
  struct KeyEntry
  {
    QString source;
    QString localeName;
    std::optional<QCollatorSortKey> key;
    quint64 ranking = 0;
    qint64 rank = 0;
  };
  struct UpperEntry
  {
    QString source;
    QString localeName;
    QString upper;
    bool valid = false;
  };

  static bool Matches(const QString &cached, const QString &current);

  std::array<KeyEntry, keySlotCount> m_keys;
  std::array<UpperEntry, upperSlotCount> m_upper;
};

// An entry's TEntryTextCache, made on first use: most entries are never sorted by a text
// column nor filtered, and an empty cache would cost half a kilobyte per listed message.
// Copying an entry does not copy its cache; the copy makes its own when it needs one.
class TLazyTextCache
{
public:
  TLazyTextCache() = default;
  TLazyTextCache(const TLazyTextCache &) {}
  TLazyTextCache &operator=(const TLazyTextCache &)
  {
    m_cache.reset();
    return *this;
  }

  TEntryTextCache *operator->()
  {
    if (!m_cache)
      m_cache = std::make_unique<TEntryTextCache>();
    return m_cache.get();
  }
  TEntryTextCache &operator*() { return *operator->(); }
  // Drops what was cached.
  void Reset() { m_cache.reset(); }

private:
  std::unique_ptr<TEntryTextCache> m_cache;
};
