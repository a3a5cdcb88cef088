#pragma once

#include "rules/RuleDescription.h"

#include <QDialog>
#include <QPointer>

#include <memory>

class QMessageBox;

namespace Ui
{
class TdlgSize;
}

// The limit of a size condition, in kilobytes.
class TdlgSize : public QDialog
{
  Q_OBJECT
public:
  TdlgSize(const TDispCondition &condition, QWidget *parent);
  ~TdlgSize() override;
  void ApplyTo(TDispCondition &condition) const;

private:
  void sizeChanged(const QString &text);

  std::unique_ptr<Ui::TdlgSize> ui;
  // The numeric-value warning while it is shown: typing on gives no second one.
  QPointer<QMessageBox> m_warning;
};
