/*
 * Builds the main window around the engine's models and texts, and stores and restores its layout.
 * The constructor starts the engine and then makes columns, status bar, commands and connections
 * in an order where later steps use what earlier ones made. Work that needs the real window size
 * or the chosen language waits for the first show event, which runs firstShow once. From then on
 * engine signals refresh the panels and command states, while toolbar actions call the engine.
 * Closing saves the layout and emits closed; the destructor saves the settings.
 */
#include "ui/TMainForm.h"

#include "ui_TMainForm.h"

#include "app/ProgramFolders.h"
#include "engine/core/TCheckEngine.h"
#include "intl/MessageStrings.h"
#include "platform/LogPage.h"
#include "platform/Registry.h"
#include "ui/FormPlacement.h"
#include "ui/ProgramIcon.h"
#include "ui/TCertificateOffer.h"
#include "ui/TMessageBoxPrompt.h"
#include "ui/TMessageCountsPanel.h"
#include "ui/TSignInOffer.h"
#include "ui/intl/EveryWindow.h"
#include "ui/intl/Language.h"

#include <QCloseEvent>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QSystemTrayIcon>

namespace
{

// The message list's column widths at the first start; 0: the view's default.
constexpr int kMessageColumnWidths[TMainForm::kMessageColumnCount] = {0,   70,  80,  80,  150,
                                                                      150, 250, 120, 120, 100};

constexpr int kFirstColumnMinimumWidth = 50;
constexpr int kTimeColumn = 3;
constexpr int kSearchBoxWidth = 200;
constexpr int kToLoadPanelWidth = 100;
constexpr int kCountersPanelWidth = 190;
constexpr int kBytesPanelWidth = 150;

// The widths are listed by logical index, so they do not depend on the order the columns were
// dragged into.
QList<int> sectionSizes(const QHeaderView *header)
{
  QList<int> widths;
  for (int i = 0; i < header->count(); ++i)
    widths.append(header->sectionSize(i));
  return widths;
}

// A width of 0 or less leaves its section alone, and the list may be shorter or longer than the
// header: {0, 90} sets section 1 to 90 and touches nothing else.
void applySectionSizes(QHeaderView *header, const QList<int> &widths)
{
  for (int i = 0; i < widths.size() && i < header->count(); ++i)
    if (widths.at(i) > 0)
      header->resizeSection(i, widths.at(i));
}

} // namespace

TMainForm::TMainForm(TCheckEngine &engine, const QStringList &arguments, QWidget *parent)
    : QMainWindow(parent), ui(std::make_unique<Ui::TMainForm>()), m_engine(engine),
      m_prompt(std::make_unique<TMessageBoxPrompt>(this)), m_arguments(arguments)
{
  ui->setupUi(this);
  setWindowIcon(ProgramIcon());
  // Start-up order: the program's place, the engine (settings, texts, accounts, rules,
  // tables), then the stored layout.
  m_engine.SetPrompt(m_prompt.get()); // first: a settings save that fails is told through it
  Registry registry;
  registry.writeString(QStringLiteral("ProgramPath"), ProgramFolder());
  registry.sync();
  // Construction goes on after a failed start, with the reason written to the log.
  if (!m_engine.Start())
    LogLine(QStringLiteral("- ") + m_engine.StartError());
  createMessageColumns();
  createSearchBox();
  createStatusBar();
  // Signals sent during Start had no listener here yet, so the new panels are filled once by hand.
  refreshStatusBar();
  restoreLayout();
  setWindowTitle(MainWindowCaption());
  ui->pgMain->setCurrentIndex(0);
  // A stored mode outside the box's entries is pulled to the nearest one: with four entries, 7
  // would give 3 and -1 would give 0.
  ui->cbDecode->setCurrentIndex(qBound(0, Settings().DecodeText, ui->cbDecode->count() - 1));
  // This makes m_tray, which the TrayHintChanged handler in connectEngine uses without a null
  // check, so it must come before connectEngine.
  createCommands();
  connectLogPage();
  connectEngine();
  // The window owns both offers as their parent. The first needs lvProgress to have its model
  // already, which createMessageColumns has set.
  new TCertificateOffer(m_engine, *ui->lvProgress, *m_prompt, this);
  new TSignInOffer(m_engine, *m_prompt, this);
  setupMessageList();
}

