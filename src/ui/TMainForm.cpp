#include "ui/TMainForm.h"

#include "ui_TMainForm.h"

#include "app/ProgramFolders.h"
#include "intl/MessageStrings.h"
#include "platform/LogPage.h"
#include "platform/Registry.h"
#include "ui/FormPlacement.h"
#include "ui/ProgramIcon.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStandardItemModel>
#include <QSystemTrayIcon>

namespace
{

struct TColumnDesign {
  const char *caption;
  int width; // 0: the view's default
  Qt::Alignment alignment;
};

const TColumnDesign kMessageColumns[TMainForm::kMessageColumnCount] = {
    {"", 0, Qt::AlignLeft},          {"Kind", 70, Qt::AlignLeft},
    {"Size", 80, Qt::AlignRight},    {"Time", 80, Qt::AlignLeft},
    {"From", 150, Qt::AlignLeft},    {"To", 150, Qt::AlignLeft},
    {"Subject", 250, Qt::AlignLeft}, {"Mailbox / Msg", 120, Qt::AlignLeft},
    {"Note", 120, Qt::AlignLeft},    {"Text Preview", 100, Qt::AlignLeft},
};

constexpr int kFirstColumnMinimumWidth = 50;
constexpr int kSearchBoxWidth = 200;
constexpr int kToLoadPanelWidth = 100;
constexpr int kCountersPanelWidth = 190;
constexpr int kBytesPanelWidth = 150;

QList<int> sectionSizes(const QHeaderView *header)
{
  QList<int> widths;
  for (int i = 0; i < header->count(); ++i)
    widths.append(header->sectionSize(i));
  return widths;
}

void applySectionSizes(QHeaderView *header, const QList<int> &widths)
{
  for (int i = 0; i < widths.size() && i < header->count(); ++i)
    if (widths.at(i) > 0)
      header->resizeSection(i, widths.at(i));
}

QString statusText(int row, qint64 number)
{
  return MessageString(row) + QLatin1Char(' ') + QString::number(number);
}

} // namespace

TMainForm::TMainForm(const QStringList &arguments, QWidget *parent)
    : QMainWindow(parent), ui(std::make_unique<Ui::TMainForm>()), m_arguments(arguments)
{
  ui->setupUi(this);
  setWindowIcon(ProgramIcon());
  // Start-up order: the program's place, the settings, the texts, then the stored layout.
  Registry registry;
  registry.writeString(QStringLiteral("ProgramPath"), ProgramFolder());
  registry.sync();
  LoadSettings();
  MessageStrings().fillFromDefaults();
  createMessageColumns();
  createSearchBox();
  createStatusBar();
  refreshStatusBar();
  restoreLayout();
  setWindowTitle(MainWindowCaption());
  ui->pgMain->setCurrentIndex(0);
  ui->cbDecode->setCurrentIndex(qBound(0, Settings().DecodeText, ui->cbDecode->count() - 1));
  createTrayIcon();
  connectLogPage();
  connect(ui->tbClose, &QAction::triggered, this, &QWidget::close);
}

// The settings are saved after everything that feeds them (the accounts set the count).
TMainForm::~TMainForm()
{
  SaveSettings(false);
  if (m_tray)
    m_tray->hide();
}

void TMainForm::createMessageColumns()
{
  m_columns = new QStandardItemModel(0, kMessageColumnCount, this);
  for (int i = 0; i < kMessageColumnCount; ++i) {
    auto *item = new QStandardItem(QString::fromLatin1(kMessageColumns[i].caption));
    item->setTextAlignment(kMessageColumns[i].alignment | Qt::AlignVCenter);
    m_columns->setHorizontalHeaderItem(i, item);
  }
  ui->lvMessageList->setModel(m_columns);
  QHeaderView *header = ui->lvMessageList->header();
  header->setSectionsMovable(true);
  header->setStretchLastSection(false);
  header->setMinimumSectionSize(kFirstColumnMinimumWidth);
  for (int i = 0; i < kMessageColumnCount; ++i)
    if (kMessageColumns[i].width > 0)
      header->resizeSection(i, kMessageColumns[i].width);
}

void TMainForm::createSearchBox()
{
  auto *spacer = new QWidget(ui->Toolbar);
  spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  ui->Toolbar->addWidget(spacer);
  auto *caption = new QLabel(QStringLiteral("Search: "), ui->Toolbar);
  ui->Toolbar->addWidget(caption);
  edtSearch = new QLineEdit(ui->Toolbar);
  edtSearch->setObjectName(QStringLiteral("edtSearch"));
  edtSearch->setFixedWidth(kSearchBoxWidth);
  caption->setBuddy(edtSearch);
  ui->Toolbar->addWidget(edtSearch);
  ui->Toolbar->toggleViewAction()->setVisible(false);
}

