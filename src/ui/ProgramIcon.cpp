/*
 * Supplies the program's icon from the resources, or paints a simple envelope at five sizes when
 * that icon is null.
 */
#include "ui/ProgramIcon.h"

#include "ui/ThemeIcons.h"

#include <QPainter>
#include <QPixmap>

namespace
{
QPixmap envelope(int size)
{
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  // All measures scale with size: at 16 the margin is 2 and the body is 12 by 8, starting 4 from
  // the top. The pen never gets thinner than 1.
  const qreal margin = size / 8.0;
  const QRectF body(margin, size * 0.25, size - 2 * margin, size * 0.5);
  painter.setPen(QPen(QColor(40, 70, 140), qMax(1.0, size / 16.0)));
  painter.setBrush(QColor(250, 230, 120));
  painter.drawRect(body);
  const QPointF flap[] = {
      body.topLeft(), QPointF(body.center().x(), body.center().y() + size * 0.05), body.topRight()};
  painter.drawPolyline(flap, 3);
  return pixmap;
}
} // namespace

QIcon ProgramIcon()
{
  QIcon icon = ProgramIconFromResources();
  if (!icon.isNull())
    return icon;
  // Without the SVG image plugin the same envelope is drawn here.
  for (int size : {16, 22, 32, 48, 64})
    icon.addPixmap(envelope(size));
  return icon;
}
