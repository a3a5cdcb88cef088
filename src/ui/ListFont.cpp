/*
 * Lays the stored family, size and style over a copy of base.
 */
#include "ui/ListFont.h"

#include <QFontDatabase>

QFont FontOfList(const TListFont &stored, const QFont &base)
{
  QFont font = base;
  if (QFontDatabase::hasFamily(stored.FontName))
    font.setFamily(stored.FontName);
  if (stored.Size > 0)
    font.setPointSize(stored.Size);
  // Style 5 gives bold and underline; a clear bit switches that trait off even when base has it.
  font.setBold(stored.Style & 1);
  font.setItalic(stored.Style & 2);
  font.setUnderline(stored.Style & 4);
  font.setStrikeOut(stored.Style & 8);
  return font;
}