void TMainForm::connectEngine()
{
  connect(ui->tbCheck, &QAction::triggered, &m_engine, &TCheckEngine::CheckAll);
  connect(ui->tbCancel, &QAction::triggered, &m_engine, &TCheckEngine::Cancel);
  connect(ui->tbEraseMarked, &QAction::triggered, &m_engine, &TCheckEngine::EraseMarked);
  connect(&m_engine, &TCheckEngine::StatusBarChanged, this, &TMainForm::refreshStatusBar);
  connect(&m_engine, &TCheckEngine::CommandStatesChanged, this, &TMainForm::refreshCommandStates);
  connect(&m_engine, &TCheckEngine::ShowProgressPage, this,
          [this] { ui->pgMain->setCurrentWidget(ui->tsProgress); });
  connect(&m_engine, &TCheckEngine::RestoreRequested, this, &TMainForm::WmRestore);
  connect(&m_engine, &TCheckEngine::HideToTrayRequested, this, &TMainForm::MinimizeToTray);
  connect(&m_engine, &TCheckEngine::TrayHintChanged, this,
          [this](const QString &hint) { m_tray->setToolTip(hint); });
  // The states may have changed before the signal was connected, so they are read once now.
  refreshCommandStates();
}

void TMainForm::refreshCommandStates()
{
  ui->tbEraseMarked->setEnabled(m_engine.EraseMarkedEnabled());
  ui->tbOptions->setEnabled(m_engine.OptionsEnabled());
  ui->tbCancel->setEnabled(m_engine.CancelEnabled());
}

// The settings are saved after everything that feeds them (the accounts set the count).
TMainForm::~TMainForm()
{
  SaveSettings(false);
  // The icon object is a child and goes later, in the base class's destructor; hiding it here
  // takes it off the tray first.
  if (m_tray)
    m_tray->hide();
}

void TMainForm::createMessageColumns()
{
  // The header has sections only once the model is set, so the resizing below must come after
  // this.
  ui->lvMessageList->setModel(m_engine.MessageModelForView());
  QHeaderView *header = ui->lvMessageList->horizontalHeader();
  header->setSectionsMovable(true);
  header->setStretchLastSection(false);
  // The minimum holds for the whole header: no column can be made narrower than 50 pixels.
  header->setMinimumSectionSize(kFirstColumnMinimumWidth);
  for (int i = 0; i < kMessageColumnCount; ++i)
    if (kMessageColumnWidths[i] > 0)
      header->resizeSection(i, kMessageColumnWidths[i]);
  // The first width of the time column holds a whole date and time in the list's font and
  // the user's date format, which may be wider than the design width.
  ApplyListFont();
  const QLocale locale;
  // Day, month and hour all have two digits here, so formats without leading zeros reach their
  // full length too.
  const QString widestTime = locale.toString(QDate(2026, 12, 28), QLocale::ShortFormat) +
                             QLatin1Char(' ') +
                             locale.toString(QTime(23, 58), QLocale::ShortFormat);
  // The 12 pixels are room beside the text. A text 108 wide gives 120, which replaces the design
  // width of 80; one 60 wide gives 72, and the column stays at 80.
  const int timeWidth = ui->lvMessageList->fontMetrics().horizontalAdvance(widestTime) + 12;
  header->resizeSection(kTimeColumn, qMax(header->sectionSize(kTimeColumn), timeWidth));
  ui->lvProgress->setModel(m_engine.ProgressModel());
}

