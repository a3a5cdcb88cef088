#pragma once

#include "message/TTextCollation.h"

#include <QString>

#include <array>
#include <cstdint>
#include <memory>

class QLocale;

// Whether a text cached by an entry was made from the entry's current text.
bool SameSourceText(const QString &cached, const QString &current);

// The collation key of the entry's text that the list was last sorted by. Typing in the search
// box re-sorts the list on every key, so the key is made once and remade only when the text,
// the column or the locale changed. It remembers the text it was made from, so code that
// writes the entry's texts directly needs to tell nobody. Kept in the entry itself: a sort
// reads it for every entry, and a first sort makes it for every entry.
class TEntrySortKey
{
public:
  // The texts a sort collates by.
  enum Slot : std::uint8_t { keySubject, keyFrom, keyTo, keyNote, keyPreview };

  // A text's collation key: its first 32 bytes in two parts, and the whole key when it is
  // longer (most are not).
  struct Key {
    TTextCollation::Prefix prefix;
    TTextCollation::Prefix second;
    QByteArray whole; // empty when the two parts hold the whole key

    // The 16 bytes from offset on, a multiple of 16.
    TTextCollation::Prefix Part(qsizetype offset) const
    {
      if (offset == 0)
        return prefix;
      if (offset == 16)
        return second;
      return TTextCollation::PrefixOf(whole, offset);
    }
  };

  // The key of text, the entry's text of slot, under collation.
  const Key &Of(Slot slot, const QString &text, const TTextCollation &collation);
  // Drops the key.
  void Reset() { *this = TEntrySortKey(); }

private:
  QString m_source;
  Key m_key;
  std::uint32_t m_collationId = 0; // 0: no key made
  Slot m_slot = keySubject;
};

// The upper-cased sender and subject that the search filter looks in, made once and remade
// only when the text or the locale changed.
class TEntryTextCache
{
public:
  // The texts the search filter upper-cases.
  enum UpperSlot : int { upperFrom, upperSubject, upperSlotCount };

  // text upper-cased with locale's rules.
  const QString &Upper(UpperSlot slot, const QString &text, const QLocale &locale,
                       const QString &localeName);

private:
  struct UpperEntry {
    QString source;
    QString localeName;
    QString upper;
    bool valid = false;
  };

  std::array<UpperEntry, upperSlotCount> m_upper;
};

// An entry's TEntryTextCache, made on first use: most entries are never sorted by a text
// filtered, and an empty cache would cost 150 bytes per listed message.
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
