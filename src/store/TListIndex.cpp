/*
 * Keeps list entries as rows in an ID-ordered vector and finds them through two open-addressing
 * hash tables, one by Email and one by Name. A slot stands for one distinct key and holds the
 * first and last row of a chain that runs through the rows themselves. Append, Update and Remove
 * keep rows, chains and slots in step, and the look-ups go from hash to slot to chain. Row numbers
 * are the links everywhere, so a row never moves until Clear.
 */
#include "store/TListIndex.h"

#include <QRandomGenerator>

#include <algorithm>
#include <limits>

namespace
{

constexpr qsizetype kFirstSlotCount = 16;

char16_t foldAscii(char16_t c)
{
  return (c >= u'A' && c <= u'Z') ? char16_t(c + (u'a' - u'A')) : c;
}

bool equalFolded(QStringView a, QStringView b)
{
  if (a.size() != b.size())
    return false;
  const char16_t *x = a.utf16();
  const char16_t *y = b.utf16();
  for (qsizetype i = 0; i < a.size(); ++i)
    if (x[i] != y[i] && foldAscii(x[i]) != foldAscii(y[i]))
      return false;
  return true;
}

} // namespace

TListIndex::TListIndex()
    : m_maxId(std::numeric_limits<qint64>::min()), m_seed(QRandomGenerator::global()->generate())
{
  Clear();
}

// Both tables must get their slots here, because findSlot needs at least one never-used slot to
// stop at. The highest ID goes back to the lowest possible value, so the next list may start with
// any ID; the seed stays.
void TListIndex::Clear()
{
  m_rows.clear();
  m_rows.shrink_to_fit();
  m_text = QString();
  m_byEmail = Table();
  m_byName = Table();
  m_byEmail.Slots.assign(kFirstSlotCount, Slot{0, kNone, kNone});
  m_byName.Slots.assign(kFirstSlotCount, Slot{0, kNone, kNone});
  m_maxId = std::numeric_limits<qint64>::min();
  m_live = 0;
}

QStringView TListIndex::text(quint32 start, quint32 length) const
{
  return QStringView(m_text).sliced(start, length);
}

QStringView TListIndex::keyOf(const Row &row, Key key) const
{
  return key == Key::Email ? text(row.EmailStart, row.EmailLength)
                           : text(row.NameStart, row.NameLength);
}

qint32 &TListIndex::nextOf(Row &row, Key key)
{
  return key == Key::Email ? row.NextSameEmail : row.NextSameName;
}

qint32 TListIndex::nextOf(const Row &row, Key key)
{
  return key == Key::Email ? row.NextSameEmail : row.NextSameName;
}

// FNV-1a over the folded characters, started from a seed of this run so that the slots of
// one list are not predictable from outside.
quint32 TListIndex::hashOf(QStringView key) const
{
  // Characters are folded before hashing so that keys equal under equalFolded get the same hash.
  // The upper half is mixed in at the end because the slot is taken from the low bits.
  quint64 hash = 0xcbf29ce484222325ULL ^ m_seed;
  for (const QChar c : key) {
    hash ^= foldAscii(c.unicode());
    hash *= 0x100000001b3ULL;
  }
  return quint32(hash ^ (hash >> 32));
}

qsizetype TListIndex::findSlot(const Table &t, Key kind, QStringView key, quint32 hash,
                               qsizetype *freeSlot) const
{
  // The slot count is a power of two (16, then doubled), so the mask replaces a division and wraps
  // the probe: with 16 slots, hash 46 starts at slot 14, then tries 15, then 0.
  const qsizetype mask = qsizetype(t.Slots.size()) - 1;
  qsizetype firstFree = -1;
  for (qsizetype i = qsizetype(hash) & mask;; i = (i + 1) & mask) {
    const Slot &slot = t.Slots[size_t(i)];
    // An emptied slot is remembered for reuse but does not end the search, as the key may have
    // been placed beyond it while the slot was taken. Only a never-used slot proves the key
    // absent.
    if (slot.Head == kNone) {
      if (firstFree < 0)
        firstFree = i;
      if (slot.Tail == kNone)
        break;
      continue;
    }
    // The head row can speak for the whole chain, since all its rows have equal keys. Comparing
    // hashes first avoids most text comparisons.
    if (slot.Hash == hash && equalFolded(keyOf(m_rows[size_t(slot.Head)], kind), key))
      return i;
  }
  if (freeSlot)
    *freeSlot = firstFree;
  return -1;
}

