/*
 * Runs a real Dovecot out of a temporary folder that holds its config, users file, mail, log and
 * certificate. Start makes the certificate if there is none, picks two ports, writes the config
 * from a template, launches the daemon and polls until it answers; Stop ends it and waits for its
 * pid file to go. Users and messages are plain files in that folder, so AddUser has to create a
 * user's maildir before AddMessage can write into it. The OAuth2 setting and the ports reach
 * Dovecot only through the config written by Start.
 */
#include "DovecotServer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <unistd.h>

namespace
{
// Applies to each wait separately (a command, the first connection, the shutdown), so a whole
// start can take longer.
constexpr int kStartTimeoutMs = 30000;

// Binding to port 0 makes the system choose an unused port. The probe closes on return, which
// leaves the number for Dovecot to bind.
quint16 FreePort()
{
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  return probe.serverPort();
}

// Waits for the program to end and succeeds only on exit code 0. This suits the daemon too,
// because the dovecot command returns once its master is in the background. Merged channels put
// stderr into the error text; error may be null.
bool Run(const QString &program, const QStringList &arguments, QString *error)
{
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(program, arguments);
  if (!process.waitForFinished(kStartTimeoutMs) || process.exitStatus() != QProcess::NormalExit ||
      process.exitCode() != 0) {
    if (error)
      *error = program + QStringLiteral(" failed: ") + QString::fromLocal8Bit(process.readAll());
    return false;
  }
  return true;
}

void WriteFile(const QString &path, const QByteArray &content)
{
  QFile file(path);
  if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
    file.write(content);
}

// WriteConfig fills in the upper-case placeholders, while %u and %08Xu%08Xv are Dovecot's own
// variables and must stay. %MECHANISMS% touches "apop", so its text starts with a space;
// %OAUTH2PASSDB% touches "passdb", so its text ends with a line break. Passwords are kept as PLAIN
// because APOP needs the clear text to compute its digest.
const char *const kConfig = R"(instance_name = vantrel-test-%PORT%
base_dir = %DIR%/run
state_dir = %DIR%/state
protocols = pop3
listen = 127.0.0.1
log_path = %DIR%/dovecot.log
ssl = yes
ssl_cert = <%DIR%/server.crt
ssl_key = <%DIR%/server.key
disable_plaintext_auth = no
auth_mechanisms = plain login apop%MECHANISMS%
%OAUTH2PASSDB%passdb {
  driver = passwd-file
  args = scheme=PLAIN username_format=%u %DIR%/users
}
userdb {
  driver = passwd-file
  args = username_format=%u %DIR%/users
  default_fields = uid=mail gid=mail home=%DIR%/mail/%u
}
first_valid_uid = 8
first_valid_gid = 8
mail_location = maildir:%DIR%/mail/%u/Maildir
service pop3-login {
  inet_listener pop3 {
    port = %PORT%
  }
  inet_listener pop3s {
    port = %TLSPORT%
    ssl = yes
  }
}
protocol pop3 {
  pop3_uidl_format = %08Xu%08Xv
}
)";
} // namespace

DovecotServer::DovecotServer()
    : m_dir(std::make_unique<QTemporaryDir>(QDir::tempPath() + "/vantrel-dovecot-XXXXXX"))
{
  // The mail processes run as "mail" and must reach their maildirs.
  QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                           QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                           QFile::ExeOther);
  QDir(m_dir->path()).mkpath("mail");
  // Both passdb and userdb name this file, so it exists even when no user is added.
  WriteFile(m_dir->path() + "/users", QByteArray());
}

DovecotServer::~DovecotServer()
{
  // Runs before m_dir is destroyed, so the daemon is told to stop before its folder is deleted.
  Stop();
}

QString DovecotServer::Unavailable()
{
  if (QStandardPaths::findExecutable("dovecot", {"/usr/sbin", "/usr/local/sbin"}).isEmpty())
    return QStringLiteral("Dovecot is not installed (package dovecot-pop3d)");
  if (QStandardPaths::findExecutable("openssl").isEmpty())
    return QStringLiteral("openssl is not installed");
  if (::geteuid() != 0)
    return QStringLiteral("Dovecot tests need root (the mail processes run as \"mail\")");
  return QString();
}

QString DovecotServer::Folder() const
{
  return m_dir->path();
}

QString DovecotServer::CertificatePath() const
{
  return Folder() + "/server.crt";
}

