/*
 * Checks the bounds first: a negative or too large index gives nullptr.
 */
#include "rules/TGmXmlNodeList.h"

TGmXmlNode *TGmXmlNodeList::Items(int index) const
{
  if (index < 0 || index >= m_nodes.size())
    return nullptr;
  return m_nodes.at(index);
}
