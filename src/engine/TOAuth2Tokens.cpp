/*
 * Hands out access tokens per account, keyed by GUID, and renews them with the refresh token when
 * needed. AccessToken queues the callback, then either posts the known token or lets Renew send a
 * request whose reply Renewed turns into an answer. Every outcome goes through Answer, which
 * empties the account's waiting list. The Renewing flag keeps an account to one request at a time
 * and protects its entry until the reply is in.
 */
#include "engine/TOAuth2Tokens.h"

#include "app/OAuth2Providers.h"
#include "app/TMailbox.h"
#include "engine/TPostedCalls.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>

namespace
{
QString SignInAgainText(const QString &accountName, const QString &reason)
{
  return QStringLiteral("The OAuth2 sign-in of %1 has expired or was revoked (%2): sign in again "
                        "to go on checking this mailbox")
      .arg(accountName, reason);
}
} // namespace

QByteArray TOAuth2Tokens::FormBody(const QList<QPair<QString, QString>> &fields)
{
  // The replacement runs on the finished query, so a token "a+b" leaves as "a%2Bb" and does not
  // reach the provider as "a b".
  QUrlQuery form;
  form.setQueryItems(fields);
  // A form body reads "+" as a blank: the ones in a value (base64 tokens) are escaped.
  return form.query(QUrl::FullyEncoded).replace(QLatin1Char('+'), QStringLiteral("%2B")).toUtf8();
}

TOAuth2Tokens::TOAuth2Tokens(QObject *parent) : QObject(parent) {}

void TOAuth2Tokens::AccessToken(const TMailbox &account, bool renew, TDone done)
{
  // A first request creates an empty entry here; its refresh token then differs from the account's
  // and is filled in below. During a renewal the comparison is skipped, leaving the entry to
  // Renewed.
  TKnown &known = m_known[account.GUID];
  // A new sign-in replaced the refresh token: what was known came from the old one.
  if (known.RefreshToken != account.RefreshToken && !known.Renewing) {
    known.AccessToken.clear();
    known.RefreshToken = account.RefreshToken;
  }
  // Queued before the Renewing test, so a caller that arrives during a renewal shares its answer:
  // three callers cause one request and get three callbacks.
  known.Waiting.push_back(std::move(done));
  if (known.Renewing)
    return;
  // The margin keeps a token from running out between being handed over and being used; one with
  // exactly kRenewMarginSeconds left is already renewed.
  const bool usable =
      !known.AccessToken.isEmpty() && !renew && Now().secsTo(known.Expiry) > kRenewMarginSeconds;
  if (!usable) {
    Renew(account, known);
    return;
  }
  const QString guid = account.GUID;
  const TAccessTokenAnswer answer{known.AccessToken, {}, false};
  // Answered from the event loop, as a renewal would be, so callers have one order of events.
  TPostedCalls::Post(this, [this, guid, answer] { Answer(guid, answer); });
}

void TOAuth2Tokens::Remember(const QString &guid, const QString &accessToken,
                             const QDateTime &expiry, const QString &refreshToken)
{
  // The refresh token is stored along with the access token because AccessToken compares it with
  // the account's: on a mismatch it would drop the token remembered here.
  TKnown &known = m_known[guid];
  known.AccessToken = accessToken;
  known.Expiry = expiry;
  known.RefreshToken = refreshToken;
}

void TOAuth2Tokens::Forget(const QString &guid)
{
  const auto found = m_known.find(guid);
  // An entry under renewal stays, since it holds the callbacks that the reply has to answer.
  if (found != m_known.end() && !found->Renewing)
    m_known.erase(found);
}

