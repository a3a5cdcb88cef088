#pragma once

#include <QDialog>

#include <memory>

class TCheckEngine;

namespace Ui
{
class dlgSynchronize;
}

// The window that copies new addresses from the address book into the White List, with its
// progress and Cancel. It is shown as a window of its own and frees itself when closed.
// startFlag: the synchronisation runs because the program started or a check is due (a
// check may follow its end), not because the user asked for it.
//
// The engine runs the synchronisation; this window only starts it when none runs (the
// options dialog and the wizard open it that way), shows its progress and closes at its end.
class TdlgSynchronize : public QDialog
{
  Q_OBJECT
public:
  TdlgSynchronize(TCheckEngine &engine, bool startFlag, QWidget *parent = nullptr);
  ~TdlgSynchronize() override;

  // Cancel, Esc and closing the window: a running synchronisation is asked to stop, and the
  // window closes when it has.
  void reject() override;

protected:
  void showEvent(QShowEvent *event) override;

private:
  void Progress(int done, int total);
  void PlaceOverMainWindow();

  std::unique_ptr<Ui::dlgSynchronize> ui;
  TCheckEngine &m_engine;
  bool m_startFlag = false;
  bool m_shown = false;
};
