#include "rules/TGmXML.h"

#include "rules/RuleText.h"

#include <QFile>
#include <QSaveFile>

#include <utility>

TGmXML::TGmXML() = default;
TGmXML::~TGmXML() = default;

void TGmXML::Clear()
{
  m_top = TGmXmlNodeList();
  m_current = nullptr;
  m_owned.clear();
}

TGmXmlNode *TGmXML::newElement(const QByteArray &name)
{
  m_owned.push_back(std::make_unique<TGmXmlNode>(name, m_current));
  TGmXmlNode *node = m_owned.back().get();
  if (m_current)
    m_current->Children.Add(node);
  else
    m_top.Add(node);
  m_current = node;
  return node;
}

TGmXmlNode *TGmXML::OpenElement(const QByteArray &name)
{
  return newElement(name);
}

void TGmXML::CloseElement()
{
  if (m_current)
    m_current = m_current->Parent;
}

TGmXmlNode *TGmXML::AddElement(const QByteArray &name)
{
  TGmXmlNode *node = OpenElement(name);
  CloseElement();
  return node;
}

QByteArray TGmXML::declaration() const
{
  QByteArray encodingPart;
  if (!Encoding.isEmpty())
    encodingPart = " encoding=\"" + Encoding.toUtf8() + '"';
  return "<?xml version=\"1.0\"" + encodingPart + "?>";
}

namespace
{

QByteArray startTag(const TGmXmlNode &node)
{
  if (!node.Attribute.Name.isEmpty())
    return '<' + node.Name + ' ' + node.Attribute.Name + "=\"" + node.Attribute.Value + "\">";
  return '<' + node.Name + '>';
}

QByteArray endTag(const TGmXmlNode &node)
{
  return "</" + node.Name + '>';
}

} // namespace

// Walks the tree with an explicit stack: a hand-made file can nest elements as deeply as it
// likes, and the program's stack must not depend on that.
void TGmXML::writeTree(QByteArray &out) const
{
  struct Frame {
    const TGmXmlNodeList *list;
    int next;
  };
  std::vector<Frame> stack{{&m_top, 0}};
  while (!stack.empty()) {
    Frame &frame = stack.back();
    const int depth = int(stack.size()) - 1;
    const QByteArray indent(AutoIndent ? 2 * depth : 0, ' ');
    if (frame.next >= frame.list->Count()) {
      stack.pop_back();
      if (!stack.empty()) {
        const TGmXmlNode &parent = *stack.back().list->Items(stack.back().next - 1);
        out += "\r\n" + QByteArray(AutoIndent ? 2 * (depth - 1) : 0, ' ') + endTag(parent);
      }
      continue;
    }
    const TGmXmlNode &node = *frame.list->Items(frame.next++);
    out += "\r\n" + indent + startTag(node);
    if (node.Children.Count() == 0)
      out += node.RawText() + endTag(node);
    else
      stack.push_back({&node.Children, 0});
  }
}

QByteArray TGmXML::Text() const
{
  if (m_top.Count() == 0)
    return {};
  QByteArray out;
  if (IncludeHeader)
    out = declaration();
  writeTree(out);
  return out;
}

// A tag is everything from "<" to the next ">", both included. "<name attr="value">" keeps
// the element name before the first blank and the one attribute after it.
void TGmXML::parseTag(const QByteArray &tag)
{
  if (tag.size() >= 2 && tag.at(1) == '/') {
    CloseElement();
    return;
  }
  if (tag.size() >= 2 && tag.at(1) == '?')
    return;
  const QByteArray inner = tag.mid(1, tag.size() - 2);
  const qsizetype equals = inner.indexOf('=');
  if (equals < 0) {
    newElement(inner);
    return;
  }
  const qsizetype space = inner.indexOf(' ');
  TGmXmlNode *node = newElement(space < 0 ? inner.left(equals) : inner.left(space));
  if (space >= 0 && space < equals)
    node->Attribute.Name = inner.mid(space, equals - space).trimmed();
  const qsizetype quote = inner.indexOf('"');
  QByteArray value = quote < 0 ? inner.mid(equals + 1) : inner.mid(quote);
  node->Attribute.Value = value.replace('"', QByteArray()).trimmed();
}

void TGmXML::SetText(const QByteArray &source)
{
  Clear();
  const QByteArray text = RuleText::ToUtf8(source);
  const qsizetype size = text.size();
  qsizetype pos = 0;
  while (pos < size) {
    if (text.at(pos) == '<') {
      const qsizetype close = text.indexOf('>', pos);
      // A "<" that is never closed ends the document: what came before it is kept.
      if (close < 0)
        break;
      parseTag(text.mid(pos, close - pos + 1));
      pos = close + 1;
      continue;
    }
    qsizetype stop = text.indexOf('<', pos);
    if (stop < 0)
      stop = size;
    // Text between elements (line breaks, indentation) lands in the enclosing element, where
    // nothing reads it; text outside every element is dropped.
    if (m_current)
      m_current->SetRawText(text.mid(pos, stop - pos));
    pos = stop;
  }
}

void TGmXML::LoadFromFile(const QString &path)
{
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    Clear();
    return;
  }
  SetText(file.readAll());
}

bool TGmXML::SaveToFile(const QString &path) const
{
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly))
    return false;
  const QByteArray text = Text();
  if (file.write(text) != text.size()) {
    file.cancelWriting();
    return false;
  }
  return file.commit();
}
