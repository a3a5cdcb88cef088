/*
 * Shows the program's settings on tabbed pages and writes them back. Two kinds of change live side
 * by side: the plain settings stay in the controls until accept() calls StoreSettings, while the
 * language, the mailboxes, the white and black lists and the deletion history change at once and
 * survive a Cancel. The mailbox page is refilled from the engine after each change made through
 * its buttons, and the two list pages share their code, with a TAddressList telling them apart.
 * Keys pressed in the lists arrive through eventFilter.
 */
#include "ui/options/TdlgOptions.h"

#include "ui_TdlgOptions.h"

#include "app/ProgramFolders.h"
#include "app/Settings.h"
#include "app/StartupShortcut.h"
#include "app/TMailbox.h"
#include "engine/core/TCheckEngine.h"
#include "intl/LanguageList.h"
#include "intl/MessageStrings.h"
#include "store/TListTableModel.h"
#include "ui/HelpPages.h"
#include "ui/ListFont.h"
#include "ui/app/TdlgMailbox.h"
#include "ui/deleted/TdlgDeletedEmails.h"
#include "ui/intl/Language.h"
#include "ui/rules/TdlgAddAddresses.h"
#include "ui/sync/TdlgSynchronize.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFontDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QTableView>
#include <QUrl>

namespace
{

const QString kCaption = QStringLiteral("Vantrel");

constexpr int kNameColumnWidth = 200;
constexpr int kServerColumnWidth = 270;
constexpr int kListColumnWidth = 230;

// Put together on each call, so the caption follows a language switched while the dialog is open.
QString confirmationCaption()
{
  return kCaption + QStringLiteral(": ") + MessageString(msgConfirmation);
}

// Any answer but Yes counts as no, closing the box included.
bool askYesNo(QWidget *parent, const QString &caption, const QString &text)
{
  return QMessageBox::question(parent, caption, text, QMessageBox::Yes | QMessageBox::No) ==
         QMessageBox::Yes;
}

// The style is a sum of bits: bold 1, italic 2, underline 4, strike-out 8, so bold and underlined
// is 5. A font set in pixels has a point size of -1; the stored size is then left as it was.
void storeListFont(const QFont &font, TListFont &stored)
{
  stored.FontName = font.family();
  if (font.pointSize() > 0)
    stored.Size = font.pointSize();
  stored.Style = (font.bold() ? 1 : 0) | (font.italic() ? 2 : 0) | (font.underline() ? 4 : 0) |
                 (font.strikeOut() ? 8 : 0);
}

// A grid's in-place editor is the widget of its current cell while it is open.
bool isEditing(const QTableView *view)
{
  return view->indexWidget(view->currentIndex()) != nullptr;
}

} // namespace

