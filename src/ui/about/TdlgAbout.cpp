/*
 * Fills the designed form with the program's icon, its version and the Qt version, and closes on
 * OK.
 */
#include "ui/about/TdlgAbout.h"

#include "app/ProgramFolders.h"
#include "ui/ProgramIcon.h"

#include "ui_TdlgAbout.h"

namespace
{
constexpr int kIconSize = 64;
constexpr int kTextWidth = 360;
} // namespace

TdlgAbout::TdlgAbout(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::dlgAbout>())
{
  ui->setupUi(this);
  ui->imgIcon->setPixmap(ProgramIcon().pixmap(kIconSize, kIconSize));
  QFont title = ui->Label1->font();
  title.setBold(true);
  // Scaled from the form's own font: 10 points become 13.
  title.setPointSizeF(title.pointSizeF() * 1.3);
  ui->Label1->setFont(title);
  ui->Label2->setText(VersionText());
  // qVersion() names the Qt library loaded at run time, which can differ from the one compiled
  // against.
  ui->Label5->setText(QStringLiteral("Qt ") + QLatin1String(qVersion()));
  ui->Label3->setMinimumWidth(kTextWidth);
  connect(ui->btnOK, &QPushButton::clicked, this, &QDialog::accept);
}

TdlgAbout::~TdlgAbout() = default;