QString DovecotServer::LogText() const
{
  QFile file(Folder() + "/dovecot.log");
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QString DovecotServer::MailFolder(const QString &user) const
{
  return Folder() + "/mail/" + user + "/Maildir";
}

// Appends one passwd-file line, such as "ann:{PLAIN}pw::::::". The empty fields leave uid, gid and
// home to default_fields in the config. Colons separate the fields, so neither argument may
// contain one.
void DovecotServer::AddUser(const QString &user, const QString &password)
{
  QFile file(Folder() + "/users");
  if (file.open(QIODevice::Append))
    file.write((user + ":{PLAIN}" + password + "::::::\n").toUtf8());
  for (const char *sub : {"cur", "new", "tmp"})
    QDir().mkpath(MailFolder(user) + "/" + sub);
  GiveMailToMailUser();
}

// The file is stored with LF, and its name carries the size on disk (S) and the size with CR LF
// line ends (W). "a\r\nb\r\n" becomes 4 bytes with 2 line feeds, so the first message is named
// "1700000001.M1P1.vantrel,S=4,W=6:2,". The counter keeps names unique across users; nothing after
// "2," means no flags, so the message is unseen.
void DovecotServer::AddMessage(const QString &user, const QByteArray &message)
{
  QByteArray text = message;
  text.replace("\r\n", "\n");
  const qsizetype virtualSize = text.size() + text.count('\n');
  ++m_messageCounter;
  const QString name = QStringLiteral("%1.M%2P1.vantrel,S=%3,W=%4:2,")
                           .arg(1700000000 + m_messageCounter)
                           .arg(m_messageCounter)
                           .arg(text.size())
                           .arg(virtualSize);
  WriteFile(MailFolder(user) + "/cur/" + name, text);
  GiveMailToMailUser();
}

// Files made here belong to root, so this follows every change to the mail folder. A failure is
// not reported.
void DovecotServer::GiveMailToMailUser()
{
  Run("chown", {"-R", "mail:mail", Folder() + "/mail"}, nullptr);
}

bool DovecotServer::MakeCertificate(QString *error)
{
  if (!Run("openssl",
           {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-sha256", "-days", "30", "-keyout",
            Folder() + "/server.key", "-out", CertificatePath(), "-subj", "/CN=localhost",
            "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1"},
           error))
    return false;
  const QList<QSslCertificate> certificates = QSslCertificate::fromPath(CertificatePath());
  if (certificates.isEmpty()) {
    if (error)
      *error = QStringLiteral("the test certificate could not be read");
    return false;
  }
  m_fingerprint = QString::fromLatin1(
      certificates.first().digest(QCryptographicHash::Sha256).toHex().toUpper());
  return true;
}

// Needs both ports set. Replacing %PORT% leaves %TLSPORT% alone, since the match includes the
// leading percent sign. %DIR% is already replaced when the OAuth2 block goes in, so that block
// spells out Folder(). Its mechanisms line keeps password logins with the passwd-file passdb.
void DovecotServer::WriteConfig()
{
  QString config = QString::fromLatin1(kConfig);
  config.replace("%DIR%", Folder());
  config.replace("%PORT%", QString::number(m_port));
  config.replace("%TLSPORT%", QString::number(m_tlsPort));
  config.replace("%MECHANISMS%", m_oauth2Server.isEmpty() ? "" : " xoauth2 oauthbearer");
  config.replace(
      "%OAUTH2PASSDB%",
      m_oauth2Server.isEmpty()
          ? QString()
          : "passdb {\n  driver = oauth2\n  mechanisms = xoauth2 oauthbearer\n  args = " +
                Folder() + "/oauth2.conf.ext\n}\n");
  if (!m_oauth2Server.isEmpty())
    WriteFile(Folder() + "/oauth2.conf.ext",
              ("tokeninfo_url = " + m_oauth2Server + "/tokeninfo?access_token=\n" +
               "introspection_url = " + m_oauth2Server + "/introspect\n" +
               "introspection_mode = post\nforce_introspection = yes\n" +
               "username_attribute = username\nactive_attribute = active\nactive_value = true\n")
                  .toUtf8());
  WriteFile(Folder() + "/dovecot.conf", config.toUtf8());
}

// Tries the TLS port until a connection succeeds; qWaitFor handles events between tries.
bool DovecotServer::WaitUntilListening()
{
  return QTest::qWaitFor(
      [this] {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, m_tlsPort);
        const bool up = probe.waitForConnected(1000);
        probe.abort();
        return up;
      },
      kStartTimeoutMs);
}

void DovecotServer::AcceptOAuth2(const QString &authorizationServer)
{
  m_oauth2Server = authorizationServer;
}

bool DovecotServer::Start(QString *error)
{
  // A second call while running changes nothing. A start after Stop keeps users, mail and
  // certificate but picks new ports, so callers read Port and TlsPort afterwards.
  if (m_running)
    return true;
  if (const QString reason = Unavailable(); !reason.isEmpty()) {
    if (error)
      *error = reason;
    return false;
  }
  if (!QFile::exists(CertificatePath()) && !MakeCertificate(error))
    return false;
  m_port = FreePort();
  m_tlsPort = FreePort();
  // Two separate probes can be given the same number.
  while (m_tlsPort == m_port)
    m_tlsPort = FreePort();
  WriteConfig();
  if (!Run("dovecot", {"-c", Folder() + "/dovecot.conf"}, error))
    return false;
  // Set before the wait, because Stop does nothing unless this is true and a failed wait must
  // still end the daemon.
  m_running = true;
  if (!WaitUntilListening()) {
    if (error)
      *error = QStringLiteral("Dovecot did not start listening: ") + LogText();
    Stop();
    return false;
  }
  return true;
}

void DovecotServer::Stop()
{
  if (!m_running)
    return;
  m_running = false;
  Run("dovecot", {"-c", Folder() + "/dovecot.conf", "stop"}, nullptr);
  // The master removes its pid file when it has finished; the folder goes only after that.
  const QString pidFile = Folder() + "/run/master.pid";
  (void)QTest::qWaitFor([&pidFile] { return !QFile::exists(pidFile); }, kStartTimeoutMs);
}

// prepare is not called when the server is unavailable. After a failed start the server and its
// folder are gone on return, so skipReason carries the error text. It is empty on success.
std::unique_ptr<DovecotServer>
DovecotServer::StartForSuite(const std::function<void(DovecotServer &)> &prepare,
                             QString &skipReason)
{
  skipReason = Unavailable();
  if (!skipReason.isEmpty())
    return nullptr;
  auto server = std::make_unique<DovecotServer>();
  prepare(*server);
  QString error;
  if (!server->Start(&error)) {
    skipReason = QStringLiteral("Dovecot did not start: ") + error;
    return nullptr;
  }
  return server;
}
