#pragma once

#include <QByteArray>
#include <QList>

// Splits the bytes a POP3 server sends into lines. Servers in the wild end lines with CR LF,
// a bare LF or a bare CR, so all three count as a line end (a CR LF pair is one end, even
// when the CR and the LF arrive in different reads). A line that grows past kMaxLineLength
// is cut there and the rest of it is dropped, so a server that never sends a line end cannot
// make us buffer without bound.
class TPop3LineReader
{
public:
  static constexpr qsizetype kMaxLineLength = 1024 * 1024;

  // Feeds received bytes; returns the lines completed by them, without their line ends.
  QList<QByteArray> Feed(const QByteArray &data);
  // Forgets any partial line (a new connection starts clean).
  void Reset();
  // Whether the last completed line was cut because it was too long.
  bool LastLineCut() const { return m_lastLineCut; }

private:
  void Append(const char *begin, qsizetype length);
  void Complete(QList<QByteArray> &lines);

  QByteArray m_partial;
  bool m_partialCut = false;
  bool m_lastLineCut = false;
  bool m_skipLineFeed = false; // the previous read ended in CR; an LF that follows belongs to it
};