// The order matters in places: the list models must be there before setupListPage uses them, and
// the language box is filled before its signal is connected.
TdlgOptions::TdlgOptions(TCheckEngine &engine, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::dlgOptions>()), m_engine(engine)
{
  ui->setupUi(this);
  // Longer tab names of other languages widen the dialog rather than hide tabs.
  ui->pgOptions->setUsesScrollButtons(false);
  // Filled in at run time.
  MarkNotTranslated(ui->cbLanguage);
  ui->btnOK->setDefault(true);
  connect(ui->btnOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(ui->btnHelp, &QPushButton::clicked, this, &TdlgOptions::btnHelpClick);
  connect(ui->pgOptions, &QTabWidget::currentChanged, this, &TdlgOptions::pageChanged);

  connect(ui->cbAutoCheck, &QCheckBox::toggled, this, &TdlgOptions::updateAutoCheckControls);
  connect(ui->cbKeepRecords, &QCheckBox::toggled, this, &TdlgOptions::updateKeepRecordsControls);
  connect(ui->btnSetup, &QPushButton::clicked, this, &TdlgOptions::btnSetupClick);
  connect(ui->btnOpen, &QPushButton::clicked, this, &TdlgOptions::btnOpenClick);
  connect(ui->btnClear, &QPushButton::clicked, this, &TdlgOptions::btnClearClick);
  connect(ui->tbCheckNow, &QPushButton::clicked, this, &TdlgOptions::tbCheckNowClick);

  QTreeWidget *mailboxes = ui->lvMailboxes;
  mailboxes->header()->resizeSection(0, kNameColumnWidth);
  mailboxes->header()->resizeSection(1, kServerColumnWidth);
  // Connected before the rows exist, so filling them fires this signal as well; m_filling makes
  // the handler ignore it.
  connect(mailboxes, &QTreeWidget::itemChanged, this, &TdlgOptions::lvMailboxesChange);
  connect(mailboxes, &QTreeWidget::itemSelectionChanged, this, &TdlgOptions::updateMailboxButtons);
  // Goes by the state of the button, so a double click can do no more than the button allows.
  connect(mailboxes, &QTreeWidget::itemDoubleClicked, this, [this] {
    if (ui->btnEdit->isEnabled())
      btnEditClick();
  });
  connect(mailboxes, &QWidget::customContextMenuRequested, this, &TdlgOptions::mailboxesMenu);
  connect(ui->btnAdd, &QPushButton::clicked, this, &TdlgOptions::btnAddClick);
  connect(ui->btnEdit, &QPushButton::clicked, this, &TdlgOptions::btnEditClick);
  connect(ui->btnDelete, &QPushButton::clicked, this, &TdlgOptions::btnDeleteClick);
  // Lets eventFilter turn Insert and Delete in the list into the Add and Delete buttons.
  mailboxes->installEventFilter(this);

  m_white = m_engine.AddressListModel(TAddressList::WhiteList);
  m_black = m_engine.AddressListModel(TAddressList::BlackList);
  setupListPage(TAddressList::WhiteList);
  setupListPage(TAddressList::BlackList);

  loadSettings();
  fillLanguages();
  // Connected only after fillLanguages, whose clearing and selecting would otherwise look like a
  // choice by the user and load a language.
  connect(ui->cbLanguage, &QComboBox::currentIndexChanged, this, &TdlgOptions::cbLanguageChange);
  fillMailboxes();
  updateListButtons();
}

// Defined here, where ui_TdlgOptions.h makes the form class complete; the unique_ptr cannot delete
// an incomplete type.
TdlgOptions::~TdlgOptions() = default;

// The topics stand in the order of the tabs, so a tab that is added or moved needs the same change
// here. An index outside the table gives an empty topic.
QString TdlgOptions::HelpTopic(int page)
{
  static const char *const topics[] = {"OptGeneral",      "OptInterface", "OptMailBoxes",
                                       "OptWhiteList",    "OptBlackList", "OptNewsPanel",
                                       "OptDeletedEmails"};
  if (page < 0 || page >= int(std::size(topics)))
    return QString();
  return QLatin1String(topics[page]);
}

// An index out of range keeps the current page. pageChanged is called directly because the tab
// widget sends no signal when the page asked for is already showing; after a real change it runs
// twice, which only sets the same focus again.
void TdlgOptions::ShowPage(int page)
{
  if (page >= 0 && page < ui->pgOptions->count())
    ui->pgOptions->setCurrentIndex(page);
  pageChanged(ui->pgOptions->currentIndex());
}

// --- settings ---

void TdlgOptions::loadSettings()
{
  const TSettings &s = Settings();
  // Shows whether the startup shortcut really exists and not what the settings say, since it can
  // be removed outside the program.
  ui->cbLoadOnStartup->setChecked(StartupShortcutExists());
  ui->cbCheckOnStart->setChecked(s.CheckOnStart);
  ui->cbAutoCheck->setChecked(s.AutoCheck);
  // The stored interval is split into a number and a unit. Item 1 of the box is hours and item 0
  // minutes, and StoreSettings relies on the same order.
  const TCheckEveryDisplay every = CheckEveryToDisplay(s.CheckEvery);
  ui->udEvery->setValue(every.value);
  ui->cbEvery->setCurrentIndex(every.unit == TCheckEveryUnit::Hours ? 1 : 0);
  ui->cbDoNotShowRead->setChecked(s.DoNotShowRead);
  ui->cbResortOnAdding->setChecked(s.ResortOnAdding);
  ui->udLines->setValue(s.MsgLines);
  m_sampleFont = FontOfList(s.List, font());
  m_listColor = s.List.Color;
  showSampleFont();
  ui->cbShowLog->setChecked(s.ShowLog);
  // Keeps a stored number within the four items: 7 selects item 3 and -2 selects item 0.
  ui->cbWABSynchronize->setCurrentIndex(qBound(0, s.WABSync, 3));
  ui->cbCheckForUpdate->setCurrentIndex(CheckForUpdateEveryToItem(s.CheckForUpdateEvery));
  ui->cbKeepRecords->setChecked(s.KeepHistory);
  // A check box sends toggled only when its state changes. If the loaded value equals the one in
  // the form no signal comes, so the dependent controls are set here.
  updateAutoCheckControls();
  updateKeepRecordsControls();
}

// Copies the controls into the settings and brings the startup shortcut in line with its check
// box.
void TdlgOptions::StoreSettings()
{
  TSettings &s = Settings();
  s.CheckOnStart = ui->cbCheckOnStart->isChecked();
  s.LoadOnStartup = ui->cbLoadOnStartup->isChecked();
  // The shortcut is touched only when the wish and the actual state differ, so pressing OK without
  // a change does not create it anew.
  if (s.LoadOnStartup != StartupShortcutExists()) {
    if (s.LoadOnStartup)
      CreateStartupShortcut(QCoreApplication::applicationFilePath());
    else
      DeleteStartupShortcut();
  }
  s.MsgLines = ui->udLines->value();
  storeListFont(m_sampleFont, s.List);
  s.List.Color = m_listColor;
  s.WABSync = ui->cbWABSynchronize->currentIndex();
  s.ResortOnAdding = ui->cbResortOnAdding->isChecked();
  s.AutoCheck = ui->cbAutoCheck->isChecked();
  s.CheckEvery = CheckEveryFromDisplay({ui->udEvery->value(), ui->cbEvery->currentIndex() == 1
                                                                  ? TCheckEveryUnit::Hours
                                                                  : TCheckEveryUnit::Minutes});
  // An interval of 0 leaves nothing to wait for, so automatic checking is switched off. This has
  // to follow both assignments above, or the check box would turn it on again.
  if (s.CheckEvery == 0)
    s.AutoCheck = false;
  s.DoNotShowRead = ui->cbDoNotShowRead->isChecked();
  s.CheckForUpdateEvery = CheckForUpdateEveryFromItem(ui->cbCheckForUpdate->currentIndex());
  s.KeepHistory = ui->cbKeepRecords->isChecked();
  s.ShowLog = ui->cbShowLog->isChecked();
}

// Stores before the base class closes the dialog, so a caller that gets Accepted finds the new
// settings in place. Cancel and Escape go through reject and never come here.
void TdlgOptions::accept()
{
  StoreSettings();
  QDialog::accept();
}

void TdlgOptions::updateAutoCheckControls()
{
  const bool on = ui->cbAutoCheck->isChecked();
  ui->udEvery->setEnabled(on);
  ui->cbEvery->setEnabled(on);
}

void TdlgOptions::updateKeepRecordsControls()
{
  const bool on = ui->cbKeepRecords->isChecked();
  ui->btnOpen->setEnabled(on);
  ui->btnClear->setEnabled(on);
}

// Each item carries its file name as data beside the text shown. cbLanguageChange compares and
// loads that name, never the text.
void TdlgOptions::fillLanguages()
{
  const TLanguageList languages = ListLanguages(LanguageFolder(), Settings().CurrentLanguage);
  ui->cbLanguage->clear();
  for (const TLanguageItem &item : languages.Items)
    ui->cbLanguage->addItem(item.Text, item.File);
  ui->cbLanguage->setCurrentIndex(languages.Selected);
}

void TdlgOptions::cbLanguageChange(int index)
{
  // For index -1, sent when the box is emptied, this gives an empty name, and the test below
  // returns.
  const QString file = ui->cbLanguage->itemData(index).toString();
  // The choice holds at once, also when the dialog is cancelled, and every open window
  // speaks it at once.
  if (index < 0 || file == Settings().CurrentLanguage)
    return;
  Settings().CurrentLanguage = file;
  // The setting holds only a file name, so the folder is added here.
  LoadLanguageFile(QDir(LanguageFolder()).filePath(file));
  // The load gives each section to the first window of that name. This call makes sure that this
  // very dialog is served, even if another of its kind is open.
  ApplyLanguage(this);
}

// Changes only the sample; the settings get the font when the dialog is accepted.
void TdlgOptions::btnSetupClick()
{
  bool ok = false;
  const QFont chosen = QFontDialog::getFont(&ok, m_sampleFont, this);
  if (!ok)
    return;
  m_sampleFont = chosen;
  showSampleFont();
}

void TdlgOptions::showSampleFont()
{
  ui->pnlSample->setFont(m_sampleFont);
  QPalette palette = ui->pnlSample->palette();
  // The colour number has red in its lowest byte, then green, then blue. 0xFF8000 therefore gives
  // red 0, green 128 and blue 255, the reverse of the usual web notation.
  palette.setColor(QPalette::WindowText, QColor(m_listColor & 0xFF, (m_listColor >> 8) & 0xFF,
                                                (m_listColor >> 16) & 0xFF));
  // Base is the background of lists and text fields, so the sample shows the colour as it will
  // look in a list.
  palette.setColor(QPalette::Window, palette.color(QPalette::Base));
  ui->pnlSample->setPalette(palette);
}

// --- Mail Boxes page ---

void TdlgOptions::fillMailboxes()
{
  // While this is set, lvMailboxesChange ignores the check marks put in by the program. Rows are
  // made in account order, and the rest of the page depends on it: the row number is used as the
  // account number.
  m_filling = true;
  ui->lvMailboxes->clear();
  const int count = int(m_engine.AccountNames().size());
  for (int i = 0; i < count; ++i)
    fillMailboxRow(new QTreeWidgetItem(ui->lvMailboxes), i);
  m_filling = false;
  // Clearing the list has dropped the selection, so the buttons are set again.
  updateMailboxButtons();
}

void TdlgOptions::fillMailboxRow(QTreeWidgetItem *row, int account)
{
  // Keeps the previous value and puts it back at the end. Within fillMailboxes the flag thus stays
  // set after the first row; a plain reset to false would let the following rows count as clicks.
  const bool filling = std::exchange(m_filling, true);
  const TMailbox values = m_engine.AccountValues(account);
  row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
  row->setText(0, values.Name);
  row->setText(1, MailboxRowDetail(values));
  row->setCheckState(0, values.AutoCheck ? Qt::Checked : Qt::Unchecked);
  m_filling = filling;
}

// Returns the row of the selected mailbox, which is also its account number, or -1 when nothing is
// selected.
int TdlgOptions::selectedAccount() const
{
  const QList<QTreeWidgetItem *> selected = ui->lvMailboxes->selectedItems();
  return selected.isEmpty() ? -1 : ui->lvMailboxes->indexOfTopLevelItem(selected.first());
}

// The signal comes for any change to a row, but only column 0 has the check box.
void TdlgOptions::lvMailboxesChange(QTreeWidgetItem *row, int column)
{
  if (m_filling || column != 0)
    return;
  const int account = ui->lvMailboxes->indexOfTopLevelItem(row);
  const bool checked = row->checkState(0) == Qt::Checked;
  // A change to other data of the row arrives here too. Without a difference in the check mark
  // there is nothing to store and nobody to tell.
  if (checked == m_engine.AccountChecksWithAll(account))
    return;
  m_engine.SetAccountChecksWithAll(account, checked);
  // Ticking a box need not select its row; this makes the buttons refer to the mailbox just
  // changed.
  ui->lvMailboxes->setCurrentItem(row);
  Q_EMIT AccountsChanged();
}

void TdlgOptions::updateMailboxButtons()
{
  const bool selected = selectedAccount() >= 0;
  ui->btnEdit->setEnabled(selected);
  ui->btnDelete->setEnabled(selected);
}

void TdlgOptions::btnAddClick()
{
  TdlgMailbox dialog(this);
  dialog.SetKeyringAvailable(m_engine.KeyringAvailable());
  if (dialog.exec() != QDialog::Accepted)
    return;
  QString error;
  // An empty result means the account was not added. The warning shows the engine's reason, and
  // the list stays untouched.
  if (m_engine.AddAccount(dialog.Mailbox(), &error).isEmpty()) {
    QMessageBox::warning(this, kCaption, error);
    return;
  }
  fillMailboxes();
  // The new account is expected at the end, so the last row is selected.
  ui->lvMailboxes->setCurrentItem(
      ui->lvMailboxes->topLevelItem(ui->lvMailboxes->topLevelItemCount() - 1));
  Q_EMIT AccountsChanged();
}

void TdlgOptions::btnEditClick()
{
  const int account = selectedAccount();
  if (account < 0)
    return;
  TdlgMailbox dialog(this);
  dialog.SetKeyringAvailable(m_engine.KeyringAvailable());
  dialog.SetMailbox(m_engine.AccountValues(account));
  if (dialog.exec() != QDialog::Accepted)
    return;
  QString error;
  // Unlike in btnAddClick, a failure does not return early: the rows are read again from the
  // engine and the signal is sent either way.
  if (m_engine.EditAccount(account, dialog.Mailbox(), &error).isEmpty())
    QMessageBox::warning(this, kCaption, error);
  // Making the names unique may have renamed another row too.
  fillMailboxes();
  // Refilling made new rows and lost the selection. Editing keeps the account's position, so the
  // same number finds it again.
  ui->lvMailboxes->setCurrentItem(ui->lvMailboxes->topLevelItem(account));
  Q_EMIT AccountsChanged();
}

void TdlgOptions::btnDeleteClick()
{
  const int account = selectedAccount();
  if (account < 0 ||
      !askYesNo(this, confirmationCaption(), MessageString(msgDeleteMailboxQuestion)))
    return;
  // Asked after the question and not before it, so a mailbox that came into use while the box was
  // open is still caught.
  if (m_engine.AccountInUse(account)) {
    QMessageBox::critical(this, kCaption, MessageString(msgMailboxInUse));
    return;
  }
  QString error;
  if (!m_engine.DeleteAccount(account, &error))
    QMessageBox::warning(this, kCaption, error);
  fillMailboxes();
  Q_EMIT AccountsChanged();
}

// The texts and the enabled state are taken from the buttons, so the menu follows the language and
// the selection by itself. The menu exists only while it is open; at other times Insert and Delete
// are handled by eventFilter.
void TdlgOptions::mailboxesMenu(const QPoint &position)
{
  QMenu menu(this);
  QAction *add = menu.addAction(ui->btnAdd->text(), this, &TdlgOptions::btnAddClick);
  add->setShortcut(Qt::Key_Insert);
  QAction *edit = menu.addAction(ui->btnEdit->text(), this, &TdlgOptions::btnEditClick);
  edit->setEnabled(ui->btnEdit->isEnabled());
  menu.setDefaultAction(edit);
  QAction *remove = menu.addAction(ui->btnDelete->text(), this, &TdlgOptions::btnDeleteClick);
  remove->setShortcut(Qt::Key_Delete);
  remove->setEnabled(ui->btnDelete->isEnabled());
  // A scrolling view reports the position relative to its viewport, not to its frame or header.
  menu.exec(ui->lvMailboxes->viewport()->mapToGlobal(position));
}

// --- White List and Black List pages ---

QTableView *TdlgOptions::grid(TAddressList list) const
{
  // grid, filterBox and model turn a list into the parts of its page, so the code below is written
  // once for both pages. Whatever is not the white list is taken as the black one.
  return list == TAddressList::WhiteList ? ui->gWhite : ui->gBlack;
}

QLineEdit *TdlgOptions::filterBox(TAddressList list) const
{
  return list == TAddressList::WhiteList ? ui->edtWLFilter : ui->edtBLFilter;
}

TListTableModel *TdlgOptions::model(TAddressList list) const
{
  return list == TAddressList::WhiteList ? m_white : m_black;
}

// Called once for each list from the constructor, after m_white and m_black are set. The lambdas
// capture the list by value, as the parameter is gone by the time they run.
void TdlgOptions::setupListPage(TAddressList list)
{
  QTableView *view = grid(list);
  TListTableModel *rows = model(list);
  // Drops any filter the model may still carry, before the view shows its rows.
  rows->SetFilter(QString());
  view->setModel(rows);
  view->verticalHeader()->hide();
  // Fixed row heights: a long list scrolls without measuring its rows.
  view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // With a font 15 pixels high, each row is 21 pixels.
  view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 6);
  view->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  view->horizontalHeader()->resizeSection(TListTableModel::colName, kListColumnWidth);
  view->horizontalHeader()->resizeSection(TListTableModel::colEmail, kListColumnWidth);
  view->horizontalHeader()->setStretchLastSection(true);
  view->installEventFilter(this);
  // setModel gives the view a new selection model, so this connection has to come after it.
  connect(view->selectionModel(), &QItemSelectionModel::currentChanged, this,
          &TdlgOptions::updateListButtons);
  // A model reset clears the current row without a currentChanged signal, so the Delete buttons
  // would keep a stale state if only the selection were watched.
  connect(rows, &QAbstractItemModel::modelReset, this, &TdlgOptions::updateListButtons);
  connect(rows, &QAbstractItemModel::rowsRemoved, this, &TdlgOptions::updateListButtons);
  connect(view, &QWidget::customContextMenuRequested, this,
          [this, list](const QPoint &position) { listMenu(list, position); });

  QLineEdit *filter = filterBox(list);
  filter->setPlaceholderText(MessageString(msgTypeToFilter));
  QFont italic = filter->font();
  italic.setItalic(true);
  filter->setFont(italic); // the placeholder's look while the box is empty
  connect(filter, &QLineEdit::textChanged, this,
          [this, list](const QString &text) { filterChanged(list, text); });
  // eventFilter selects the text of this box when it gets the focus.
  filter->installEventFilter(this);

  const bool white = list == TAddressList::WhiteList;
  connect(white ? ui->btnWLAdd : ui->btnBLAdd, &QPushButton::clicked, this,
          [this, list] { addPeople(list); });
  connect(white ? ui->btnWLDelete : ui->btnBLDelete, &QPushButton::clicked, this,
          [this, list] { deleteEntry(list); });
}

