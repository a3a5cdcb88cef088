#pragma once

#include <QDialog>

#include <memory>

namespace Ui
{
class dlgAbout;
}

// The program's name, version and purpose, and the Qt it runs on.
class TdlgAbout : public QDialog
{
  Q_OBJECT

public:
  explicit TdlgAbout(QWidget *parent = nullptr);
  ~TdlgAbout() override;

private:
  std::unique_ptr<Ui::dlgAbout> ui;
};
