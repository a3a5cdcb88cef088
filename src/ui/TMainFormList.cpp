// The main window's message list, its menus and keys, the lower panel (preview, news) and the
// status bar counts. Everything that decides (which entries get marked, how the list sorts)
// is the engine's; these functions turn the user's clicks and keys into its commands and keep
// the widgets in step with its model and signals.

#include "ui/ListFont.h"
#include "ui/TMainForm.h"

#include "ui_TMainForm.h"

#include "app/Settings.h"
#include "engine/core/TCheckEngine.h"
#include "intl/LanguageFile.h"
#include "intl/MessageStrings.h"
#include "message/TMailItem.h"
#include "message/TMessageLists.h"
#include "platform/Registry.h"
#include "ui/ListFont.h"
#include "ui/TMessageCountsPanel.h"
#include "ui/TMessageRowDelegate.h"
#include "ui/intl/Language.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace
{

constexpr int kPreviewModeCount = 4;
// Rows kept in view below the one a single Del moves to.
constexpr int kRowsKeptBelow = 2;

QAction *newAction(QWidget *owner, const char *name, const QString &text,
                   const QKeySequence &shortcut = {})
{
  auto *action = new QAction(text, owner);
  action->setObjectName(QLatin1String(name));
  action->setShortcut(shortcut);
  owner->addAction(action);
  return action;
}

} // namespace

void TMainForm::setupMessageList()
{
  QTableView *list = ui->lvMessageList;
  list->setItemDelegate(new TMessageRowDelegate(list));
  list->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  ApplyListFont();
  QHeaderView *header = list->horizontalHeader();
  header->setSectionsClickable(true);
  header->setSortIndicatorShown(true);
  header->setSortIndicator(-1, Qt::AscendingOrder);
  for (int column = 0; column < kMessageColumnCount; ++column)
    m_columnTags[column] = column;
  createListActions();
  createListMenus();
  createWindowKeys();
  setupLowerPanel();
  connectMessageList();
  refreshListCommands();
}

// The stored colour applies too, as the text colour of the list.
void TMainForm::ApplyListFont()
{
  const TListFont &stored = Settings().List;
  QTableView *list = ui->lvMessageList;
  const QFont font = FontOfList(stored, QApplication::font(list));
  list->setFont(font);
  QPalette palette = list->palette();
  palette.setColor(QPalette::Text, QColor(stored.Color & 0xFF, (stored.Color >> 8) & 0xFF,
                                          (stored.Color >> 16) & 0xFF));
  list->setPalette(palette);
  list->verticalHeader()->setDefaultSectionSize(
      qMax(TMessageRowDelegate::kImageSize + 2, list->fontMetrics().height() + 4));
}

// The list's own keys (Del, Ins, Ctrl+A) work only while the list has the focus, so they
// never take a key from the search box or the preview pane.
void TMainForm::createListActions()
{
  QTableView *list = ui->lvMessageList;
  auto listAction = [list](const char *name, const QString &text, const QKeySequence &key) {
    QAction *action = newAction(list, name, text, key);
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    return action;
  };
  tbMark = listAction("tbMark", QStringLiteral("Mark for Deletion"), Qt::Key_Delete);
  tbUnMark = listAction("tbUnMark", QStringLiteral("Clear the Deletion Mark"), Qt::Key_Insert);
  QAction *selectAll =
      listAction("pmiSelectAll", QStringLiteral("Select &All"), QKeySequence(Qt::CTRL | Qt::Key_A));
  connect(tbMark, &QAction::triggered, this, &TMainForm::markSelected);
  connect(tbUnMark, &QAction::triggered, this, &TMainForm::unmarkSelected);
  connect(selectAll, &QAction::triggered, list, &QAbstractItemView::selectAll);

  QAction *copy =
      newAction(this, "tbCopyAddress", QStringLiteral("Copy Sender Name && Addres to Clipboard"));
  connect(copy, &QAction::triggered, this, &TMainForm::copySenderName);
  const struct {
    const char *name;
    const char *text;
    QKeyCombination key;
  } ruleCommands[] = {
      {"tbMarkSender", "Mark selected items for deletion and add sender to the Black List",
       Qt::CTRL | Qt::Key_Delete},
      {"tbMarkSubject", "Mark selected item for deletion and add words from Subject to rules",
       Qt::ALT | Qt::Key_Delete},
      {"tbAddSender", "Add senders from selected items to the White List",
       Qt::CTRL | Qt::Key_Insert},
      {"tbAddSubject", "Add words from Subject of selected item to the rule",
       Qt::ALT | Qt::Key_Insert},
  };
  for (const auto &command : ruleCommands) {
    newAction(this, command.name, QString::fromLatin1(command.text), command.key);
  }
  connectRuleCommands();
  tbLoadNextLines = newAction(this, "tbLoadNextLines", QString(), Qt::Key_F6);
  MarkNotTranslated(tbLoadNextLines); // its text is a message row with the number filled in
  connect(tbLoadNextLines, &QAction::triggered, this, &TMainForm::loadNextLines);
  refreshLoadNextLinesCaption();

  QAction *showAll =
      newAction(this, "pmShowAllMessages", QStringLiteral("&Load all messages from this mailbox"));
  connect(showAll, &QAction::triggered, this, [this] {
    if (m_menuLine.isValid())
      m_engine.ShowAllMessages(m_menuLine.row());
  });
  QAction *switchOff = newAction(this, "pmSwitchOff",
                                 QStringLiteral("Switch &Off the \"Do not show messages already "
                                                "shown in the previous check session\" option"));
  connect(switchOff, &QAction::triggered, &m_engine, &TCheckEngine::SwitchOffShownMessages);
}

