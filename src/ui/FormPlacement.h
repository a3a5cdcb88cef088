#pragma once

#include "app/Settings.h"

class QWidget;

// A window's placement to and from the stored form: the normal rectangle whatever the state.
TFormPlacement FormPlacementOf(const QWidget *window);
// Applies the rectangle when one was stored; the state is applied by the caller when the
// window is shown (a hidden window cannot be maximised in place).
void ApplyFormPlacement(QWidget *window, const TFormPlacement &placement);
// Shows the window in the stored state: normal, minimised or maximised.
void ShowInPlacementState(QWidget *window, const TFormPlacement &placement);
