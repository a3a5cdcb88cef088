/*
 * Converts between a live window and its stored form, where state 1 is minimised, 2 is maximised
 * and any other number shows normally.
 */
#include "ui/FormPlacement.h"

#include <QWidget>

TFormPlacement FormPlacementOf(const QWidget *window)
{
  TFormPlacement placement;
  // Falls back to the current geometry when Qt has no valid normal rectangle for the window.
  placement.normal =
      window->normalGeometry().isValid() ? window->normalGeometry() : window->geometry();
  if (window->isMinimized())
    placement.windowState = 1;
  else if (window->isMaximized())
    placement.windowState = 2;
  return placement;
}

void ApplyFormPlacement(QWidget *window, const TFormPlacement &placement)
{
  if (placement.normal.width() > 0)
    window->setGeometry(placement.normal);
}

void ShowInPlacementState(QWidget *window, const TFormPlacement &placement)
{
  switch (placement.windowState) {
  case 1:
    window->showMinimized();
    break;
  case 2:
    window->showMaximized();
    break;
  default:
    window->show();
    break;
  }
}
