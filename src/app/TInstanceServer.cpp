/*
 * Receives one-line commands from later starts over a local socket and turns them into signals.
 * Each connection is watched until a full line arrives, is then closed, and "restore" or "close"
 * is emitted; other text is dropped silently.
 */
#include "app/TInstanceServer.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

TInstanceServer::TInstanceServer(QObject *parent)
    : QObject(parent), m_server(new QLocalServer(this))
{
  // Must be set before listen(), which creates the socket with these access rights.
  m_server->setSocketOptions(QLocalServer::UserAccessOption);
  connect(m_server, &QLocalServer::newConnection, this, &TInstanceServer::onNewConnection);
}

TInstanceServer::~TInstanceServer() = default;

QString TInstanceServer::serverName()
{
  return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) +
         QStringLiteral("/vantrel-instance");
}

bool TInstanceServer::listen()
{
  const QString name = serverName();
  if (m_server->listen(name))
    return true;
  if (m_server->serverError() != QAbstractSocket::AddressInUseError)
    return false;
  // The socket file outlives a crashed process and blocks the name, so it is removed for one
  // second try.
  QLocalServer::removeServer(name);
  return m_server->listen(name);
}

void TInstanceServer::onNewConnection()
{
  while (QLocalSocket *socket = m_server->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
    // Data that arrived before the connect above raises no new readyRead, so it is handled here.
    if (socket->bytesAvailable() > 0)
      onReadyRead(socket);
  }
}

void TInstanceServer::onReadyRead(QLocalSocket *socket)
{
  if (!socket->canReadLine()) {
    // Nothing we send is this long; a peer that keeps talking is dropped.
    if (socket->bytesAvailable() > kMaxMessageLength)
      socket->abort();
    return;
  }
  const QByteArray message = socket->readLine(kMaxMessageLength + 1).trimmed();
  // Hanging up before emitting frees the sender before the receivers start their work.
  socket->disconnectFromServer();
  if (message == "restore")
    Q_EMIT restoreRequested();
  else if (message == "close")
    Q_EMIT closeRequested();
}
