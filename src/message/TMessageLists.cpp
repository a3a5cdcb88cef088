#include "message/TMessageLists.h"

#include "intl/MessageStrings.h"
#include "message/MessageCompare.h"
#include "message/TMailItem.h"

#include <QLocale>

TMessageLists::TMessageLists() = default;
TMessageLists::~TMessageLists() = default;

void TMessageLists::AddMessage(TMailItem *entry, bool atTop)
{
  AllMessages.Add(entry);
  if (PassesFilter(entry)) {
    if (atTop)
      ShownMessages.Insert(0, entry);
    else
      ShownMessages.Add(entry);
  }
  UpdateView(atTop);
}

bool TMessageLists::PassesFilter(const TMailItem *entry) const
{
  if (FilterText.isEmpty())
    return true;
  const QLocale locale;
  return Passes(entry, locale.toUpper(FilterText), locale, locale.bcp47Name());
}

bool TMessageLists::Passes(const TMailItem *entry, const QString &needle, const QLocale &locale,
                           const QString &localeName)
{
  TEntryTextCache &cache = *entry->TextCache;
  return cache.Upper(TEntryTextCache::upperFrom, entry->From, locale, localeName).contains(needle)
         || cache.Upper(TEntryTextCache::upperSubject, entry->Subject, locale, localeName)
                .contains(needle);
}

void TMessageLists::RebuildShownList()
{
  ShownMessages.Clear();
  QList<TMailItem *> &shown = ShownMessages.List();
  if (FilterText.isEmpty()) {
    shown = AllMessages.List();
  } else {
    shown.reserve(AllMessages.Count());
    // The search text and the locale are the same for every entry: work them out once.
    const QLocale locale;
    const QString needle = locale.toUpper(FilterText);
    const QString localeName = locale.bcp47Name();
    for (TMailItem *entry : AllMessages) {
      if (entry->IsViewedLine() || Passes(entry, needle, locale, localeName))
        shown.append(entry);
    }
  }
  SortShown();
  UpdateView(true);
}

void TMessageLists::SortShown()
{
  SortMessages(ShownMessages, ColumnClicked);
}

TMailItem *TMessageLists::AddViewedLine(TPOP3Thread *session, const QString &mailboxName,
                                        int hiddenCount)
{
  auto line = std::make_unique<TMailItem>();
  line->Mark = markViewedLine;
  line->Session = session;
  line->HiddenCount = hiddenCount;
  // Plain replacement of the first occurrence of each place holder: a mailbox name that
  // itself holds "%2" must not be expanded again.
  QString caption = MessageString(msgViewedMessagesLine);
  const qsizetype first = caption.indexOf(QLatin1String("%1"));
  if (first >= 0)
    caption.replace(first, 2, QString::number(hiddenCount));
  const qsizetype second = caption.indexOf(QLatin1String("%2"));
  if (second >= 0)
    caption.replace(second, 2, mailboxName);
  line->Caption = caption;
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
  ShownMessages.Remove(line);
  std::erase_if(m_viewedLines, [line](const auto &owned) { return owned.get() == line; });
  UpdateView(true);
}

void TMessageLists::RemoveMailbox(const QString &mailboxGUID, const TPOP3Thread *oldSession)
{
  std::vector<TMailItem *> leaving;
  for (TMailItem *entry : AllMessages) {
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
  UpdateView(true);
}

void TMessageLists::RemoveEntry(TMailItem *entry)
{
  if (!AllMessages.Remove(entry))
    return;
  ShownMessages.Remove(entry);
  if (entry->Mark == markDelete)
    MarkedCount = qMax(0, MarkedCount - 1);
}

void TMessageLists::Clear()
{
  AllMessages.Clear();
  ShownMessages.Clear();
  m_viewedLines.clear();
  MarkedCount = 0;
  if (SetViewCount)
    SetViewCount(0);
}

void TMessageLists::SetMark(TMailItem *entry, int mark)
{
  if (entry->Mark == mark)
    return;
  if (entry->Mark == markDelete)
    MarkedCount = qMax(0, MarkedCount - 1);
  entry->Mark = mark;
  if (mark == markDelete)
    ++MarkedCount;
}

void TMessageLists::UpdateView(bool repaint)
{
  if (SetViewCount)
    SetViewCount(ShownMessages.Count());
  if (repaint && RepaintView)
    RepaintView();
}
