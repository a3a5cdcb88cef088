/*
 * Drives one local socket through two steps, finding and posting, with a shared timer limiting
 * each. A successful find() leaves the connection open, and post() sends over it, so find() must
 * come first. The socket handlers check m_step and ignore signals that do not belong to the
 * current step.
 */
#include "app/TOtherInstance.h"

#include "app/TInstanceServer.h"

#include <QLocalSocket>

TOtherInstance::TOtherInstance(QObject *parent) : QObject(parent), m_socket(new QLocalSocket(this))
{
  m_timer.setSingleShot(true);
  m_timer.setInterval(kTimeoutMs);
  connect(&m_timer, &QTimer::timeout, this, [this] {
    m_socket->abort();
    if (m_step == Step::Finding)
      finishFind(false);
    else if (m_step == Step::Posting)
      finishPost(false);
  });
  connect(m_socket, &QLocalSocket::connected, this, [this] {
    if (m_step == Step::Finding)
      finishFind(true);
  });
  connect(m_socket, &QLocalSocket::errorOccurred, this, [this] {
    if (m_step == Step::Finding)
      finishFind(false);
    else if (m_step == Step::Posting)
      finishPost(false);
  });
  // Hangs up once the write buffer is empty; the disconnected handler then reports the result.
  connect(m_socket, &QLocalSocket::bytesWritten, this, [this] {
    if (m_step == Step::Posting && m_socket->bytesToWrite() == 0)
      m_socket->disconnectFromServer();
  });
  connect(m_socket, &QLocalSocket::disconnected, this, [this] {
    if (m_step == Step::Posting)
      finishPost(m_socket->bytesToWrite() == 0);
  });
}

TOtherInstance::~TOtherInstance() = default;

void TOtherInstance::find()
{
  m_step = Step::Finding;
  m_timer.start();
  m_socket->connectToServer(TInstanceServer::serverName());
}

void TOtherInstance::post(const QByteArray &message)
{
  if (m_socket->state() != QLocalSocket::ConnectedState) {
    // Queued, so that posted() arrives after post() has returned, as it does on the normal path.
    QMetaObject::invokeMethod(
        this, [this] { Q_EMIT posted(false); }, Qt::QueuedConnection);
    return;
  }
  m_step = Step::Posting;
  m_timer.start();
  // The receiver waits for a complete line, so the line break is part of the protocol.
  m_socket->write(message + '\n');
}

void TOtherInstance::finishFind(bool running)
{
  m_timer.stop();
  m_step = Step::Idle;
  Q_EMIT found(running);
}

void TOtherInstance::finishPost(bool delivered)
{
  m_timer.stop();
  // Going idle before abort() keeps the disconnected signal it may raise from finishing the post
  // twice.
  m_step = Step::Idle;
  m_socket->abort();
  Q_EMIT posted(delivered);
}
