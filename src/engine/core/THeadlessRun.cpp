#include "engine/core/THeadlessRun.h"

#include "app/MailboxList.h"
#include "app/PasswordStore.h"
#include "app/ProgramFolders.h"
#include "app/Settings.h"
#include "engine/TPOP3Thread.h"
#include "engine/core/TCheckEngine.h"
#include "engine/core/TPrompt.h"
#include "engine/core/TSilenceWatch.h"
#include "message/HeaderParsing.h"
#include "message/TMailItem.h"
#include "platform/Registry.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <atomic>
#include <charconv>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include <unistd.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// The run was asked for on the command line: the erase question is already answered.
class TCommandLinePrompt : public TPrompt
{
public:
  explicit TCommandLinePrompt(QTextStream &err) : m_err(err) {}
  bool AskYesNo(const QString &, const QString &) override { return true; }
  void ShowNotice(const QString &, const QString &text) override
  {
    m_err << text << Qt::endl;
  }

private:
  QTextStream &m_err;
};

QString KindText(int kind)
{
  switch (kind) {
  case kindGood:
    return QStringLiteral("good");
  case kindBad:
    return QStringLiteral("bad");
  default:
    return QStringLiteral("undecided");
  }
}

// One JSON object on one line, keys in the order they are added, in UTF-8, added to the end
// of a buffer. Written by hand because a check prints one line per message, and building a
// document for each was a noticeable part of a large check's time.
class TJsonLine
{
public:
  explicit TJsonLine(QByteArray &out) : m_line(out) {}
  // A text goes from UTF-16 to escaped UTF-8 in one pass, without a UTF-8 copy first.
  TJsonLine &Text(QLatin1StringView key, QStringView value)
  {
    Key(key);
    const qsizetype start = m_line.size();
    m_line.resize(start + 2 + 6 * value.size()); // no unit takes more than "\u00xx"
    char *out = m_line.data() + start;
    *out++ = '"';
    for (qsizetype i = 0; i < value.size(); ++i) {
      const char16_t c = value[i].unicode();
      if (c < 0x80) {
        out = Escaped(out, char(c));
      } else if (c < 0x800) {
        *out++ = char(0xC0 | (c >> 6));
        *out++ = char(0x80 | (c & 0x3F));
      } else if (!QChar::isSurrogate(c)) {
        *out++ = char(0xE0 | (c >> 12));
        *out++ = char(0x80 | ((c >> 6) & 0x3F));
        *out++ = char(0x80 | (c & 0x3F));
      } else if (QChar::isHighSurrogate(c) && i + 1 < value.size() &&
                 value[i + 1].isLowSurrogate()) {
        const char32_t u = QChar::surrogateToUcs4(c, value[++i].unicode());
        *out++ = char(0xF0 | (u >> 18));
        *out++ = char(0x80 | ((u >> 12) & 0x3F));
        *out++ = char(0x80 | ((u >> 6) & 0x3F));
        *out++ = char(0x80 | (u & 0x3F));
      } else {
        // A lone surrogate: written as QString::toUtf8 writes it.
        m_line.truncate(start);
        Quoted(value.toUtf8());
        return *this;
      }
    }
    *out++ = '"';
    m_line.truncate(out - m_line.constData());
    return *this;
  }
  TJsonLine &Text(QLatin1StringView key, QByteArrayView utf8)
  {
    Key(key);
    Quoted(utf8);
    return *this;
  }
  TJsonLine &Number(QLatin1StringView key, qint64 value)
  {
    Key(key);
    char digits[24];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
    m_line.append(digits, error == std::errc() ? end - digits : 0);
    return *this;
  }
  TJsonLine &Flag(QLatin1StringView key, bool value)
  {
    Key(key);
    m_line += value ? QByteArrayView("true") : QByteArrayView("false");
    return *this;
  }
  TJsonLine &Null(QLatin1StringView key)
  {
    Key(key);
    m_line += QByteArrayView("null");
    return *this;
  }
  void Finish() { m_line += QByteArrayView("}\n"); }

private:
  void Key(QLatin1StringView key)
  {
    m_line += m_first ? '{' : ',';
    m_first = false;
    m_line += '"';
    m_line += QByteArrayView(key.data(), key.size());
    m_line += QByteArrayView("\":");
  }
  // An ASCII character as JSON wants it in a string, written at out; returns the new end.
  static char *Escaped(char *out, char c)
  {
    static constexpr char kHex[] = "0123456789abcdef";
    const auto code = static_cast<unsigned char>(c);
    if (code >= 0x20 && c != '"' && c != '\\') {
      *out++ = c;
      return out;
    }
    *out++ = '\\';
    switch (c) {
    case '"':
    case '\\':
      *out++ = c;
      break;
    case '\n':
      *out++ = 'n';
      break;
    case '\r':
      *out++ = 'r';
      break;
    case '\t':
      *out++ = 't';
      break;
    default:
      for (const char part : {'u', '0', '0', kHex[code >> 4], kHex[code & 15]})
        *out++ = part;
    }
    return out;
  }
  // Only ASCII characters are escaped, and no byte of a longer UTF-8 sequence is ASCII. The
  // runs that need nothing (nearly all of a text) are copied as they are.
  void Quoted(QByteArrayView text)
  {
    m_line += '"';
    const char *p = text.data();
    const char *const end = p + text.size();
    while (p < end) {
      const char *const stop = PlainRunEnd(p, end);
      m_line.append(p, stop - p);
      if (stop == end)
        break;
      char escaped[6];
      m_line.append(escaped, Escaped(escaped, *stop) - escaped);
      p = stop + 1;
    }
    m_line += '"';
  }
  // The first byte at or after p that needs escaping, else end.
  static const char *PlainRunEnd(const char *p, const char *end)
  {
#ifdef __SSE2__
    const __m128i lastControl = _mm_set1_epi8(0x1F);
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    for (; end - p >= 16; p += 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
      const __m128i control = _mm_cmpeq_epi8(_mm_max_epu8(bytes, lastControl), lastControl);
      const __m128i stop = _mm_or_si128(
          control, _mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)));
      if (const int mask = _mm_movemask_epi8(stop); mask != 0)
        return p + __builtin_ctz(unsigned(mask));
    }
