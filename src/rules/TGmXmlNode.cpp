#include "rules/TGmXmlNode.h"

void TGmXmlNode::SetAsString(const QString &value)
{
  m_text = Escape(value.toUtf8());
}

void TGmXmlNode::SetAsInteger(qint64 value)
{
  m_text = QByteArray::number(value);
}

void TGmXmlNode::SetAsBoolean(bool value)
{
  m_text = value ? QByteArrayLiteral("1") : QByteArrayLiteral("0");
}

QString TGmXmlNode::AsString() const
{
  return QString::fromUtf8(Unescape(m_text));
}

std::optional<qint32> TGmXmlNode::AsInteger() const
{
  // Hand-edited files may pad a number with blanks; anything else that is not a number is
  // reported as such so the reader can keep the field's default.
  bool ok = false;
  const qint32 value = m_text.trimmed().toInt(&ok, 10);
  if (!ok)
    return std::nullopt;
  return value;
}

std::optional<bool> TGmXmlNode::AsBoolean() const
{
  const std::optional<qint32> value = AsInteger();
  if (!value)
    return std::nullopt;
  return *value != 0;
}

QByteArray TGmXmlNode::Escape(const QByteArray &text)
{
  QByteArray result = text;
  result.replace("&", "&amp;");
  result.replace("<", "&lt;");
  result.replace(">", "&gt;");
  result.replace("'", "&pos;");
  result.replace("\"", "&quot;");
  return result;
}

QByteArray TGmXmlNode::Unescape(const QByteArray &text)
{
  // "&amp;" comes last so that an escaped entity ("&amp;lt;") turns back into its text
  // ("&lt;") and not into the character.
  QByteArray result = text;
  result.replace("&quot;", "\"");
  result.replace("&pos;", "'");
  result.replace("&gt;", ">");
  result.replace("&lt;", "<");
  result.replace("&amp;", "&");
  return result;
}
