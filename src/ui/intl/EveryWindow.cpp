/*
 * Builds one instance of each dialog listed below and passes them, with the main window in front,
 * to the language template writer. Each dialog gets just enough constructor arguments to exist,
 * and none is shown. WriteTemplateOfEveryWindow holds the dialogs in a local vector, so they live
 * through the writing and are destroyed when it returns, whether or not the file could be written.
 */
#include "ui/intl/EveryWindow.h"

#include "engine/core/TCheckEngine.h"
#include "ui/about/TdlgAbout.h"
#include "ui/app/TdlgMailBoxAdvanced.h"
#include "ui/app/TdlgMailbox.h"
#include "ui/deleted/TdlgDeletedEmails.h"
#include "ui/install/TdlgInstall.h"
#include "ui/intl/Language.h"
#include "ui/options/TdlgOptions.h"
#include "ui/options/TdlgWizard.h"
#include "ui/rules/TdlgAddAddresses.h"
#include "ui/rules/TdlgAddSelected.h"
#include "ui/rules/TdlgAddSubject.h"
#include "ui/rules/TdlgAddresses.h"
#include "ui/rules/TdlgAndOr.h"
#include "ui/rules/TdlgFindKeyword.h"
#include "ui/rules/TdlgRule.h"
#include "ui/rules/TdlgRules.h"
#include "ui/rules/TdlgSize.h"
#include "ui/rules/TdlgSubstrOptions.h"
#include "ui/rules/TdlgSubstrings.h"
#include "ui/sync/TdlgSynchronize.h"

#include <QWidget>

// Each dialog has two owners in line: the unique_ptr and its Qt parent mainForm. The vector must
// therefore be destroyed before mainForm; otherwise the parent deletes the dialogs first and the
// pointers delete them again.
std::vector<std::unique_ptr<QWidget>> MakeEveryDialog(TCheckEngine &engine, QWidget *mainForm)
{
  // Empty texts, type-only conditions and default hooks suffice here, because these dialogs are
  // never run.
  const TDispCondition from = TDispCondition::OfType(0);
  const TRuleDialogHooks hooks;
  std::vector<std::unique_ptr<QWidget>> dialogs;
  dialogs.emplace_back(std::make_unique<TdlgAbout>(mainForm));
  dialogs.emplace_back(std::make_unique<TdlgAddAddresses>(mainForm));
  dialogs.emplace_back(
      std::make_unique<TdlgInstall>(QString(), Payload::TLocation(), TInstallSwitches(), mainForm));
  dialogs.emplace_back(std::make_unique<TdlgWizard>(engine, mainForm));
  dialogs.emplace_back(std::make_unique<TdlgMailbox>(mainForm));
  dialogs.emplace_back(std::make_unique<TdlgAddSelected>(QStringList(), false, mainForm));
  dialogs.emplace_back(std::make_unique<TdlgAddSubject>(
      engine.RulesList(), QString(), TdlgAddSubject::TMode::Add, hooks, mainForm));
  dialogs.emplace_back(std::make_unique<TdlgAndOr>(quint8(1), mainForm));
  dialogs.emplace_back(std::make_unique<TdlgOptions>(engine, mainForm));
  dialogs.emplace_back(std::make_unique<TdlgRule>(hooks, mainForm));
  dialogs.emplace_back(std::make_unique<TdlgRules>(engine, hooks, mainForm));
  dialogs.emplace_back(std::make_unique<TdlgSize>(TDispCondition::OfType(3), mainForm));
  dialogs.emplace_back(std::make_unique<TdlgSubstrings>(TDispCondition::OfType(2), mainForm));
  dialogs.emplace_back(std::make_unique<TdlgSubstrOptions>(TDispCondition::OfType(2), mainForm));
  dialogs.emplace_back(std::make_unique<TdlgSynchronize>(engine, false, mainForm));
  dialogs.emplace_back(std::make_unique<TdlgAddresses>(from, std::function<void(int)>(), mainForm));
  dialogs.emplace_back(std::make_unique<TdlgMailBoxAdvanced>(mainForm));
  dialogs.emplace_back(std::make_unique<TdlgDeletedEmails>(engine, mainForm));
  dialogs.emplace_back(std::make_unique<TdlgFindKeyword>(mainForm));
  return dialogs;
}

bool WriteTemplateOfEveryWindow(TCheckEngine &engine, QWidget *mainForm, const QString &fileName,
                                QString *error)
{
  const std::vector<std::unique_ptr<QWidget>> dialogs = MakeEveryDialog(engine, mainForm);
  QList<QWidget *> windows = {mainForm};
  for (const std::unique_ptr<QWidget> &dialog : dialogs) {
    // The new-window watcher acts on the polish event that comes before showing. These dialogs
    // stay hidden, so the language is applied by hand.
    ApplyLanguage(dialog.get());
    windows.append(dialog.get());
  }
  return WriteLanguageTemplate(fileName, windows, LanguageTemplateExceptions(), error);
}
