#include "app/PasswordStore.h"
#include "engine/core/TCheckEngine.h"
#include "platform/LogPage.h"
#include "platform/Registry.h"

#include <algorithm>

namespace
{
// The settings group of the account with that identity; empty when it is not stored.
QString StoredGroup(const Registry &registry, const QString &guid)
{
  const qint64 count = registry.readNumber(QStringLiteral("Mailboxes"));
  for (qint64 n = 1; n <= count; ++n)
    if (registry.readString(QStringLiteral("%1/GUID").arg(n)) == guid)
      return QString::number(n);
  return {};
}
} // namespace

TOAuth2Tokens &TCheckEngine::AccessTokens()
{
  if (!m_accessTokens) {
    m_accessTokens = std::make_unique<TOAuth2Tokens>();
    connect(m_accessTokens.get(), &TOAuth2Tokens::RefreshTokenChanged, this,
            &TCheckEngine::SaveRefreshToken);
  }
  return *m_accessTokens;
}

std::optional<TMailbox> TCheckEngine::Account(const QString &accountName) const
{
  for (const auto &mailbox : Mailboxes)
    if (mailbox->Name == accountName)
      return *mailbox;
  return std::nullopt;
}

bool TCheckEngine::StoreSignIn(const QString &accountName, const QString &refreshToken,
                               const QString &accessToken, const QDateTime &expiry, QString *error)
{
  const auto account = std::find_if(Mailboxes.begin(), Mailboxes.end(), [&](const auto &mailbox) {
    return mailbox->Name == accountName;
  });
  if (account == Mailboxes.end()) {
    if (error)
      *error = QStringLiteral("no mailbox named ") + accountName;
    return false;
  }
  const QString guid = (*account)->GUID;
  AccessTokens().Remember(guid, accessToken, expiry, refreshToken);
  return SaveRefreshTokenTo(guid, refreshToken, error);
}

void TCheckEngine::SaveRefreshToken(const QString &guid, const QString &refreshToken)
{
  QString error;
  if (!SaveRefreshTokenTo(guid, refreshToken, &error))
    LogLine(QStringLiteral("- The new OAuth2 refresh token could not be stored: ") + error);
}

// Only this value of this account is written: the rest of the stored accounts may have
// changed since they were loaded. The keyring takes it where one answers; otherwise it goes
// into the settings, lightly encoded, as a password would.
bool TCheckEngine::SaveRefreshTokenTo(const QString &guid, const QString &refreshToken,
                                      QString *error)
{
  for (const auto &mailbox : Mailboxes)
    if (mailbox->GUID == guid)
      mailbox->RefreshToken = refreshToken;
  TMailbox key;
  key.GUID = guid;
  Registry registry;
  const QString group = StoredGroup(registry, guid);
  const bool inKeyring =
      Passwords().write(key.RefreshTokenKey(), refreshToken) == PasswordStore::Outcome::Done;
  if (group.isEmpty())
    return true; // not stored yet: saving the account stores it
  const QString value = group + QStringLiteral("/OAuth2Token");
  if (inKeyring)
    registry.remove(value);
  else
    registry.writeString(value, TMailbox::EncodePassword(refreshToken.toUtf8()));
  if (registry.sync())
    return true;
  if (error)
    *error = registry.writeErrorText();
  return false;
}
