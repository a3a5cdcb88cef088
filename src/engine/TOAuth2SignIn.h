#pragma once

#include <QDateTime>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>

class QOAuth2AuthorizationCodeFlow;
class QOAuthHttpServerReplyHandler;
class TMailbox;

// One OAuth2 sign-in of an account: the authorization code flow with PKCE, the answer
// arriving on a loopback redirect (http://127.0.0.1:port/) that only this machine can reach.
// Start gives the URL the user opens in a browser (AuthorizationUrlReady); Finished follows
// once the provider redirected back and the code was exchanged for tokens, or failed.
class TOAuth2SignIn : public QObject
{
  Q_OBJECT
public:
  explicit TOAuth2SignIn(const TMailbox &account, QObject *parent = nullptr);
  ~TOAuth2SignIn() override;

  // False, with the reason in error, when the account lacks a value or no loopback port
  // could be opened.
  bool Start(QString *error);

  QString RefreshToken() const { return m_refreshToken; }
  QString AccessToken() const { return m_accessToken; }
  QDateTime Expiry() const { return m_expiry; }

  // The PKCE pair: a random verifier and its S256 challenge (base64url, no padding).
  static QByteArray NewCodeVerifier();
  static QByteArray CodeChallenge(const QByteArray &verifier);

Q_SIGNALS:
  void AuthorizationUrlReady(const QUrl &url);
  // ok: RefreshToken and AccessToken hold the new tokens; otherwise error says why.
  void Finished(bool ok, const QString &error);

private:
  void Fail(const QString &error);
  void OnGranted();
  void OnTokenReply(class QNetworkReply *reply);

  QNetworkAccessManager m_network;
  std::unique_ptr<QOAuth2AuthorizationCodeFlow> m_flow;
  QOAuthHttpServerReplyHandler *m_handler = nullptr; // owned by m_flow
  QString m_missing;
  QUrl m_tokenUrl;
  QByteArray m_verifier;
  QString m_refreshToken;
  QString m_accessToken;
  QDateTime m_expiry;
  bool m_done = false;
};
