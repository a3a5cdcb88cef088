#pragma once

#include "rules/RuleCommands.h"
#include "rules/RuleDescription.h"

#include <QDialog>

#include <memory>

class TdlgFindKeyword;

namespace Ui
{
class TdlgSubstrings;
}

// The keyword list of a Subject condition, one keyword or phrase per line, with its options
// and a search.
class TdlgSubstrings : public QDialog
{
  Q_OBJECT
public:
  TdlgSubstrings(const TDispCondition &condition, QWidget *parent);
  ~TdlgSubstrings() override;
  void ApplyTo(TDispCondition &condition) const;

  void accept() override;

  // Opens the find box (Ctrl+F and "Find").
  void showFind();
  TdlgFindKeyword *findDialog() const { return m_find; }

private:
  void keywordsChanged();
  void optionsClick();
  void findNext();
  void placeFind();

  std::unique_ptr<Ui::TdlgSubstrings> ui;
  quint8 m_contains;
  quint8 m_anyone;
  qint32 m_condType;
  TdlgFindKeyword *m_find = nullptr;
  TKeywordSearch m_search;
};
