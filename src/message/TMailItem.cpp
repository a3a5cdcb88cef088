#include "message/TMailItem.h"

QString TMailItem::ColumnText(int column) const
{
  switch (column) {
  case colCaption:
    return Caption;
  case colPreview:
    return Preview;
  default:
    if (column >= colKind && column <= colNote)
      return Columns[size_t(column - colKind)];
    return QString();
  }
}

void TMailItem::SetColumnText(int column, const QString &text)
{
  if (column >= colKind && column <= colNote)
    Columns[size_t(column - colKind)] = text;
}
