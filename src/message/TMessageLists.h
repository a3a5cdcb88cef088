#pragma once

#include "message/TMessagesList.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QLocale;
class TMailItem;
class TPOP3Thread;

// The two message lists of the main window, the search text and the count of marked entries.
// AllMessages holds every entry of the current check in arrival order; ShownMessages the
// entries that pass the search filter, in display order (the list view draws row i from
// ShownMessages entry i). The view is told about changes through the callbacks below, so
// this class needs no widgets.
class TMessageLists
{
public:
  TMessageLists();
  ~TMessageLists();
  TMessageLists(const TMessageLists &) = delete;
  TMessageLists &operator=(const TMessageLists &) = delete;

  TMessagesList AllMessages;
  TMessagesList ShownMessages;
  QString FilterText;
  int MarkedCount = 0;
  // Signed sort column: |value| is the column, positive means ascending ("ColumnClicked").
  int ColumnClicked = 2;

  // View callbacks; each may be left empty.
  std::function<void(int count)> SetViewCount;
  std::function<void()> RepaintView;
  // The list was sorted and a new entry went to its end: the header's sort mark is wrong now.
  std::function<void()> ClearSortIndicator;

  void AddMessage(TMailItem *entry, bool atTop);
  bool PassesFilter(const TMailItem *entry) const;
  void RebuildShownList();
  // Sorts ShownMessages by ColumnClicked (no view update).
  void SortShown();

  // Creates the viewed-messages line of a session's mailbox (owned by these lists until it
  // leaves them) and puts it at the top.
  TMailItem *AddViewedLine(TPOP3Thread *session, const QString &mailboxName, int hiddenCount);
  // Takes a viewed-messages line out of both lists and frees it.
  void RemoveViewedLine(TMailItem *line);
  // Takes every entry of a mailbox, and the viewed line of the given session, out of both lists.
  void RemoveMailbox(const QString &mailboxGUID, const TPOP3Thread *oldSession);
  // Takes one entry out of both lists, lowering MarkedCount when it was marked.
  void RemoveEntry(TMailItem *entry);
  // Empties both lists for a new check.
  void Clear();

  // Mark changes go through here so that MarkedCount stays right.
  void SetMark(TMailItem *entry, int mark);

private:
  // PassesFilter with the upper-cased search text and the locale worked out by the caller.
  static bool Passes(const TMailItem *entry, const QString &needle, const QLocale &locale,
                     const QString &localeName);
  void UpdateView(bool repaint);
  std::vector<std::unique_ptr<TMailItem>> m_viewedLines;
};
