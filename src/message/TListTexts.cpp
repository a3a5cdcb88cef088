/*
 * Gives each indexed entry one row number that is shared by parallel arrays: upper-cased sender
 * and subject in one long text, and collation keys by column. Add hands out rows and fills them,
 * Remove frees them for reuse, and the Refresh functions compare a row with the entry's present
 * texts before it is read. Remaking a row appends its new text at the end and counts the old
 * stretch as unused, until Compact copies the live stretches together. PrepareRefresh has to come
 * before a round of refreshes, because it puts rows made under an earlier locale out of date.
 */
#include "message/TListTexts.h"

#include "message/TMailItem.h"

#include <QLocale>

#include <algorithm>

namespace
{

// The row shares the string it was made from, and writing to the entry's string detaches it, so a
// common buffer proves equal text. A string assigned anew with the same characters falls through
// to the compare and still counts as unchanged.
bool SameText(const QString &made, const QString &current)
{
  // The usual case is the very string the row was made from: no need to look at the text.
  return made.isSharedWith(current) || made == current;
}

// Gives the array room for rows elements, writing all of it now rather than at a sort.
template <typename Element> void GrowWritten(std::vector<Element> &array, size_t rows)
{
  if (array.capacity() >= rows)
    return;
  // Takes at least double the old capacity, so adding rows one by one seldom allocates: 101 rows
  // over a capacity of 100 make room for 200. Old elements are not carried over, which suits
  // working arrays that hold nothing between sorts.
  std::vector<Element> grown(std::max(rows, array.capacity() * 2)); // value-initialised
  grown.clear();
  array.swap(grown);
}

bool Holds(const std::u16string &text, std::uint32_t at, std::uint32_t size, const QString &needle)
{
  // The view covers one text alone, so a needle cannot match across the end of a sender and the
  // start of the subject stored right after it.
  return QStringView(text.data() + at, qsizetype(size)).contains(needle);
}

} // namespace

TListTexts::TKeyColumn TListTexts::KeyColumnOf(int listColumn)
{
  switch (listColumn) {
  case TMailItem::colKind:
  // Kind has no key of its own: its sort compares the subject between the numbers, so both columns
  // share one key store.
  case TMailItem::colSubject:
    return keySubject;
  case TMailItem::colFrom:
    return keyFrom;
  case TMailItem::colTo:
    return keyTo;
  case TMailItem::colNote:
    return keyNote;
  case TMailItem::colPreview:
    return keyPreview;
  default:
    // One past the last key column, so it must not be used as an index; KeepKeys turns it away.
    return keyColumnCount;
  }
}

const QString &TListTexts::KeyText(const TMailItem *entry, TKeyColumn column)
{
  switch (column) {
  case keyFrom:
    return entry->Columns[TMailItem::colFrom - 1];
  case keyTo:
    return entry->Columns[TMailItem::colTo - 1];
  case keyNote:
    return entry->Columns[TMailItem::colNote - 1];
  case keyPreview:
    // This read makes a preview that is still pending and keeps it in the entry, so collating by
    // this column costs that work for each entry asked.
    return entry->Preview();
  default:
    return entry->Columns[TMailItem::colSubject - 1];
  }
}

void TListTexts::KeepSearchTexts()
{
  if (m_keepSearch)
    return;
  m_keepSearch = true;
  // The rows are made by the next Refresh, or as entries are added.
  m_search.resize(m_entries.size());
  // Rows added before the next PrepareRefresh are upper-cased under this locale. The blank rows
  // from the resize have generation 0 while the counter starts at 1, so they read as out of date.
  m_searchLocale = QLocale().bcp47Name();
}

void TListTexts::KeepKeys(TKeyColumn column)
{
  if (column >= keyColumnCount || m_keepKeys[size_t(column)])
    return;
  // One id stands for the keys of all columns, so it is taken with the first kept column only.
  // Taking it again with a later one would hide a changed collation from PrepareRefresh and leave
  // the earlier column's old keys looking current.
  if (std::none_of(m_keepKeys.begin(), m_keepKeys.end(), [](bool keep) { return keep; }))
    m_collationId = TTextCollation::Current().Id();
  m_keepKeys[size_t(column)] = true;
  m_keys[size_t(column)].Rows.resize(m_entries.size());
}

