#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QTimer>

#include "engine/TPOP3Thread.h"

class TCheckEngine;
class TPOP3Thread;

// Cancels a session whose server has sent nothing for a while, so that a run without a user
// (a script, the tests) always ends. The window does without it: there the user cancels.
class TSilenceWatch : public QObject
{
  Q_OBJECT
public:
  TSilenceWatch(TCheckEngine &engine, int limitMs, QObject *parent = nullptr);

  // Sessions cancelled for their silence.
  bool TimedOut(const TPOP3Thread *session) const { return m_timedOut.contains(session); }
  int LimitMs() const { return m_limitMs; }

Q_SIGNALS:
  void SessionTimedOut(TPOP3Thread *session);

private:
  void Watch(TPOP3Thread *session);
  void Heard(TPOP3Thread *session);
  void Tick();

  TCheckEngine &m_engine;
  int m_limitMs;
  QTimer m_timer;
  // Milliseconds on the watch's clock when each busy session last heard from its server.
  QHash<const TPOP3Thread *, qint64> m_lastHeard;
  QSet<const TPOP3Thread *> m_timedOut;
};
