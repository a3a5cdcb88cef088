#pragma once

#include "message/TTextCollation.h"

#include <QString>

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

class QLocale;
class TMailItem;

// What searching and sorting a long message list read of every entry, kept in a few
// contiguous arrays instead of in the entries: the upper-cased sender and subject the search
// box looks in, and the collation keys of the text columns. A keystroke or a sort walks these
// arrays in order rather than following each entry's strings around the heap, and nothing of
// it is made at the moment of the keystroke or sort when the lists keep it as entries arrive.
//
// Each row remembers the very strings it was made from (sharing them, not copying), so code
// that writes an entry's texts directly needs to tell nobody: a changed text is seen and its
// row part made again when next read. The entries themselves are not copied.
class TListTexts
{
public:
  // The texts a sort collates by.
  enum TKeyColumn : int { keySubject, keyFrom, keyTo, keyNote, keyPreview, keyColumnCount };

  // An entry's collation key: its first 16 bytes, and where the rest is.
  struct TKeyView {
    TTextCollation::Prefix First;
    std::uint32_t RestAt = 0; // where the bytes after the first 16 are in KeyBytes()
    std::uint32_t RestSize = 0;
  };

  // One entry in a sort by text: 16 bytes of its collation key from where the sort has got to,
  // and for the Kind column the values compared before and after the text.
  // Kept small: the sort moves these around.
  struct TSortItem {
    TTextCollation::Prefix Part;
    int Kind = 0;
    int Mark = 0;
    double Time = 0;
    std::uint32_t RestAt = 0; // the key's bytes after the first 16, in the sort's key bytes
    std::uint32_t RestSize = 0;
    TMailItem *Entry = nullptr;
    qsizetype Place = 0; // in the list before the sort
  };
  // The working arrays of a sort by text, kept from sort to sort and grown with the rows as
  // entries arrive. A first sort of a long list then writes no memory for the first time:
  // those page faults cost a third of a first search of 100,000 entries.
  struct TSortScratch {
    std::vector<std::pair<TMailItem *, qsizetype>> Visits; // entry, place in the list
    std::vector<TSortItem> Items;
  };

  TListTexts() = default;
  TListTexts(const TListTexts &) = delete;
  TListTexts &operator=(const TListTexts &) = delete;

  // The text column a list column collates by; keyColumnCount for the number columns.
  static TKeyColumn KeyColumnOf(int listColumn);
  // The entry's text that the key column collates.
  static const QString &KeyText(const TMailItem *entry, TKeyColumn column);

  // Keeps the search texts, or the keys of a column, for every entry added from now on; those
  // of the entries already in are made by the next Refresh.
  void KeepSearchTexts();
  void KeepKeys(TKeyColumn column);
  bool KeepsSearchTexts() const { return m_keepSearch; }
  bool KeepsKeys(TKeyColumn column) const { return m_keepKeys[size_t(column)]; }

  // Takes an entry in (again, when its texts changed); nothing for a viewed-messages line.
  void Add(TMailItem *entry);
  void Remove(TMailItem *entry);
  void Clear();

  // Brings the search texts of these entries up to date:
  // entries not in yet are added, changed texts made again, all of them again when the
  // locale changed.
  template <typename Entries> void RefreshSearchTexts(const Entries &entries)
  {
    PrepareRefresh();
    for (TMailItem *entry : entries)
      RefreshSearchText(entry);
  }

  // Whether the entry's sender or subject, upper-cased under the locale (named localeName),
  // holds needle (the search text upper-cased the same way). Reads the entry's row when it is
  // up to date, else upper-cases the texts for the call.
  bool Matches(const TMailItem *entry, const QString &needle, const QLocale &locale,
               const QString &localeName) const;

  // Whether the entry's upper-cased sender or subject holds needle, its row brought up to date
  // first; the search texts are kept and PrepareRefresh ran before.
  bool RefreshedHolds(TMailItem *entry, const QString &needle);
  // Notes a change of the locale before rows are refreshed one by one.
  void PrepareRefresh();

  // The entry's key of a kept column, its row brought up to date first (PrepareRefresh ran
  // before). The rest of the key is at KeyBytes(column) + RestAt once no more rows change.
  TKeyView RefreshedKey(TMailItem *entry, TKeyColumn column);
  const std::uint8_t *KeyBytes(TKeyColumn column) const;

  // The working arrays, empty, with room for every entry: a sort takes them and gives them
  // back when done (entries it brings into the index meanwhile may grow the index's own).
  TSortScratch TakeSortScratch();
  void GiveBackSortScratch(TSortScratch scratch);

private:
  struct TSearchRow {
    QString From; // the texts the upper-cased ones were made from, shared with the entry
    QString Subject;
    std::uint32_t FromAt = 0; // in m_searchText: the upper-cased sender, then the subject
    std::uint32_t FromSize = 0;
    std::uint32_t SubjectSize = 0;
    std::uint32_t Generation = 0; // made under m_searchGeneration; others are out of date
  };
  struct TKeyRow {
    QString Source; // the text the key was made from, shared with the entry
    TTextCollation::Prefix First;
    std::uint32_t RestAt = 0; // in the column's key bytes
    std::uint32_t RestSize = 0;
    std::uint32_t Generation = 0; // made under the store's Generation; others are out of date
  };
  struct TKeyStore {
    std::vector<TKeyRow> Rows;
    std::vector<std::uint8_t> Bytes;
    qsizetype Unused = 0; // bytes no row refers to any more
    std::uint32_t Generation = 1;
  };

  // The entry's row number, or -1 when it has none in this index.
  int RowOf(const TMailItem *entry) const;
  // The entry's row when it has one already; -2 when it was added just now, -1 for none.
  int RefreshRow(TMailItem *entry);
  void RefreshSearchText(TMailItem *entry);
  void MakeSearchRow(int row, const TMailItem *entry);
  void MakeKeyRow(int row, const TMailItem *entry, TKeyColumn column);
  bool SearchRowCurrent(int row, const TMailItem *entry) const;
  bool KeyRowCurrent(int row, const TMailItem *entry, TKeyColumn column) const;
  // Drops the bytes no row refers to once they outweigh the rest.
  void Compact();

  std::vector<TMailItem *> m_entries; // by row; nullptr for a free row
  std::vector<int> m_freeRows;
  bool m_keepSearch = false;
  std::array<bool, keyColumnCount> m_keepKeys{};

  std::vector<TSearchRow> m_search; // by row, while the search texts are kept
  std::u16string m_searchText;
  qsizetype m_unusedSearchText = 0;
  std::uint32_t m_searchGeneration = 1;
  QString m_searchLocale; // the locale the search texts were upper-cased under

  TSortScratch m_sortScratch;
  std::array<TKeyStore, keyColumnCount> m_keys; // by row, while a column's keys are kept
  std::uint32_t m_collationId = 0;              // the collation the keys were made in
};
