#include "ui/TMessageRowDelegate.h"

#include "message/TMailItem.h"
#include "message/TMessageLists.h"
#include "ui/ThemeIcons.h"

#include <QApplication>
#include <QHeaderView>
#include <QPainter>
#include <QTableView>

namespace
{

constexpr int kImageGap = 2;
// The viewed-messages line's image sits this far in from the row's left end.
constexpr int kViewedLineImageLeft = 4;

} // namespace

TMessageRowDelegate::TMessageRowDelegate(QObject *parent)
    : QStyledItemDelegate(parent), m_markIcon(ThemeIcon(QStringLiteral("edit-delete"))),
      m_attachmentIcon(ThemeIcon(QStringLiteral("mail-attachment"))),
      m_viewedLineIcon(ThemeIcon(QStringLiteral("mail-read")))
{
}

// A marked row is grey whatever its kind: the mark is what the user acts on next.
QColor TMessageRowDelegate::RowBackground(const QModelIndex &index)
{
  if (index.data(TMessageLists::ViewedLineRole).toBool())
    return QColor(kViewedLineColor);
  if (index.data(TMessageLists::MarkedRole).toBool())
    return QColor(kMarkedColor);
  switch (index.data(TMessageLists::KindRole).toInt()) {
  case kindGood:
    return QColor(kGoodColor);
  case kindBad:
    return QColor(kBadColor);
  default:
    return QColor();
  }
}

void TMessageRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                const QModelIndex &index) const
{
  if (index.data(TMessageLists::ViewedLineRole).toBool()) {
    paintViewedLine(painter, option, index);
    return;
  }
  QStyleOptionViewItem cell(option);
  initStyleOption(&cell, index);
  if (const QColor background = RowBackground(index); background.isValid())
    cell.backgroundBrush = background;
  const QWidget *view = option.widget;
  QStyle *style = view != nullptr ? view->style() : QApplication::style();
  style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, view);
  if (index.column() == TMailItem::colCaption)
    paintImages(painter, cell.rect, index);
}

// The attachment image first, then the deletion mark, as a report list draws a row's state
// image before its own image.
void TMessageRowDelegate::paintImages(QPainter *painter, const QRect &cell,
                                      const QModelIndex &index) const
{
  QRect image(cell.left() + kImageGap, cell.top() + (cell.height() - kImageSize) / 2, kImageSize,
              kImageSize);
  painter->save();
  painter->setClipRect(cell);
  if (index.data(TMessageLists::StateImageRole).toInt() == 0)
    m_attachmentIcon.paint(painter, image);
  image.translate(kImageSize + kImageGap, 0);
  if (index.data(TMessageLists::MarkedRole).toBool())
    m_markIcon.paint(painter, image);
  painter->restore();
}

// Each cell of the line paints its own piece of one band: the image and the text are placed
// from the row's left end and clipped to the cell, so together the cells show them whole
// whatever the column order and widths.
void TMessageRowDelegate::paintViewedLine(QPainter *painter, const QStyleOptionViewItem &option,
                                          const QModelIndex &index) const
{
  const QRect cell = option.rect;
  int rowLeft = cell.left();
  int textLeft = cell.left();
  if (const auto *table = qobject_cast<const QTableView *>(option.widget)) {
    rowLeft = -table->horizontalHeader()->offset();
    textLeft = rowLeft + table->columnWidth(TMailItem::colCaption);
  }
  const bool highlighted = option.state.testFlag(QStyle::State_Selected);
  const QPalette::ColorGroup group =
      option.state.testFlag(QStyle::State_Active) ? QPalette::Active : QPalette::Inactive;
  painter->save();
  painter->setClipRect(cell);
  painter->fillRect(cell, highlighted ? option.palette.brush(group, QPalette::Highlight)
                                      : QBrush(QColor(kViewedLineColor)));
  m_viewedLineIcon.paint(painter, QRect(rowLeft + kViewedLineImageLeft, cell.top(), kImageSize,
                                        qMin(kImageSize, cell.height())));
  painter->setPen(highlighted ? option.palette.color(group, QPalette::HighlightedText)
                              : QColor(kViewedLineTextColor));
  painter->setFont(option.font);
  const QRect textArea(textLeft, cell.top() + 1, QWIDGETSIZE_MAX / 2, cell.height() - 1);
  painter->drawText(textArea, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    index.sibling(index.row(), TMailItem::colCaption).data().toString());
  painter->restore();
}
