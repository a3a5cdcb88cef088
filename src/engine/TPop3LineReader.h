#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <cstring>
#include <utility>

// Splits the bytes a POP3 server sends into lines. Servers in the wild end lines with CR LF,
// a bare LF or a bare CR, so all three count as a line end (a CR LF pair is one end, even
// when the CR and the LF arrive in different reads). A line that grows past kMaxLineLength
// is cut there and the rest of it is dropped, so a server that never sends a line end cannot
// make us buffer without bound.
class TPop3LineReader
{
public:
  static constexpr qsizetype kMaxLineLength = 1024 * 1024;

  // Feeds received bytes and hands each line they complete, without its line end, to
  // onLine(QByteArrayView) -> bool. The view is valid only during that call. Returning false
  // stops the feed: the bytes after that line are dropped (the connection is done with).
  template <typename OnLine> void Feed(QByteArrayView data, OnLine &&onLine);
  // The same, collecting the lines.
  QList<QByteArray> Feed(const QByteArray &data);
  // Forgets any partial line (a new connection starts clean).
  void Reset();
  // Whether the last completed line was cut because it was too long.
  bool LastLineCut() const { return m_lastLineCut; }

private:
  void Append(const char *begin, qsizetype length);

  QByteArray m_partial;
  bool m_partialCut = false;
  bool m_lastLineCut = false;
  bool m_skipLineFeed = false; // the previous read ended in CR; an LF that follows belongs to it
};

template <typename OnLine> void TPop3LineReader::Feed(QByteArrayView data, OnLine &&onLine)
{
  const char *bytes = data.data();
  const qsizetype size = data.size();
  qsizetype start = 0;
  if (m_skipLineFeed && size > 0 && bytes[0] == '\n')
    start = 1;
  m_skipLineFeed = false;
  // The next CR or LF: lines end in CR LF almost always, so look for the next CR (once per
  // CR, and once for all when there is none) and for an LF only before it.
  qsizetype crAt = -1;
  while (start < size) {
    if (crAt < start) {
      const void *cr = std::memchr(bytes + start, '\r', size_t(size - start));
      crAt = cr ? static_cast<const char *>(cr) - bytes : size;
    }
    const void *lf = std::memchr(bytes + start, '\n', size_t(crAt - start));
    qsizetype position = lf ? static_cast<const char *>(lf) - bytes : crAt;
    if (position == size)
      break;
    const char c = bytes[position];
    bool goOn = true;
    if (m_partial.isEmpty() && !m_partialCut && position - start <= kMaxLineLength) {
      // The whole line is in this read: hand it over where it lies.
      m_lastLineCut = false;
      goOn = onLine(QByteArrayView(bytes + start, position - start));
    } else {
      Append(bytes + start, position - start);
      m_lastLineCut = m_partialCut;
      m_partialCut = false;
      // Held locally while it is handled: onLine may reset this reader.
      QByteArray line = std::exchange(m_partial, {});
      goOn = onLine(QByteArrayView(line));
      if (m_partial.isEmpty()) {
        line.truncate(0); // keeps its room for the next split line
        m_partial = std::move(line);
      }
    }
    ++position;
    if (c == '\r') {
      if (position < size && bytes[position] == '\n')
        ++position;
      else if (position == size)
        m_skipLineFeed = true;
    }
    start = position;
    if (!goOn)
      return;
  }
  if (start < size)
    Append(bytes + start, size - start);
}