void TMainForm::createListMenus()
{
  auto action = [this](const char *name) { return findChild<QAction *>(QLatin1String(name)); };
  pmMessages = new QMenu(this);
  pmMessages->setObjectName(QStringLiteral("pmMessages"));
  pmMessages->addActions({action("tbMark"), action("tbUnMark"), ui->tbEraseMarked});
  pmMessages->addSeparator();
  pmMessages->addActions({action("pmiSelectAll"), action("tbCopyAddress")});
  pmMessages->addSeparator();
  pmMessages->addActions({action("tbMarkSender"), action("tbMarkSubject"), action("tbAddSender"),
                          action("tbAddSubject")});
  pmMessages->addSeparator();
  pmMessages->addAction(action("tbLoadNextLines"));
  connect(pmMessages, &QMenu::aboutToShow, this, [this] {
    refreshListCommands();
    refreshLoadNextLinesCaption();
  });
  pmDoNotShow = new QMenu(this);
  pmDoNotShow->setObjectName(QStringLiteral("pmDoNotShow"));
  pmDoNotShow->addActions({action("pmShowAllMessages"), action("pmSwitchOff")});
}

// Keys of the whole window: they reach the window before the focused control.
void TMainForm::createWindowKeys()
{
  const Qt::Key modeKeys[kPreviewModeCount] = {Qt::Key_F7, Qt::Key_F8, Qt::Key_F9, Qt::Key_F10};
  for (int mode = 0; mode < kPreviewModeCount; ++mode) {
    auto *key = new QAction(this);
    key->setShortcut(modeKeys[mode]);
    addAction(key);
    connect(key, &QAction::triggered, this, [this, mode] { showDecodeMode(mode); });
  }
  auto *nextPage = new QAction(this);
  nextPage->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab));
  addAction(nextPage);
  connect(nextPage, &QAction::triggered, this, [this] { stepPage(1); });
  auto *previousPage = new QAction(this);
  // Shift turns Tab into Backtab; both spellings arrive depending on the platform.
  previousPage->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab),
                              QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab)});
  addAction(previousPage);
  connect(previousPage, &QAction::triggered, this, [this] { stepPage(-1); });
  auto *enter = new QAction(this);
  enter->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
  addAction(enter);
  connect(enter, &QAction::triggered, this, [this] {
    const QModelIndex current = ui->lvMessageList->currentIndex();
    if (current.isValid())
      openRow(current.row());
    else
      ui->pgMain->setCurrentWidget(ui->tbMessage);
  });
}

void TMainForm::setupLowerPanel()
{
  Q_INIT_RESOURCE(News);
  auto *layout = new QVBoxLayout(ui->pnlNews);
  layout->setContentsMargins(0, 0, 0, 0);
  auto *news = new QTextBrowser(ui->pnlNews);
  news->setObjectName(QStringLiteral("brNews"));
  news->setOpenExternalLinks(true);
  layout->addWidget(news);
  showNewsPage();
}

// The page in the language in use where there is one.
void TMainForm::showNewsPage()
{
  auto *news = ui->pnlNews->findChild<QTextBrowser *>(QStringLiteral("brNews"));
  const QString language = LanguageCodeOfFile(Settings().CurrentLanguage);
  QString page = QStringLiteral(":/news/news_") + language + QStringLiteral(".html");
  if (language.isEmpty() || !QFile::exists(page))
    page = QStringLiteral(":/news/news.html");
  if (news)
    news->setSource(QUrl(QStringLiteral("qrc") + page));
}