void TdlgOptions::updateListButtons()
{
  ui->btnWLDelete->setEnabled(ui->gWhite->currentIndex().isValid());
  ui->btnBLDelete->setEnabled(ui->gBlack->currentIndex().isValid());
}

void TdlgOptions::addPeople(TAddressList list)
{
  // The "Add people" dialog: its lines go into the list as the quick rule commands add them;
  // no rule is offered from here.
  TdlgAddAddresses dialog(this);
  if (dialog.exec() != QDialog::Accepted)
    return;
  m_engine.AddToList(dialog.Lines(), list);
  // The entries went to the engine and not through the model, so the model has to read them again
  // to show them.
  model(list)->Reload();
  grid(list)->setFocus();
}

void TdlgOptions::editEntry(TAddressList list)
{
  QTableView *view = grid(list);
  if (view->currentIndex().isValid())
    view->edit(view->currentIndex());
}

void TdlgOptions::deleteEntry(TAddressList list)
{
  QTableView *view = grid(list);
  const QModelIndex current = view->currentIndex();
  // While a cell is being edited, the row under the editor must not disappear.
  if (!current.isValid() || isEditing(view))
    return;
  if (!askYesNo(this, kCaption, MessageString(msgDeleteSelectedLineQuestion)))
    return;
  model(list)->removeRows(current.row(), 1);
}

