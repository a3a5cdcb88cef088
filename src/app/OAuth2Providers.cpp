/*
 * Supplies the endpoints an account signs in with and judges whether its settings suffice. The
 * account's stored provider name is matched against a fixed table; without a match, the addresses
 * and scope stored with the account are used. MissingValue goes through the same lookup before it
 * tests the addresses, so it judges the endpoints that For hands out.
 */
#include "app/OAuth2Providers.h"

#include "app/TMailbox.h"

#include <QUrl>

namespace OAuth2Providers
{
const QList<TOAuth2Endpoints> &Presets()
{
  static const QList<TOAuth2Endpoints> presets = {
      {QStringLiteral("microsoft"), QStringLiteral("Microsoft (Outlook.com, Microsoft 365)"),
       QStringLiteral("https://login.microsoftonline.com/common/oauth2/v2.0/authorize"),
       QStringLiteral("https://login.microsoftonline.com/common/oauth2/v2.0/token"),
       QStringLiteral("https://outlook.office.com/POP.AccessAsUser.All offline_access"), true},
      {QStringLiteral("google"), QStringLiteral("Google (Gmail)"),
       QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth"),
       QStringLiteral("https://oauth2.googleapis.com/token"),
       QStringLiteral("https://mail.google.com/"), false},
  };
  return presets;
}

// The pointer leads into the static list of Presets, so it stays valid after the call and must not
// be deleted.
const TOAuth2Endpoints *FindPreset(const QString &provider)
{
  for (const TOAuth2Endpoints &preset : Presets())
    if (preset.Provider.compare(provider, Qt::CaseInsensitive) == 0)
      return &preset;
  return nullptr;
}

bool IsKnown(const QString &provider)
{
  return FindPreset(provider) != nullptr || provider.compare(Custom, Qt::CaseInsensitive) == 0;
}

TOAuth2Endpoints For(const TMailbox &account)
{
  if (const TOAuth2Endpoints *preset = FindPreset(account.OAuth2Provider))
    return *preset;
  // An unknown name ends up here as well as "custom", which is why MissingValue calls IsKnown
  // first.
  return {Custom,
          QStringLiteral("Other provider"),
          account.OAuth2AuthorizationUrl,
          account.OAuth2TokenUrl,
          account.OAuth2Scope,
          false};
}

QString MissingValue(const TMailbox &account)
{
  if (!IsKnown(account.OAuth2Provider))
    return QStringLiteral("Unknown OAuth2 provider \"%1\"").arg(account.OAuth2Provider);
  if (account.OAuth2ClientId.trimmed().isEmpty())
    return QStringLiteral("The OAuth2 sign-in needs the client ID registered with the provider");
  const TOAuth2Endpoints endpoints = For(account);
  for (const QString &url : {endpoints.AuthorizationUrl, endpoints.TokenUrl}) {
    // Strict parsing rejects an address with a blank inside instead of repairing it; blanks at the
    // ends are trimmed before.
    const QUrl parsed(url.trimmed(), QUrl::StrictMode);
    if (!parsed.isValid() || !parsed.scheme().startsWith(QLatin1String("http")) ||
        parsed.host().isEmpty())
      return QStringLiteral("The OAuth2 sign-in needs an authorization URL and a token URL "
                            "(http or https)");
  }
  return {};
}
} // namespace OAuth2Providers