#endif
    for (; p < end; ++p) {
      const auto c = static_cast<unsigned char>(*p);
      if (c < 0x20 || c == '"' || c == '\\')
        return p;
    }
    return end;
  }

  QByteArray &m_line;
  bool m_first = true;
};

// "yyyy-MM-ddTHH:mm:ss" from the date and time fields alone: the time is local already, and
// building a local QDateTime for every message asks the time zone each time.
QByteArray LocalTimeText(double days)
{
  QDate date;
  QTime time;
  DaysToDateAndTime(days, date, time);
  char text[32];
  const int length = std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d",
                                   date.year(), date.month(), date.day(), time.hour(),
                                   time.minute(), time.second());
  return QByteArray(text, qBound(0, length, int(sizeof text) - 1));
}

void AddTime(TJsonLine &line, double days)
{
  if (days == 0)
    line.Null(QLatin1StringView("time"));
  else
    line.Text(QLatin1StringView("time"), QByteArrayView(LocalTimeText(days)));
}

QString TimeText(double days)
{
  return days == 0 ? QString()
                   : QString::fromLatin1(LocalTimeText(days).replace('T', ' '));
}

QString MailboxOf(const TMailItem &entry)
{
  return entry.Session ? entry.Session->Name : QString();
}

QString Cell(const QString &text, int width)
{
  return text.left(width).leftJustified(width) + QLatin1Char(' ');
}

// The entry's line of --json output, added to out. It touches that entry only (its preview is
// made here if nothing made it yet), so lines of different entries can be made on different
// threads.
void AppendJsonEntryLine(QByteArray &out, const TMailItem &entry)
{
  TJsonLine line(out);
  if (entry.IsViewedLine()) {
    line.Text(QLatin1StringView("mailbox"), MailboxOf(entry))
        .Text(QLatin1StringView("kind"), QStringLiteral("viewed"))
        .Number(QLatin1StringView("count"), entry.HiddenCount)
        .Finish();
    return;
  }
  line.Text(QLatin1StringView("mailbox"), MailboxOf(entry))
      .Number(QLatin1StringView("msgnum"), entry.MsgNum)
      .Text(QLatin1StringView("uidl"), entry.UIDL)
      .Number(QLatin1StringView("size"), entry.Size);
  AddTime(line, entry.Time);
  line.Text(QLatin1StringView("from"), entry.From)
      .Text(QLatin1StringView("address"), entry.Address)
      .Text(QLatin1StringView("to"), entry.ToList)
      .Text(QLatin1StringView("subject"), entry.Subject)
      .Text(QLatin1StringView("kind"), KindText(entry.Kind))
      .Flag(QLatin1StringView("mark"), entry.Mark == markDelete)
      .Text(QLatin1StringView("note"), entry.Note)
      .Text(QLatin1StringView("preview"), entry.Preview())
      .Finish();
}

