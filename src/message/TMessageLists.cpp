/*
 * Serves the message list to Qt views as a flat table. AllMessages holds the entries taken in,
 * ShownMessages those on display in display order, and m_index the search texts and sort keys of
 * the messages; the same entry pointers go into each, so a removal has to reach them all before an
 * entry is destroyed. Changes to the shown rows are wrapped in the model's begin and end calls or
 * layout signals, which views rely on. The viewed lines are owned here, in m_viewedLines, while
 * messages are only referred to. MarkedCount follows the entries with the delete mark through
 * SetMark and the removals.
 */
#include "message/TMessageLists.h"

#include "intl/MessageStrings.h"
#include "message/MessageCompare.h"
#include "message/TMailItem.h"

#include <QHash>
#include <QLocale>

namespace
{

// Matches TMailItem's column numbers 0 to 9; the captions below are in that order.
constexpr int kColumnCount = 10;

// Captions of the list's columns; column 0 holds the mark image and has none.
const char *const kColumnCaptions[kColumnCount] = {
    "", "Kind", "Size", "Time", "From", "To", "Subject", "Mailbox / Msg", "Note", "Text Preview",
};

bool RightAligned(int column)
{
  return column == TMailItem::colSize;
}

// Hands out the plain field values, not the display texts. Views also ask for roles not listed
// here, such as fonts and colours, and take the invalid QVariant as leave to use their default.
QVariant EntryValue(const TMailItem &entry, int role)
{
  switch (role) {
  case TMessageLists::MailboxRole:
    return entry.MailboxName;
  case TMessageLists::MsgNumRole:
    return entry.MsgNum;
  case TMessageLists::UidlRole:
    return entry.UIDL;
  case TMessageLists::SizeRole:
    return entry.Size;
  case TMessageLists::TimeRole:
    return entry.Time;
  case TMessageLists::FromRole:
    return entry.From;
  case TMessageLists::AddressRole:
    return entry.Address;
  case TMessageLists::ToRole:
    return entry.ToList;
  case TMessageLists::SubjectRole:
    return entry.Subject;
  case TMessageLists::KindRole:
    return entry.Kind;
  case TMessageLists::MarkedRole:
    return entry.Mark == markDelete;
  case TMessageLists::NoteRole:
    return entry.Note;
  case TMessageLists::PreviewRole:
    return entry.Preview();
  case TMessageLists::ViewedLineRole:
    return entry.IsViewedLine();
  case TMessageLists::HiddenCountRole:
    return entry.HiddenCount;
  case TMessageLists::StateImageRole:
    return entry.StateImage;
  default:
    return QVariant();
  }
}

} // namespace

TMessageLists::TMessageLists(QObject *parent) : TTitledColumnsModel(parent)
{
  QStringList titles;
  for (const char *caption : kColumnCaptions)
    titles.append(QLatin1String(caption));
  setColumnTitles(titles);
}
TMessageLists::~TMessageLists() = default;

void TMessageLists::InsertShown(int row, TMailItem *entry)
{
  // Count itself is allowed and means appending; anything outside 0 to Count is pulled to the
  // nearer end.
  row = qBound(0, row, ShownMessages.Count());
  beginInsertRows(QModelIndex(), row, row);
  ShownMessages.Insert(row, entry);
  endInsertRows();
}

void TMessageLists::RemoveShown(const TMailItem *entry)
{
  const int row = ShownMessages.IndexOf(entry);
  // An entry hidden by the filter has no shown row, so the views are told nothing.
  if (row < 0)
    return;
  beginRemoveRows(QModelIndex(), row, row);
  ShownMessages.List().removeAt(row);
  endRemoveRows();
}

void TMessageLists::KeepSearchAndSortTexts()
{
  m_index.KeepSearchTexts();
  // The preview column is left out: making its key reads Preview, which would make each entry's
  // deferred preview as it arrives.
  for (const auto column :
       {TListTexts::keySubject, TListTexts::keyFrom, TListTexts::keyTo, TListTexts::keyNote})
    m_index.KeepKeys(column);
}

void TMessageLists::AddMessage(TMailItem *entry, bool atTop)
{
  AllMessages.Add(entry);
  // Goes before PassesFilter, which can then read the row just made instead of upper-casing the
  // texts again.
  m_index.Add(entry);
  if (PassesFilter(entry))
    InsertShown(atTop ? 0 : ShownMessages.Count(), entry);
}

bool TMessageLists::PassesFilter(const TMailItem *entry) const
{
  if (FilterText.isEmpty())
    return true;
  const QLocale locale;
  return m_index.Matches(entry, locale.toUpper(FilterText), locale, locale.bcp47Name());
}

