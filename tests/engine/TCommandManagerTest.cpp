/*
 * Checks the order and removal of queued commands with sessions that are never started, so no
 * server is needed.
 */
#include "RecordingSessionHost.h"

#include "app/TMailbox.h"
#include "engine/TCommandManager.h"
#include "engine/TPOP3Thread.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <memory>

TEST(TCommandManagerTest, FrontInsertsRunFirstAndRemovalsForgetTheCurrentItem)
{
  TMailbox mailbox;
  TCommandManager commands;
  RecordingSessionHost host;
  TPOP3Thread session(mailbox, commands, host);
  TPOP3Thread other(mailbox, commands, host);
  commands.AddRead(&session, 1);
  commands.AddRead(&other, 7);
  commands.AddRead(&session, 2);
  commands.InsertRead(&session, 5);
  commands.AddQuit(&session);

  // The queue now holds reads 5, 1 and 2 and the quit for this session. Read 5 was added after the
  // others but inserted at the front, so it starts first.
  commands.RunNextItem(&session);
  ASSERT_NE(session.CurrentCommand(), nullptr);
  EXPECT_EQ(session.CurrentCommand()->Argument, 5);
  EXPECT_EQ(session.CurrentMessage(), 5);

  commands.RemoveSessionKind(&session, TCommandItem::ckRead);
  EXPECT_EQ(session.CurrentCommand(), nullptr);
  EXPECT_EQ(commands.Count(&session, TCommandItem::ckRead), 0);
  EXPECT_EQ(commands.Count(&other, TCommandItem::ckRead), 1);
  // The other session's read and this session's quit remain; a removal touches one session and one
  // kind.
  EXPECT_EQ(commands.Count(), 2);
}

TEST(TCommandManagerTest, AFreedSessionLeavesNoItemsAndNoPendingRun)
{
  TMailbox mailbox;
  TCommandManager commands;
  RecordingSessionHost host;
  auto session = std::make_unique<TPOP3Thread>(mailbox, commands, host);
  commands.AddRead(session.get(), 1);
  commands.AddQuit(session.get());
  session.reset();
  EXPECT_EQ(commands.Count(), 0);
  // The runs the additions asked for must not reach the freed session.
  QCoreApplication::sendPostedEvents(nullptr, 0);
  EXPECT_EQ(commands.Count(), 0);
}