qint32 TListIndex::head(Key key, QStringView value) const
{
  const Table &t = table(key);
  const qsizetype i = findSlot(t, key, value, hashOf(value));
  return i < 0 ? kNone : t.Slots[size_t(i)].Head;
}

// Doubles the table when one more key would fill over 70 percent of it. With 16 slots, 10 used
// ones still pass (110 against 112), while 11 trigger growth to 32 (120 against 112).
void TListIndex::growIfFull(Key key)
{
  Table &t = table(key);
  // Emptied slots count as used: they lengthen the probes just the same.
  if (qsizetype(t.Used + 1) * 10 > qsizetype(t.Slots.size()) * 7)
    rehash(key, qsizetype(t.Slots.size()) * 2);
}

// Starts from clean slots, so emptied ones vanish from the count. Rows are linked in ascending
// order, so each one joins its chain at the tail. A removed row is marked in EmailStart for both
// keys.
void TListIndex::rehash(Key key, qsizetype slotCount)
{
  Table &t = table(key);
  t.Slots.assign(size_t(slotCount), Slot{0, kNone, kNone});
  t.Used = 0;
  for (qint32 row = 0; row < qint32(m_rows.size()); ++row)
    if (m_rows[size_t(row)].EmailStart != kRemoved)
      link(row, key);
}

// Puts row into the chain of its key, keeping the chain in row (and so ID) order. The table
// must have room (growIfFull before the row is added: a rehash links every live row).
void TListIndex::link(qint32 row, Key key)
{
  Table &t = table(key);
  const QStringView value = keyOf(m_rows[size_t(row)], key);
  const quint32 hash = hashOf(value);
  qsizetype freeSlot = -1;
  qsizetype i = findSlot(t, key, value, hash, &freeSlot);
  qint32 &next = nextOf(m_rows[size_t(row)], key);
  if (i < 0) {
    Slot &slot = t.Slots[size_t(freeSlot)];
    // An emptied slot was counted when first used, so reusing it leaves Used alone.
    if (slot.Tail == kNone)
      ++t.Used;
    slot = Slot{hash, row, row};
    next = kNone;
    return;
  }
  Slot &slot = t.Slots[size_t(i)];
  if (row > slot.Tail) {
    nextOf(m_rows[size_t(slot.Tail)], key) = row;
    slot.Tail = row;
    next = kNone;
  } else if (row < slot.Head) {
    next = slot.Head;
    slot.Head = row;
  } else {
    // Reached when Update gives an older row a key that other rows hold. For the chain 2, 5, 9 and
    // row 7 the walk stops at 5, giving 2, 5, 7, 9. It cannot run off the end, as the tail is
    // above row.
    qint32 before = slot.Head;
    while (nextOf(m_rows[size_t(before)], key) < row)
      before = nextOf(m_rows[size_t(before)], key);
    next = nextOf(m_rows[size_t(before)], key);
    nextOf(m_rows[size_t(before)], key) = row;
  }
}

// Finds the chain by the row's present text, so it must run before that text is replaced or the
// row is marked removed.
void TListIndex::unlink(qint32 row, Key key)
{
  Table &t = table(key);
  const QStringView value = keyOf(m_rows[size_t(row)], key);
  const qsizetype i = findSlot(t, key, value, hashOf(value));
  if (i < 0)
    return;
  Slot &slot = t.Slots[size_t(i)];
  const qint32 next = nextOf(m_rows[size_t(row)], key);
  qint32 before = kNone;
  if (slot.Head == row) {
    slot.Head = next;
  } else {
    before = slot.Head;
    while (before != kNone && nextOf(m_rows[size_t(before)], key) != row)
      before = nextOf(m_rows[size_t(before)], key);
    if (before == kNone)
      return;
    nextOf(m_rows[size_t(before)], key) = next;
  }
  // When the row was the only one, before is still kNone and Head has become kNone too; the slot
  // is then marked emptied so that probes continue past it.
  if (slot.Tail == row)
    slot.Tail = before;
  if (slot.Head == kNone)
    slot.Tail = kEmptied;
}