// The password is the file's first line; the line end is not part of it.
bool ReadPassword(const QString &path, QString &password)
{
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return false;
  QByteArray bytes = file.readAll();
  if (const qsizetype end = bytes.indexOf('\n'); end >= 0)
    bytes.truncate(end);
  if (bytes.endsWith('\r'))
    bytes.chop(1);
  password = QString::fromUtf8(bytes);
  return true;
}

} // namespace

THeadlessRun::THeadlessRun(QTextStream &out, QTextStream &err, QObject *parent)
    : QObject(parent), m_out(out), m_err(err)
{
}

THeadlessRun::~THeadlessRun() = default;

PasswordStore &THeadlessRun::Passwords()
{
  if (m_passwords)
    return *m_passwords;
  if (!m_ownPasswords)
    m_ownPasswords = std::make_unique<PasswordStore>();
  return *m_ownPasswords;
}

int THeadlessRun::Run(const QStringList &arguments)
{
  const THeadlessOptions options = ParseHeadlessArguments(arguments);
  if (!options.IsValid()) {
    m_err << "vantrel: " << options.Error << Qt::endl;
    return kExitBadArguments;
  }
  if (options.Command == THeadlessOptions::TCommand::AddMailbox)
    return AddMailbox(options);
  return Check(options);
}

// --- adding an account ---

int THeadlessRun::AddMailbox(const THeadlessOptions &options)
{
  TMailbox values;
  if (!ReadPassword(options.PasswordFile, values.Pass)) {
    m_err << "vantrel: cannot read the password file " << options.PasswordFile << Qt::endl;
    return kExitBadArguments;
  }
  values.Name = options.Name.trimmed();
  values.Host = options.Host;
  values.User = options.User;
  values.AuthType = options.Apop ? TMailbox::atAPOP : TMailbox::atBasic;
  values.UseSSL = options.Ssl;
  values.UseSTLS = options.StartTls;
  values.ServerPort = options.Port > 0 ? options.Port
                      : options.Ssl   ? TMailbox::SslPort
                                      : TMailbox::DefaultPort;
  values.TrustedFingerprint = options.Fingerprint;
  values.AutoCheck = true;

  Registry registry;
  MailboxList list;
  LoadMailboxes(list, qMax<qint64>(0, registry.readNumber(QStringLiteral("Mailboxes"))), registry,
                &Passwords());
  TMailbox &added = ::AddMailbox(list, values);
  MakeNamesUnique(list);
  SaveMailboxes(list, registry, &Passwords());
  Settings().Mailboxes = int(list.size());
  m_out << added.Name << Qt::endl;
  return kExitOk;
}

// --- checking ---

bool THeadlessRun::SelectAccounts(TCheckEngine &engine, const QStringList &names)
{
  bool known = true;
  for (const QString &name : names) {
    const bool found = std::any_of(engine.Mailboxes.begin(), engine.Mailboxes.end(),
                                   [&name](const auto &account) { return account->Name == name; });
    if (!found) {
      m_err << "vantrel: no mailbox named " << name << Qt::endl;
      known = false;
    }
  }
  // Only in memory: the choice of this run is never saved.
  if (!names.isEmpty())
    for (const auto &account : engine.Mailboxes)
      account->AutoCheck = names.contains(account->Name);
  return known;
}

void THeadlessRun::WaitUntilIdle(TCheckEngine &engine)
{
  QEventLoop loop;
  connect(&engine, &TCheckEngine::BecameIdle, &loop, &QEventLoop::quit, Qt::QueuedConnection);
  // Checked from the loop, so that an idle state reached before it ran is not missed.
  QTimer poll;
  connect(&poll, &QTimer::timeout, &loop, [&engine, &loop] {
    if (engine.IsIdle())
      loop.quit();
  });
  poll.start(200);
  while (!engine.IsIdle())
    loop.exec();
}

bool THeadlessRun::SessionFailed(const TPOP3Thread &session) const
{
  return m_timedOut.contains(&session) || session.State == TPOP3Thread::ssFailed ||
         session.State == TPOP3Thread::ssCancelled || session.Client().StatusCode() != 0;
}

// Each session's final status on the error stream; true when every one ended well.
bool THeadlessRun::ReportSessions(const TCheckEngine &engine)
{
  bool allGood = true;
  for (const auto &session : engine.Sessions) {
    QString status = session->StatusText();
    if (m_timedOut.contains(session.get()))
      status += QStringLiteral(" (no answer from the server for %1 seconds)")
                    .arg(m_silenceMs / 1000.0);
    m_err << session->Name << ": " << status << Qt::endl;
    if (SessionFailed(*session))
      allGood = false;
  }
  return allGood;
}

