#include "cli/THeadlessRun.h"

#include "app/OAuth2Providers.h"
#include "app/ProgramFolders.h"
#include "app/TMailbox.h"
#include "engine/TOAuth2SignIn.h"
#include "engine/TPop3Client.h"
#include "engine/core/TCheckEngine.h"
#include "engine/core/TProgressModel.h"
#include "engine/core/TPrompt.h"
#include "message/HeaderParsing.h"
#include "message/TMailItem.h"
#include "message/TMessageLists.h"
#include "platform/Registry.h"

#include <QAbstractItemModel>
#include <QEventLoop>
#include <QFile>
#include <QStringEncoder>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

using TRole = TMessageLists::TRole;

// Texts from a server (a Subject, a From, an -ERR reply) go to a terminal: an escape sequence
// in them could move the cursor, retitle the window or rewrite what was printed before. Every
// C0 and C1 control, tab and line ends included (they would break the table's lines), shows as
// a replacement character.
QString ForTerminal(QString text)
{
  for (QChar &c : text) {
    const char16_t code = c.unicode();
    if (code < 0x20 || (code >= 0x7F && code <= 0x9F))
      c = QChar::ReplacementCharacter;
  }
  return text;
}

// The run was asked for on the command line: the erase question is already answered.
class TCommandLinePrompt : public TPrompt
{
public:
  explicit TCommandLinePrompt(QTextStream &err) : m_err(err) {}
  bool AskYesNo(const QString &, const QString &) override { return true; }
  void ShowNotice(const QString &, const QString &text) override
  {
    m_err << ForTerminal(text) << Qt::endl;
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

// One JSON object on one line, keys in the order they are added, in UTF-8. It is written into
// a buffer that the caller keeps from line to line, so that printing a long list allocates
// nothing per line once the buffer has grown to the longest one.
class TJsonLine
{
public:
  explicit TJsonLine(QByteArray &line) : m_line(line) { m_line.truncate(0); }

  // The UTF-8 of the text goes straight into the line. Only ASCII characters need escaping,
  // and no byte of a longer UTF-8 sequence is ASCII; a text that holds one (rare) is written
  // again with the escapes.
  TJsonLine &Text(const char *key, QStringView value)
  {
    Key(key, true);
    const qsizetype start = m_line.size();
    QStringEncoder utf8(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    m_line.resize(start + utf8.requiredSpace(value.size()));
    char *const end = utf8.appendToBuffer(m_line.data() + start, value);
    m_line.truncate(end - m_line.constData());
    if (AnyNeedsEscape(QByteArrayView(m_line).sliced(start))) {
      const QByteArray plain = m_line.sliced(start);
      m_line.truncate(start);
      AppendEscaped(plain);
    }
    m_line += '"';
    return *this;
  }
  TJsonLine &Text(const char *key, QByteArrayView utf8)
  {
    Key(key, true);
    AppendEscaped(utf8);
    m_line += '"';
    return *this;
  }
  TJsonLine &Number(const char *key, qint64 value)
  {
    Key(key);
    char digits[24];
    const auto written = std::to_chars(digits, digits + sizeof digits, value);
    m_line.append(digits, written.ptr - digits);
    return *this;
  }
  TJsonLine &Flag(const char *key, bool value)
  {
    Key(key);
    m_line += value ? "true" : "false";
    return *this;
  }
  TJsonLine &Null(const char *key)
  {
    Key(key);
    m_line += "null";
    return *this;
  }
  const QByteArray &Finish()
  {
    m_line += m_line.isEmpty() ? "{}\n" : "}\n";
    return m_line;
  }

private:
  // The separator, the key and its colon in one piece (and the opening quote of a text): a
  // line has a dozen keys, and each append has its cost.
  void Key(const char *key, bool text = false)
  {
    char piece[40];
    const size_t length = qMin(std::strlen(key), sizeof piece - 5);
    piece[0] = m_line.isEmpty() ? '{' : ',';
    piece[1] = '"';
    std::memcpy(piece + 2, key, length);
    piece[length + 2] = '"';
    piece[length + 3] = ':';
    piece[length + 4] = '"';
    m_line.append(piece, qsizetype(length + (text ? 5 : 4)));
  }
  static bool NeedsEscape(char c)
  {
    const auto code = static_cast<unsigned char>(c);
    return (code < 0x20) | (code == '"') | (code == '\\');
  }
  // Nearly every text has nothing to escape. A loop that reads every byte, with no early way
  // out, lets the compiler check many bytes at once.
  static bool AnyNeedsEscape(QByteArrayView utf8)
  {
    unsigned char any = 0;
    for (const char c : utf8)
      any |= static_cast<unsigned char>(NeedsEscape(c));
    return any != 0;
  }
  // The runs between characters to escape are copied as they are.
  void AppendEscaped(QByteArrayView utf8)
  {
    if (!AnyNeedsEscape(utf8)) {
      m_line.append(utf8);
      return;
    }
    const char *p = utf8.data();
    const char *const end = p + utf8.size();
    while (p < end) {
      const char *const run = p;
      while (p < end && !NeedsEscape(*p))
        ++p;
      m_line.append(run, p - run);
      if (p < end)
        AppendEscaped(*p++);
    }
  }
  void AppendEscaped(char c)
  {
    static constexpr char kHex[] = "0123456789abcdef";
    const auto code = static_cast<unsigned char>(c);
    switch (c) {
    case '"':
      m_line += "\\\"";
      return;
    case '\\':
      m_line += "\\\\";
      return;
    case '\n':
      m_line += "\\n";
      return;
    case '\r':
      m_line += "\\r";
      return;
    case '\t':
      m_line += "\\t";
      return;
    default:
      break;
    }
    m_line += "\\u00";
    m_line += kHex[code >> 4];
    m_line += kHex[code & 15];
  }

  QByteArray &m_line;
};

// "yyyy-MM-ddTHH:mm:ss" from the date and time fields alone: the time is local already, and
// building a local QDateTime for every message asks the time zone each time.
QString LocalTimeText(double days)
{
  QDate date;
  QTime time;
  DaysToDateAndTime(days, date, time);
  char text[32];
  const int length =
      std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", date.year(), date.month(),
                    date.day(), time.hour(), time.minute(), time.second());
  return QString::fromLatin1(text, qBound(0, length, int(sizeof text) - 1));
}

// A word as a POSIX shell reads it back unchanged.
QString ShellQuoted(const QString &word)
{
  const bool plain = !word.isEmpty() && std::all_of(word.begin(), word.end(), [](QChar c) {
    return c.isLetterOrNumber() || QStringLiteral("@%+=:,./_-").contains(c);
  });
  if (plain)
    return word;
  QString quoted = word;
  quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
  return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString Cell(const QString &text, int width)
{
  return ForTerminal(text.left(width).leftJustified(width)) + QLatin1Char(' ');
}

// A password file is a small regular file. Anything else (a device such as /dev/zero, a pipe
// with no writer, a huge file) would make the read never end or fill the memory.
constexpr qint64 kMaxPasswordFileBytes = 4096;

// The password is the file's first line; the line end is not part of it. False with the
// reason in error when the file cannot be used.
bool ReadPassword(const QString &path, QString &password, QString &error)
{
  // Opened without waiting (a FIFO would block the open itself), then checked on the open
  // descriptor, so the file checked is the file read.
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = QStringLiteral("cannot read the password file ") + path + QStringLiteral(": ") +
            QString::fromLocal8Bit(std::strerror(errno));
    return false;
  }
  struct stat info {
  };
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    error = QStringLiteral("the password file ") + path + QStringLiteral(" is not a regular file");
    return false;
  }
  QByteArray bytes(kMaxPasswordFileBytes + 1, Qt::Uninitialized);
  qsizetype size = 0;
  while (size < bytes.size()) {
    const ssize_t got = ::read(fd, bytes.data() + size, size_t(bytes.size() - size));
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0)
      break;
    size += got;
  }
  ::close(fd);
  if (size > kMaxPasswordFileBytes) {
    error = QStringLiteral("the password file ") + path +
            QStringLiteral(" is larger than %1 bytes").arg(kMaxPasswordFileBytes);
    return false;
  }
  bytes.truncate(size);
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

int THeadlessRun::Run(const QStringList &arguments)
{
  const THeadlessOptions options = ParseHeadlessArguments(arguments);
  if (!options.IsValid()) {
    m_err << "vantrel: " << options.Error << '\n' << UsageText() << Qt::flush;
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
  QString passwordError;
  if (!options.PasswordFile.isEmpty() &&
      !ReadPassword(options.PasswordFile, values.Pass, passwordError)) {
    m_err << "vantrel: " << passwordError << Qt::endl;
    return kExitBadArguments;
  }
  values.PassCommand = options.PasswordCommand.trimmed();
  values.Name = options.Name.trimmed();
  values.Host = options.Host;
  values.User = options.User;
  values.AuthType = options.Apop ? TMailbox::atAPOP : TMailbox::atBasic;
  values.UseSSL = options.Ssl;
  values.UseSTLS = options.StartTls;
  values.ServerPort = options.Port > 0 ? options.Port
                      : options.Ssl    ? TMailbox::SslPort
                                       : TMailbox::DefaultPort;
  values.TrustedFingerprint = options.Fingerprint;
  values.AutoCheck = true;
  if (!options.OAuth2Provider.isEmpty()) {
    values.OAuth2Provider = options.OAuth2Provider.toLower();
    values.OAuth2ClientId = options.ClientId.trimmed();
    values.OAuth2AuthorizationUrl = options.AuthorizationUrl;
    values.OAuth2TokenUrl = options.TokenUrl;
    values.OAuth2Scope = options.Scope;
    QString secretError;
    if (!options.ClientSecretFile.isEmpty() &&
        !ReadPassword(options.ClientSecretFile, values.OAuth2ClientSecret, secretError)) {
      m_err << "vantrel: " << secretError << Qt::endl;
      return kExitBadArguments;
    }
    // Signed in first: an account is stored only with the refresh token it needs.
    if (!SignIn(values))
      return kExitFailed;
  }

  TCheckEngine engine(ApplicationDataFolder(), TCheckEngine::TUse::Script);
  engine.SetPasswordStore(m_passwords);
  QString error;
  bool passwordInSettings = false;
  const QString name = engine.AddAccount(values, &error, &passwordInSettings);
  if (name.isEmpty()) {
    m_err << "vantrel: " << error << Qt::endl;
    return kExitFailed;
  }
  if (passwordInSettings && values.UsesOAuth2())
    m_err << "vantrel: no keyring answered: the sign-in's refresh token is stored in "
          << Registry::userFileName() << " in a reversible encoding" << Qt::endl;
  else if (passwordInSettings)
    m_err << "vantrel: no keyring answered: the password is stored in " << Registry::userFileName()
          << " in a reversible encoding; --password-command stores none" << Qt::endl;
  m_out << name << Qt::endl;
  return kExitOk;
}

// The sign-in runs in the user's browser, wherever that is: the address goes to the
// terminal, and the answer comes back to a port of this machine's loopback.
bool THeadlessRun::SignIn(TMailbox &values)
{
  TOAuth2SignIn signIn(values);
  QEventLoop loop;
  bool ok = false;
  QString failure;
  connect(&signIn, &TOAuth2SignIn::AuthorizationUrlReady, this, [this](const QUrl &url) {
    m_out << "Open this address in a browser and sign in; waiting for the answer:\n"
          << url.toString(QUrl::FullyEncoded) << Qt::endl;
  });
  connect(&signIn, &TOAuth2SignIn::Finished, &loop, [&](bool done, const QString &error) {
    ok = done;
    failure = error;
    loop.quit();
  });
  QString error;
  if (!signIn.Start(&error)) {
    m_err << "vantrel: " << error << Qt::endl;
    return false;
  }
  QTimer::singleShot(kSignInWaitMs, &loop, [&] {
    failure = QStringLiteral("no sign-in arrived within %1 minutes").arg(kSignInWaitMs / 60000);
    loop.quit();
  });
  loop.exec();
  if (!ok) {
    m_err << "vantrel: " << failure << Qt::endl;
    return false;
  }
  values.RefreshToken = signIn.RefreshToken();
  return true;
}

// --- checking ---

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

bool THeadlessRun::ReportSessions(TCheckEngine &engine, const QStringList &only)
{
  const QAbstractItemModel &progress = *engine.ProgressModel();
  bool allGood = true;
  for (int row = 0; row < progress.rowCount(); ++row) {
    const QString mailbox = progress.index(row, TProgressModel::colMailbox).data().toString();
    if (!only.isEmpty() && !only.contains(mailbox))
      continue;
    const QModelIndex status = progress.index(row, TProgressModel::colStatus);
    m_err << ForTerminal(mailbox) << ": " << ForTerminal(status.data().toString()) << Qt::endl;
    if (status.data(TProgressModel::FailedRole).toBool())
      allGood = false;
    const QString fingerprint = status.data(TProgressModel::CertificateFingerprintRole).toString();
    if (!fingerprint.isEmpty())
      ReportCertificate(mailbox, status.data(TProgressModel::CertificateReasonRole).toString(),
                        fingerprint);
  }
  return allGood;
}

// The user decides whether the certificate is the server's own; this says how to tell the
// program so.
void THeadlessRun::ReportCertificate(const QString &mailbox, const QString &reason,
                                     const QString &fingerprint)
{
  m_err << "  the server's certificate could not be verified: " << reason << '\n'
        << "  its SHA-256 fingerprint: " << TPop3Client::ReadableFingerprint(fingerprint) << '\n'
        << "  if that is your server's certificate, trust it for this mailbox by running again "
           "with:\n"
        << "    vantrel --check --mailbox " << ShellQuoted(mailbox) << " --trust-fingerprint "
        << fingerprint << Qt::endl;
}

int THeadlessRun::Check(const THeadlessOptions &options)
{
  m_json = options.Json;
  TCheckEngine engine(ApplicationDataFolder(), TCheckEngine::TUse::Script);
  TCommandLinePrompt prompt(m_err);
  engine.SetPrompt(&prompt);
  engine.SetPasswordStore(m_passwords);
  engine.SetSilenceLimitMs(m_silenceMs);
  // The run prints each entry once and shows no message: the JSON lines hold the previews,
  // the table not even those.
  engine.SetTextKeeping(m_json ? TTextKeeping::PreviewOnly : TTextKeeping::None);
  if (!engine.Start()) {
    m_err << "vantrel: " << engine.StartError() << Qt::endl;
    return kExitFailed;
  }
  QString unknown;
  if (!engine.CheckOnly(options.MailboxNames, &unknown)) {
    m_err << "vantrel: no mailbox named " << ForTerminal(unknown) << Qt::endl;
    return kExitBadArguments;
  }
  QString error;
  if (!options.Fingerprint.isEmpty() &&
      !engine.StoreTrustedFingerprint(options.MailboxNames.first(), options.Fingerprint, &error)) {
    m_err << "vantrel: " << error << Qt::endl;
    return kExitFailed;
  }
  if (engine.AccountNames().isEmpty()) {
    m_err << "vantrel: no mailbox is set up; add one with --add-mailbox" << Qt::endl;
    return kExitFailed;
  }
  engine.CheckAll();
  WaitUntilIdle(engine);
  PrintList(*qobject_cast<const TMessageLists *>(engine.MessageModel()));
  m_out.flush();
  // A damaged tables file was replaced: the notice went to stderr, the run fails.
  bool allGood = ReportSessions(engine) && engine.StartWarning().isEmpty();
  if (options.EraseMarked)
    allGood = Erase(engine) == kExitOk && allGood;
  m_out.flush();
  return allGood ? kExitOk : kExitFailed;
}

int THeadlessRun::Erase(TCheckEngine &engine)
{
  if (engine.MarkedCount() <= 0) {
    m_err << "vantrel: no message is marked for deletion" << Qt::endl;
    return kExitOk;
  }
  // The mailboxes with marked messages: an erase that worked leaves none of them marked.
  const QAbstractItemModel &messages = *engine.MessageModel();
  const auto markedMailboxes = [&messages] {
    QStringList names;
    for (int row = 0; row < messages.rowCount(); ++row) {
      const QModelIndex entry = messages.index(row, 0);
      const QString mailbox = entry.data(TRole::MailboxRole).toString();
      if (entry.data(TRole::MarkedRole).toBool() && !names.contains(mailbox))
        names.append(mailbox);
    }
    return names;
  };
  const QStringList erasing = markedMailboxes();
  const auto connection =
      connect(&engine, &TCheckEngine::MessagesErased, this, &THeadlessRun::PrintErased);
  engine.EraseMarked();
  WaitUntilIdle(engine);
  disconnect(connection);
  const bool allGood = ReportSessions(engine, erasing);
  return allGood && markedMailboxes().isEmpty() ? kExitOk : kExitFailed;
}

// --- output ---

void THeadlessRun::PrintList(const TMessageLists &messages)
{
  m_out.flush();
  if (!m_json)
    m_out << Cell(QStringLiteral("Mailbox"), 16) << Cell(QStringLiteral("#"), 6)
          << Cell(QStringLiteral("Kind"), 9) << Cell(QStringLiteral("Mark"), 4)
          << Cell(QStringLiteral("Size"), 10) << Cell(QStringLiteral("Time"), 19)
          << Cell(QStringLiteral("From"), 30) << QStringLiteral("Subject") << '\n';
  // The JSON lines read the entries themselves: a value per field through the model's roles
  // would box every one of them in a QVariant and copy it out again.
  for (int row = 0; row < messages.rowCount(); ++row) {
    if (m_json)
      PrintJsonLine(*messages.ShownMessages.Items(row));
    else
      PrintTableLine(messages.index(row, 0));
  }
}

void THeadlessRun::PrintJsonLine(const TMailItem &entry)
{
  TJsonLine line(m_jsonLine);
  if (entry.IsViewedLine()) {
    Write(line.Text("mailbox", entry.MailboxName)
              .Text("kind", QByteArrayView("viewed"))
              .Number("count", entry.HiddenCount)
              .Finish());
    return;
  }
  line.Text("mailbox", entry.MailboxName)
      .Number("msgnum", entry.MsgNum)
      .Text("uidl", entry.UIDL)
      .Number("size", entry.Size);
  if (entry.Time == 0)
    line.Null("time");
  else
    line.Text("time", LocalTimeText(entry.Time));
  Write(line.Text("from", entry.From)
            .Text("address", entry.Address)
            .Text("to", entry.ToList)
            .Text("subject", entry.Subject)
            .Text("kind", KindText(entry.Kind))
            .Flag("mark", entry.Mark == markDelete)
            .Text("note", entry.Note)
            .Text("preview", QByteArrayView(entry.PreviewUtf8()))
            .Finish());
}

void THeadlessRun::PrintTableLine(const QModelIndex &row)
{
  const QString mailbox = row.data(TRole::MailboxRole).toString();
  if (row.data(TRole::ViewedLineRole).toBool()) {
    m_out << Cell(mailbox, 16) << ForTerminal(row.data(Qt::DisplayRole).toString()) << '\n';
    return;
  }
  const double time = row.data(TRole::TimeRole).toDouble();
  m_out << Cell(mailbox, 16) << Cell(row.data(TRole::MsgNumRole).toString(), 6)
        << Cell(KindText(row.data(TRole::KindRole).toInt()), 9)
        << Cell(row.data(TRole::MarkedRole).toBool() ? QStringLiteral("D") : QString(), 4)
        << Cell(row.data(TRole::SizeRole).toString(), 10)
        << Cell(time == 0 ? QString() : LocalTimeText(time).replace(QLatin1Char('T'), ' '), 19)
        << Cell(row.data(TRole::FromRole).toString(), 30)
        << ForTerminal(row.data(TRole::SubjectRole).toString()) << '\n';
}

void THeadlessRun::PrintErased(const QString &accountName, const QList<TErasedMessage> &messages)
{
  for (const TErasedMessage &message : messages) {
    if (m_json)
      Write(TJsonLine(m_jsonLine)
                .Text("mailbox", accountName)
                .Text("kind", QStringLiteral("erased"))
                .Number("msgnum", message.MsgNum)
                .Text("uidl", message.UIDL)
                .Text("from", message.From)
                .Text("subject", message.Subject)
                .Finish());
    else
      m_out << "Erased: " << Cell(accountName, 16) << Cell(message.UIDL, 20)
            << ForTerminal(message.Subject) << '\n';
  }
}

// UTF-8 text straight to the output's device (its own buffer gathers the lines); the stream
// holds nothing then, as the JSON output writes only here.
void THeadlessRun::Write(const QByteArray &text)
{
  if (QIODevice *device = m_out.device())
    device->write(text);
  else
    m_out << QString::fromUtf8(text);
}

int RunHeadless(const QStringList &arguments)
{
  // Standard output by its descriptor: the stream keeps its own buffer, and a check's list
  // goes out in pieces of that size rather than line by line.
  QFile standardOutput;
  QTextStream out(stdout);
  if (standardOutput.open(STDOUT_FILENO, QIODevice::WriteOnly, QFileDevice::DontCloseHandle))
    out.setDevice(&standardOutput);
  QTextStream err(stderr);
  THeadlessRun run(out, err);
  const int exitCode = run.Run(arguments);
  out.flush();
  err.flush();
  return exitCode;
}
