#pragma once

#include <QList>

class TGmXmlNode;

// An ordered list of elements: the top level of a document, or the children of one element.
// It refers to its elements only; the document owns every element it holds, so that freeing
// a deeply nested document never recurses.
class TGmXmlNodeList
{
public:
  int Count() const { return int(m_nodes.size()); }
  // The element at index, or nullptr past the end.
  TGmXmlNode *Items(int index) const;
  void Add(TGmXmlNode *node) { m_nodes.append(node); }

  auto begin() const { return m_nodes.begin(); }
  auto end() const { return m_nodes.end(); }

private:
  QList<TGmXmlNode *> m_nodes;
};
