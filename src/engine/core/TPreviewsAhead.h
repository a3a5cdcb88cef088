#pragma once

#include "message/TMailItem.h"

#include <QByteArray>
#include <QHash>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

// Makes the list previews of a check's entries on a thread of its own while the check runs,
// at the system's idle priority: it gets only time no other thread wants, so it never delays
// the reading of replies (or, on the same machine, the server), and what it made is not made
// again when the list is printed. Stopping it keeps what it made and drops the rest.
class TPreviewsAhead
{
public:
  TPreviewsAhead();
  ~TPreviewsAhead();
  TPreviewsAhead(const TPreviewsAhead &) = delete;
  TPreviewsAhead &operator=(const TPreviewsAhead &) = delete;

  // Queues the entry's preview (its recipe is taken now, on the caller's thread).
  void Add(const TMailItem &entry);
  // Stops the thread, at once or once it has made every preview queued before; the previews
  // it made, by entry.
  enum class TStop { Now, WhenAllMade };
  QHash<const TMailItem *, QByteArray> Finish(TStop when = TStop::Now);

private:
  void Work();

  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::vector<std::pair<const TMailItem *, TMailItem::TPreviewRecipe>> m_queue;
  bool m_stop = false;
  std::atomic<bool> m_stopNow{false}; // read without the lock, between previews
  // Only the thread touches these until it is joined.
  std::vector<std::pair<const TMailItem *, QByteArray>> m_made;
  std::thread m_thread;
};
