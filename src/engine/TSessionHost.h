#pragma once

#include <QString>

class TPOP3Thread;
class TPop3Client;
class TMailItem;

// What a session needs from the object that owns it (the check-run core): the progress
// rows, the post-processing queue, the traffic and connection counters, and the seen-message
// decisions. Every hook has a neutral default so that a session can run on its own (tests,
// tools); the check-run core overrides what it owns.
class TSessionHost
{
public:
  // Which messages a check reads once the listing is complete.
  enum class TReadChoice {
    All,        // 1 to the message count
    UnseenTail, // from the session's first unseen message to the count
    Nothing     // none; the host shows its viewed-messages line instead
  };

  virtual ~TSessionHost() = default;

  // The session's connection ended with a result to process (failure, cancel, erase).
  virtual void QueuePostProcessing(TPOP3Thread &) {}
  virtual void UpdateProgress(TPOP3Thread &) {}
  // Adds the client's byte counters to the totals; must reset the client's counters.
  virtual void AddTraffic(TPop3Client &client);
  // One connection fewer is open.
  virtual void ConnectionClosed(TPOP3Thread &) {}
  virtual void UpdateCommandStates() {}
  // Log lines of listed sessions carry the account name.
  virtual bool IsListed(const TPOP3Thread &) const { return false; }
  // The tray hint goes back to the program's name after an empty mailbox.
  virtual void ResetTrayHint() {}

  // Seen-message tracking.
  virtual void SelectUidlOrder() {}
  virtual void UidlReceived(TPOP3Thread &, int /*msgNum*/, const QString & /*uidl*/) {}
  virtual TReadChoice ChooseMessagesToRead(TPOP3Thread &) { return TReadChoice::All; }
  virtual void UidlListEnded(TPOP3Thread &) {}
  virtual void SaveSeenList(TPOP3Thread &) {}
  virtual void ReopenSeenTable() {}

  // An entry's text was replaced by a longer read: redraw its preview.
  virtual void EntryUpdated(TPOP3Thread &, TMailItem &) {}
};
