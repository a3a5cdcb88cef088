/*
 * Finds the address by walking outwards from the last "@" over address characters; whatever is
 * left on both sides becomes the name.
 */
#include "rules/SplitAddress.h"

namespace
{

bool isAddressCharacter(QChar c)
{
  const char16_t u = c.unicode();
  return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') ||
         u == u'-' || u == u'.' || u == u'_';
}

} // namespace

TSplitAddress SplitAddress(const QString &text)
{
  TSplitAddress result;
  if (text.isEmpty())
    return result;
  const qsizetype at = text.lastIndexOf(u'@');
  if (at < 2) {
    result.Name = text;
    result.Success = true;
    return result;
  }
  qsizetype first = at;
  while (first > 0 && isAddressCharacter(text.at(first - 1)))
    --first;
  qsizetype last = at;
  while (last + 1 < text.size() &&
         (isAddressCharacter(text.at(last + 1)) || text.at(last + 1) == u'>'))
    ++last;

  QString address = text.mid(first, last - first + 1).trimmed();
  if (address.startsWith(u'<'))
    address.remove(0, 1);
  if (address.endsWith(u'>'))
    address.chop(1);
  // For "Ann <ann@host>" the walk to the left stops at "<", so the left part still ends in it and
  // is cut below. In "ann@host (Ann)" the name comes from the right part.
  QString name = (text.left(first) + text.mid(last + 1)).trimmed();
  if (name.endsWith(u'<'))
    name.chop(1);
  result.Name = name.trimmed();
  result.Address = address;
  result.Success = !result.Name.isEmpty() || !result.Address.isEmpty();
  return result;
}
