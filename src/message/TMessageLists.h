#pragma once

#include "platform/TitledColumnsModel.h"

#include "message/TListTexts.h"
#include "message/TMessagesList.h"

#include <QAbstractTableModel>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QLocale;
class TMailItem;
class TPOP3Thread;

// The two message lists of the main window, the search text and the count of marked entries,
// and the item model that a view shows them through. AllMessages holds every entry of the
// current check in arrival order; ShownMessages the entries that pass the search filter, in
// display order: model row i is ShownMessages entry i, read from the entry itself (the model
// keeps no copy). Every change of ShownMessages goes through this class, so the model reports
// rows inserted, removed and changed, and a view's selection survives a check.
class TMessageLists : public TTitledColumnsModel<>
{
  Q_OBJECT
public:
  // What a client without a view (the command line, tests) reads of an entry; the display
  // texts are Qt::DisplayRole of the columns (TMailItem::Column).
  enum TRole : int {
    MailboxRole = Qt::UserRole + 1, // QString: the account's name
    MsgNumRole,                     // int
    UidlRole,                       // QString
    SizeRole,                       // int, bytes
    TimeRole,                       // double, local days since 30 Dec 1899; 0 when unknown
    FromRole,                       // QString
    AddressRole,                    // QString
    ToRole,                         // QString
    SubjectRole,                    // QString
    KindRole,                       // int, TMailKind
    MarkedRole,                     // bool: marked for deletion
    NoteRole,                       // QString
    PreviewRole,                    // QString: the one-line text preview
    ViewedLineRole,                 // bool: the row is a mailbox's viewed-messages line
    HiddenCountRole,                // int: viewed line only, messages not listed
    StateImageRole,                 // int: 0 for a multipart/mixed message (attachments), else -1
  };

  explicit TMessageLists(QObject *parent = nullptr);
  ~TMessageLists() override;

  TMessagesList AllMessages;
  // Read freely; changed only through the functions below.
  TMessagesList ShownMessages;
  QString FilterText;
  int MarkedCount = 0;
  // Signed sort column: |value| is the column, positive means ascending ("ColumnClicked").
  int ColumnClicked = 2;

  // Keeps each entry's upper-cased search texts and the collation keys of the text columns
  // from now on, made as the entry arrives, so that no search keystroke or sort of a long list
  // has to make them for every entry at once. For a list shown in a view; without this they
  // are made on the first search or sort by a text column, and kept from then on.
  void KeepSearchAndSortTexts();

  void AddMessage(TMailItem *entry, bool atTop);
  bool PassesFilter(const TMailItem *entry) const;
  // Filters AllMessages into ShownMessages again (the search text changed).
  void RebuildShownList();
  // Sorts ShownMessages by ColumnClicked; the rows move, a selection moves with them.
  void SortShown();
  // A new entry went to the end of a sorted list: the view's sort mark no longer holds.
  void ClearSortIndicator() { Q_EMIT SortIndicatorCleared(); }

  // Creates the viewed-messages line of a session's mailbox (owned by these lists until it
  // leaves them) and puts it at the top.
  TMailItem *AddViewedLine(TPOP3Thread *session, const QString &mailboxName, int hiddenCount);
  // Takes a viewed-messages line out of both lists and frees it.
  void RemoveViewedLine(TMailItem *line);
  // Takes every entry of a mailbox, and the viewed line of the given session, out of both lists.
  void RemoveMailbox(const QString &mailboxGUID, const TPOP3Thread *oldSession);
  // Takes one entry out of both lists, lowering MarkedCount when it was marked.
  void RemoveEntry(TMailItem *entry);
  // Takes every entry for which leaving holds out of both lists, lowering MarkedCount.
  void RemoveEntries(const std::function<bool(const TMailItem *)> &leaving);
  // Empties both lists for a new check.
  void Clear();

  // Mark changes go through here so that MarkedCount stays right.
  void SetMark(TMailItem *entry, int mark);
  // The entry's texts changed (its classification, or more lines were loaded).
  void EntryChanged(const TMailItem *entry);
  // Every shown entry may have changed (the rules were applied to the whole list).
  void AllEntriesChanged();

  // QAbstractItemModel
  int rowCount(const QModelIndex &parent = QModelIndex()) const override;
  int columnCount(const QModelIndex &parent = QModelIndex()) const override;
  QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

Q_SIGNALS:
  // The list was sorted and a new entry went to its end: the header's sort mark is wrong now.
  void SortIndicatorCleared();

private:
  void InsertShown(int row, TMailItem *entry);
  void RemoveShown(const TMailItem *entry);
  std::vector<std::unique_ptr<TMailItem>> m_viewedLines;
  TListTexts m_index;
};
