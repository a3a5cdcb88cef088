#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPair>
#include <QString>

#include <functional>
#include <vector>

class TMailbox;
class QNetworkReply;

// What a session gets when it asks for an account's access token: the token, or why there
// is none. SignInNeeded: the refresh token is missing, expired or revoked, so only a new
// sign-in by the user helps; otherwise the failure may pass (network, provider down).
struct TAccessTokenAnswer {
  QString Token;
  QString Error;
  bool SignInNeeded = false;

  bool Ok() const { return !Token.isEmpty(); }
};

// The access tokens of the accounts that sign in with OAuth2, kept in memory only. A token
// is used until shortly before it expires and then renewed with the account's refresh
// token; a session that was refused with it asks for a renewed one. Requests for the same
// account while a renewal runs wait for that one.
class TOAuth2Tokens : public QObject
{
  Q_OBJECT
public:
  using TDone = std::function<void(const TAccessTokenAnswer &)>;
  // A token this close to its expiry is renewed before use: a check may take that long.
  static constexpr int kRenewMarginSeconds = 60;
  static constexpr int kRequestTimeoutMs = 30000;

  explicit TOAuth2Tokens(QObject *parent = nullptr);

  // Answers with the account's access token, at once when a usable one is known, otherwise
  // once the renewal finished (from the event loop). renew: the known one was refused.
  void AccessToken(const TMailbox &account, bool renew, TDone done);
  // Keeps the tokens a sign-in just obtained.
  void Remember(const QString &guid, const QString &accessToken, const QDateTime &expiry,
                const QString &refreshToken);
  void Forget(const QString &guid);

  // An application/x-www-form-urlencoded body of the fields.
  static QByteArray FormBody(const QList<QPair<QString, QString>> &fields);

  // The clock, replaceable by tests.
  std::function<QDateTime()> Now = [] { return QDateTime::currentDateTimeUtc(); };

Q_SIGNALS:
  // The provider issued a new refresh token for the account (it may replace it on every
  // renewal): the old one is void, so the new one must be stored.
  void RefreshTokenChanged(const QString &guid, const QString &refreshToken);

private:
  struct TKnown {
    QString AccessToken;
    QDateTime Expiry;
    QString RefreshToken; // the one the access token came from
    std::vector<TDone> Waiting;
    bool Renewing = false;
  };
  void Renew(const TMailbox &account, TKnown &known);
  void Renewed(const QString &guid, const QString &accountName, QNetworkReply *reply);
  void Answer(const QString &guid, const TAccessTokenAnswer &answer);

  QNetworkAccessManager m_network;
  QHash<QString, TKnown> m_known;
};