void TMainForm::connectMessageList()
{
  QTableView *list = ui->lvMessageList;
  QAbstractItemModel *model = list->model();
  connect(list->horizontalHeader(), &QHeaderView::sectionClicked, this, &TMainForm::headerClicked);
  if (auto *lists = qobject_cast<TMessageLists *>(model))
    connect(lists, &TMessageLists::SortIndicatorCleared, this,
            [list] { list->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder); });
  connect(list, &QWidget::customContextMenuRequested, this, &TMainForm::listContextMenu);
  connect(list, &QAbstractItemView::doubleClicked, this,
          [this](const QModelIndex &index) { openRow(index.row()); });
  connect(list->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          &TMainForm::showPreview);
  connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &TMainForm::listChanged);
  // Marks, new rows, erased rows and a new filter all change the counts.
  connect(model, &QAbstractItemModel::dataChanged, this,
          [this, list](const QModelIndex &first, const QModelIndex &last) {
            listChanged();
            const int current = list->currentIndex().row();
            if (current >= first.row() && current <= last.row())
              showPreview(); // more lines arrived, or the entry's texts changed
          });
  connect(model, &QAbstractItemModel::rowsInserted, this, &TMainForm::listChanged);
  connect(model, &QAbstractItemModel::rowsRemoved, this, &TMainForm::listChanged);
  connect(model, &QAbstractItemModel::modelReset, this, &TMainForm::listChanged);

  edtSearch->installEventFilter(this);
  connect(ui->cbDecode, &QComboBox::currentIndexChanged, this, &TMainForm::decodeModeChosen);
  connect(&m_engine, &TCheckEngine::PreviewCleared, ui->mMessage, &QPlainTextEdit::clear);
  connect(&m_engine, &TCheckEngine::ShowPreviewPage, this,
          [this] { ui->pgMain->setCurrentWidget(ui->tbMessage); });
  connect(&m_engine, &TCheckEngine::SelectFirstEntry, this, &TMainForm::selectFirstEntry);
}

bool TMainForm::eventFilter(QObject *watched, QEvent *event)
{
  if (watched == edtSearch && searchBoxEvent(event))
    return true;
  return QMainWindow::eventFilter(watched, event);
}

// The search box filters on every key released; Esc lists everything again (taken before
// the window's Esc, which cancels a check); leaving the box shows the filter in force.
bool TMainForm::searchBoxEvent(QEvent *event)
{
  switch (event->type()) {
  case QEvent::ShortcutOverride:
    if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
      event->accept();
      return true;
    }
    return false;
  case QEvent::KeyPress:
    if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
      edtSearch->clear();
      m_engine.SetFilterText(QString());
      return true;
    }
    return false;
  case QEvent::KeyRelease:
    m_engine.SetFilterText(edtSearch->text());
    return false;
  case QEvent::FocusOut:
    edtSearch->setText(m_engine.FilterText());
    return false;
  default:
    return false;
  }
}

// A column's first click sorts it descending (its tag is its own index, negated), the next
// ones toggle; the unlabelled first column starts ascending as key 1.
void TMainForm::headerClicked(int column)
{
  if (column < 0 || column >= kMessageColumnCount)
    return;
  int &tag = m_columnTags[column];
  tag = tag == 0 ? 1 : -tag;
  m_engine.SortMessages(tag);
  ui->lvMessageList->horizontalHeader()->setSortIndicator(column, tag > 0 ? Qt::AscendingOrder
                                                                          : Qt::DescendingOrder);
}

void TMainForm::restoreSortIndicator()
{
  const int sortColumn = m_engine.SortColumn();
  if (qAbs(sortColumn) >= kMessageColumnCount)
    return;
  m_columnTags[qAbs(sortColumn)] = sortColumn;
  showSortIndicator(sortColumn);
}

void TMainForm::showSortIndicator(int signedColumn)
{
  ui->lvMessageList->horizontalHeader()->setSortIndicator(
      qAbs(signedColumn), signedColumn > 0 ? Qt::AscendingOrder : Qt::DescendingOrder);
}

QList<int> TMainForm::selectedRows() const
{
  QList<int> rows;
  for (const QModelIndex &index : ui->lvMessageList->selectionModel()->selectedRows())
    rows.append(index.row());
  std::sort(rows.begin(), rows.end());
  return rows;
}

bool TMainForm::isViewedLine(int row) const
{
  const QAbstractItemModel *model = ui->lvMessageList->model();
  return model->index(row, 0).data(TMessageLists::ViewedLineRole).toBool();
}

