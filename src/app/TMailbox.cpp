/*
 * Moves one mailbox account between memory and its settings group. Loading refuses a missing
 * group, then reads value by value, with fallbacks for the numbers. Saving writes what applies and
 * removes what does not, so that a changed login method or storage place leaves no old secret
 * behind. The password, the client secret and the refresh token share one encoding, which both
 * directions must keep in step.
 */
#include "app/TMailbox.h"

#include "platform/Registry.h"

#include <QUuid>

namespace
{
QString valuePath(const QString &subkey, const char *name)
{
  return subkey + QLatin1Char('/') + QLatin1String(name);
}

// Looks for the last path part among the parent's subkeys: "1" is sought at the root, "a/b" is
// sought as "b" under "a".
bool groupExists(const Registry &registry, const QString &subkey)
{
  const int slash = subkey.lastIndexOf(QLatin1Char('/'));
  const QString parent = slash < 0 ? QString() : subkey.left(slash);
  return registry.subkeys(parent).contains(subkey.mid(slash + 1));
}

// The fallback is returned whenever the read fails, whatever the read left in value.
qint64 numberOr(const Registry &registry, const QString &path, qint64 fallback)
{
  qint64 value = fallback;
  return registry.readNumber(path, value) ? value : fallback;
}
} // namespace

// When this returns false, no member has been touched. Otherwise the members are overwritten, so
// an object can be reused for another account. AuthType ends up as one of the two enum values,
// because a stored number other than atAPOP becomes atBasic.
bool TMailbox::LoadFromRegistry(const Registry &registry, const QString &subkey)
{
  if (!groupExists(registry, subkey))
    return false;
  Name = registry.readString(valuePath(subkey, "Name"));
  Host = registry.readString(valuePath(subkey, "Host"));
  User = registry.readString(valuePath(subkey, "User"));
  Pass = QString::fromUtf8(DecodePassword(registry.readString(valuePath(subkey, "Pass"))));
  // This program always writes both; an account that lacks them (edited by hand) gets the
  // values a new account starts with.
  AuthType =
      numberOr(registry, valuePath(subkey, "AuthType"), atBasic) == atAPOP ? atAPOP : atBasic;
  // A missing value means on, unlike the member's initial value of false.
  AutoCheck = numberOr(registry, valuePath(subkey, "AutoCheck"), 1) != 0;
  ServerPort = int(numberOr(registry, valuePath(subkey, "ServerPort"), DefaultPort));
  UseSSL = numberOr(registry, valuePath(subkey, "UseSSL"), 0) != 0;
  UseSTLS = numberOr(registry, valuePath(subkey, "UseSTLS"), 0) != 0;
  GUID = registry.readString(valuePath(subkey, "GUID"));
  TrustedFingerprint = registry.readString(valuePath(subkey, "TrustedFingerprint"));
  PassCommand = registry.readString(valuePath(subkey, "PassCommand"));
  // A command takes precedence over a stored password, so the leftover is not kept in memory
  // either.
  if (!PassCommand.isEmpty())
    Pass.clear();
  OAuth2Provider = registry.readString(valuePath(subkey, "OAuth2Provider"));
  OAuth2AuthorizationUrl = registry.readString(valuePath(subkey, "OAuth2AuthorizationUrl"));
  OAuth2TokenUrl = registry.readString(valuePath(subkey, "OAuth2TokenUrl"));
  OAuth2Scope = registry.readString(valuePath(subkey, "OAuth2Scope"));
  OAuth2ClientId = registry.readString(valuePath(subkey, "OAuth2ClientId"));
  OAuth2ClientSecret = QString::fromUtf8(
      DecodePassword(registry.readString(valuePath(subkey, "OAuth2ClientSecret"))));
  RefreshToken =
      QString::fromUtf8(DecodePassword(registry.readString(valuePath(subkey, "OAuth2Token"))));
  return true;
}