int THeadlessRun::Check(const THeadlessOptions &options)
{
  m_json = options.Json;
  LoadSettings();
  auto ownedEngine = std::make_unique<TCheckEngine>(ApplicationDataFolder());
  TCheckEngine &engine = *ownedEngine;
  engine.TimedChecksAllowed = false;
  TCommandLinePrompt prompt(m_err);
  engine.SetPrompt(&prompt);
  engine.LoadAccounts(&Passwords());
  if (!SelectAccounts(engine, options.MailboxNames))
    return kExitBadArguments;
  if (engine.Mailboxes.empty()) {
    m_err << "vantrel: no mailbox is set up; add one with --add-mailbox" << Qt::endl;
    return kExitFailed;
  }
  engine.LoadRules();
  // The seen records are written, and those of messages gone from the server removed, while
  // the list is made: not between the last message and the QUIT, nor after it.
  engine.DeferSeenWrites = true;
  TSilenceWatch watch(engine, m_silenceMs);
  connect(&watch, &TSilenceWatch::SessionTimedOut, this,
          [this](TPOP3Thread *session) { m_timedOut.insert(session); });

  // The connections are opened first and the tables read while the servers answer: nothing
  // the servers send is read before the tables are open.
  engine.WMCheck(0);
  if (!engine.OpenTables()) {
    m_err << "vantrel: cannot open the tables in " << ApplicationDataFolder() << Qt::endl;
    return kExitFailed; // the engine drops its connections as it goes
  }
  WaitUntilIdle(engine);
  engine.DeferSeenWrites = false;
  // Unless marked messages are to be erased, nothing after the list needs the tables: they are
  // cleaned up and closed (their journal written back to the file) while the list is made.
  PrintList(engine, [&engine, &options] {
    engine.WriteDeferredSeen();
    if (!options.EraseMarked)
      engine.Tables.CloseTables();
  });
  bool allGood = ReportSessions(engine);
  if (options.EraseMarked)
    allGood = Erase(engine) == kExitOk && allGood;
  m_out.flush();
  engine.Tables.CloseTables();
  LeaveOrFree(ownedEngine);
  return allGood ? kExitOk : kExitFailed;
}

// Memory sanitizers see the data freed: they check that it can be.
template <typename T> void THeadlessRun::LeaveOrFree(T &data) const
{
#if !defined(__SANITIZE_ADDRESS__)
  if (m_processEndsWithRun) {
    new T(std::move(data)); // never freed: the process ends before it could be needed
    return;
  }
#endif
  T().swap(data);
}

int THeadlessRun::Erase(TCheckEngine &engine)
{
  if (engine.Lists.MarkedCount <= 0) {
    m_err << "vantrel: no message is marked for deletion" << Qt::endl;
    return kExitOk;
  }
  QList<const TPOP3Thread *> erasing;
  for (const auto &session : engine.Sessions)
    if (!session->MarkedUIDLs().isEmpty())
      erasing.append(session.get());
  const auto connection = connect(&engine, &TCheckEngine::MessagesErased, this,
                                  &THeadlessRun::PrintErased);
  engine.tbEraseMarkedClick();
  WaitUntilIdle(engine);
  disconnect(connection);
  bool allGood = true;
  for (const TPOP3Thread *session : std::as_const(erasing)) {
    m_err << session->Name << ": " << session->StatusText() << Qt::endl;
    if (SessionFailed(*session) || !session->MarkedUIDLs().isEmpty())
      allGood = false;
  }
  return allGood ? kExitOk : kExitFailed;
}

// --- output ---

void THeadlessRun::PrintList(const TCheckEngine &engine, const std::function<void()> &meanwhile)
{
  if (m_json) {
    PrintJsonLines(engine.Lists.ShownMessages, meanwhile);
    return;
  }
  if (meanwhile)
    meanwhile();
  m_out << Cell(QStringLiteral("Mailbox"), 16) << Cell(QStringLiteral("#"), 6)
        << Cell(QStringLiteral("Kind"), 9) << Cell(QStringLiteral("Mark"), 4)
        << Cell(QStringLiteral("Size"), 10) << Cell(QStringLiteral("Time"), 19)
        << Cell(QStringLiteral("From"), 30) << QStringLiteral("Subject") << '\n';
  for (const TMailItem *entry : engine.Lists.ShownMessages)
    PrintEntry(*entry);
}