void TMessageLists::RebuildShownList()
{
  beginResetModel();
  // The search text and the locale are the same for every entry: work them out once.
  const QLocale locale;
  const QString needle = FilterText.isEmpty() ? QString() : locale.toUpper(FilterText);
  QList<TMailItem *> &shown = ShownMessages.List();
  if (needle.isEmpty()) {
    shown = AllMessages.List();
  } else {
    // Every entry is looked at, in the order they arrived, which is near the order they sit
    // in memory; a list filtered this way is the same whatever was typed before. Searched
    // once, searched again: the upper-cased texts are kept from the first search on.
    m_index.KeepSearchTexts();
    // Has to run before the loop: RefreshedHolds checks rows against the entry's texts and the
    // generation, and it is this call that raises the generation after a change of locale.
    m_index.PrepareRefresh();
    shown.clear();
    shown.reserve(AllMessages.Count());
    for (TMailItem *entry : AllMessages) {
      // Viewed lines have no row in the index, and RefreshedHolds would answer false for them, so
      // they are let through first whatever the search text.
      if (entry->IsViewedLine() || m_index.RefreshedHolds(entry, needle))
        shown.append(entry);
    }
  }
  SortMessages(ShownMessages, ColumnClicked, &m_index);
  endResetModel();
}

void TMessageLists::SortShown()
{
  Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  // Read after the signal, because views may take persistent indexes in answer to it and those
  // have to be moved as well.
  const QModelIndexList before = persistentIndexList();
  // Remembers the entry under each index, since the row numbers mean something else once the list
  // is sorted.
  QList<const TMailItem *> held;
  held.reserve(before.size());
  for (const QModelIndex &index : before)
    held.append(ShownMessages.Items(index.row()));
  SortMessages(ShownMessages, ColumnClicked, &m_index);
  if (!before.isEmpty()) {
    // One pass over the list gives each entry's new row, which spares a search through the list
    // for each held index.
    QHash<const TMailItem *, int> rows;
    rows.reserve(ShownMessages.Count());
    for (int row = 0; row < ShownMessages.Count(); ++row)
      rows.insert(ShownMessages.Items(row), row);
    QModelIndexList after;
    after.reserve(before.size());
    // The two lists must pair up position by position. If an entry moves from row 5 to row 2, its
    // index (5, 3) becomes (2, 3).
    for (qsizetype i = 0; i < before.size(); ++i)
      after.append(index(rows.value(held.at(i)), before.at(i).column()));
    changePersistentIndexList(before, after);
  }
  Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void TMessageLists::sort(int column, Qt::SortOrder order)
{
  // Qt passes -1 to ask for no sorting; the order then stays as it is.
  if (column < 0 || column >= kColumnCount)
    return;
  // Column 0 sorts as its own number too: ColumnClicked keeps a sign, so it counts from 1.
  const int signedColumn = column == 0 ? 1 : column;
  // Time, column 3, gives 3 ascending and -3 descending.
  ColumnClicked = order == Qt::AscendingOrder ? signedColumn : -signedColumn;
  SortShown();
}

TMailItem *TMessageLists::AddViewedLine(TPOP3Thread *session, const QString &mailboxName,
                                        int hiddenCount)
{
  auto line = std::make_unique<TMailItem>();
  // Set before AddMessage, because the index tells a viewed line by its mark and gives it no row.
  line->Mark = markViewedLine;
  line->Session = session;
  line->MailboxName = mailboxName;
  line->HiddenCount = hiddenCount;
  // Plain replacement of the first occurrence of each place holder: a mailbox name that
  // itself holds "%2" must not be expanded again.
  QString caption = MessageString(msgViewedMessagesLine);
  const qsizetype first = caption.indexOf(QLatin1String("%1"));
  if (first >= 0)
    caption.replace(first, 2, QString::number(hiddenCount));
  // Looked up only now, since putting in the count has shifted the rest of the text. A caption
  // without the place holder is left as it is.
  const qsizetype second = caption.indexOf(QLatin1String("%2"));
  if (second >= 0)
    caption.replace(second, 2, mailboxName);
  line->Caption = caption;
  // The pointer stays good when m_viewedLines grows: the vector moves the unique_ptrs, not the
  // entries.
  TMailItem *result = line.get();
  m_viewedLines.push_back(std::move(line));
  AddMessage(result, true);
  return result;
}

void TMessageLists::RemoveViewedLine(TMailItem *line)
{
  if (line == nullptr)
    return;
  AllMessages.Remove(line);
  RemoveShown(line);
  // Comes last, as it destroys the entry; both lists must have dropped the pointer by then, and
  // the caller's pointer is dead afterwards.
  std::erase_if(m_viewedLines, [line](const auto &owned) { return owned.get() == line; });
}

void TMessageLists::RemoveMailbox(const QString &mailboxGUID, const TPOP3Thread *oldSession)
{
  // Collected first, because removing entries inside the loop would change the list being walked.
  std::vector<TMailItem *> leaving;
  for (TMailItem *entry : AllMessages) {
    // AddViewedLine sets no MailboxGUID, so a line is recognised by its session and a message by
    // its mailbox.
    const bool isOldLine = entry->IsViewedLine() && entry->Session == oldSession;
    const bool isMessage = !entry->IsViewedLine() && entry->MailboxGUID == mailboxGUID;
    if (isOldLine || isMessage)
      leaving.push_back(entry);
  }
  for (TMailItem *entry : leaving) {
    if (entry->IsViewedLine())
      RemoveViewedLine(entry);
    else
      RemoveEntry(entry);
  }
}

void TMessageLists::RemoveEntry(TMailItem *entry)
{
  // An entry not in the list changes nothing, so removing one twice does not lower MarkedCount
  // twice.
  if (!AllMessages.Remove(entry))
    return;
  m_index.Remove(entry);
  RemoveShown(entry);
  if (entry->Mark == markDelete)
    MarkedCount = qMax(0, MarkedCount - 1);
}

// The predicate is asked more than once about the same entry and has to give the same answer until
// the call ends.
void TMessageLists::RemoveEntries(const std::function<bool(const TMailItem *)> &leaving)
{
  QList<TMailItem *> &shown = ShownMessages.List();
  // From the end, a run of neighbouring rows at a time: one removal per run, not per row.
  for (int last = int(shown.size()) - 1; last >= 0; --last) {
    if (!leaving(shown.at(last)))
      continue;
    int first = last;
    while (first > 0 && leaving(shown.at(first - 1)))
      --first;
    beginRemoveRows(QModelIndex(), first, last);
    shown.remove(first, last - first + 1);
    endRemoveRows();
    // With rows 2 to 4 leaving, last is 4 and first becomes 2; three rows go, and the loop carries
    // on at row 1. Rows below the run keep their numbers.
    last = first;
  }
  for (TMailItem *entry : AllMessages) {
    if (!leaving(entry))
      continue;
    if (entry->Mark == markDelete)
      MarkedCount = qMax(0, MarkedCount - 1);
    // Done while the entry is still in AllMessages; the list itself is thinned out afterwards, as
    // it must not change during this loop.
    m_index.Remove(entry);
  }
  AllMessages.RemoveIf(leaving);
}

void TMessageLists::Clear()
{
  beginResetModel();
  AllMessages.Clear();
  ShownMessages.Clear();
  // Does not touch the entries, so messages already destroyed by their owner do no harm here.
  m_index.Clear();
  // Destroys the viewed lines, so it follows the emptying of the lists that point to them.
  m_viewedLines.clear();
  MarkedCount = 0;
  endResetModel();
}

void TMessageLists::SetMark(TMailItem *entry, int mark)
{
  // Setting the same mark again must not count the entry twice.
  if (entry->Mark == mark)
    return;
  // Only the delete mark is counted, so the old mark is taken off the count and the new one added
  // separately; a change between two other marks leaves it alone.
  if (entry->Mark == markDelete)
    MarkedCount = qMax(0, MarkedCount - 1);
  entry->Mark = mark;
  if (mark == markDelete)
    ++MarkedCount;
  EntryChanged(entry);
}

void TMessageLists::EntryChanged(const TMailItem *entry)
{
  const int row = ShownMessages.IndexOf(entry);
  // Announces the whole row, as a mark or text change may show in several columns.
  if (row >= 0)
    Q_EMIT dataChanged(index(row, 0), index(row, kColumnCount - 1));
}

void TMessageLists::AllEntriesChanged()
{
  // With no rows the last index would be invalid, so nothing is sent.
  if (!ShownMessages.IsEmpty())
    Q_EMIT dataChanged(index(0, 0), index(ShownMessages.Count() - 1, kColumnCount - 1));
}

int TMessageLists::rowCount(const QModelIndex &parent) const
{
  // A valid parent is a cell, and cells have no children in a flat table.
  return parent.isValid() ? 0 : ShownMessages.Count();
}

int TMessageLists::columnCount(const QModelIndex &parent) const
{
  return parent.isValid() ? 0 : kColumnCount;
}

QVariant TMessageLists::data(const QModelIndex &index, int role) const
{
  const TMailItem *entry = index.isValid() ? ShownMessages.Items(index.row()) : nullptr;
  if (entry == nullptr)
    return QVariant();
  switch (role) {
  case Qt::DisplayRole:
    // For the preview column this makes a deferred preview, so only rows that are really asked for
    // pay for it.
    return entry->ColumnText(index.column());
  case Qt::TextAlignmentRole:
    return QVariant::fromValue((RightAligned(index.column()) ? Qt::AlignRight : Qt::AlignLeft) |
                               Qt::AlignVCenter);
  default:
    return EntryValue(*entry, role);
  }
}

QVariant TMessageLists::headerData(int section, Qt::Orientation orientation, int role) const
{
  if (orientation != Qt::Horizontal || section < 0 || section >= kColumnCount)
    return QVariant();
  if (role == Qt::DisplayRole)
    return columnTitle(section);
  // Uses the same test as the cells, so a heading lines up with its column.
  if (role == Qt::TextAlignmentRole)
    return QVariant::fromValue((RightAligned(section) ? Qt::AlignRight : Qt::AlignLeft) |
                               Qt::AlignVCenter);
  return QVariant();
}
