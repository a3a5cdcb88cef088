#pragma once

#include <QLocalSocket>
#include <QString>
#include <QStringList>

// The copy of the installer that pkexec started with administrator rights tells the copy
// that started it how the installation goes. "/hwnd=PATH" names the local socket; one line
// per report, in UTF-8:
//   hello             the elevated copy runs
//   file TEXT         the file label's text
//   progress N        per mille of the payload unpacked
//   error TEXT        a line of the error log
//   done CODE         the exit code it ends with
// The elevated copy only talks: it takes no request from the socket, so whoever listens
// there cannot make it do anything.
class TRelayReporter
{
public:
  // Connects to the relay; without one every report is dropped.
  explicit TRelayReporter(const QString &relay);

  bool connected() const { return m_socket.state() == QLocalSocket::ConnectedState; }
  void fileText(const QString &text);
  void progress(qint64 done, qint64 total);
  // The last report: the error log and the exit code, written out before it returns.
  void done(int exitCode, const QStringList &errorLog);

private:
  void send(const char *kind, const QString &text);

  QLocalSocket m_socket;
};
