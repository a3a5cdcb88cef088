#pragma once

#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

// The running instance's ear: a local socket in the user's runtime folder, so that only the
// same user's later starts reach it. A later start sends one line, "restore" or "close".
class TInstanceServer : public QObject
{
  Q_OBJECT
public:
  explicit TInstanceServer(QObject *parent = nullptr);
  ~TInstanceServer() override;

  // The socket's full path.
  static QString serverName();

  // Starts listening; a socket left behind by an instance that ended without closing it is
  // replaced (the caller has already found nobody answering on it).
  bool listen();

  static constexpr int kMaxMessageLength = 64;

Q_SIGNALS:
  void restoreRequested();
  void closeRequested();

private:
  void onNewConnection();
  void onReadyRead(QLocalSocket *socket);

  QLocalServer *m_server;
};