int TListTexts::RowOf(const TMailItem *entry) const
{
  // The number alone is not enough: Clear leaves ListRow set in the entries, and the row may since
  // have gone to another entry. It counts only when the row points back at this entry.
  const int row = entry->ListRow;
  return row >= 0 && size_t(row) < m_entries.size() && m_entries[size_t(row)] == entry ? row : -1;
}

void TListTexts::Add(TMailItem *entry)
{
  if (entry->IsViewedLine())
    return;
  int row = RowOf(entry);
  if (row < 0) {
    if (!m_freeRows.empty()) {
      // Remove has blanked this row in the kept arrays, so it can be filled again without growing
      // them.
      row = m_freeRows.back();
      m_freeRows.pop_back();
    } else {
      row = int(m_entries.size());
      m_entries.push_back(nullptr);
      // Lists that are never searched or sorted (a check from the command line) need none.
      if (m_keepSearch || std::any_of(m_keepKeys.begin(), m_keepKeys.end(), std::identity())) {
        GrowWritten(m_sortScratch.Visits, m_entries.size());
        GrowWritten(m_sortScratch.Items, m_entries.size());
      }
      if (m_keepSearch)
        m_search.emplace_back();
      // The arrays of kept columns grow together with m_entries; a row number is used in them
      // without a further range check.
      for (size_t column = 0; column < keyColumnCount; ++column)
        if (m_keepKeys[column])
          m_keys[column].Rows.emplace_back();
    }
    m_entries[size_t(row)] = entry;
    entry->ListRow = row;
  }
  // An entry that already had a row keeps it, and its texts are made again without asking whether
  // they changed.
  if (m_keepSearch)
    MakeSearchRow(row, entry);
  for (int column = 0; column < keyColumnCount; ++column)
    if (m_keepKeys[size_t(column)])
      MakeKeyRow(row, entry, TKeyColumn(column));
}

void TListTexts::Remove(TMailItem *entry)
{
  const int row = RowOf(entry);
  if (row < 0)
    return;
  m_entries[size_t(row)] = nullptr;
  entry->ListRow = -1;
  m_freeRows.push_back(row);
  if (m_keepSearch) {
    TSearchRow &search = m_search[size_t(row)];
    // A row of an earlier generation refers to text that was already thrown away. Counting it
    // would push the unused total above the real size, and the subtraction in Compact would wrap
    // round.
    if (search.Generation == m_searchGeneration)
      m_unusedSearchText += search.FromSize + search.SubjectSize;
    search = TSearchRow();
  }
  for (size_t column = 0; column < keyColumnCount; ++column) {
    if (!m_keepKeys[column])
      continue;
    TKeyStore &store = m_keys[column];
    if (store.Rows[size_t(row)].Generation == store.Generation)
      store.Unused += store.Rows[size_t(row)].RestSize;
    store.Rows[size_t(row)] = TKeyRow();
  }
  Compact();
}

void TListTexts::Clear()
{
  // The entries may be gone already: their rows tell them apart from any entry of later.
  m_entries.clear();
  m_freeRows.clear();
  m_search.clear();
  m_searchText.clear();
  m_unusedSearchText = 0;
  m_sortScratch = TSortScratch();
  // The choice of what to keep survives: m_keepSearch and m_keepKeys stay as they are, so entries
  // added later get their rows at once.
  for (TKeyStore &store : m_keys)
    store = TKeyStore();
}

void TListTexts::PrepareRefresh()
{
  // Compacting happens here and in Remove, not while rows are refreshed, so offsets handed out
  // during a round stay right as long as no entry is removed.
  Compact();
  // Upper-casing and collation follow the default locale: under a new one every row is made
  // again as it is refreshed.
  if (m_keepSearch) {
    const QString locale = QLocale().bcp47Name();
    if (locale != m_searchLocale) {
      m_searchLocale = locale;
      m_searchText.clear();
      m_unusedSearchText = 0;
      // Raising the generation puts all rows out of date in one step, without visiting them; each
      // is made again when it is next refreshed.
      ++m_searchGeneration;
    }
  }
  const std::uint32_t collationId = TTextCollation::Current().Id();
  if (collationId != m_collationId) {
    m_collationId = collationId;
    for (TKeyStore &store : m_keys) {
      store.Bytes.clear();
      store.Unused = 0;
      ++store.Generation;
    }
  }
}

