#pragma once

#include <QString>

#include <functional>

class QDialog;
class TCheckEngine;
class QWidget;

// What the rule dialogs need from the main window.
struct TRuleDialogHooks {
  // Opens the options dialog on a page (3 the White List, 4 the Black List); the addresses
  // dialog's Setup button. Without one, Setup says that the lists are edited in the options.
  std::function<void(int page)> OpenOptions;
};

// Ctrl+Break cancels the dialog, as Escape does.
void CancelOnCtrlBreak(QDialog *dialog);
// "Vantrel: Confirmation" Yes/No question; true for Yes.
bool AskConfirmation(QWidget *parent, const QString &text);
// A box titled "Warning" with only an OK button (the rule dialogs' refusals).
void ShowRuleWarning(QWidget *parent, const QString &text);
// Runs the rules again over the listed messages (see TCheckEngine::ApplyRules); a long run
// shows its progress with a Cancel button.
void ApplyRulesWithProgress(TCheckEngine &engine, QWidget *parent, int ruleIndex, bool skipMarked);
// Saves the rules; where some file cannot be written the user is told (that file stays as
// it was on disk). False then.
bool SaveRulesOrSay(TCheckEngine &engine, QWidget *parent);
