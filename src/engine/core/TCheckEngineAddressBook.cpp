// The address book synchronisation's schedules and worker, and the deleted e-mails log, as
// the engine offers them to its windows.

#include "app/AddressBook.h"
#include "app/Settings.h"
#include "engine/TPostedCalls.h"
#include "engine/core/TCheckEngine.h"
#include "intl/MessageStrings.h"
#include "platform/LogPage.h"
#include "platform/Registry.h"
#include "store/TSyncThread.h"

#include <QLocale>

#include <utility>

namespace
{

// Ten minutes. The timer only polls: DailyAddressBookSync compares day texts at each tick, so a
// new day is noticed within about ten minutes of midnight.
constexpr int kDailySyncIntervalMs = 600000;
const QString kLastDate = QStringLiteral("LastDate");

// Compared directly with the number in Settings().WABSync, so the values must not be renumbered.
enum TWABSync { syncBeforeCheck = 0, syncOnStart = 1, syncOncePerDay = 2, syncNever = 3 };

} // namespace

// Worker doubles as the running flag: it is set from StartAddressBookSync until
// AddressBookSyncFinished moves it out.
struct TCheckEngine::TAddressBookSync {
  std::unique_ptr<TSyncThread> Worker;
  bool StartFlag = false;
  // The check that the synchronisation's end starts must not start another one.
  bool CheckWithoutSync = false;
  // A check was asked for and waits for the end of the synchronisation.
  bool CheckWaiting = false;
  QTimer DailyTimer;
  std::function<QDate()> Today = [] { return QDate::currentDate(); };

  // The day as "LastDate" keeps it: the user's short date.
  QString TodayText() const { return QLocale().toString(Today(), QLocale::ShortFormat); }
};

// Defined where the struct is complete; the header only declares it, so the engine's unique_ptr
// needs this deleter to destroy it from other files.
void TCheckEngine::TAddressBookSyncDeleter::operator()(TAddressBookSync *sync) const
{
  delete sync;
}

// Creates the state on first use. The cancel and running queries test the pointer instead, so that
// asking does not create it.
TCheckEngine::TAddressBookSync &TCheckEngine::AddressBookSync()
{
  if (!m_addressBookSync) {
    m_addressBookSync.reset(new TAddressBookSync);
    m_addressBookSync->DailyTimer.setInterval(kDailySyncIntervalMs);
    connect(&m_addressBookSync->DailyTimer, &QTimer::timeout, this,
            &TCheckEngine::DailyAddressBookSync);
  }
  return *m_addressBookSync;
}

bool TCheckEngine::StartAddressBookSync(bool startFlag)
{
  TAddressBookSync &sync = AddressBookSync();
  if (sync.Worker)
    return false;
  sync.StartFlag = startFlag;
  sync.Worker = std::make_unique<TSyncThread>(m_applicationDataFolder, AddressBookPath());
  TSyncThread *worker = sync.Worker.get();
  connect(worker, &TSyncThread::Progress, this, &TCheckEngine::AddressBookSyncProgress);
  connect(worker, &TSyncThread::LogText, this, [](const QString &line) { LogLine(line); });
  // The engine is the receiver, so the end of the thread reaches it as a queued call on its own
  // event loop.
  connect(worker, &QThread::finished, this, &TCheckEngine::AddressBookSyncFinished);
  worker->start();
  return true;
}

void TCheckEngine::CancelAddressBookSync()
{
  // Only a request: Worker stays set, and a new start is refused, until the thread has really
  // finished.
  if (m_addressBookSync && m_addressBookSync->Worker)
    m_addressBookSync->Worker->requestInterruption();
}

bool TCheckEngine::AddressBookSyncRunning() const
{
  return m_addressBookSync && m_addressBookSync->Worker;
}

