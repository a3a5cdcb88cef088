/*
 * Offers the White List and the Black List in a combo box, set from the condition in the
 * constructor. OK changes no condition by itself: the caller applies the choice with ApplyTo once
 * the dialog is accepted. Setup passes the page of the chosen list to the callback, or shows a
 * note when there is none.
 */
#include "ui/rules/TdlgAddresses.h"

#include "intl/MessageStrings.h"
#include "ui/rules/RuleDialogSupport.h"

#include "ui_TdlgAddresses.h"

#include <QMessageBox>

TdlgAddresses::TdlgAddresses(const TDispCondition &condition,
                             std::function<void(int page)> openOptions, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TdlgAddresses>()),
      m_openOptions(std::move(openOptions))
{
  ui->setupUi(this);
  // Only 1 means the Black List; any other value shows the White List.
  ui->cblList->setCurrentIndex(condition.UseList == 1 ? 1 : 0);
  connect(ui->btnSetup, &QPushButton::clicked, this, &TdlgAddresses::setupClick);
  connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
  CancelOnCtrlBreak(this);
}

TdlgAddresses::~TdlgAddresses() = default;

void TdlgAddresses::ApplyTo(TDispCondition &condition) const
{
  const int list = ui->cblList->currentIndex() == 1 ? 1 : 0;
  condition.UseList = quint8(list);
  // Number and text are written together, so that the two name the same list.
  condition.Value = MessageString(list == 0 ? msgPeopleFromWhiteList : msgPeopleFromBlackList);
}

void TdlgAddresses::setupClick()
{
  const int page = ui->cblList->currentIndex() == 0 ? 3 : 4;
  if (m_openOptions) {
    m_openOptions(page);
    return;
  }
  QMessageBox::information(this, QStringLiteral("Vantrel"),
                           QStringLiteral("The White List and the Black List are edited on "
                                          "their pages of the Options dialog."));
}
