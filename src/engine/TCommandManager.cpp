#include "engine/TCommandManager.h"

#include "engine/TPOP3Thread.h"
#include "platform/LogPage.h"

#include <QPointer>

#include <algorithm>

TCommandManager::TCommandManager(QObject *parent) : QObject(parent) {}

TCommandManager::~TCommandManager() = default;

TCommandItem *TCommandManager::Add(TPOP3Thread *session, int kind, int argument, bool atFront)
{
  auto item = std::make_unique<TCommandItem>();
  item->Kind = kind;
  item->Session = session;
  item->Argument = argument;
  TCommandItem *added = item.get();
  if (atFront) {
    m_items.insert(m_items.begin(), std::move(item));
    m_scanFrom.clear();
  } else {
    m_items.push_back(std::move(item));
  }
  PostRunCommand(session);
  return added;
}

void TCommandManager::AddRead(TPOP3Thread *session, int msgNum)
{
  Add(session, TCommandItem::ckRead, msgNum, false);
}

void TCommandManager::InsertRead(TPOP3Thread *session, int msgNum)
{
  Add(session, TCommandItem::ckRead, msgNum, true);
}

void TCommandManager::InsertReadForEntry(TPOP3Thread *session, TMailItem *item, int lines)
{
  TCommandItem *added = Add(session, TCommandItem::ckRead, 0, true);
  added->MailItem = item;
  added->Lines = lines;
}

void TCommandManager::AddListUidls(TPOP3Thread *session)
{
  Add(session, TCommandItem::ckListUidls, 0, false);
}

void TCommandManager::AddDelete(TPOP3Thread *session, int msgNum)
{
  Add(session, TCommandItem::ckDelete, msgNum, false);
}

void TCommandManager::AddQuit(TPOP3Thread *session)
{
  Add(session, TCommandItem::ckQuit, 0, false);
}

void TCommandManager::AddSaveSeen(TPOP3Thread *session)
{
  Add(session, TCommandItem::ckSaveSeen, 0, false);
}

void TCommandManager::RemoveSession(TPOP3Thread *session)
{
  RemoveIf([session](const TCommandItem &item) { return item.Session == session; });
  m_runPosted.erase(session); // a freed session's request never runs
}

void TCommandManager::RemoveSessionKind(TPOP3Thread *session, int kind)
{
  RemoveIf([session, kind](const TCommandItem &item) {
    return item.Session == session && item.Kind == kind;
  });
}

void TCommandManager::RemoveIf(const std::function<bool(const TCommandItem &)> &drop)
{
  for (const auto &item : m_items)
    if (drop(*item) && item->Session && item->Session->CurrentCommand == item.get())
      item->Session->CurrentCommand = nullptr;
  for (auto &[session, sent] : m_sentAhead)
    std::erase_if(sent, [&drop](const TCommandItem *item) { return drop(*item); });
  std::erase_if(m_sentAhead, [](const auto &entry) { return entry.second.empty(); });
  m_scanFrom.clear();
  std::erase_if(m_items,
                [&drop](const std::unique_ptr<TCommandItem> &item) { return drop(*item); });
}

void TCommandManager::PostRunCommand(TPOP3Thread *session)
{
  // A check of a large mailbox queues thousands of reads at once: one request for all of them
  // keeps the replies that arrive meanwhile from waiting behind thousands of calls that would
  // find the client busy.
  if (!m_runPosted.insert(session).second)
    return;
  // The session is the context: a session freed before the call runs cancels it.
  QPointer<TCommandManager> self(this);
  QMetaObject::invokeMethod(session, [self, session] {
    if (!self)
      return;
    self->m_runPosted.erase(session);
    self->WmRunCommand(session);
  }, Qt::QueuedConnection);
}

void TCommandManager::WmRunCommand(TPOP3Thread *session)
{
  if (!session->Client().IsReady()) {
    SendAhead(session); // items added while a reply streams in may go out already
    return;
  }
  TCommandItem *item = NextItem(session);
  if (!item) {
    LogLine(QStringLiteral("No more commands"));
    return;
  }
  item->Started = true;
  if (item->AheadOrder != 0)
    m_sentAhead[session].pop_front();
  session->CurrentCommand = item;
  const int kind = item->Kind;
  session->Perform(*item);
  if (kind == TCommandItem::ckQuit && EndOfSession)
    EndOfSession(session);
  SendAhead(session);
}

// Items already on the wire come first, in the order they went out; then the first item
// not started.
TCommandItem *TCommandManager::NextItem(const TPOP3Thread *session)
{
  if (const auto sent = m_sentAhead.find(session);
      sent != m_sentAhead.end() && !sent->second.empty())
    return sent->second.front();
  const size_t index = FirstWaiting(session);
  return index < m_items.size() ? m_items[index].get() : nullptr;
}

// The first item of the session that is neither started nor on the wire.
size_t TCommandManager::FirstWaiting(const TPOP3Thread *session)
{
  size_t &from = m_scanFrom[session];
  while (from < m_items.size()) {
    const TCommandItem &item = *m_items[from];
    if (item.Session == session && !item.Started && item.AheadOrder == 0)
      break;
    ++from;
  }
  return from;
}

void TCommandManager::SendAhead(TPOP3Thread *session)
{
  if (!session->Client().CanSendAhead())
    return;
  for (size_t index = FirstWaiting(session); index < m_items.size(); ++index) {
    TCommandItem &item = *m_items[index];
    if (item.Session != session || item.Started || item.AheadOrder != 0)
      continue;
    if (item.Kind != TCommandItem::ckRead && item.Kind != TCommandItem::ckDelete)
      return; // everything after it waits for its turn
    if (!session->SendAhead(item))
      return;
    item.AheadOrder = ++m_aheadCounter;
    m_sentAhead[session].push_back(&item);
  }
}
