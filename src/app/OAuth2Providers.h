#pragma once

#include <QList>
#include <QString>

class TMailbox;

// Where an account signs in with OAuth2: a provider's endpoints and the scope that grants
// POP3 access. The presets carry no client ID: each user registers or names their own.
struct TOAuth2Endpoints {
  QString Provider; // the preset's name, or "custom"
  QString Caption;  // shown in the mailbox dialog
  QString AuthorizationUrl;
  QString TokenUrl;
  QString Scope;
  // The provider's POP3 server wants "AUTH XOAUTH2" alone and the token after its "+ ".
  bool AuthTwoStep = false;
};

namespace OAuth2Providers
{
inline const QString Custom = QStringLiteral("custom");

// The presets, in the order the dialog lists them.
const QList<TOAuth2Endpoints> &Presets();
// The preset of that name (case ignored); null for "custom" and unknown names.
const TOAuth2Endpoints *FindPreset(const QString &provider);
// Whether the name is a preset's or "custom".
bool IsKnown(const QString &provider);
// The account's endpoints: its preset's, or the values stored with a custom account.
TOAuth2Endpoints For(const TMailbox &account);
// What keeps the account from signing in (no client ID, no URL), empty when nothing does.
QString MissingValue(const TMailbox &account);
} // namespace OAuth2Providers
