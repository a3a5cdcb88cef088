#pragma once

#include <QList>

#include <functional>

class TMailItem;

// A list of references to message entries. It never owns or frees its entries.
class TMessagesList
{
public:
  // The entry at index, or nullptr for an index outside the list.
  TMailItem *Items(int index) const;
  int Count() const { return int(m_items.size()); }
  bool IsEmpty() const { return m_items.isEmpty(); }

  void Add(TMailItem *item) { m_items.append(item); }
  void Insert(int index, TMailItem *item);
  int IndexOf(const TMailItem *item) const;
  // Takes the entry out of the list; false if it was not in it.
  bool Remove(const TMailItem *item);
  // Takes out every entry for which the predicate holds; returns how many left.
  int RemoveIf(const std::function<bool(const TMailItem *)> &predicate);
  void Clear() { m_items.clear(); }

  // Direct access for sorting and iteration.
  QList<TMailItem *> &List() { return m_items; }
  const QList<TMailItem *> &List() const { return m_items; }
  auto begin() const { return m_items.cbegin(); }
  auto end() const { return m_items.cend(); }

private:
  QList<TMailItem *> m_items;
};
