#pragma once

#include "store/TListEntry.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

// An in-memory copy of one address list, hashed by Email and by Name, so that the rules can
// look a sender up without a round trip to the database for every condition.
//
// Both keys compare as the database compares them: equal after folding the ASCII letters
// A-Z to lower case, every other character exactly. Entries with the same key are kept in ID
// order, so "the first entry" is the one with the lowest ID, as an ORDER BY ID would give.
//
// Texts live in one shared buffer and each hash slot holds row numbers, which keeps a list of
// 100,000 entries at a few megabytes instead of two separate strings and hash nodes per row.
// The table is the truth: TTables keeps this copy in step with its own writes and rebuilds or
// extends it when another connection has changed the list.
class TListIndex
{
public:
  TListIndex();

  void Clear();
  // Entries must arrive in ascending ID order, each with an ID above every one held.
  // False (and nothing added) otherwise.
  bool Append(const TListEntry &entry);
  // Changes the Name and Email of the entry with that ID; false when there is none.
  bool Update(const TListEntry &entry);
  // Removes the entry with that ID; false when there is none.
  bool Remove(qint64 id);
  // Gives back the spare room the buffers grew while the list was read.
  void Squeeze();

  QList<TListEntry> AllByEmail(QStringView email) const;
  std::optional<TListEntry> FirstByEmail(QStringView email) const;
  std::optional<TListEntry> FirstByName(QStringView name) const;

  // The highest ID ever held, the lowest possible ID before the first; entries appended later
  // must have higher ones.
  qint64 MaxId() const { return m_maxId; }
  int Count() const { return m_live; }
  // Bytes held by the buffers of this index.
  qint64 MemoryUsed() const;

  // The change counter of the table that this copy reflects; kept by TTables.
  qint64 Version = 0;

private:
  static constexpr qint32 kNone = -1;
  static constexpr qint32 kEmptied = -2;
  static constexpr quint32 kRemoved = 0xFFFFFFFFu;

  struct Row {
    qint64 Id;
    quint32 NameStart;
    quint32 NameLength;
    quint32 EmailStart; // kRemoved once the entry is gone
    quint32 EmailLength;
    qint32 NextSameEmail;
    qint32 NextSameName;
  };

  // One distinct key: the chain of rows holding it runs from Head to Tail by ID.
  struct Slot {
    quint32 Hash;
    qint32 Head; // kNone: no key here now
    qint32 Tail; // with Head kNone: kNone never used, kEmptied used by a key now gone
  };

  struct Table {
    std::vector<Slot> Slots;
    int Used = 0; // slots that ever held a key
  };

  enum class Key { Email, Name };

  QStringView text(quint32 start, quint32 length) const;
  QStringView keyOf(const Row &row, Key key) const;
  static qint32 &nextOf(Row &row, Key key);
  static qint32 nextOf(const Row &row, Key key);
  Table &table(Key key) { return key == Key::Email ? m_byEmail : m_byName; }
  const Table &table(Key key) const { return key == Key::Email ? m_byEmail : m_byName; }

  quint32 hashOf(QStringView key) const;
  // The slot that holds key; -1 when none does, with *freeSlot (when given) set to the slot
  // where it would go.
  qsizetype findSlot(const Table &t, Key kind, QStringView key, quint32 hash,
                     qsizetype *freeSlot = nullptr) const;
  qint32 head(Key key, QStringView value) const;
  void link(qint32 row, Key key);
  void unlink(qint32 row, Key key);
  void growIfFull(Key key);
  void rehash(Key key, qsizetype slotCount);
  qint32 rowOf(qint64 id) const;
  TListEntry entryAt(qint32 row) const;
  quint32 store(const QString &value);

  std::vector<Row> m_rows; // ascending ID
  QString m_text;
  Table m_byEmail;
  Table m_byName;
  qint64 m_maxId;
  int m_live = 0;
  quint32 m_seed = 0;
};
