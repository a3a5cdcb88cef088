#include "ui/sync/TdlgSynchronize.h"

#include <QLabel>
#include <QVBoxLayout>

TdlgSynchronize::TdlgSynchronize(TCheckEngine &engine, bool startFlag, QWidget *parent)
    : QDialog(parent)
{
  Q_UNUSED(engine);
  Q_UNUSED(startFlag);
  setAttribute(Qt::WA_DeleteOnClose);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(tr("Address book synchronisation is not available yet."), this));
}

TdlgSynchronize::~TdlgSynchronize() = default;
