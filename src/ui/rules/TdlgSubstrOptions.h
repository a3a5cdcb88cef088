#pragma once

#include "rules/RuleDescription.h"

#include <QDialog>

#include <memory>

namespace Ui
{
class TdlgSubstrOptions;
}

// Whether a keyword condition needs the keywords present or absent, and any one or all.
class TdlgSubstrOptions : public QDialog
{
  Q_OBJECT
public:
  // condition carries the keywords to preview and the options to start from.
  TdlgSubstrOptions(const TDispCondition &condition, QWidget *parent);
  ~TdlgSubstrOptions() override;
  quint8 Contains() const;
  quint8 Anyone() const;

private:
  void drawPreview();

  std::unique_ptr<Ui::TdlgSubstrOptions> ui;
  TDispCondition m_condition;
};
