/*
 * Prepares an authorization code flow from an account's values, waits for the browser's answer on
 * a loopback listener and keeps the tokens that come back. The constructor only fills in the flow
 * and connects its signals; Start opens the listener and sets the grant going. Success arrives in
 * OnGranted, a refusal through the flow's error signal or the watched token reply, and m_done lets
 * just the first outcome emit Finished.
 */
#include "engine/TOAuth2SignIn.h"

#include "app/OAuth2Providers.h"
#include "app/TMailbox.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QOAuth2AuthorizationCodeFlow>
#include <QOAuthHttpServerReplyHandler>
#include <QRandomGenerator>

TOAuth2SignIn::TOAuth2SignIn(const TMailbox &account, QObject *parent)
    : QObject(parent), m_flow(std::make_unique<QOAuth2AuthorizationCodeFlow>(&m_network))
{
  // A constructor cannot report failure, so the text is kept for Start, which refuses to run while
  // it is not empty.
  m_missing = OAuth2Providers::MissingValue(account);
  const TOAuth2Endpoints endpoints = OAuth2Providers::For(account);
  // Kept as a member because OnTokenReply recognises the token exchange by comparing a reply's
  // address with it.
  m_tokenUrl = QUrl(endpoints.TokenUrl.trimmed());
  m_flow->setAuthorizationUrl(QUrl(endpoints.AuthorizationUrl.trimmed()));
  m_flow->setAccessTokenUrl(m_tokenUrl);
  m_flow->setClientIdentifier(account.OAuth2ClientId.trimmed());
  m_flow->setClientIdentifierSharedKey(account.OAuth2ClientSecret);
  m_flow->setScope(endpoints.Scope.trimmed());
  m_verifier = NewCodeVerifier();
  // Without PKCE a program on this machine that caught the redirect could use the code: the
  // verifier only we know proves the exchange is ours.
  m_flow->setModifyParametersFunction(
      [this](QAbstractOAuth::Stage stage, QMultiMap<QString, QVariant> *parameters) {
        if (stage == QAbstractOAuth::Stage::RequestingAuthorization) {
          // Only the hash passes through the browser. The verifier itself goes out later, in the
          // token request, where the provider hashes it and compares.
          parameters->insert(QStringLiteral("code_challenge"), CodeChallenge(m_verifier));
          parameters->insert(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
        } else if (stage == QAbstractOAuth::Stage::RequestingAccessToken) {
          parameters->insert(QStringLiteral("code_verifier"), m_verifier);
        }
      });
  connect(m_flow.get(), &QAbstractOAuth::authorizeWithBrowser, this,
          &TOAuth2SignIn::AuthorizationUrlReady);
  connect(m_flow.get(), &QAbstractOAuth::granted, this, &TOAuth2SignIn::OnGranted);
  connect(
      m_flow.get(), &QAbstractOAuth2::error, this,
      [this](const QString &error, const QString &description, const QUrl &) {
        Fail(QStringLiteral("The provider refused the sign-in: %1")
                 .arg(description.isEmpty() ? error : error + QStringLiteral(": ") + description));
      });
  // The flow drops a failed code exchange with a warning only: its reply is watched here.
  connect(&m_network, &QNetworkAccessManager::finished, this, &TOAuth2SignIn::OnTokenReply);
}

// Defined here, where the flow's class is complete: the header only declares it, and the
// unique_ptr needs the full type to delete it.
TOAuth2SignIn::~TOAuth2SignIn() = default;

bool TOAuth2SignIn::Start(QString *error)
{
  if (!m_missing.isEmpty()) {
    if (error)
      *error = m_missing;
    return false;
  }
  // The handler starts listening as it is made: on the loopback only, on a free port.
  m_handler = new QOAuthHttpServerReplyHandler(QHostAddress::LocalHost, 0, m_flow.get());
  if (!m_handler->isListening()) {
    if (error)
      *error = QStringLiteral("Could not open a port on 127.0.0.1 for the sign-in's answer");
    return false;
  }
  m_handler->setCallbackText(
      QStringLiteral("Vantrel received the sign-in. You can close this page."));
  // The handler must be in place before the grant, since the redirect address, with the port just
  // opened, comes from it. The outcome follows through Finished, not through the return value.
  m_flow->setReplyHandler(m_handler);
  m_flow->grant();
  return true;
}

QByteArray TOAuth2SignIn::NewCodeVerifier()
{
  // 32 bytes fill eight quint32 values and encode to 44 base64 characters, 43 without the padding
  // "=", which is the shortest verifier PKCE accepts.
  QByteArray random(32, Qt::Uninitialized);
  QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(random.data()),
                                        random.size() / int(sizeof(quint32)));
  return random.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QByteArray TOAuth2SignIn::CodeChallenge(const QByteArray &verifier)
{
  // The hash covers the verifier's encoded text, not the random bytes behind it, because the text
  // is what the provider receives.
  return QCryptographicHash::hash(verifier, QCryptographicHash::Sha256)
      .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

void TOAuth2SignIn::OnGranted()
{
  if (m_done)
    return;
  m_accessToken = m_flow->token();
  m_refreshToken = m_flow->refreshToken();
  m_expiry = m_flow->expirationAt();
  // Tested before m_done is set; the other way round Fail would return at once and Finished would
  // not be emitted.
  if (m_refreshToken.isEmpty()) {
    Fail(QStringLiteral("The provider gave no refresh token, so the mailbox could not be "
                        "checked later (does the scope ask for offline access?)"));
    return;
  }
  m_done = true;
  if (m_handler)
    m_handler->close();
  Q_EMIT Finished(true, {});
}

void TOAuth2SignIn::OnTokenReply(QNetworkReply *reply)
{
  if (reply->url() != m_tokenUrl || reply->error() == QNetworkReply::NoError)
    return;
  // Peeking leaves the body in the reply for the flow. A body that is not JSON gives an empty
  // object, so the message falls back to the network error's text.
  const QJsonObject body = QJsonDocument::fromJson(reply->peek(reply->bytesAvailable())).object();
  const QString error = body.value(QStringLiteral("error")).toString();
  const QString description = body.value(QStringLiteral("error_description")).toString();
  Fail(QStringLiteral("The provider refused to issue the tokens: %1")
           .arg(error.isEmpty()         ? reply->errorString()
                : description.isEmpty() ? error
                                        : error + QStringLiteral(": ") + description));
}

void TOAuth2SignIn::Fail(const QString &error)
{
  if (m_done)
    return;
  m_done = true;
  if (m_handler)
    m_handler->close();
  Q_EMIT Finished(false, error);
}
