#include "FakePop3Server.h"

FakePop3Server::FakePop3Server(QList<FakePop3Step> script, QObject *parent)
    : QObject(parent), m_script(std::move(script))
{
  connect(&m_server, &QTcpServer::newConnection, this, &FakePop3Server::OnNewConnection);
  m_server.listen(QHostAddress::LocalHost, 0);
}

void FakePop3Server::OnNewConnection()
{
  QTcpSocket *socket = m_server.nextPendingConnection();
  if (m_socket) { // one scenario per connection: a second client is turned away
    socket->abort();
    socket->deleteLater();
    return;
  }
  m_socket = socket;
  socket->setParent(this);
  connect(socket, &QTcpSocket::readyRead, this, &FakePop3Server::OnReadyRead);
  connect(socket, &QTcpSocket::disconnected, this, [this] { m_clientGone = true; });
  if (m_next < m_script.size() && m_script[m_next].Expect.isEmpty())
    Play(m_script[m_next++]);
}

void FakePop3Server::OnReadyRead()
{
  if (!m_socket)
    return;
  m_buffer += m_socket->readAll();
  qsizetype end;
  while (m_socket && (end = m_buffer.indexOf("\r\n")) >= 0) {
    const QByteArray command = m_buffer.left(end);
    m_buffer.remove(0, end + 2);
    m_received.append(command);
    if (m_next >= m_script.size() || !command.startsWith(m_script[m_next].Expect)) {
      m_mismatches.append(command);
      m_socket->write("-ERR unexpected command\r\n");
      continue;
    }
    Play(m_script[m_next++]);
  }
}

void FakePop3Server::Play(const FakePop3Step &step)
{
  if (!step.Reply.isEmpty())
    m_socket->write(step.Reply);
  if (step.CloseAfter) {
    m_socket->flush();
    m_socket->disconnectFromHost();
  }
}
