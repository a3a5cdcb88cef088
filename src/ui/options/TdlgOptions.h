#pragma once

#include "store/TListEntry.h"

#include <QDialog>
#include <QFont>

#include <memory>

class QLineEdit;
class QTableView;
class QTreeWidgetItem;
class TCheckEngine;
class TListTableModel;

namespace Ui
{
class dlgOptions;
}

// "Program Options": the settings, the mailbox accounts, the White List and the Black List,
// the address book synchronisation, the language and the log of erased messages, on seven
// pages. The settings change only on OK (StoreSettings, which the caller follows by applying
// them); accounts and list entries change as the user edits them, and Cancel keeps those
// changes.
class TdlgOptions : public QDialog
{
  Q_OBJECT
public:
  enum TPage {
    pgGeneral = 0,
    pgInterface = 1,
    pgMailBoxes = 2,
    pgWhiteList = 3,
    pgBlackList = 4,
    pgNewsPanel = 5,
    pgDeletedEmails = 6
  };

  explicit TdlgOptions(TCheckEngine &engine, QWidget *parent = nullptr);
  ~TdlgOptions() override;

  void ShowPage(int page);
  // The help topic of a page ("OptGeneral" ...).
  static QString HelpTopic(int page);

  // Copies the controls to the settings and makes the startup entry match its box.
  void StoreSettings();
  void accept() override;

Q_SIGNALS:
  // An account was added, edited, deleted or ticked: the check menu must follow.
  void AccountsChanged();

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void loadSettings();
  void fillLanguages();
  void cbLanguageChange(int index);
  void btnSetupClick();
  void showSampleFont();
  void updateAutoCheckControls();
  void updateKeepRecordsControls();

  // Mail Boxes page.
  void fillMailboxes();
  void fillMailboxRow(QTreeWidgetItem *row, int account);
  int selectedAccount() const;
  void lvMailboxesChange(QTreeWidgetItem *row, int column);
  void updateMailboxButtons();
  void btnAddClick();
  void btnEditClick();
  void btnDeleteClick();
  void mailboxesMenu(const QPoint &position);

  // White List and Black List pages.
  void setupListPage(TAddressList list);
  QTableView *grid(TAddressList list) const;
  QLineEdit *filterBox(TAddressList list) const;
  TListTableModel *model(TAddressList list) const;
  void updateListButtons();
  // The Add button of a list page; a new entry is put into in-place editing.
  void addPeople(TAddressList list);
  void editEntry(TAddressList list);
  void deleteEntry(TAddressList list);
  void filterChanged(TAddressList list, const QString &text);
  void listMenu(TAddressList list, const QPoint &position);
  void tbCheckNowClick();

  // Deleted E-mails page.
  void btnOpenClick();
  void btnClearClick();

  void btnHelpClick();
  void pageChanged(int page);

  std::unique_ptr<Ui::dlgOptions> ui;
  TCheckEngine &m_engine;
  QFont m_sampleFont;
  int m_listColor = 0;
  TListTableModel *m_white = nullptr;
  TListTableModel *m_black = nullptr;
  bool m_filling = false;
};
