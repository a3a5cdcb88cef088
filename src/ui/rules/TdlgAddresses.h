#pragma once

#include "rules/RuleDescription.h"

#include <QDialog>

#include <functional>
#include <memory>

namespace Ui
{
class TdlgAddresses;
}

// Which address list a From or To condition looks in.
class TdlgAddresses : public QDialog
{
  Q_OBJECT
public:
  // openOptions opens the options dialog on a page (3 White List, 4 Black List).
  TdlgAddresses(const TDispCondition &condition, std::function<void(int page)> openOptions,
                QWidget *parent);
  ~TdlgAddresses() override;
  // The list chosen and its value text; the options of the condition stay as they are.
  void ApplyTo(TDispCondition &condition) const;

private:
  void setupClick();

  std::unique_ptr<Ui::TdlgAddresses> ui;
  std::function<void(int page)> m_openOptions;
};