// Runs on each change of the text, so the list narrows while the user types. The box is italic
// only while it is empty and shows the placeholder.
void TdlgOptions::filterChanged(TAddressList list, const QString &text)
{
  QLineEdit *filter = filterBox(list);
  QFont look = filter->font();
  look.setItalic(text.isEmpty());
  filter->setFont(look);
  model(list)->SetFilter(text);
}

void TdlgOptions::listMenu(TAddressList list, const QPoint &position)
{
  QMenu menu(this);
  // The captions come from the white list page and from the Mail Boxes page for both lists, so
  // they are already in the current language.
  QAction *add = menu.addAction(ui->btnWLAdd->text(), this, [this, list] { addPeople(list); });
  add->setShortcut(Qt::Key_Insert);
  const bool current = grid(list)->currentIndex().isValid();
  QAction *edit = menu.addAction(ui->btnEdit->text(), this, [this, list] { editEntry(list); });
  edit->setShortcut(Qt::Key_F2);
  edit->setEnabled(current);
  QAction *remove =
      menu.addAction(ui->btnWLDelete->text(), this, [this, list] { deleteEntry(list); });
  remove->setShortcut(Qt::Key_Delete);
  remove->setEnabled(current);
  menu.exec(grid(list)->viewport()->mapToGlobal(position));
}

