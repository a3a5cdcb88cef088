#pragma once

#include <QDialog>
#include <QStringList>

#include <memory>

namespace Ui
{
class TdlgAddAddresses;
}

// "Add people": "Name <Email>" lines typed by hand, for the White List or the Black List.
// Usage: TdlgAddAddresses dialog(parent); if (dialog.exec() == QDialog::Accepted)
// engine.AddToList(dialog.Lines(), list);
class TdlgAddAddresses : public QDialog
{
  Q_OBJECT
public:
  explicit TdlgAddAddresses(QWidget *parent);
  ~TdlgAddAddresses() override;
  // The memo's lines that are not blank.
  QStringList Lines() const;

private:
  std::unique_ptr<Ui::TdlgAddAddresses> ui;
};