void TMainForm::createStatusBar()
{
  m_connectionsPanel = new QLabel(ui->sbMain);
  m_connectionsPanel->setObjectName(QStringLiteral("sbMainConnections"));
  m_toLoadPanel = new QLabel(ui->sbMain);
  m_toLoadPanel->setObjectName(QStringLiteral("sbMainToLoad"));
  m_toLoadPanel->setFixedWidth(kToLoadPanelWidth);
  m_countersPanel = new QWidget(ui->sbMain);
  m_countersPanel->setObjectName(QStringLiteral("sbMainCounters"));
  m_countersPanel->setFixedWidth(kCountersPanelWidth);
  m_bytesPanel = new QLabel(ui->sbMain);
  m_bytesPanel->setObjectName(QStringLiteral("sbMainBytes"));
  m_bytesPanel->setFixedWidth(kBytesPanelWidth);
  ui->sbMain->addWidget(m_connectionsPanel, 1);
  ui->sbMain->addWidget(m_toLoadPanel);
  ui->sbMain->addWidget(m_countersPanel);
  ui->sbMain->addWidget(m_bytesPanel);
}

void TMainForm::refreshStatusBar()
{
  m_connectionsPanel->setText(statusText(msgConnections, 0));
  m_toLoadPanel->setText(statusText(msgToLoad, 0));
  m_bytesPanel->setText(statusText(msgBytes, 0));
}

void TMainForm::createTrayIcon()
{
  pmTray = new QMenu(this);
  pmTray->setObjectName(QStringLiteral("pmTray"));
  pmTray->addAction(ui->tbCheck);
  pmTray->addAction(ui->tbOptions);
  pmTray->addSeparator();
  pmTray->addAction(ui->tbClose);
  m_tray = new QSystemTrayIcon(ProgramIcon(), this);
  m_tray->setObjectName(QStringLiteral("icTray"));
  m_tray->setToolTip(QStringLiteral("Holmvane Vantrel"));
  m_tray->setContextMenu(pmTray);
  connect(m_tray, &QSystemTrayIcon::activated, this,
          [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger && (isHidden() || isMinimized()))
              WmRestore();
          });
  m_tray->show();
}

void TMainForm::connectLogPage()
{
  ui->mLog->setMaximumBlockCount(LogPage::kMaxLines);
  for (const QString &line : LogPage::instance().lines())
    ui->mLog->appendPlainText(line);
  connect(&LogPage::instance(), &LogPage::lineAdded, ui->mLog, &QPlainTextEdit::appendPlainText);
}

void TMainForm::restoreLayout()
{
  m_placement = LoadFormPlacement(QString(), true);
  ApplyFormPlacement(this, m_placement);
  QHeaderView *header = ui->lvMessageList->header();
  applySectionSizes(header, LoadColumnWidths(QStringLiteral("Column"), kMessageColumnCount));
  const QList<int> order = LoadColumnOrder(kMessageColumnCount);
  for (int visual = 0; visual < order.size(); ++visual)
    header->moveSection(header->visualIndex(order.at(visual)), visual);
  applySectionSizes(ui->lvProgress->header(),
                    LoadColumnWidths(QStringLiteral("ProgressColumn"), kProgressColumnCount));
}

void TMainForm::saveLayout()
{
  SaveFormPlacement(FormPlacementOf(this), QString(), true);
  const QHeaderView *header = ui->lvMessageList->header();
  SaveColumnWidths(QStringLiteral("Column"), sectionSizes(header));
  QList<int> order;
  for (int visual = 0; visual < header->count(); ++visual)
    order.append(header->logicalIndex(visual));
  SaveColumnOrder(order);
  SaveColumnWidths(QStringLiteral("ProgressColumn"), sectionSizes(ui->lvProgress->header()));
  SaveBottomPanelHeight(bottomPanelHeight());
}

void TMainForm::showAtStart()
{
  ShowInPlacementState(this, m_placement);
}

void TMainForm::showEvent(QShowEvent *event)
{
  QMainWindow::showEvent(event);
  if (!m_shown) {
    m_shown = true;
    firstShow();
  }
}

void TMainForm::firstShow()
{
  const QString caption = MainWindowCaption();
  setWindowTitle(caption);
  m_tray->setToolTip(caption);
  Registry registry;
  registry.writeString(QStringLiteral("ProgramTitle"), caption);
  registry.sync();
  applyBottomPanelHeight();
  applyShowLog();
  ui->lvMessageList->setFocus();
}

int TMainForm::bottomPanelHeight() const
{
  return ui->pnlBottom->height();
}

void TMainForm::applyBottomPanelHeight()
{
  layout()->activate();
  centralWidget()->layout()->activate();
  const int total = ui->splMain->height();
  const int handle = ui->splMain->handleWidth();
  const int height = BottomPanelHeightAtShow(LoadBottomPanelHeight(), total, handle);
  ui->splMain->setSizes({qMax(0, total - handle - height), height});
}

void TMainForm::applyShowLog()
{
  const int logPage = ui->pgMain->indexOf(ui->tsLog);
  ui->pgMain->setTabVisible(logPage, Settings().ShowLog);
}

void TMainForm::WmRestore()
{
  if (isMinimized())
    showNormal();
  else
    show();
  raise();
  activateWindow();
}

void TMainForm::closeEvent(QCloseEvent *event)
{
  saveLayout();
  event->accept();
  Q_EMIT closed();
}
