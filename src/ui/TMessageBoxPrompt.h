#pragma once

#include "engine/core/TPrompt.h"

class QWidget;

// The engine's questions and notices as message boxes over the main window.
class TMessageBoxPrompt : public TPrompt
{
public:
  explicit TMessageBoxPrompt(QWidget *parent) : m_parent(parent) {}
  bool AskYesNo(const QString &caption, const QString &text) override;
  void ShowNotice(const QString &caption, const QString &text) override;

private:
  QWidget *m_parent;
};
