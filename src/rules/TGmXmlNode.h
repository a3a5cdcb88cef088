#pragma once

#include "rules/TGmXmlNodeAttribute.h"
#include "rules/TGmXmlNodeList.h"

#include <QByteArray>
#include <QString>

#include <optional>

// One element of a rule file. The value is kept as it stands in the file, escaped; the
// string accessors escape and unescape, the number accessors read and write plain decimal
// digits. Stored text is UTF-8 (a file in another code page is converted when it is loaded).
class TGmXmlNode
{
public:
  TGmXmlNode(const QByteArray &name, TGmXmlNode *parent) : Name(name), Parent(parent) {}

  QByteArray Name;
  TGmXmlNodeAttribute Attribute;
  TGmXmlNode *Parent = nullptr;
  TGmXmlNodeList Children;

  void SetAsString(const QString &value);
  void SetAsInteger(qint64 value);
  void SetAsBoolean(bool value);
  void SetRawText(const QByteArray &text) { m_text = text; }

  QString AsString() const;
  // Empty when the stored text is not a decimal number that fits 32 bits.
  std::optional<qint32> AsInteger() const;
  // Empty when the stored text is not a number; otherwise true for anything but 0.
  std::optional<bool> AsBoolean() const;
  const QByteArray &RawText() const { return m_text; }

  // The five escapes of rule files. The apostrophe is written "&pos;", and only these five
  // are understood when reading; other entities stay as they are.
  static QByteArray Escape(const QByteArray &text);
  static QByteArray Unescape(const QByteArray &text);

private:
  QByteArray m_text;
};
