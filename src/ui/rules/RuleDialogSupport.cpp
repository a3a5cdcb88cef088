/*
 * Gives the rule dialogs their common behaviour: a cancel key, a Yes/No question, a warning box,
 * and user interface around two engine calls, the rule run and the saving of rules. The functions
 * keep no state between calls; each works only on the dialog, parent or engine it is handed.
 */
#include "ui/rules/RuleDialogSupport.h"

#include "app/ProgramFolders.h"
#include "engine/core/TCheckEngine.h"
#include "intl/MessageStrings.h"
#include "ui/HelpPages.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QShortcut>
#include <QUrl>

void CancelOnCtrlBreak(QDialog *dialog)
{
  // The dialog owns the shortcut, so the two are destroyed together.
  auto *shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Pause), dialog);
  QObject::connect(shortcut, &QShortcut::activated, dialog, &QDialog::reject);
}

// Any result but Yes gives false, closing the box included.
bool AskConfirmation(QWidget *parent, const QString &text)
{
  return QMessageBox::question(parent, QStringLiteral("Vantrel: ") + MessageString(msgConfirmation),
                               text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void ShowRuleWarning(QWidget *parent, const QString &text)
{
  QMessageBox::warning(parent, MessageString(msgWarning), text, QMessageBox::Ok);
}

void ApplyRulesWithProgress(TCheckEngine &engine, QWidget *parent, int ruleIndex, bool skipMarked)
{
  // The engine reports only a run that lasts; a short one shows nothing.
  QPointer<QProgressDialog> progress;
  engine.ApplyRules(ruleIndex, skipMarked, [&](int done, int total) {
    if (!progress) {
      progress = new QProgressDialog(QStringLiteral("Applying the rules to the listed messages..."),
                                     MessageString(msgCancel), 0, total, parent);
      progress->setObjectName(QStringLiteral("ApplyProgress"));
      progress->setWindowTitle(QStringLiteral("Vantrel"));
      progress->setWindowModality(Qt::ApplicationModal);
      // Zero takes away the progress window's own waiting time, as the engine has already waited
      // before its first report.
      progress->setMinimumDuration(0);
    }
    progress->setValue(done);
    // Lets Cancel be clicked; the modal progress keeps every other command away meanwhile.
    QApplication::processEvents();
    // False once Cancel was pressed, which is how the engine hears of it.
    return !progress->wasCanceled();
  });
  // Still null after a run without reports; deleting null does nothing.
  delete progress;
}

bool SaveRulesOrSay(TCheckEngine &engine, QWidget *parent)
{
  if (engine.SaveRules())
    return true;
  QMessageBox::warning(parent, QStringLiteral("Vantrel"),
                       QStringLiteral("Some rules could not be saved in the Rules folder (is it "
                                      "read-only, or the disk full?). Their files were left as "
                                      "they were; the Log page names them."));
  return false;
}