int TListTexts::RefreshRow(TMailItem *entry)
{
  if (entry->IsViewedLine())
    return -1;
  const int row = RowOf(entry);
  if (row >= 0)
    return row;
  Add(entry);
  // Add has just made the kept parts, so RefreshSearchText can stop here, while callers that need
  // the row number look it up with RowOf.
  return -2; // made just now
}

void TListTexts::RefreshSearchText(TMailItem *entry)
{
  const int row = RefreshRow(entry);
  if (row >= 0 && !SearchRowCurrent(row, entry))
    MakeSearchRow(row, entry);
}

bool TListTexts::RefreshedHolds(TMailItem *entry, const QString &needle)
{
  int row = RefreshRow(entry);
  if (row == -2)
    row = RowOf(entry);
  if (row < 0)
    return false;
  if (!SearchRowCurrent(row, entry))
    MakeSearchRow(row, entry);
  const TSearchRow &search = m_search[size_t(row)];
  return Holds(m_searchText, search.FromAt, search.FromSize, needle) ||
         Holds(m_searchText, search.FromAt + search.FromSize, search.SubjectSize, needle);
}

TListTexts::TKeyView TListTexts::RefreshedKey(TMailItem *entry, TKeyColumn column)
{
  int row = RefreshRow(entry);
  if (row == -2)
    row = RowOf(entry);
  if (!KeyRowCurrent(row, entry, column))
    MakeKeyRow(row, entry, column);
  const TKeyRow &key = m_keys[size_t(column)].Rows[size_t(row)];
  // Gives an offset and not a pointer, since making the next row may move the column's bytes.
  return {key.First, key.RestAt, key.RestSize};
}

bool TListTexts::SearchRowCurrent(int row, const TMailItem *entry) const
{
  const TSearchRow &search = m_search[size_t(row)];
  return search.Generation == m_searchGeneration && SameText(search.From, entry->From) &&
         SameText(search.Subject, entry->Subject);
}

bool TListTexts::KeyRowCurrent(int row, const TMailItem *entry, TKeyColumn column) const
{
  const TKeyStore &store = m_keys[size_t(column)];
  const TKeyRow &key = store.Rows[size_t(row)];
  return key.Generation == store.Generation && SameText(key.Source, KeyText(entry, column));
}

void TListTexts::MakeSearchRow(int row, const TMailItem *entry)
{
  TSearchRow &search = m_search[size_t(row)];
  if (search.Generation == m_searchGeneration)
    m_unusedSearchText += search.FromSize + search.SubjectSize;
  search.Generation = m_searchGeneration;
  const QLocale locale;
  // Upper-casing can change the length ("Straße" has 6 characters, "STRASSE" 7), so the sizes
  // below are taken from the results and not from the entry's texts.
  const QString from = locale.toUpper(entry->From);
  const QString subject = locale.toUpper(entry->Subject);
  search.From = entry->From;
  search.Subject = entry->Subject;
  // With 100 units stored, a sender of 5 and a subject of 12 give FromAt 100; the subject starts
  // at 105 and the text ends at 117.
  search.FromAt = std::uint32_t(m_searchText.size());
  search.FromSize = std::uint32_t(from.size());
  search.SubjectSize = std::uint32_t(subject.size());
  m_searchText.append(reinterpret_cast<const char16_t *>(from.utf16()), size_t(from.size()));
  m_searchText.append(reinterpret_cast<const char16_t *>(subject.utf16()), size_t(subject.size()));
}

