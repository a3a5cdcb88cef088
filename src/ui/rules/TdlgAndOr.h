#pragma once

#include <QDialog>

#include <memory>

namespace Ui
{
class TdlgAndOr;
}

// Whether a rule needs all of its conditions or any one of them.
class TdlgAndOr : public QDialog
{
  Q_OBJECT
public:
  TdlgAndOr(quint8 andOperation, QWidget *parent);
  ~TdlgAndOr() override;
  quint8 AndOperation() const;

  // Shows the dialog; on OK andOperation takes the choice and true is returned.
  static bool Edit(QWidget *parent, quint8 &andOperation);

private:
  std::unique_ptr<Ui::TdlgAndOr> ui;
};
