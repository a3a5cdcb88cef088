#pragma once

#include <QWidget>

#include <array>
#include <functional>

// The status bar panel that counts the listed messages by what their rows look like: a
// swatch of the row colour, then the count, for undecided, Good and Bad messages that are not
// marked, and for the marked ones. The counts are taken when the panel is painted, so many
// changes in a row cost one count.
class TMessageCountsPanel : public QWidget
{
  Q_OBJECT
public:
  using TCounts = std::array<int, 4>;
  using TCountSource = std::function<TCounts()>;

  explicit TMessageCountsPanel(TCountSource source, QWidget *parent = nullptr);

  // The counts as the panel paints them now.
  TCounts Counts() const { return m_source(); }

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  TCountSource m_source;
};
