/*
 * Caches what is derived from an entry's text, its collation key and upper-case forms, and
 * rebuilds a result when the text, slot, collation or locale name differs. Both methods return
 * references to stored results, which a later rebuild overwrites.
 */
#include "message/TEntryTextCache.h"

#include <QLocale>

bool SameSourceText(const QString &cached, const QString &current)
{
  // The usual case is the very string the cache was made from: no need to look at the text.
  return cached.isSharedWith(current) || cached == current;
}

const TEntrySortKey::Key &TEntrySortKey::Of(Slot slot, const QString &text,
                                            const TTextCollation &collation)
{
  // One key serves all slots, so alternating between two slots rebuilds it on every call.
  if (m_collationId != collation.Id() || m_slot != slot || !SameSourceText(m_source, text)) {
    TTextCollation::KeyBuffer key;
    collation.MakeKey(text, key);
    m_key.prefix = TTextCollation::PrefixOf(key.constData(), key.size(), 0);
    m_key.second = TTextCollation::PrefixOf(key.constData(), key.size(), 16);
    if (m_key.second.complete)
      m_key.whole.clear();
    else
      m_key.whole = QByteArray(reinterpret_cast<const char *>(key.constData()), key.size());
    m_source = text;
    m_slot = slot;
    m_collationId = collation.Id();
  }
  return m_key;
}

const QString &TEntryTextCache::Upper(UpperSlot slot, const QString &text, const QLocale &locale,
                                      const QString &localeName)
{
  UpperEntry &entry = m_upper[size_t(slot)];
  // Without the valid flag, an unfilled entry would match an empty text with an empty locale name.
  if (!entry.valid || !SameSourceText(entry.source, text) ||
      !SameSourceText(entry.localeName, localeName)) {
    entry.upper = locale.toUpper(text);
    entry.source = text;
    entry.localeName = localeName;
    entry.valid = true;
  }
  return entry.upper;
}
