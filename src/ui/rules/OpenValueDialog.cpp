/*
 * Picks the editing dialog by the numeric CondType and runs it modally; a type outside 0 to 4
 * opens nothing and returns false.
 */
#include "ui/rules/OpenValueDialog.h"

#include "rules/RuleDescription.h"
#include "ui/rules/TdlgAddresses.h"
#include "ui/rules/TdlgSize.h"
#include "ui/rules/TdlgSubstrings.h"

namespace
{

template <typename TDialog, typename... TArgs> bool Edit(TDispCondition &condition, TArgs &&...args)
{
  // The dialog's constructor must take the condition first, then args in the caller's order;
  // ApplyTo runs only after OK.
  TDialog dialog(condition, std::forward<TArgs>(args)...);
  if (dialog.exec() != QDialog::Accepted)
    return false;
  dialog.ApplyTo(condition);
  return true;
}

} // namespace

bool OpenValueDialog(QWidget *parent, TDispCondition &condition, const TRuleDialogHooks &hooks)
{
  switch (condition.CondType) {
  case 0:
  case 1:
    return Edit<TdlgAddresses>(condition, hooks.OpenOptions, parent);
  case 2:
    return Edit<TdlgSubstrings>(condition, parent);
  case 3:
  case 4:
    return Edit<TdlgSize>(condition, parent);
  default:
    return false;
  }
}
