#include "engine/core/TSilenceWatch.h"

#include "engine/TPOP3Thread.h"

#include <QDeadlineTimer>

namespace
{
// Fine enough for a limit of seconds, coarse enough to cost nothing.
constexpr int kTickMs = 250;

qint64 Now()
{
  return QDeadlineTimer::current().deadline();
}
} // namespace

TSilenceWatch::TSilenceWatch(int limitMs, QObject *parent) : QObject(parent), m_limitMs(limitMs)
{
  m_timer.setInterval(qMin(kTickMs, qMax(10, limitMs / 4)));
  connect(&m_timer, &QTimer::timeout, this, &TSilenceWatch::Tick);
  m_timer.start();
}

void TSilenceWatch::Watch(TPOP3Thread *session)
{
  if (m_watched.contains(session))
    return;
  m_watched.insert(session);
  TPop3Client *client = &session->Client();
  const auto heard = [this, session] { Heard(session); };
  // Once per read, not per line: a large reply is thousands of lines.
  connect(client, &TPop3Client::DataReceived, this, heard);
  connect(client, &TPop3Client::RequestDone, this, heard);
  connect(client, &TPop3Client::SessionClosed, this,
          [this, session] { m_lastHeard.remove(session); });
  // A freed session must not stay in the tables under an address that may be reused.
  connect(session, &QObject::destroyed, this, [this, session] {
    m_lastHeard.remove(session);
    m_watched.remove(session);
  });
}

void TSilenceWatch::Heard(TPOP3Thread *session)
{
  m_lastHeard.insert(session, Now());
}

// A session starts being timed when it is first seen busy, which covers every reconnect
// (erase, more lines) as well as the first connection.
void TSilenceWatch::Tick()
{
  const qint64 now = Now();
  const QList<TPOP3Thread *> watched(m_watched.begin(), m_watched.end());
  for (TPOP3Thread *session : watched) {
    const bool busy = !session->Client().IsReady() || session->Client().ProtocolState() !=
                                                          TPop3Client::TProtocolState::Disconnected;
    if (!busy) {
      m_lastHeard.remove(session);
      continue;
    }
    const auto heard = m_lastHeard.constFind(session);
    if (heard == m_lastHeard.constEnd()) {
      m_lastHeard.insert(session, now);
    } else if (now - heard.value() >= m_limitMs) {
      m_lastHeard.remove(session);
      Q_EMIT SessionTimedOut(session);
    }
  }
}
