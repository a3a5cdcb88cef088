/*
 * Paints four slots side by side, each a small shaded swatch followed by a number. The numbers are
 * fetched from the count source at every paint, so nothing here can go stale between paints. The
 * colour list and the source's array are read with the same index, so their orders must stay in
 * step.
 */
#include "ui/TMessageCountsPanel.h"

#include "ui/TMessageRowDelegate.h"

#include <QLinearGradient>
#include <QPainter>

namespace
{

// Slot 1 starts at x = 45, its swatch covers 48 to 57 and its number starts at 61.
constexpr int kSlotWidth = 45;
constexpr int kSwatchLeft = 3;
constexpr int kSwatchSize = 10;
constexpr int kTextGap = 4;
// How much darker the outline and the start of the fill are than the swatch's colour.
constexpr int kOutlineDarker = 160;
constexpr int kGradientDarker = 115;

} // namespace

TMessageCountsPanel::TMessageCountsPanel(TCountSource source, QWidget *parent)
    : QWidget(parent), m_source(std::move(source))
{
}

void TMessageCountsPanel::paintEvent(QPaintEvent *)
{
  const std::array<QColor, 4> colours = {
      palette().color(QPalette::Base), QColor(TMessageRowDelegate::kGoodColor),
      QColor(TMessageRowDelegate::kBadColor), QColor(TMessageRowDelegate::kMarkedColor)};
  const TCounts counts = m_source();
  QPainter painter(this);
  // Centred in the bar's height, which the style decides.
  const int top = qMax(0, (height() - kSwatchSize) / 2 - 1);
  for (int i = 0; i < 4; ++i) {
    const QRect swatch(kSlotWidth * i + kSwatchLeft, top, kSwatchSize, kSwatchSize);
    QLinearGradient fill(swatch.topLeft(), swatch.bottomLeft());
    fill.setColorAt(0, colours[i].darker(kGradientDarker));
    fill.setColorAt(1, colours[i]);
    painter.fillRect(swatch, fill);
    painter.setPen(colours[i].darker(kOutlineDarker));
    // drawRect with a one-pixel pen reaches one pixel past the rectangle's right and bottom, so it
    // is shrunk to stay on the swatch.
    painter.drawRect(swatch.adjusted(0, 0, -1, -1));
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(QRect(swatch.right() + kTextGap, 0, kSlotWidth, height()),
                     Qt::AlignLeft | Qt::AlignVCenter, QString::number(counts[i]));
  }
}