void TdlgOptions::tbCheckNowClick()
{
  if (!askYesNo(this, kCaption, MessageString(msgUpdateWhiteListQuestion)))
    return;
  // Made without a parent and not waited for, so closing this dialog does not destroy it.
  auto *window = new TdlgSynchronize(m_engine, false, nullptr);
  window->show();
  window->raise();
  window->activateWindow();
}

// --- Deleted E-mails page ---

void TdlgOptions::btnOpenClick()
{
  TdlgDeletedEmails(m_engine, this).exec();
}

void TdlgOptions::btnClearClick()
{
  if (!askYesNo(this, confirmationCaption(), MessageString(msgClearHistoryQuestion)))
    return;
  // Takes effect at once; a later Cancel does not bring the history back.
  if (!m_engine.ClearDeletedMails())
    QMessageBox::warning(this, kCaption,
                         QStringLiteral("The deletion history could not be cleared."));
}

// --- dialog ---

void TdlgOptions::btnHelpClick()
{
  OpenHelpTopic(this, HelpTopic(ui->pgOptions->currentIndex()));
}

// Moves the focus into the list of the new page, so that Insert and Delete work there without a
// click first.
void TdlgOptions::pageChanged(int page)
{
  switch (page) {
  case pgMailBoxes:
    ui->lvMailboxes->setFocus();
    break;
  case pgWhiteList:
    ui->gWhite->setFocus();
    break;
  case pgBlackList:
    ui->gBlack->setFocus();
    break;
  default:
    break;
  }
}