// Returns an offset rather than a pointer, as the buffer may move when it grows.
quint32 TListIndex::store(const QString &value)
{
  const quint32 start = quint32(m_text.size());
  m_text.append(value);
  return start;
}

bool TListIndex::Append(const TListEntry &entry)
{
  // The second test lets the first entry in whatever its ID is.
  if (entry.ID <= m_maxId && m_maxId != std::numeric_limits<qint64>::min())
    return false;
  growIfFull(Key::Email);
  growIfFull(Key::Name);
  const quint32 nameStart = store(entry.Name);
  const quint32 emailStart = store(entry.Email);
  m_rows.push_back(Row{entry.ID, nameStart, quint32(entry.Name.size()), emailStart,
                       quint32(entry.Email.size()), kNone, kNone});
  const qint32 row = qint32(m_rows.size()) - 1;
  link(row, Key::Email);
  link(row, Key::Name);
  m_maxId = entry.ID;
  ++m_live;
  return true;
}

// The binary search relies on removed rows keeping their place and ID; they are rejected only
// after being found.
qint32 TListIndex::rowOf(qint64 id) const
{
  const auto found = std::lower_bound(m_rows.begin(), m_rows.end(), id,
                                      [](const Row &row, qint64 value) { return row.Id < value; });
  if (found == m_rows.end() || found->Id != id || found->EmailStart == kRemoved)
    return kNone;
  return qint32(found - m_rows.begin());
}

bool TListIndex::Update(const TListEntry &entry)
{
  const qint32 row = rowOf(entry.ID);
  if (row == kNone)
    return false;
  // Growing comes before unlinking: a rehash links every live row, so afterwards it would put this
  // row back under its old key.
  growIfFull(Key::Email);
  growIfFull(Key::Name);
  unlink(row, Key::Email);
  unlink(row, Key::Name);
  // The old texts stay behind in the buffer; edits by hand are few, and the next rebuild
  // drops them.
  Row &r = m_rows[size_t(row)];
  r.NameStart = store(entry.Name);
  r.NameLength = quint32(entry.Name.size());
  r.EmailStart = store(entry.Email);
  r.EmailLength = quint32(entry.Email.size());
  link(row, Key::Email);
  link(row, Key::Name);
  return true;
}

bool TListIndex::Remove(qint64 id)
{
  const qint32 row = rowOf(id);
  if (row == kNone)
    return false;
  unlink(row, Key::Email);
  unlink(row, Key::Name);
  // The row is only marked, since erasing it would shift the row numbers held by chains and slots.
  m_rows[size_t(row)].EmailStart = kRemoved;
  --m_live;
  return true;
}

void TListIndex::Squeeze()
{
  m_rows.shrink_to_fit();
  m_text.squeeze();
}

TListEntry TListIndex::entryAt(qint32 row) const
{
  const Row &r = m_rows[size_t(row)];
  return TListEntry{r.Id, text(r.NameStart, r.NameLength).toString(),
                    text(r.EmailStart, r.EmailLength).toString()};
}

QList<TListEntry> TListIndex::AllByEmail(QStringView email) const
{
  QList<TListEntry> entries;
  for (qint32 row = head(Key::Email, email); row != kNone; row = m_rows[size_t(row)].NextSameEmail)
    entries.append(entryAt(row));
  return entries;
}

std::optional<TListEntry> TListIndex::FirstByEmail(QStringView email) const
{
  const qint32 row = head(Key::Email, email);
  if (row == kNone)
    return std::nullopt;
  return entryAt(row);
}

std::optional<TListEntry> TListIndex::FirstByName(QStringView name) const
{
  const qint32 row = head(Key::Name, name);
  if (row == kNone)
    return std::nullopt;
  return entryAt(row);
}

// Counts capacity rather than size, so spare room is included; the text takes two bytes per UTF-16
// unit.
qint64 TListIndex::MemoryUsed() const
{
  return qint64(m_rows.capacity() * sizeof(Row)) + qint64(m_text.capacity()) * 2 +
         qint64((m_byEmail.Slots.capacity() + m_byName.Slots.capacity()) * sizeof(Slot));
}
