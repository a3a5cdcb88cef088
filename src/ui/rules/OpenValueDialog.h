#pragma once

#include "ui/rules/RuleDialogSupport.h"

struct TDispCondition;
class QWidget;

// Opens the dialog that edits the condition's value: the address list for From and To, the
// keywords for Subject, the number for the sizes. True (and the condition changed) on OK.
bool OpenValueDialog(QWidget *parent, TDispCondition &condition, const TRuleDialogHooks &hooks);
