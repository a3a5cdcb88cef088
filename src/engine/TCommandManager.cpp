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
  if (atFront)
    m_items.insert(m_items.begin(), std::move(item));
  else
    m_items.push_back(std::move(item));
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
  std::erase_if(m_items,
                [&drop](const std::unique_ptr<TCommandItem> &item) { return drop(*item); });
}

void TCommandManager::PostRunCommand(TPOP3Thread *session)
{
  // The session is the context: a session freed before the call runs cancels it.
  QPointer<TCommandManager> self(this);
  QMetaObject::invokeMethod(
      session,
      [self, session] {
        if (self)
          self->WmRunCommand(session);
      },
      Qt::QueuedConnection);
}

void TCommandManager::WmRunCommand(TPOP3Thread *session)
{
  if (!session->Client().IsReady())
    return;
  const auto next = std::find_if(m_items.begin(), m_items.end(), [session](const auto &item) {
    return item->Session == session && !item->Started;
  });
  if (next == m_items.end()) {
    LogLine(QStringLiteral("No more commands"));
    return;
  }
  TCommandItem &item = **next;
  item.Started = true;
  session->CurrentCommand = &item;
  const int kind = item.Kind;
  session->Perform(item);
  if (kind == TCommandItem::ckQuit && EndOfSession)
    EndOfSession(session);
}