void TMainForm::createSearchBox()
{
  // The empty widget takes all the free width and so pushes the search box to the far end of the
  // toolbar.
  auto *spacer = new QWidget(ui->Toolbar);
  spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  ui->Toolbar->addWidget(spacer);
  auto *caption = new QLabel(QStringLiteral("Search: "), ui->Toolbar);
  caption->setObjectName(QStringLiteral("lblSearch"));
  ui->Toolbar->addWidget(caption);
  edtSearch = new QLineEdit(ui->Toolbar);
  edtSearch->setObjectName(QStringLiteral("edtSearch"));
  edtSearch->setFixedWidth(kSearchBoxWidth);
  caption->setBuddy(edtSearch);
  ui->Toolbar->addWidget(edtSearch);
  // Hides the entry that would switch the toolbar off from menus that list this action.
  ui->Toolbar->toggleViewAction()->setVisible(false);
}

void TMainForm::createStatusBar()
{
  m_connectionsPanel = new QLabel(ui->sbMain);
  m_connectionsPanel->setObjectName(QStringLiteral("sbMainConnections"));
  m_toLoadPanel = new QLabel(ui->sbMain);
  m_toLoadPanel->setObjectName(QStringLiteral("sbMainToLoad"));
  m_toLoadPanel->setFixedWidth(kToLoadPanelWidth);
  // This panel is given a function instead of a text, so refreshStatusBar hands it no numbers and
  // just asks for a repaint.
  m_countersPanel = new TMessageCountsPanel(
      [this] {
        const TCheckEngine::TShownCounts counts = m_engine.ShownCounts();
        return TMessageCountsPanel::TCounts{counts.Undecided, counts.Good, counts.Bad,
                                            counts.Marked};
      },
      ui->sbMain);
  m_countersPanel->setObjectName(QStringLiteral("sbMainCounters"));
  m_countersPanel->setFixedWidth(kCountersPanelWidth);
  m_bytesPanel = new QLabel(ui->sbMain);
  m_bytesPanel->setObjectName(QStringLiteral("sbMainBytes"));
  m_bytesPanel->setFixedWidth(kBytesPanelWidth);
  // The panels show message rows with counts filled in.
  for (QObject *panel :
       {static_cast<QObject *>(m_connectionsPanel), static_cast<QObject *>(m_toLoadPanel),
        static_cast<QObject *>(m_bytesPanel)})
    MarkNotTranslated(panel);
  // Stretch 1 gives this panel what the fixed ones leave: of 1000 pixels, 1000 - 100 - 190 - 150 =
  // 560, less margins and spacing.
  ui->sbMain->addWidget(m_connectionsPanel, 1);
  ui->sbMain->addWidget(m_toLoadPanel);
  ui->sbMain->addWidget(m_countersPanel);
  ui->sbMain->addWidget(m_bytesPanel);
}

void TMainForm::refreshStatusBar()
{
  m_connectionsPanel->setText(m_engine.StatusConnectionsText());
  m_toLoadPanel->setText(m_engine.StatusToLoadText());
  m_bytesPanel->setText(m_engine.StatusBytesText());
  m_countersPanel->update();
}

void TMainForm::connectLogPage()
{
  // Beyond this many lines the text box drops its oldest ones, so a long run does not grow it
  // without end.
  ui->mLog->setMaximumBlockCount(LogPage::kMaxLines);
  // Lines logged before this point are copied first and the signal is connected afterwards, which
  // keeps them in order and shows each once.
  for (const QString &line : LogPage::instance().lines())
    ui->mLog->appendPlainText(line);
  connect(&LogPage::instance(), &LogPage::lineAdded, ui->mLog, &QPlainTextEdit::appendPlainText);
}

