#pragma once

#include "engine/TCommandItem.h"

#include <QObject>

#include <deque>
#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class TPOP3Thread;
class TMailItem;

// The one queue of POP3 commands shared by every session. Each session takes its own items
// in order, one at a time, and only when its client has nothing outstanding; adding an item
// asks (through the event loop) for the session's next item to be run.
//
// On a connection whose server pipelines, the queue also hands the client the session's next
// reads and deletions ahead of their turn, in queue order, up to the first item that must
// wait (saving the seen list, QUIT, a new UIDL listing): QUIT thus goes out only once every
// earlier reply has been taken. Items sent ahead still run one at a time, in the order they
// went out, so a read inserted at the front meanwhile runs right after them.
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

  // Asks for the session's next item from the event loop (never from inside the caller). One
  // request waiting for the loop serves every later one: it runs after them all were made.
  void PostRunCommand(TPOP3Thread *session);
  // Starts the session's first item that has not been started, when its client is ready.
  void WmRunCommand(TPOP3Thread *session);

  int Count() const { return int(m_items.size()); }
  const TCommandItem &Item(int index) const { return *m_items[size_t(index)]; }

private:
  TCommandItem *NextItem(const TPOP3Thread *session);
  size_t FirstWaiting(const TPOP3Thread *session);
  void SendAhead(TPOP3Thread *session);
  TCommandItem *Add(TPOP3Thread *session, int kind, int argument, bool atFront);
  void RemoveIf(const std::function<bool(const TCommandItem &)> &drop);

  std::vector<std::unique_ptr<TCommandItem>> m_items;
  quint64 m_aheadCounter = 0;
  // Per session: items on the wire and not started yet, in the order they went out.
  std::unordered_map<const TPOP3Thread *, std::deque<TCommandItem *>> m_sentAhead;
  // Per session: every item of the session before this index is started or sent ahead, so a
  // huge mailbox's queue is not walked from its start for every message. Appending keeps it
  // true; inserting at the front or removing forgets it.
  std::unordered_map<const TPOP3Thread *, size_t> m_scanFrom;
  // Sessions with a run request waiting for the event loop.
  std::unordered_set<const TPOP3Thread *> m_runPosted;
};
