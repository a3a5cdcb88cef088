/*
 * Keeps an ordered list of entry pointers, matching them by address and tolerating indexes outside
 * the list.
 */
#include "message/TMessagesList.h"

TMailItem *TMessagesList::Items(int index) const
{
  if (index < 0 || index >= m_items.size())
    return nullptr;
  return m_items.at(index);
}

void TMessagesList::Insert(int index, TMailItem *item)
{
  // An index of -1 inserts at the front; one past the end appends.
  m_items.insert(qBound(0, index, int(m_items.size())), item);
}

int TMessagesList::IndexOf(const TMailItem *item) const
{
  // Gives -1 when absent.
  return int(m_items.indexOf(const_cast<TMailItem *>(item)));
}

bool TMessagesList::Remove(const TMailItem *item)
{
  return m_items.removeOne(const_cast<TMailItem *>(item));
}

int TMessagesList::RemoveIf(const std::function<bool(const TMailItem *)> &predicate)
{
  return int(m_items.removeIf([&](TMailItem *item) { return predicate(item); }));
}
