#pragma once

#include <QDialog>

class TCheckEngine;

// The window that copies new addresses from the address book into the White List, with its
// progress and Cancel. It is shown as a window of its own and frees itself when closed.
// startFlag: the synchronisation runs because the program started or a check is due (a
// check may follow its end), not because the user asked for it.
class TdlgSynchronize : public QDialog
{
  Q_OBJECT
public:
  TdlgSynchronize(TCheckEngine &engine, bool startFlag, QWidget *parent = nullptr);
  ~TdlgSynchronize() override;
};
