#include "engine/TPostedCalls.h"

#include <QObject>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace
{
constexpr int kWaitMs = 5000;
}

TEST(TPostedCallsTest, CallsRunLaterInPostingOrderAndCallsTheyPostRunAfterThoseQueued)
{
  QObject context;
  std::vector<int> order;
  TPostedCalls::Post(&context, [&] {
    order.push_back(1);
    TPostedCalls::Post(&context, [&] { order.push_back(3); });
  });
  TPostedCalls::Post(&context, [&] { order.push_back(2); });
  EXPECT_TRUE(order.empty()); // never inside the call that posts
  ASSERT_TRUE(QTest::qWaitFor([&] { return order.size() == 3; }, kWaitMs));
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(TPostedCallsTest, ACallWhoseContextIsGoneIsSkipped)
{
  auto gone = std::make_unique<QObject>();
  QObject kept;
  bool ranGone = false;
  bool ranKept = false;
  TPostedCalls::Post(gone.get(), [&] { ranGone = true; });
  TPostedCalls::Post(&kept, [&] { ranKept = true; });
  gone.reset();
  ASSERT_TRUE(QTest::qWaitFor([&] { return ranKept; }, kWaitMs));
  EXPECT_FALSE(ranGone);
}

TEST(TPostedCallsTest, ALongBurstLetsOtherEventsIn)
{
  // A chain of calls that never ends on its own must not starve timers and sockets.
  QObject context;
  bool stop = false;
  int runs = 0;
  std::function<void()> step = [&] {
    ++runs;
    if (!stop)
      TPostedCalls::Post(&context, step);
  };
  TPostedCalls::Post(&context, step);
  bool timerFired = false;
  QTimer::singleShot(0, &context, [&] { timerFired = true; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return timerFired; }, kWaitMs));
  stop = true; // a call still queued is skipped once the context is gone
  EXPECT_GT(runs, 0);
}
