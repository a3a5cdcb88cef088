#pragma once

#include "app/Settings.h"

#include <QColor>
#include <QIcon>
#include <QStyledItemDelegate>

// Draws the rows of the message list: the row's colour by the entry's kind and mark, the
// attachment and deletion images in the first column, and a mailbox's viewed-messages line
// as one band across the whole row with its text starting after the first column.
class TMessageRowDelegate : public QStyledItemDelegate
{
  Q_OBJECT
public:
  static constexpr QRgb kGoodColor = qRgb(::kGoodColor.red, ::kGoodColor.green, ::kGoodColor.blue);
  static constexpr QRgb kBadColor = qRgb(::kBadColor.red, ::kBadColor.green, ::kBadColor.blue);
  static constexpr QRgb kMarkedColor =
      qRgb(::kMarkedColor.red, ::kMarkedColor.green, ::kMarkedColor.blue);
  static constexpr QRgb kViewedLineColor = qRgb(255, 255, 197);
  static constexpr QRgb kViewedLineTextColor = qRgb(128, 128, 128);
  static constexpr int kImageSize = 16;

  explicit TMessageRowDelegate(QObject *parent = nullptr);

  // The background of the row of index; invalid where the view's own background shows.
  static QColor RowBackground(const QModelIndex &index);

  void paint(QPainter *painter, const QStyleOptionViewItem &option,
             const QModelIndex &index) const override;

private:
  void paintImages(QPainter *painter, const QRect &cell, const QModelIndex &index) const;
  void paintViewedLine(QPainter *painter, const QStyleOptionViewItem &option,
                       const QModelIndex &index) const;

  QIcon m_markIcon;
  QIcon m_attachmentIcon;
  QIcon m_viewedLineIcon;
};
