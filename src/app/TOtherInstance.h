#pragma once

#include <QByteArray>
#include <QObject>
#include <QTimer>

class QLocalSocket;

// A later start's side of the hand-over: finds a running instance of the same user and sends
// it one message, all without blocking. Every step ends within a time limit, so a hung
// instance cannot keep this process from ending.
class TOtherInstance : public QObject
{
  Q_OBJECT
public:
  explicit TOtherInstance(QObject *parent = nullptr);
  ~TOtherInstance() override;

  // Emits found() with the answer.
  void find();
  // Sends the message to the instance found; emits posted() once it is delivered or cannot be.
  void post(const QByteArray &message);

  static constexpr int kTimeoutMs = 5000;

Q_SIGNALS:
  void found(bool running);
  void posted(bool delivered);

private:
  void finishFind(bool running);
  void finishPost(bool delivered);

  enum class Step { Idle, Finding, Posting };
  QLocalSocket *m_socket;
  QTimer m_timer;
  Step m_step = Step::Idle;
};
