#include "engine/core/TPreviewsAhead.h"

#include <pthread.h>
#include <sched.h>

TPreviewsAhead::TPreviewsAhead() : m_thread([this] { Work(); }) {}

TPreviewsAhead::~TPreviewsAhead() { Finish(); }

void TPreviewsAhead::Add(const TMailItem &entry)
{
  {
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (m_stop)
      return;
    m_queue.emplace_back(&entry, entry.PreviewRecipe());
  }
  m_wake.notify_one();
}

QHash<const TMailItem *, QByteArray> TPreviewsAhead::Finish(TStop when)
{
  if (when == TStop::Now)
    m_stopNow = true;
  {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_stop = true;
  }
  m_wake.notify_one();
  if (m_thread.joinable())
    m_thread.join();
  QHash<const TMailItem *, QByteArray> made;
  made.reserve(qsizetype(m_made.size()));
  for (auto &[entry, preview] : m_made)
    made.insert(entry, std::move(preview));
  m_made.clear();
  return made;
}

void TPreviewsAhead::Work()
{
  // Idle priority: the scheduler runs this thread only on a processor nothing else wants.
  // Where the system refuses, it runs at normal priority, which is merely less useful.
  sched_param parameters{};
  parameters.sched_priority = 0;
  pthread_setschedparam(pthread_self(), SCHED_IDLE, &parameters);
  std::vector<std::pair<const TMailItem *, TMailItem::TPreviewRecipe>> batch;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
      if (m_queue.empty() || m_stopNow)
        return;
      batch.swap(m_queue);
    }
    for (auto &[entry, recipe] : batch) {
      // A stop is looked for between previews, so stopping waits for one at most.
      if (m_stopNow)
        return;
      m_made.emplace_back(entry, recipe.Utf8());
    }
    batch.clear();
  }
}
