#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>

// A private Dovecot POP3 server for tests: its own folder, config, users file, maildirs and
// self-signed certificate, listening on 127.0.0.1 on two free ports (plain with STLS, and
// implicit TLS). It never touches a system Dovecot. Dovecot runs its mail processes as the
// "mail" user, so starting needs root; Unavailable() says why a test must skip.
class DovecotServer
{
public:
  DovecotServer();
  ~DovecotServer();
  DovecotServer(const DovecotServer &) = delete;
  DovecotServer &operator=(const DovecotServer &) = delete;

  // Empty when a server can be started here; otherwise the reason to skip.
  static QString Unavailable();
  // A started server for a test suite, with the users and messages prepare adds before the
  // start; null, with the reason in skipReason, when there can be none here.
  static std::unique_ptr<DovecotServer>
  StartForSuite(const std::function<void(DovecotServer &)> &prepare, QString &skipReason);

  // Users and messages may be added before or after Start.
  void AddUser(const QString &user, const QString &password);
  // Stores the message (LF or CR LF line ends) in the user's maildir as already delivered.
  void AddMessage(const QString &user, const QByteArray &message);

  // Logins with an OAuth2 access token (XOAUTH2, OAUTHBEARER) besides the passwords, the
  // tokens checked with the authorization server at this base URL (its /tokeninfo and
  // /introspect). Before Start.
  void AcceptOAuth2(const QString &authorizationServer);

  bool Start(QString *error = nullptr);
  void Stop();
  bool Running() const { return m_running; }

  quint16 Port() const { return m_port; }
  quint16 TlsPort() const { return m_tlsPort; }
  QString Folder() const;
  QString CertificatePath() const;
  // SHA-256 of the server certificate: upper-case hex, no separators.
  QString Fingerprint() const { return m_fingerprint; }
  QString LogText() const;

private:
  bool MakeCertificate(QString *error);
  void WriteConfig();
  bool WaitUntilListening();
  QString MailFolder(const QString &user) const;
  void GiveMailToMailUser();

  std::unique_ptr<QTemporaryDir> m_dir;
  quint16 m_port = 0;
  quint16 m_tlsPort = 0;
  QString m_fingerprint;
  bool m_running = false;
  int m_messageCounter = 0;
  QString m_oauth2Server;
};
