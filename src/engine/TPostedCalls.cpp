#include "engine/TPostedCalls.h"

#include <QElapsedTimer>

namespace
{

// Long enough to take a burst of steps in one go, short enough that the window never
// seems to hang while a large mailbox is read.
constexpr qint64 kSliceNanoseconds = 8'000'000;

} // namespace

void TPostedCalls::Post(QObject *context, std::function<void()> call)
{
  ForThisThread().Append(context, std::move(call));
}

TPostedCalls &TPostedCalls::ForThisThread()
{
  // Deliberately never freed: calls may be posted while static objects are destroyed.
  thread_local TPostedCalls *queue = new TPostedCalls;
  return *queue;
}

void TPostedCalls::Append(QObject *context, std::function<void()> call)
{
  m_calls.push_back({QPointer<QObject>(context), std::move(call)});
  Schedule();
}

void TPostedCalls::Schedule()
{
  if (m_scheduled)
    return;
  m_scheduled = true;
  QMetaObject::invokeMethod(this, &TPostedCalls::RunSlice, Qt::QueuedConnection);
}

void TPostedCalls::RunSlice()
{
  // Cleared first: a call that opens a nested event loop (a question to the user) lets the
  // calls behind it run inside that loop, as posted events would.
  m_scheduled = false;
  QElapsedTimer slice;
  slice.start();
  while (!m_calls.empty()) {
    TCall next = std::move(m_calls.front());
    m_calls.pop_front();
    if (next.Context)
      next.Call();
    if (!m_calls.empty() && slice.nsecsElapsed() >= kSliceNanoseconds) {
      Schedule();
      return;
    }
  }
}
