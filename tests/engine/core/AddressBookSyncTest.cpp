/*
 * Runs address book synchronisations through the engine and compares the White List, the shown
 * messages and the log with what the settings call for. A test writes a vCard file and stores its
 * path, sets the schedule, then triggers the engine and waits on a signal spy until both
 * synchronisation and checks are over. Results are read back through a separate table connection,
 * so they show what reached the tables. A fake POP3 server with two messages, "One" and "Two",
 * reveals whether a check ran.
 */
#include "EngineFixture.h"
#include "intl/MessageStrings.h"
#include "platform/LogPage.h"
#include "support/FakePop3Server.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace
{

QString address(int i)
{
  return QStringLiteral("person%1@example.org").arg(i);
}

// The address book synchronisation through the engine's front: its schedules, the check that
// follows it, and a synchronisation that runs beside a check.
class AddressBookSyncTest : public ::testing::Test, public EngineFixture
{
protected:
  // The log is shared by the whole process, so lines left by an earlier test would satisfy
  // Logged().
  AddressBookSyncTest() { LogPage::instance().clear(); }

  // A book of count cards; withEmails false leaves every card without an address.
  void WriteBook(int count, bool withEmails = true)
  {
    QByteArray text;
    for (int i = 0; i < count; ++i) {
      text += "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Person " + QByteArray::number(i) + "\r\n";
      if (withEmails)
        text += "EMAIL:" + address(i).toUtf8() + "\r\n";
      text += "END:VCARD\r\n";
    }
    QFile file(book.filePath(QStringLiteral("book.vcf")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();
    // The path is stored only after close() has flushed the cards to disk.
    UseBook(file.fileName());
  }

  void UseBook(const QString &path)
  {
    Registry registry;
    registry.writeString(QStringLiteral("AddressBookFile"), path);
    ASSERT_TRUE(registry.sync());
  }

  // Call this before AddAccount, which needs the port of the running server.
  void Serve() { server = std::make_unique<FakePop3Server>(FakePop3Server::TwoMessageCheck()); }

  // The White List as another connection reads it, in ID order.
  QList<TListEntry> WhiteList()
  {
    TTables tables(dataFolder.path() + QLatin1Char('/'));
    EXPECT_TRUE(tables.AttachTables());
    QList<TListEntry> entries = tables.ListEntries(TAddressList::WhiteList);
    // Sorting by ID gives the order of insertion, which the tests rely on when they compare
    // positions.
    std::sort(entries.begin(), entries.end(),
              [](const TListEntry &a, const TListEntry &b) { return a.ID < b.ID; });
    return entries;
  }

  void AppendToWhiteList(const QString &name, const QString &email)
  {
    TTables tables(dataFolder.path() + QLatin1Char('/'));
    ASSERT_TRUE(tables.AttachTables());
    ASSERT_NE(tables.AppendEntry(TAddressList::WhiteList, name, email), 0);
  }

  // Waits for the end of the count-th synchronisation and of what follows it.
  bool WaitSyncAndIdle(QSignalSpy &ended, int count = 1)
  {
    // The spy counts from its creation, so a second synchronisation on the same spy needs count 2.
    // Idleness is tested only after the signal, because an engine that has not got going yet could
    // look idle too.
    return QTest::qWaitFor([&] { return ended.count() >= count; }, kWaitMs) && WaitIdle() &&
           !engine->AddressBookSyncRunning();
  }

  bool Logged(const QString &line) const { return LogPage::instance().lines().contains(line); }

  QTemporaryDir book;
  std::unique_ptr<FakePop3Server> server;
};

TEST_F(AddressBookSyncTest, CancelledMidwayKeepsWhatItAddedWhileACheckRuns)
{
  // Large enough that the cancel at 200 cards lands while most of the book is still to be done.
  constexpr int kContacts = 20000;
  WriteBook(kContacts);
  // Already listed under another name and in other letters: left as it is.
  AppendToWhiteList(QStringLiteral("Kept name"), address(3).toUpper());
  Serve();
  AddAccount(QStringLiteral("Fake"), QStringLiteral("u"), QStringLiteral("p"), server->Port());

  int lastDone = 0;
  // Connected before the start so that no progress report is missed. lastDone keeps the last
  // reported count, which may pass 200 before the cancel takes effect, so the checks below use it
  // rather than a fixed number.
  QObject::connect(engine.get(), &TCheckEngine::AddressBookSyncProgress, engine.get(),
                   [&](int done, int total) {
                     EXPECT_EQ(total, kContacts);
                     lastDone = done;
                     if (done >= 200)
                       engine->CancelAddressBookSync();
                   });
  QSignalSpy ended(engine.get(), &TCheckEngine::AddressBookSyncEnded);
  ASSERT_TRUE(engine->StartAddressBookSync(false));
  EXPECT_FALSE(engine->StartAddressBookSync(false)) << "one synchronisation at a time";
  engine->CheckAll();
  ASSERT_TRUE(WaitSyncAndIdle(ended));

  EXPECT_EQ(Shown(), QStringList({"One", "Two"}));
  EXPECT_TRUE(server->Mismatches().isEmpty());
  ASSERT_GE(lastDone, 200);
  ASSERT_LT(lastDone, kContacts) << "the cancel came too late to show anything";
  const QList<TListEntry> entries = WhiteList();
  // Each card handled accounts for one entry: with lastDone at 200, 199 were added and person3 was
  // listed beforehand, which makes 200. The match ignores case, or person3 would be there twice.
  ASSERT_EQ(entries.size(), lastDone);
  EXPECT_EQ(entries.first().Name, QStringLiteral("Kept name"));
  EXPECT_EQ(entries.first().Email, address(3).toUpper());
  QStringList added;
  // Starts at 1 because the entry appended before the synchronisation has the lowest ID.
  for (qsizetype i = 1; i < entries.size(); ++i)
    added.append(entries.at(i).Email);
  QStringList expected;
  for (int i = 0; i < lastDone; ++i)
    if (i != 3)
      expected.append(address(i));
  EXPECT_EQ(added, expected);
}

// Which triggers synchronise and whether a check follows, by "WABSync" and "CheckOnStart".
struct TScheduleCase {
  const char *name;
  // As the cases below show: 0 synchronises before a check the user asks for, 1 at every start, 2
  // at the first start of a day, 3 at neither.
  int wabSync;
  bool checkOnStart;
  bool atStart; // the program starts (else: the user asks for a check)
  bool syncs;
  bool checks;
};

class AddressBookScheduleTest : public AddressBookSyncTest,
                                public ::testing::WithParamInterface<TScheduleCase>
{
};

TEST_P(AddressBookScheduleTest, SynchronisesAndChecksAsTheScheduleSays)
{
  const TScheduleCase &c = GetParam();
  WriteBook(3);
  Serve();
  AddAccount(QStringLiteral("Fake"), QStringLiteral("u"), QStringLiteral("p"), server->Port());
  Settings().WABSync = c.wabSync;
  Settings().CheckOnStart = c.checkOnStart;
  QSignalSpy started(engine.get(), &TCheckEngine::AddressBookSyncStarted);
  QSignalSpy ended(engine.get(), &TCheckEngine::AddressBookSyncEnded);

  if (c.atStart) {
    // The result says whether a synchronisation began. When it is false no check follows from this
    // call either, even with CheckOnStart set, as in "NeverAtStart".
    EXPECT_EQ(engine->SyncAddressBookAtStart(), c.syncs);
  } else {
    engine->CheckAll();
  }
  if (c.syncs) {
    ASSERT_TRUE(WaitSyncAndIdle(ended));
  }
  // Also covers the cases without a synchronisation, where only a check, or nothing, has to
  // finish.
  ASSERT_TRUE(WaitIdle());

  EXPECT_EQ(started.count(), c.syncs ? 1 : 0);
  EXPECT_EQ(WhiteList().size(), c.syncs ? 3 : 0);
  EXPECT_EQ(Shown(), c.checks ? QStringList({"One", "Two"}) : QStringList());
  // Only a synchronisation set off by a check writes this line; one at program start does not.
  EXPECT_EQ(Logged(QStringLiteral("StartWABSync from WMCheck")), c.wabSync == 0 && !c.atStart);
}

// The case names become part of the test names, so they must be unique and hold only letters and
// digits.
INSTANTIATE_TEST_SUITE_P(
    Schedules, AddressBookScheduleTest,
    ::testing::Values(TScheduleCase{"BeforeEveryCheck", 0, true, false, true, true},
                      TScheduleCase{"BeforeEveryCheckNotAtStart", 0, true, true, false, false},
                      TScheduleCase{"EveryStartThenCheck", 1, true, true, true, true},
                      TScheduleCase{"EveryStartWithoutCheck", 1, false, true, true, false},
                      TScheduleCase{"EveryStartNotBeforeChecks", 1, true, false, false, true},
                      TScheduleCase{"FirstStartOfTheDay", 2, true, true, true, true},
                      TScheduleCase{"NeverAtStart", 3, true, true, false, false},
                      TScheduleCase{"NeverBeforeChecks", 3, true, false, false, true}),
    [](const ::testing::TestParamInfo<TScheduleCase> &param) { return param.param.name; });

TEST_F(AddressBookSyncTest, OncePerDaySynchronisesOnTheFirstStartOfADayAndAtTheNewDay)
{
  WriteBook(2);
  Settings().WABSync = 2;
  Settings().CheckOnStart = false;
  QDate today(2026, 3, 9);
  // The lambda captures today by reference, so changing the variable below moves the engine to
  // another day without waiting for midnight.
  engine->SetTodaySource([&] { return today; });
  QSignalSpy ended(engine.get(), &TCheckEngine::AddressBookSyncEnded);

  // The wizard synchronised today already.
  engine->NoteAddressBookSyncedToday();
  EXPECT_FALSE(engine->SyncAddressBookAtStart());
  today = today.addDays(1);
  // The 9th was noted as done, so the start on the 10th is the first that synchronises.
  ASSERT_TRUE(engine->SyncAddressBookAtStart());
  ASSERT_TRUE(WaitSyncAndIdle(ended));
  EXPECT_FALSE(engine->SyncAddressBookAtStart()) << "a second start on the same day";
  engine->DailyAddressBookSync();
  EXPECT_FALSE(engine->AddressBookSyncRunning()) << "the timer on the same day";

  // Past midnight: the timer synchronises once, and no check follows it.
  AppendToWhiteList({}, QStringLiteral("added.by.user@example.org"));
  today = today.addDays(1);
  engine->DailyAddressBookSync();
  EXPECT_TRUE(engine->AddressBookSyncRunning());
  ASSERT_TRUE(WaitSyncAndIdle(ended, 2));
  EXPECT_TRUE(Logged(QStringLiteral("StartWABSync from FormShow")));
  engine->DailyAddressBookSync();
  EXPECT_FALSE(engine->AddressBookSyncRunning());
  // Two cards from the book plus the user's own entry; the second run finds both cards already
  // listed.
  EXPECT_EQ(WhiteList().size(), 3) << "nothing is added twice or removed";
  EXPECT_EQ(Shown(), QStringList());
}

TEST_F(AddressBookSyncTest, BookWithoutAddressesOffersToSwitchTheSynchronisationOff)
{
  struct TCase {
    bool readable;
    bool answer;
    bool asked;
    int wabSyncAfter;
  };
  // Yes turns the schedule to 3, No leaves it at 1, and a book that cannot be read raises no
  // question at all, so a missing file never leads to switching off.
  for (const TCase &c :
       {TCase{true, true, true, 3}, TCase{true, false, true, 1}, TCase{false, true, false, 1}}) {
    if (c.readable) {
      WriteBook(4, false);
    } else {
      UseBook(book.filePath(QStringLiteral("absent.vcf")));
    }
    // The cases share one engine, so the 3 left by the first answer and the recorded questions
    // must be reset each time.
    Settings().WABSync = 1;
    prompt.Asked.clear();
    prompt.Answer = c.answer;
    QSignalSpy ended(engine.get(), &TCheckEngine::AddressBookSyncEnded);
    QSignalSpy switchedOff(engine.get(), &TCheckEngine::AddressBookSyncSwitchedOff);
    ASSERT_TRUE(engine->StartAddressBookSync(false));
    ASSERT_TRUE(WaitSyncAndIdle(ended));
    // The question may come after the synchronisation has ended, hence the wait. Where none is
    // expected, the full 200 ms must pass without one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !prompt.Asked.isEmpty(); }, c.asked ? kWaitMs : 200) ==
                c.asked);
    if (c.asked) {
      EXPECT_EQ(prompt.Asked.first(), MessageStringLines(msgNoAddressBookQuestion));
    }
    EXPECT_EQ(Settings().WABSync, c.wabSyncAfter);
    EXPECT_EQ(switchedOff.count(), c.wabSyncAfter == 3 ? 1 : 0);
    if (c.wabSyncAfter == 3) {
      // Loads the settings again so that a value changed only in memory would not pass.
      LoadSettings();
      EXPECT_EQ(Settings().WABSync, 3) << "the answer is stored";
    }
  }
}

} // namespace
