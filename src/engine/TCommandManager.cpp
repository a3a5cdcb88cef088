#include "engine/TCommandManager.h"
#include "engine/TPostedCalls.h"

#include "engine/TPOP3Thread.h"
#include "platform/LogPage.h"

#include <QPointer>

#include <algorithm>

TCommandManager::TCommandManager(QObject *parent) : QObject(parent) {}

TCommandManager::~TCommandManager() = default;

void TCommandManager::Add(TPOP3Thread *session, TCommandItem item, bool atFront)
{
  TSessionQueue &queue = m_queues[session];
  if (atFront)
    queue.Waiting.push_front(item);
  else
    queue.Waiting.push_back(item);
  PostRunNextItem(session);
}

void TCommandManager::AddRead(TPOP3Thread *session, int msgNum)
{
  Add(session, {TCommandItem::ckRead, msgNum}, false);
}

void TCommandManager::InsertRead(TPOP3Thread *session, int msgNum)
{
  Add(session, {TCommandItem::ckRead, msgNum}, true);
}

void TCommandManager::InsertReadForEntry(TPOP3Thread *session, TMailItem *item, int lines)
{
  Add(session, {TCommandItem::ckRead, 0, lines, item}, true);
}

void TCommandManager::AddListUidls(TPOP3Thread *session)
{
  Add(session, {TCommandItem::ckListUidls}, false);
}

void TCommandManager::AddDelete(TPOP3Thread *session, int msgNum)
{
  Add(session, {TCommandItem::ckDelete, msgNum}, false);
}

void TCommandManager::AddQuit(TPOP3Thread *session)
{
  Add(session, {TCommandItem::ckQuit}, false);
}

void TCommandManager::AddSaveSeen(TPOP3Thread *session)
{
  Add(session, {TCommandItem::ckSaveSeen}, false);
}

void TCommandManager::RemoveSession(TPOP3Thread *session)
{
  m_queues.erase(session); // a freed session's run request finds no queue
  session->CommandsRemoved(std::nullopt);
}

void TCommandManager::RemoveSessionKind(TPOP3Thread *session, int kind)
{
  if (const auto found = m_queues.find(session); found != m_queues.end()) {
    const auto ofKind = [kind](const TCommandItem &item) { return item.Kind == kind; };
    std::erase_if(found->second.SentAhead, ofKind);
    std::erase_if(found->second.Waiting, ofKind);
  }
  session->CommandsRemoved(kind);
}

int TCommandManager::Count() const
{
  size_t count = 0;
  for (const auto &[session, queue] : m_queues)
    count += queue.SentAhead.size() + queue.Waiting.size();
  return int(count);
}

int TCommandManager::Count(const TPOP3Thread *session, int kind) const
{
  const auto found = m_queues.find(session);
  if (found == m_queues.end())
    return 0;
  const auto ofKind = [kind](const TCommandItem &item) { return item.Kind == kind; };
  return int(std::count_if(found->second.SentAhead.begin(), found->second.SentAhead.end(), ofKind) +
             std::count_if(found->second.Waiting.begin(), found->second.Waiting.end(), ofKind));
}

void TCommandManager::PostRunNextItem(TPOP3Thread *session)
{
  // A check of a large mailbox queues thousands of reads at once: one request for all of them
  // keeps the replies that arrive meanwhile from waiting behind thousands of calls that would
  // find the client busy.
  TSessionQueue &queue = m_queues[session];
  if (queue.RunPosted)
    return;
  queue.RunPosted = true;
  // The session is the context: a session freed before the call runs cancels it.
  QPointer<TCommandManager> self(this);
  TPostedCalls::Post(session, [self, session] {
    if (!self)
      return;
    if (const auto found = self->m_queues.find(session); found != self->m_queues.end())
      found->second.RunPosted = false;
    self->RunNextItem(session);
  });
}

void TCommandManager::RunNextItem(TPOP3Thread *session)
{
  const auto found = m_queues.find(session);
  if (!session->Client().IsReady()) {
    if (found != m_queues.end())
      SendAhead(session, found->second); // items added while a reply streams in may go out
    return;
  }
  std::optional<TCommandItem> item;
  if (found != m_queues.end())
    item = TakeNext(found->second);
  if (!item) {
    LogLine(QStringLiteral("No more commands"));
    return;
  }
  const int kind = item->Kind;
  session->Perform(*item);
  if (kind == TCommandItem::ckQuit && EndOfSession)
    EndOfSession(session);
  // Looked up again: what the session did may have dropped its queue.
  if (const auto again = m_queues.find(session); again != m_queues.end())
    SendAhead(session, again->second);
}

// Items already on the wire come first, in the order they went out; then the first waiting.
std::optional<TCommandItem> TCommandManager::TakeNext(TSessionQueue &queue)
{
  std::deque<TCommandItem> &from = queue.SentAhead.empty() ? queue.Waiting : queue.SentAhead;
  if (from.empty())
    return std::nullopt;
  TCommandItem item = from.front();
  from.pop_front();
  return item;
}

void TCommandManager::SendAhead(TPOP3Thread *session, TSessionQueue &queue)
{
  if (!session->Client().CanSendAhead())
    return;
  while (!queue.Waiting.empty()) {
    const TCommandItem &item = queue.Waiting.front();
    if (item.Kind != TCommandItem::ckRead && item.Kind != TCommandItem::ckDelete)
      return; // everything after it waits for its turn
    if (!session->SendAhead(item))
      return;
    queue.SentAhead.push_back(item);
    queue.Waiting.pop_front();
  }
}
