#pragma once

#include <QDialog>
#include <QStringList>

#include <memory>

namespace Ui
{
class TdlgAddSelected;
}

// "Adding e-mail address(es)": the senders of the selected messages, which the user may edit
// (F2) or drop before they go to the White List or the Black List.
class TdlgAddSelected : public QDialog
{
  Q_OBJECT
public:
  TdlgAddSelected(const QStringList &lines, bool blackList, QWidget *parent);
  ~TdlgAddSelected() override;
  // The lines now in the list, in their order.
  QStringList Lines() const;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void deleteClick();
  void refreshButtons();

  std::unique_ptr<Ui::TdlgAddSelected> ui;
  bool m_editing = false;
};
