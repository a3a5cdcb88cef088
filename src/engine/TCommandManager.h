#pragma once

#include "engine/TCommandItem.h"

#include <QObject>

#include <deque>
#include <functional>
#include <optional>
#include <unordered_map>

class TPOP3Thread;
class TMailItem;

// The queue of POP3 commands of every session. Each session has its own items, taken in
// order, one at a time, and only when its client has nothing outstanding; an item leaves the
// queue when it starts (the session keeps the one it performs). Adding an item asks (through
// the event loop) for the session's next item to be run.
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
  // Reads an older message before everything else that is waiting.
  void InsertRead(TPOP3Thread *session, int msgNum);
  // Reads more lines of an entry already listed, before everything else that is waiting.
  void InsertReadForEntry(TPOP3Thread *session, TMailItem *item, int lines);
  void AddListUidls(TPOP3Thread *session);
  void AddDelete(TPOP3Thread *session, int msgNum);
  void AddQuit(TPOP3Thread *session);
  void AddSaveSeen(TPOP3Thread *session);
  // Drops the session's items (and the one it performs) and its waiting run request.
  void RemoveSession(TPOP3Thread *session);
  // Drops the session's items of one kind (the one it performs too, when of that kind).
  void RemoveSessionKind(TPOP3Thread *session, int kind);

  // Asks for the session's next item from the event loop (never from inside the caller). One
  // request waiting for the loop serves every later one: it runs after them all were made.
  void PostRunNextItem(TPOP3Thread *session);
  // Starts the session's next item when its client is ready: the first item sent ahead, else
  // the first waiting one.
  void RunNextItem(TPOP3Thread *session);

  // Items not started yet (sent ahead or waiting), of every session.
  int Count() const;
  // Items not started yet of the session, of one kind.
  int Count(const TPOP3Thread *session, int kind) const;

private:
  struct TSessionQueue {
    std::deque<TCommandItem> SentAhead; // on the wire, not started, in the order they went out
    std::deque<TCommandItem> Waiting;   // not sent, in queue order
    bool RunPosted = false;             // a run request waits for the event loop
  };

  void Add(TPOP3Thread *session, TCommandItem item, bool atFront);
  std::optional<TCommandItem> TakeNext(TSessionQueue &queue);
  void SendAhead(TPOP3Thread *session, TSessionQueue &queue);

  std::unordered_map<const TPOP3Thread *, TSessionQueue> m_queues;
};