void TListTexts::MakeKeyRow(int row, const TMailItem *entry, TKeyColumn column)
{
  TKeyStore &store = m_keys[size_t(column)];
  TKeyRow &key = store.Rows[size_t(row)];
  if (key.Generation == store.Generation)
    store.Unused += key.RestSize;
  key.Generation = store.Generation;
  key.Source = KeyText(entry, column);
  TTextCollation::KeyBuffer bytes;
  TTextCollation::Current().MakeKey(key.Source, bytes);
  key.First = TTextCollation::PrefixOf(bytes.constData(), bytes.size(), 0);
  key.RestAt = std::uint32_t(store.Bytes.size());
  // A 40-byte key that First does not complete leaves 24 bytes for the store. A complete First
  // needs none, and the test keeps a key under 16 bytes from giving a negative size.
  key.RestSize = key.First.complete ? 0 : std::uint32_t(bytes.size() - 16);
  if (key.RestSize > 0)
    store.Bytes.insert(store.Bytes.end(), bytes.constData() + 16, bytes.constData() + bytes.size());
}

void TListTexts::Compact()
{
  const auto worthIt = [](qsizetype unused, size_t size) {
    // Copies only when more than 4096 units and more than half of the array are unused: of 10000,
    // 5001 unused is enough and 5000 is not. Small or mostly live arrays are left alone.
    return unused > 4096 && size_t(unused) * 2 > size;
  };
  if (m_keepSearch && worthIt(m_unusedSearchText, m_searchText.size())) {
    std::u16string text;
    text.reserve(m_searchText.size() - size_t(m_unusedSearchText));
    for (TSearchRow &search : m_search) {
      if (search.Generation != m_searchGeneration) {
        // Free and outdated rows have no text to move; blanking them also lets go of the source
        // strings they share.
        search = TSearchRow();
        continue;
      }
      const std::uint32_t at = std::uint32_t(text.size());
      text.append(m_searchText, search.FromAt, size_t(search.FromSize + search.SubjectSize));
      search.FromAt = at;
    }
    m_searchText = std::move(text);
    m_unusedSearchText = 0;
  }
  for (TKeyStore &store : m_keys) {
    if (!worthIt(store.Unused, store.Bytes.size()))
      continue;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(store.Bytes.size() - size_t(store.Unused));
    for (TKeyRow &key : store.Rows) {
      if (key.Generation != store.Generation) {
        key = TKeyRow();
        continue;
      }
      const std::uint32_t at = std::uint32_t(bytes.size());
      bytes.insert(bytes.end(), store.Bytes.begin() + key.RestAt,
                   store.Bytes.begin() + key.RestAt + key.RestSize);
      key.RestAt = at;
    }
    store.Bytes = std::move(bytes);
    store.Unused = 0;
  }
}

bool TListTexts::Matches(const TMailItem *entry, const QString &needle, const QLocale &locale,
                         const QString &localeName) const
{
  // Being const, this does not repair a stale row but upper-cases the texts for the call. The
  // locale name is compared too, as PrepareRefresh may not have run since the locale changed.
  const int row = m_keepSearch ? RowOf(entry) : -1;
  if (row >= 0 && m_searchLocale == localeName && SearchRowCurrent(row, entry)) {
    const TSearchRow &search = m_search[size_t(row)];
    return Holds(m_searchText, search.FromAt, search.FromSize, needle) ||
           Holds(m_searchText, search.FromAt + search.FromSize, search.SubjectSize, needle);
  }
  return locale.toUpper(entry->From).contains(needle) ||
         locale.toUpper(entry->Subject).contains(needle);
}

const std::uint8_t *TListTexts::KeyBytes(TKeyColumn column) const
{
  // The pointer holds until a row of this column is made again or added, or the store is
  // compacted.
  return m_keys[size_t(column)].Bytes.data();
}

TListTexts::TSortScratch TListTexts::TakeSortScratch()
{
  // Leaves the index with empty arrays of its own; clearing the taken ones keeps their capacity.
  TSortScratch scratch = std::exchange(m_sortScratch, {});
  scratch.Visits.clear();
  scratch.Items.clear();
  return scratch;
}

void TListTexts::GiveBackSortScratch(TSortScratch scratch)
{
  // Entries added during the sort may have grown the index's own arrays, so the roomier pair is
  // kept, judged by Items.
  if (scratch.Items.capacity() >= m_sortScratch.Items.capacity())
    m_sortScratch = std::move(scratch);
}
