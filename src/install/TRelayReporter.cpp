/*
 * Sends the installer's reports as text lines over a local socket. The constructor connects and
 * says hello; the later reports pass through send, which drops them when the socket is not
 * connected, so callers need no check of their own.
 */
#include "install/TRelayReporter.h"

namespace
{
constexpr int kConnectMs = 5000;
constexpr int kFlushMs = 5000;
} // namespace

TRelayReporter::TRelayReporter(const QString &relay)
{
  if (relay.isEmpty())
    return;
  m_socket.connectToServer(relay);
  if (m_socket.waitForConnected(kConnectMs))
    send("hello", {});
}

void TRelayReporter::send(const char *kind, const QString &text)
{
  if (!connected())
    return;
  QByteArray line(kind);
  if (!text.isEmpty()) {
    // One report a line: a break inside a text would start a report of its own.
    QString flat = text;
    flat.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    line += ' ' + flat.toUtf8();
  }
  m_socket.write(line + '\n');
  m_socket.flush();
}

void TRelayReporter::fileText(const QString &text)
{
  send("file", text);
}

void TRelayReporter::progress(qint64 done, qint64 total)
{
  // Whole per mille, rounded down: 512 of 2048 gives 250. A total of zero reports 0 instead of
  // dividing by it.
  send("progress", QString::number(total > 0 ? done * 1000 / total : 0));
}

void TRelayReporter::done(int exitCode, const QStringList &errorLog)
{
  for (const QString &line : errorLog)
    send("error", line);
  send("done", QString::number(exitCode));
  if (connected())
    m_socket.waitForBytesWritten(kFlushMs);
  m_socket.disconnectFromServer();
}
