/*
 * Turns received bytes into owned line copies and holds an unfinished line between reads, where
 * Append stops m_partial growing beyond kMaxLineLength and records the cut for the feed to report.
 */
#include "engine/TPop3LineReader.h"

QList<QByteArray> TPop3LineReader::Feed(const QByteArray &data)
{
  QList<QByteArray> lines;
  Feed(QByteArrayView(data), [&lines](QByteArrayView line) {
    lines.append(line.toByteArray());
    return true;
  });
  return lines;
}

void TPop3LineReader::Reset()
{
  m_partial.clear();
  m_partialCut = false;
  m_lastLineCut = false;
  m_skipLineFeed = false;
}

void TPop3LineReader::Append(const char *begin, qsizetype length)
{
  const qsizetype room = kMaxLineLength - m_partial.size();
  if (length > room) {
    m_partialCut = true;
    length = room;
  }
  if (length > 0)
    m_partial.append(begin, length);
}