// Does nothing and reports nothing when the settings are not writable. The OAuth2 values come
// last, through SaveOAuth2, which follows the same passStorage choice for the refresh token.
void TMailbox::SaveToRegistry(Registry &registry, const QString &subkey,
                              PassStorage passStorage) const
{
  if (!registry.isWritable())
    return;
  registry.writeString(valuePath(subkey, "Name"), Name);
  registry.writeString(valuePath(subkey, "Host"), Host);
  registry.writeString(valuePath(subkey, "User"), User);
  // Both conditions are needed: with a keyring or a command in use, a "Pass" value from an earlier
  // save has to go.
  if (passStorage == PassStorage::Settings && PassCommand.isEmpty())
    registry.writeString(valuePath(subkey, "Pass"), EncodePassword(Pass.toUtf8()));
  else
    registry.remove(valuePath(subkey, "Pass"));
  registry.writeNumber(valuePath(subkey, "AuthType"), AuthType);
  registry.writeNumber(valuePath(subkey, "ServerPort"), ServerPort);
  registry.writeNumber(valuePath(subkey, "AutoCheck"), AutoCheck ? 1 : 0);
  registry.writeNumber(valuePath(subkey, "UseSSL"), UseSSL ? 1 : 0);
  registry.writeNumber(valuePath(subkey, "UseSTLS"), UseSTLS ? 1 : 0);
  registry.writeString(valuePath(subkey, "GUID"), GUID);
  registry.writeString(valuePath(subkey, "TrustedFingerprint"), TrustedFingerprint);
  if (PassCommand.isEmpty())
    registry.remove(valuePath(subkey, "PassCommand"));
  else
    registry.writeString(valuePath(subkey, "PassCommand"), PassCommand);
  SaveOAuth2(registry, subkey, passStorage);
}

// Accounts that log in with a password carry none of these values, so that their group
// reads exactly as before.
void TMailbox::SaveOAuth2(Registry &registry, const QString &subkey, PassStorage passStorage) const
{
  // An empty value is removed rather than stored as empty text. Testing UsesOAuth2() here too
  // clears the whole set once the provider is emptied, even if the other members still hold text.
  const auto put = [&](const char *name, const QString &value) {
    if (value.isEmpty() || !UsesOAuth2())
      registry.remove(valuePath(subkey, name));
    else
      registry.writeString(valuePath(subkey, name), value);
  };
  put("OAuth2Provider", OAuth2Provider);
  put("OAuth2AuthorizationUrl", OAuth2AuthorizationUrl);
  put("OAuth2TokenUrl", OAuth2TokenUrl);
  put("OAuth2Scope", OAuth2Scope);
  put("OAuth2ClientId", OAuth2ClientId);
  put("OAuth2ClientSecret", EncodePassword(OAuth2ClientSecret.toUtf8()));
  // With PassStorage::Elsewhere the empty string makes put remove a token stored by an earlier
  // save.
  put("OAuth2Token",
      passStorage == PassStorage::Settings ? EncodePassword(RefreshToken.toUtf8()) : QString());
}

QString TMailbox::NewGUID()
{
  return QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
}

// Works on bytes, so callers convert to UTF-8 first. The byte 0x70 has low half 0 and high half 7
// and becomes "AH"; an empty input gives an empty string.
QString TMailbox::EncodePassword(const QByteArray &clear)
{
  QString stored;
  stored.reserve(clear.size() * 2);
  for (const char c : clear) {
    const auto byte = static_cast<unsigned char>(c);
    stored.append(QChar(PassBase + (byte & 0x0F)));
    stored.append(QChar(PassBase + (byte >> 4)));
  }
  return stored;
}

// Reverses EncodePassword: "AH" gives 0 + 16 * 7 = 112, which is 0x70 again.
QByteArray TMailbox::DecodePassword(const QString &stored)
{
  QByteArray clear;
  qsizetype i = 0;
  // Characters below the base are line noise (a value edited by hand); a lone last character
  // cannot make a byte.
  while (stored.size() - i >= 2) {
    const int low = stored.at(i).unicode();
    if (low < PassBase) {
      // Skipping one character instead of a pair lets the next letter start a pair, so "-AH" still
      // decodes to 0x70.
      ++i;
      continue;
    }
    const int high = stored.at(i + 1).unicode();
    clear.append(char((low - PassBase + 16 * (high - PassBase)) & 0xFF));
    i += 2;
  }
  return clear;
}