// Serves the mailbox list, both grids and both filter boxes. The selection of the filter text is
// queued because the box handles the focus event only after this filter, and a mouse click could
// undo a selection made now. Keys that were acted on return true, so the widget does not see them
// as well.
bool TdlgOptions::eventFilter(QObject *watched, QEvent *event)
{
  // A filter text that gets the focus is selected whole, to be typed over.
  if (event->type() == QEvent::FocusIn &&
      (watched == ui->edtWLFilter || watched == ui->edtBLFilter))
    QMetaObject::invokeMethod(static_cast<QLineEdit *>(watched), &QLineEdit::selectAll,
                              Qt::QueuedConnection);
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent *>(event)->key();
    if (watched == ui->lvMailboxes) {
      if (key == Qt::Key_Insert) {
        btnAddClick();
        return true;
      }
      // With nothing selected the button is disabled, and the key goes on to the list as usual.
      if (key == Qt::Key_Delete && ui->btnDelete->isEnabled()) {
        btnDeleteClick();
        return true;
      }
    }
    for (TAddressList list : {TAddressList::WhiteList, TAddressList::BlackList}) {
      // While a cell is open for editing, Insert and Delete belong to the text in it and not to
      // the list.
      if (watched != grid(list) || isEditing(grid(list)))
        continue;
      if (key == Qt::Key_Insert) {
        addPeople(list);
        return true;
      }
      if (key == Qt::Key_Delete) {
        deleteEntry(list);
        return true;
      }
    }
  }
  return QDialog::eventFilter(watched, event);
}
