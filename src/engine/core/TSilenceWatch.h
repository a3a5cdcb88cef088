#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QTimer>

class TPOP3Thread;

// Tells of a session whose server has sent nothing for a while, so that a run without a user
// (a script, the tests) always ends: the engine cancels it. The window does without it: there
// the user cancels.
class TSilenceWatch : public QObject
{
  Q_OBJECT
public:
  explicit TSilenceWatch(int limitMs, QObject *parent = nullptr);

  // Times the session whenever its connection is busy, from now until it is freed.
  void Watch(TPOP3Thread *session);
  int LimitMs() const { return m_limitMs; }

Q_SIGNALS:
  void SessionTimedOut(TPOP3Thread *session);

private:
  void Heard(TPOP3Thread *session);
  void Tick();

  int m_limitMs;
  QTimer m_timer;
  QSet<TPOP3Thread *> m_watched;
  // Milliseconds on the watch's clock when each busy session last heard from its server.
  QHash<const TPOP3Thread *, qint64> m_lastHeard;
};