void TMainForm::restoreLayout()
{
  m_placement = LoadFormPlacement(QString(), true);
  ApplyFormPlacement(this, m_placement);
  QHeaderView *header = ui->lvMessageList->horizontalHeader();
  applySectionSizes(header, LoadColumnWidths(QStringLiteral("Column"), kMessageColumnCount));
  const QList<int> order = LoadColumnOrder(kMessageColumnCount);
  // Each entry is the logical column for that place, filled from the left; visualIndex is asked
  // anew because earlier moves shift the columns. With {2, 0, 1}, column 2 moves to place 0, and
  // the other two are then already in place. An empty list keeps the present order.
  for (int visual = 0; visual < order.size(); ++visual)
    header->moveSection(header->visualIndex(order.at(visual)), visual);
  applySectionSizes(ui->lvProgress->header(),
                    LoadColumnWidths(QStringLiteral("ProgressColumn"), kProgressColumnCount));
}

void TMainForm::saveLayout()
{
  SaveFormPlacement(FormPlacementOf(this), QString(), true);
  const QHeaderView *header = ui->lvMessageList->horizontalHeader();
  SaveColumnWidths(QStringLiteral("Column"), sectionSizes(header));
  QList<int> order;
  // The counterpart of the loop in restoreLayout: columns shown as 2, 0, 1 are stored as {2, 0,
  // 1}.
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
  // Show events come again, for instance on return from the tray. The flag is set before the call,
  // so firstShow cannot be entered twice.
  if (!m_shown) {
    m_shown = true;
    firstShow();
  }
}

void TMainForm::firstShow()
{
  // The switch counts only as the first argument after entry 0. The template is written before
  // ApplyLanguage works on this window.
  if (m_arguments.size() > 1 && m_arguments.at(1) == QStringLiteral("/INTL"))
    writeLanguageTemplate();
  ApplyLanguage(this);
  refreshStatusBar();
  showNewsPage();
  const QString caption = MainWindowCaption();
  setWindowTitle(caption);
  m_tray->setToolTip(caption);
  Registry registry;
  registry.writeString(QStringLiteral("ProgramTitle"), caption);
  registry.sync();
  applyBottomPanelHeight();
  applyShowLog();
  restoreSortIndicator();
  ui->lvMessageList->setFocus();
  // Last, because it may queue the wizard or the first check, which then run after this show
  // event, on a finished window.
  commandsAtFirstShow();
}

// "/INTL": the texts of every window, for translators, as vt_en.int in the program's folder
// (the current folder by then).
void TMainForm::writeLanguageTemplate()
{
  QString error;
  const QString file = QDir::current().filePath(QStringLiteral("vt_en.int"));
  if (!WriteTemplateOfEveryWindow(m_engine, this, file, &error))
    QMessageBox::warning(this, QStringLiteral("Vantrel"),
                         QStringLiteral("Cannot write %1: %2").arg(file, error));
  else
    LogLine(QStringLiteral("Language template written to ") + file);
}

int TMainForm::bottomPanelHeight() const
{
  return ui->pnlBottom->height();
}

void TMainForm::applyBottomPanelHeight()
{
  // Layout work may still be pending at the first show; without these calls the splitter could
  // report an outdated height.
  layout()->activate();
  centralWidget()->layout()->activate();
  const int total = ui->splMain->height();
  const int handle = ui->splMain->handleWidth();
  const int height = BottomPanelHeightAtShow(LoadBottomPanelHeight(), total, handle);
  // The list gets what remains: a total of 600 with a handle of 5 and a panel of 150 gives 445. In
  // a very small window qMax keeps the size from going below 0.
  ui->splMain->setSizes({qMax(0, total - handle - height), height});
}

void TMainForm::applyShowLog()
{
  // The tab is hidden, not removed, so mLog goes on collecting lines and shows them when the
  // option is turned on.
  const int logPage = ui->pgMain->indexOf(ui->tsLog);
  ui->pgMain->setTabVisible(logPage, Settings().ShowLog);
}

void TMainForm::closeEvent(QCloseEvent *event)
{
  // The layout is saved before closed is emitted, as that signal leads to the end of the program.
  // RunWithWindows queues the quit, so this handler finishes first.
  saveLayout();
  event->accept();
  Q_EMIT closed();
}
