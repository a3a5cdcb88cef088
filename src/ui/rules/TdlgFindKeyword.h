#pragma once

#include <QDialog>

#include <memory>

namespace Ui
{
class TdlgFindKeyword;
}

// The keyword dialog's find box: a text and a direction, without case or whole-word options
// (the search ignores the case of letters and finds parts of words).
class TdlgFindKeyword : public QDialog
{
  Q_OBJECT
public:
  explicit TdlgFindKeyword(QWidget *parent);
  ~TdlgFindKeyword() override;
  QString FindText() const;
  bool Down() const;

Q_SIGNALS:
  void FindNext();

private:
  std::unique_ptr<Ui::TdlgFindKeyword> ui;
};
