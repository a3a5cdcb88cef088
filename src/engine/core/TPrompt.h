#pragma once

#include <QString>

// The questions and notices a flow needs in its middle ("Do you want to erase the marked
// messages?"). The window answers them with message boxes, the headless run and the tests
// with fixed or scripted answers, so no flow of the engine ever needs a dialog.
class TPrompt
{
public:
  virtual ~TPrompt() = default;
  // A Yes/No question; true for Yes.
  virtual bool AskYesNo(const QString &caption, const QString &text) = 0;
  virtual void ShowNotice(const QString &caption, const QString &text) = 0;
};
