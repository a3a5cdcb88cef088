#pragma once

#include <QByteArray>
#include <QString>

class Registry;

// One POP3 mailbox account, a plain copyable value. The password is in the clear only in
// memory; where it is stored depends on whether a keyring answers (see PasswordStore), so
// saving lets the caller choose whether the encoded "Pass" value goes to the settings file.
class TMailbox
{
public:
  enum AuthTypes : int { atBasic = 0, atAPOP = 1 };
  static constexpr int DefaultPort = 110;
  static constexpr int SslPort = 995;

  // Where SaveToRegistry puts the password.
  enum class PassStorage {
    Settings, // the encoded "Pass" value (no keyring answers)
    Elsewhere // the keyring holds it: any "Pass" left by an earlier run is removed
  };

  QString Name;
  QString Host;
  QString User;
  QString Pass;
  int AuthType = atBasic;
  int ServerPort = DefaultPort;
  bool AutoCheck = false;
  bool UseSSL = false;
  bool UseSTLS = false;
  QString GUID;
  // SHA-256 of the one server certificate the user chose to trust for this account: hex,
  // upper case, no separators; empty when none.
  QString TrustedFingerprint;
  // A command whose first output line is the password, run at each check; when set, the
  // password is stored nowhere ("PassCommand").
  QString PassCommand;
  // OAuth2 sign-in in place of a password: the provider's preset name ("microsoft",
  // "google") or "custom"; empty for a password login. The preset gives the URLs and the
  // scope; a custom provider names its own. The client ID is always the user's.
  QString OAuth2Provider;
  QString OAuth2AuthorizationUrl;
  QString OAuth2TokenUrl;
  QString OAuth2Scope;
  QString OAuth2ClientId;
  QString OAuth2ClientSecret;
  // The refresh token of the sign-in: in the clear only in memory, stored where the password
  // would be (see PasswordStore), and under the same rules.
  QString RefreshToken;

  bool UsesOAuth2() const { return !OAuth2Provider.isEmpty(); }

  // Reads the account from the settings group subkey ("1", "2", ...). False when the group
  // does not exist; the group is never created by reading.
  bool LoadFromRegistry(const Registry &registry, const QString &subkey);
  void SaveToRegistry(Registry &registry, const QString &subkey,
                      PassStorage passStorage = PassStorage::Settings) const;

  // A new identity in the braced, upper-case 38-character form.
  static QString NewGUID();

  // The reversible, keyless encoding of the "Pass" value: two printable letters per byte,
  // the low half first. It only keeps the password from being read at a glance.
  static constexpr char PassBase = 'A';
  static QString EncodePassword(const QByteArray &clear);
  static QByteArray DecodePassword(const QString &stored);
  // The keyring key of the account's refresh token.
  QString RefreshTokenKey() const { return GUID + QStringLiteral("/OAuth2"); }

private:
  void SaveOAuth2(Registry &registry, const QString &subkey, PassStorage passStorage) const;
};