void TOAuth2Tokens::Renew(const TMailbox &account, TKnown &known)
{
  // Dropped first, so that after a failed renewal the old token is not offered again.
  known.AccessToken.clear();
  const QString guid = account.GUID;
  const QString missing = OAuth2Providers::MissingValue(account);
  // Without these values a request is pointless. The answer is marked final, as trying again
  // cannot help until the account changes, and is posted so that the callback does not run inside
  // the caller's own call.
  if (!missing.isEmpty() || account.RefreshToken.isEmpty()) {
    const TAccessTokenAnswer answer{
        {},
        missing.isEmpty()
            ? QStringLiteral("%1 is not signed in with OAuth2 yet: sign in to check this mailbox")
                  .arg(account.Name)
            : missing,
        true};
    TPostedCalls::Post(this, [this, guid, answer] { Answer(guid, answer); });
    return;
  }
  known.Renewing = true;
  QList<QPair<QString, QString>> form = {
      {QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
      {QStringLiteral("refresh_token"), account.RefreshToken},
      {QStringLiteral("client_id"), account.OAuth2ClientId.trimmed()}};
  // An account without a secret sends no such field at all, rather than an empty one.
  if (!account.OAuth2ClientSecret.isEmpty())
    form.append({QStringLiteral("client_secret"), account.OAuth2ClientSecret});
  QNetworkRequest request(QUrl(OAuth2Providers::For(account).TokenUrl.trimmed()));
  request.setHeader(QNetworkRequest::ContentTypeHeader,
                    QByteArray("application/x-www-form-urlencoded"));
  request.setRawHeader("Accept", "application/json");
  // A provider that stays silent must still end in a finished reply: until then Renewing stays set
  // and later callers would only queue up.
  request.setTransferTimeout(kRequestTimeoutMs);
  QNetworkReply *reply = m_network.post(request, FormBody(form));
  // Copied, like the GUID, because the account reference may no longer be valid when the reply
  // arrives.
  const QString name = account.Name;
  connect(reply, &QNetworkReply::finished, this,
          [this, guid, name, reply] { Renewed(guid, name, reply); });
}

void TOAuth2Tokens::Renewed(const QString &guid, const QString &accountName, QNetworkReply *reply)
{
  // Deleted later, not now: this runs from the reply's own signal, and its error text may still be
  // read at the end.
  reply->deleteLater();
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  const QJsonObject body = QJsonDocument::fromJson(reply->readAll()).object();
  TKnown &known = m_known[guid];
  // Cleared before any callback runs, so that one asking for a token again can start a new
  // renewal.
  known.Renewing = false;
  const QString token = body.value(QStringLiteral("access_token")).toString();
  if (status == 200 && !token.isEmpty()) {
    const QJsonValue lifetime = body.value(QStringLiteral("expires_in"));
    // The lifetime may come as a number or as a string: "1800" and 1800 both give 1800 seconds. A
    // missing, unreadable or non-positive value counts as 3600.
    const qint64 seconds =
        lifetime.isString() ? lifetime.toString().toLongLong() : qint64(lifetime.toDouble(3600));
    known.AccessToken = token;
    known.Expiry = Now().addSecs(seconds > 0 ? seconds : 3600);
    const QString rotated = body.value(QStringLiteral("refresh_token")).toString();
    if (!rotated.isEmpty() && rotated != known.RefreshToken) {
      // Stored before the signal, so that an account updated with the new token matches this entry
      // at its next request and keeps the access token.
      known.RefreshToken = rotated;
      Q_EMIT RefreshTokenChanged(guid, rotated);
    }
    Answer(guid, {token, {}, false});
    return;
  }
  const QString error = body.value(QStringLiteral("error")).toString();
  // The provider's refusal of the grant itself (400/401 with an error code) is final; a
  // failure on the way (no network, the provider busy) may pass by the next check.
  if ((status == 400 || status == 401) && !error.isEmpty()) {
    const QString description = body.value(QStringLiteral("error_description")).toString();
    Answer(guid, {{},
                  SignInAgainText(accountName, description.isEmpty()
                                                   ? error
                                                   : error + QStringLiteral(": ") + description),
                  true});
    return;
  }
  // Status 0 means no HTTP answer came, so the network's own error text is used. A 400 without an
  // error code also ends here and is not final.
  Answer(guid, {{},
                QStringLiteral("Could not renew the OAuth2 access token of %1: %2")
                    .arg(accountName, status == 200 ? QStringLiteral("the answer holds no token")
                                      : status != 0 ? QStringLiteral("HTTP status %1").arg(status)
                                                    : reply->errorString()),
                false});
}

void TOAuth2Tokens::Answer(const QString &guid, const TAccessTokenAnswer &answer)
{
  const auto found = m_known.find(guid);
  if (found == m_known.end())
    return;
  // The list is taken out before the calls, because a callback may ask for a token again and so
  // add to Waiting or change m_known during the loop.
  std::vector<TDone> waiting = std::exchange(found->Waiting, {});
  for (const TDone &done : waiting)
    done(answer);
}
