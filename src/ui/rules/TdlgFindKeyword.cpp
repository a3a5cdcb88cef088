/*
 * Collects a search text and a direction, and emits FindNext at each press without closing; the
 * receiver does the search.
 */
#include "ui/rules/TdlgFindKeyword.h"

#include "ui_TdlgFindKeyword.h"

TdlgFindKeyword::TdlgFindKeyword(QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TdlgFindKeyword>())
{
  ui->setupUi(this);
  connect(ui->btnFindNext, &QPushButton::clicked, this, &TdlgFindKeyword::FindNext);
  connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(ui->edtFindText, &QLineEdit::textChanged, this,
          [this](const QString &text) { ui->btnFindNext->setEnabled(!text.isEmpty()); });
  // No textChanged comes for the empty box at the start, so the first state is set by hand.
  ui->btnFindNext->setEnabled(false);
}

TdlgFindKeyword::~TdlgFindKeyword() = default;

QString TdlgFindKeyword::FindText() const
{
  return ui->edtFindText->text();
}

bool TdlgFindKeyword::Down() const
{
  return ui->rbDown->isChecked();
}