void TCheckEngine::AddressBookSyncFinished()
{
  TAddressBookSync &sync = AddressBookSync();
  // Taken out first, so that a handler of AddressBookSyncEnded already sees nothing running and
  // could start again.
  const std::unique_ptr<TSyncThread> worker = std::move(sync.Worker);
  // QThread emits finished just before the thread ends, and destroying a QThread that still runs
  // aborts the program.
  worker->wait();
  const TSyncThread::TResult result = worker->Result();
  switch (result) {
  case TSyncThread::TResult::Failed:
    LogLine(QStringLiteral("Address book synchronisation failed: %1").arg(worker->Error()));
    break;
  case TSyncThread::TResult::Cancelled:
  case TSyncThread::TResult::Done:
    LogLine(QStringLiteral("Address book synchronisation added %1 address(es) to the White List")
                .arg(worker->Added()));
    break;
  case TSyncThread::TResult::NoAddresses:
  case TSyncThread::TResult::Running:
    break;
  }
  // A check that follows counts as pending from now, so that no one sees the engine idle
  // between the synchronisation and its check.
  const bool checkWaited = std::exchange(sync.CheckWaiting, false);
  // With WABSync 1, a run started with StartFlag true is followed by a check, one with false is
  // not. With 3, only a check that was waiting follows. Without accounts none does.
  const bool checkAfter =
      !Mailboxes.empty() && (checkWaited || Settings().WABSync == syncBeforeCheck ||
                             (sync.StartFlag && (Settings().WABSync == syncOnStart ||
                                                 Settings().WABSync == syncOncePerDay)));
  // A waiting check hands its pending state over to checkAfter, so it is dropped when no check can
  // follow; a check pending for another reason stays pending.
  m_checkPosted = checkAfter || (m_checkPosted && !checkWaited);
  Q_EMIT AddressBookSyncEnded();
  // The window closes first; then the question, then the check.
  TPostedCalls::Post(this, [this, result, checkAfter] {
    if (result == TSyncThread::TResult::NoAddresses &&
        Ask(MessageString(msgAddressBookNotFound), MessageStringLines(msgNoAddressBookQuestion))) {
      Settings().WABSync = syncNever;
      SaveSettings(false);
      Q_EMIT AddressBookSyncSwitchedOff();
    }
    if (checkAfter) {
      // Consumed by the next SyncBeforeCheck. With WABSync 0 the check would otherwise start
      // another synchronisation, whose end would start another check, without end.
      AddressBookSync().CheckWithoutSync = true;
      StartCheck();
    }
    UpdateCommandStates();
  });
}

// True means the caller must hold its check back until the synchronisation ends.
bool TCheckEngine::SyncBeforeCheck()
{
  TAddressBookSync &sync = AddressBookSync();
  if (sync.CheckWithoutSync) {
    sync.CheckWithoutSync = false;
    return false;
  }
  if (Settings().WABSync != syncBeforeCheck)
    return false;
  // The check stays pending: the synchronisation's end starts it.
  sync.CheckWaiting = true;
  // A synchronisation already under way serves this check too; CheckWaiting makes its end start
  // the check whatever its StartFlag.
  if (sync.Worker)
    return true;
  LogLine(QStringLiteral("StartWABSync from WMCheck"));
  StartAddressBookSync(Settings().CheckOnStart);
  Q_EMIT AddressBookSyncStarted(Settings().CheckOnStart);
  return true;
}

bool TCheckEngine::SyncAddressBookAtStart()
{
  TAddressBookSync &sync = AddressBookSync();
  bool due = false;
  if (Settings().WABSync == syncOnStart) {
    due = true;
  } else if (Settings().WABSync == syncOncePerDay) {
    Registry registry;
    const QString today = sync.TodayText();
    due = registry.readString(kLastDate) != today;
    // Written before the worker runs, so a failed or cancelled synchronisation is not repeated
    // until the day changes.
    registry.writeString(kLastDate, today);
    registry.sync();
    // Started even when today's run is already done, for a program left open past midnight.
    sync.DailyTimer.start();
  }
  if (!due || !StartAddressBookSync(Settings().CheckOnStart))
    return false;
  Q_EMIT AddressBookSyncStarted(Settings().CheckOnStart);
  return true;
}

void TCheckEngine::DailyAddressBookSync()
{
  TAddressBookSync &sync = AddressBookSync();
  Registry registry;
  const QString today = sync.TodayText();
  const QString lastDate = registry.readString(kLastDate);
  // Any difference in the text counts as a new day, not only a later date.
  if (today == lastDate)
    return;
  LogLine(QStringLiteral("StartWABSync from FormShow"));
  LogLine(QStringLiteral("Date = %1, LastDate = %2").arg(today, lastDate));
  registry.writeString(kLastDate, today);
  registry.sync();
  if (StartAddressBookSync(false))
    Q_EMIT AddressBookSyncStarted(false);
}

void TCheckEngine::NoteAddressBookSyncedToday()
{
  Registry registry;
  registry.writeString(kLastDate, AddressBookSync().TodayText());
  registry.sync();
}

// The function must be callable, since TodayText calls it without testing for an empty one.
void TCheckEngine::SetTodaySource(std::function<QDate()> today)
{
  AddressBookSync().Today = std::move(today);
}

QList<TDeletedMail> TCheckEngine::ReadDeletedMails(const TDeletedFilter &filter)
{
  return Tables.ReadDeleted(filter);
}

bool TCheckEngine::ClearDeletedMails()
{
  return Tables.ClearDeleted();
}
