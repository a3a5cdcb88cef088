/*
 * Plays a list of POP3 steps over one local TCP connection, driven by socket signals. A new
 * connection gets the greeting if the next step expects no command. After that, incoming bytes are
 * cut into lines, and each line plays the next step, gets the capability answer outside the
 * script, or is refused and recorded. The position in the script moves only when a step is played,
 * so a refused line leaves the same step waiting.
 */
#include "FakePop3Server.h"

FakePop3Server::FakePop3Server(QList<FakePop3Step> script, quint16 port, QObject *parent)
    : QObject(parent), m_script(std::move(script))
{
  connect(&m_server, &QTcpServer::newConnection, this, &FakePop3Server::OnNewConnection);
  m_server.listen(QHostAddress::LocalHost, port);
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

int FakePop3Server::MaxInFlight() const
{
  int most = 0;
  for (const int count : m_inFlight)
    most = qMax(most, count);
  return most;
}

// Every command of one read arrived before any of them was answered: the n-th of them had
// n earlier commands in flight.
void FakePop3Server::OnReadyRead()
{
  if (!m_socket || m_dropped)
    return;
  m_buffer += m_socket->readAll();
  qsizetype end;
  int unanswered = 0;
  while (m_socket && !m_dropped && (end = m_buffer.indexOf("\r\n")) >= 0) {
    const QByteArray command = m_buffer.left(end);
    // Bytes without a line end stay in the buffer, so a command split over two reads is matched
    // once it is whole.
    m_buffer.remove(0, end + 2);
    const bool scripted = m_next < m_script.size() && command.startsWith(m_script[m_next].Expect);
    if (!scripted && command.toUpper() == "CAPA") {
      ++m_capaRequests;
      AnswerCapa();
      ++unanswered;
      continue;
    }
    m_received.append(command);
    // LIST and UIDL in one read record 0 and 1. A CAPA before them raises both by one but has no
    // entry of its own.
    m_inFlight.append(unanswered++);
    if (!scripted) {
      m_mismatches.append(command);
      m_socket->write("-ERR unexpected command\r\n");
      continue;
    }
    Play(m_script[m_next++]);
  }
}

void FakePop3Server::AnswerCapa()
{
  if (Capabilities.isEmpty()) {
    m_socket->write("-ERR unknown command\r\n");
    return;
  }
  m_socket->write("+OK Capability list follows\r\n");
  for (const QByteArray &capability : std::as_const(Capabilities))
    m_socket->write(capability + "\r\n");
  m_socket->write(".\r\n");
}

void FakePop3Server::Play(const FakePop3Step &step)
{
  if (!step.Reply.isEmpty())
    m_socket->write(step.Reply);
  if (step.CloseAfter) {
    m_dropped = true; // what the client sent after this never reaches the script
    m_socket->flush();
    m_socket->disconnectFromHost();
  }
}
