#pragma once

#include "rules/TGmXmlNode.h"
#include "rules/TGmXmlNodeList.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

// The small markup document of rule files: elements with text, at most one attribute each,
// a declaration line and five escapes; no single root element is required.
//
// Writing builds the tree through a cursor (OpenElement / CloseElement / AddElement) and
// Text() lays it out: the declaration, then every element on a line of its own after CR LF,
// indented by two spaces per level, with no line break after the last end tag.
//
// Reading is deliberately forgiving, because rule files are edited by hand and copied
// between machines: it never fails, never reads past the end of the text and takes
// whatever elements it can find. A file whose bytes are not UTF-8 is taken to be in
// Windows-1252, the code page such files carry when they were written on Windows.
class TGmXML
{
public:
  TGmXML();
  ~TGmXML();
  TGmXML(const TGmXML &) = delete;
  TGmXML &operator=(const TGmXML &) = delete;

  bool AutoIndent = true;
  QString Encoding;
  bool IncludeHeader = true;

  const TGmXmlNodeList &Nodes() const { return m_top; }
  TGmXmlNode *CurrentElement() const { return m_current; }

  TGmXmlNode *OpenElement(const QByteArray &name);
  void CloseElement();
  TGmXmlNode *AddElement(const QByteArray &name);

  // The whole document as it is written to a file; empty when it holds no element.
  QByteArray Text() const;
  // Replaces the document with the elements parsed from text.
  void SetText(const QByteArray &text);

  // A missing, unreadable or empty file gives an empty document.
  void LoadFromFile(const QString &path);
  // Replaces the file atomically: afterwards it holds either its old content or exactly
  // Text(). False when it could not be written.
  bool SaveToFile(const QString &path) const;

  void Clear();

private:
  TGmXmlNode *newElement(const QByteArray &name);
  void parseTag(const QByteArray &tag);
  QByteArray declaration() const;
  void writeTree(QByteArray &out) const;

  std::vector<std::unique_ptr<TGmXmlNode>> m_owned;
  TGmXmlNodeList m_top;
  TGmXmlNode *m_current = nullptr;
};
