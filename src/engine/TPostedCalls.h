#pragma once

#include <QObject>
#include <QPointer>

#include <deque>
#include <functional>

// Calls posted to the event loop of the GUI thread, run in the order they were posted, each
// outside of whatever call posted it.
//
// A check steps through tens of thousands of small steps (hand a reply over, run the next
// command, refresh a progress row), and posting each as an event of its own costs a wake-up
// of the event loop every time. Here one posted event runs every call waiting at that moment
// and every call those post in turn, for up to a few milliseconds; then sockets, timers and
// the window get their turn and the rest follows in the next slice.
class TPostedCalls : public QObject
{
  Q_OBJECT

public:
  // Runs call from the event loop, unless context is gone by then.
  static void Post(QObject *context, std::function<void()> call);
  template <typename T> static void Post(T *context, void (T::*member)())
  {
    Post(context, [context, member] { (context->*member)(); });
  }

private:
  struct TCall {
    QPointer<QObject> Context;
    std::function<void()> Call;
  };

  static TPostedCalls &ForThisThread();
  void Append(QObject *context, std::function<void()> call);
  void Schedule();
  void RunSlice();

  std::deque<TCall> m_calls;
  bool m_scheduled = false;
};