// Making a line is mostly making the entry's preview, which nothing else has needed yet: the
// lines are made on two threads, in blocks, and written in list order, each block by whichever
// thread finds it next in line. So the helper goes on writing while this thread does something
// else meanwhile, and the list is never held in memory whole. One thread writes at a time.
void THeadlessRun::PrintJsonLines(const TMessagesList &list, const std::function<void()> &meanwhile)
{
  constexpr size_t kBlock = 32; // lines of about 64 KB: the buffers stay on the heap
  const std::vector<const TMailItem *> entries(list.begin(), list.end());
  const size_t blocks = (entries.size() + kBlock - 1) / kBlock;
  std::vector<QByteArray> made(blocks);
  const std::unique_ptr<std::atomic<bool>[]> ready(new std::atomic<bool>[blocks]);
  for (size_t b = 0; b < blocks; ++b)
    ready[b].store(false, std::memory_order_relaxed);
  std::atomic<size_t> next{0};
  std::mutex writing;
  size_t written = 0; // blocks out, in order; only with writing held
  // Writes the blocks that are made and next in line, unless the other thread is writing.
  const auto writeReady = [&](bool wait) {
    std::unique_lock lock(writing, std::defer_lock);
    if (wait)
      lock.lock();
    else if (!lock.try_lock())
      return;
    for (; written < blocks && ready[written].load(std::memory_order_acquire); ++written)
      Write(std::exchange(made[written], QByteArray()));
  };
  // Makes the next block nobody has taken; false when none is left.
  const auto makeOne = [&] {
    const size_t b = next.fetch_add(1);
    if (b >= blocks)
      return false;
    QByteArray text;
    text.reserve(96 * 1024);
    for (size_t i = b * kBlock; i < qMin(entries.size(), (b + 1) * kBlock); ++i)
      AppendJsonEntryLine(text, *entries[i]);
    made[b] = std::move(text);
    ready[b].store(true, std::memory_order_release);
    writeReady(false);
    return true;
  };
  std::thread helper;
  if (blocks > 1)
    helper = std::thread([&makeOne] {
      while (makeOne()) {
      }
    });
  if (meanwhile)
    meanwhile();
  while (makeOne()) {
  }
  if (helper.joinable())
    helper.join();
  writeReady(true); // what was made while the other thread was writing
}

// UTF-8 text straight to the output's device, as the stream would write it.
void THeadlessRun::Write(const QByteArray &text)
{
  QIODevice *device = m_out.device();
  if (device == nullptr) {
    m_out << QString::fromUtf8(text);
    return;
  }
  m_out.flush();
  device->write(text);
}

void THeadlessRun::PrintEntry(const TMailItem &entry)
{
  if (entry.IsViewedLine()) {
    m_out << Cell(MailboxOf(entry), 16) << entry.Caption << '\n';
    return;
  }
  const bool marked = entry.Mark == markDelete;
  m_out << Cell(MailboxOf(entry), 16) << Cell(QString::number(entry.MsgNum), 6)
        << Cell(KindText(entry.Kind), 9) << Cell(marked ? QStringLiteral("D") : QString(), 4)
        << Cell(QString::number(entry.Size), 10) << Cell(TimeText(entry.Time), 19)
        << Cell(entry.From, 30) << entry.Subject << '\n';
}

void THeadlessRun::PrintErased(const QString &accountName,
                               const QList<const TMailItem *> &entries)
{
  for (const TMailItem *entry : entries) {
    if (m_json) {
      QByteArray line;
      TJsonLine(line)
          .Text(QLatin1StringView("mailbox"), accountName)
          .Text(QLatin1StringView("kind"), QStringLiteral("erased"))
          .Number(QLatin1StringView("msgnum"), entry->MsgNum)
          .Text(QLatin1StringView("uidl"), entry->UIDL)
          .Text(QLatin1StringView("from"), entry->From)
          .Text(QLatin1StringView("subject"), entry->Subject)
          .Finish();
      Write(line);
    } else {
      m_out << "Erased: " << Cell(accountName, 16) << Cell(entry->UIDL, 20) << entry->Subject
            << '\n';
    }
  }
}

int RunHeadless(const QStringList &arguments)
{
  // Standard output by its descriptor, without the C library's buffer: the stream keeps its
  // own, and a check's list goes out in large pieces rather than in thousands of small ones.
  QFile standardOutput;
  QTextStream out(stdout);
  if (standardOutput.open(STDOUT_FILENO, QIODevice::WriteOnly | QIODevice::Unbuffered,
                          QFileDevice::DontCloseHandle))
    out.setDevice(&standardOutput);
  QTextStream err(stderr);
  THeadlessRun run(out, err);
  run.SetProcessEndsWithRun(true);
  const int exitCode = run.Run(arguments);
  out.flush();
  err.flush();
  return exitCode;
}
