#pragma once

#include "engine/TCommandItem.h"

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

class TPOP3Thread;
class TMailItem;

// The one queue of POP3 commands shared by every session. Each session takes its own items
// in order, one at a time, and only when its client has nothing outstanding; adding an item
// asks (through the event loop) for the session's next item to be run.
class TCommandManager : public QObject
{
  Q_OBJECT
public:
  explicit TCommandManager(QObject *parent = nullptr);
  ~TCommandManager() override;

  // Called when a session sends QUIT; the check run hands new-mail results on from here.
  std::function<void(TPOP3Thread *)> EndOfSession;

  void AddRead(TPOP3Thread *session, int msgNum);
  // Reads an older message before everything else that is queued.
  void InsertRead(TPOP3Thread *session, int msgNum);
  // Reads more lines of an entry already listed.
  void InsertReadForEntry(TPOP3Thread *session, TMailItem *item, int lines);
  void AddListUidls(TPOP3Thread *session);
  void AddDelete(TPOP3Thread *session, int msgNum);
  void AddQuit(TPOP3Thread *session);
  void AddSaveSeen(TPOP3Thread *session);
  void RemoveSession(TPOP3Thread *session);
  void RemoveSessionKind(TPOP3Thread *session, int kind);

  // Asks for the session's next item from the event loop (never from inside the caller).
  void PostRunCommand(TPOP3Thread *session);
  // Starts the session's first item that has not been started, when its client is ready.
  void WmRunCommand(TPOP3Thread *session);

  int Count() const { return int(m_items.size()); }
  const TCommandItem &Item(int index) const { return *m_items[size_t(index)]; }

private:
  TCommandItem *Add(TPOP3Thread *session, int kind, int argument, bool atFront);
  void RemoveIf(const std::function<bool(const TCommandItem &)> &drop);

  std::vector<std::unique_ptr<TCommandItem>> m_items;
};