// A single Del walks down the list, so messages can be marked one after another.
void TMainForm::markSelected()
{
  const QList<int> rows = selectedRows();
  if (rows.isEmpty())
    return;
  m_engine.MarkRows(rows);
  QTableView *list = ui->lvMessageList;
  const QAbstractItemModel *model = list->model();
  const int last = model->rowCount() - 1;
  if (rows.size() != 1 || rows.first() >= last)
    return;
  const QModelIndex next = model->index(rows.first() + 1, 0);
  list->selectionModel()->setCurrentIndex(next, QItemSelectionModel::ClearAndSelect |
                                                    QItemSelectionModel::Rows);
  list->scrollTo(model->index(qMin(next.row() + kRowsKeptBelow, last), 0));
  list->scrollTo(next);
}

void TMainForm::unmarkSelected()
{
  m_engine.UnmarkRows(selectedRows());
}

void TMainForm::copySenderName()
{
  const QAbstractItemModel *model = ui->lvMessageList->model();
  for (int row : selectedRows()) {
    if (isViewedLine(row))
      continue;
    QGuiApplication::clipboard()->setText(
        model->index(row, 0).data(TMessageLists::FromRole).toString());
    return;
  }
}

void TMainForm::loadNextLines()
{
  const QModelIndex current = ui->lvMessageList->currentIndex();
  const QList<int> rows = selectedRows();
  if (current.isValid() && rows.contains(current.row()))
    m_engine.LoadNextLines(current.row());
  else if (!rows.isEmpty())
    m_engine.LoadNextLines(rows.first());
}

void TMainForm::listContextMenu(const QPoint &position)
{
  QTableView *list = ui->lvMessageList;
  const QPoint global = list->viewport()->mapToGlobal(position);
  const QModelIndex index = list->indexAt(position);
  if (index.isValid() && isViewedLine(index.row())) {
    m_menuLine = index;
    pmDoNotShow->popup(global);
  } else {
    pmMessages->popup(global);
  }
}

// Double click and Enter: a viewed-messages line loads the messages it stands for, a message
// shows its text.
void TMainForm::openRow(int row)
{
  if (row >= 0 && isViewedLine(row))
    m_engine.ShowAllMessages(row);
  else
    ui->pgMain->setCurrentWidget(ui->tbMessage);
}

// The pane keeps its text for a viewed-messages line and when a text cannot be made; the
// same text is not set again, so the reader's scroll position survives a repaint of the row.
void TMainForm::showPreview()
{
  const QModelIndex current = ui->lvMessageList->currentIndex();
  if (!current.isValid() || isViewedLine(current.row()))
    return;
  const std::optional<QString> text =
      m_engine.PreviewPaneText(current.row(), ui->cbDecode->currentIndex());
  if (text && *text != ui->mMessage->toPlainText())
    ui->mMessage->setPlainText(*text);
}

void TMainForm::decodeModeChosen(int mode)
{
  Settings().DecodeText = mode;
  Registry registry;
  registry.writeNumber(QStringLiteral("DecodeText"), mode);
  registry.sync();
  showPreview();
}

void TMainForm::showDecodeMode(int mode)
{
  ui->pgMain->setCurrentWidget(ui->tbMessage);
  if (ui->cbDecode->currentIndex() != mode)
    ui->cbDecode->setCurrentIndex(mode);
}

// Pages wrap around; a hidden page (the Log without "ShowLog") is passed over.
void TMainForm::stepPage(int step)
{
  const int count = ui->pgMain->count();
  int page = ui->pgMain->currentIndex();
  for (int tried = 0; tried < count; ++tried) {
    page = (page + step + count) % count;
    if (ui->pgMain->isTabVisible(page)) {
      ui->pgMain->setCurrentIndex(page);
      return;
    }
  }
}

void TMainForm::selectFirstEntry()
{
  QTableView *list = ui->lvMessageList;
  if (list->model()->rowCount() == 0)
    return;
  list->selectionModel()->setCurrentIndex(
      list->model()->index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void TMainForm::refreshListCommands()
{
  const bool selected = ui->lvMessageList->selectionModel()->hasSelection();
  for (QAction *action : {tbMark, tbUnMark, tbLoadNextLines})
    action->setEnabled(selected);
  refreshRuleCommands(selected);
}

// The caption names the "NextLines" setting, which the options may have changed.
void TMainForm::refreshLoadNextLinesCaption()
{
  QString caption = MessageString(msgLoadNextLines);
  caption.replace(QLatin1String("%1"), QString::number(Settings().NextLines));
  tbLoadNextLines->setText(caption);
  tbLoadNextLines->setToolTip(caption);
}

void TMainForm::listChanged()
{
  refreshListCommands();
  m_countersPanel->update();
}
