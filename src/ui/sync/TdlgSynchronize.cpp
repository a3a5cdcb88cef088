#include "ui/sync/TdlgSynchronize.h"

#include "engine/core/TCheckEngine.h"

#include "ui_TdlgSynchronize.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>

TdlgSynchronize::TdlgSynchronize(TCheckEngine &engine, bool startFlag, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::dlgSynchronize>()), m_engine(engine),
      m_startFlag(startFlag)
{
  ui->setupUi(this);
  setAttribute(Qt::WA_DeleteOnClose);
  // A window of its own without a close box: Cancel is the way to stop it, and the user can
  // go on working in the main window meanwhile.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setWindowModality(Qt::NonModal);
  connect(&m_engine, &TCheckEngine::AddressBookSyncProgress, this, &TdlgSynchronize::Progress);
  connect(&m_engine, &TCheckEngine::AddressBookSyncEnded, this, &QWidget::close);
  connect(ui->btnCancel, &QPushButton::clicked, this, &TdlgSynchronize::reject);
}

TdlgSynchronize::~TdlgSynchronize() = default;

void TdlgSynchronize::showEvent(QShowEvent *event)
{
  QDialog::showEvent(event);
  if (m_shown)
    return;
  m_shown = true;
  PlaceOverMainWindow();
  if (!m_engine.AddressBookSyncRunning())
    m_engine.StartAddressBookSync(m_startFlag);
}

void TdlgSynchronize::PlaceOverMainWindow()
{
  const QWidget *main = parentWidget() ? parentWidget()->window() : nullptr;
  const bool useMain = main && main->isVisible() && !main->isMinimized() && !main->isMaximized();
  QRect area = useMain ? main->frameGeometry() : QRect();
  if (!useMain) {
    const QScreen *screen = main ? main->screen() : QGuiApplication::primaryScreen();
    if (screen)
      area = screen->availableGeometry();
  }
  // A little up and to the left of the centre, so it does not hide the middle of the list.
  QRect frame = frameGeometry();
  frame.moveCenter(area.center() - QPoint(50, 50));
  move(frame.topLeft());
}

void TdlgSynchronize::Progress(int done, int total)
{
  if (ui->pbProgress->maximum() == 1)
    ui->pbProgress->setMaximum(qMax(1, total));
  ui->pbProgress->setValue(done);
}

void TdlgSynchronize::reject()
{
  // The window closes when the worker reports its end.
  if (m_engine.AddressBookSyncRunning()) {
    ui->btnCancel->setEnabled(false);
    m_engine.CancelAddressBookSync();
    return;
  }
  QDialog::reject();
}
