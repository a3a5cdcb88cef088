#include "engine/TPop3LineReader.h"

QList<QByteArray> TPop3LineReader::Feed(const QByteArray &data)
{
  QList<QByteArray> lines;
  const char *bytes = data.constData();
  const qsizetype size = data.size();
  qsizetype start = 0;
  if (m_skipLineFeed && size > 0 && bytes[0] == '\n')
    start = 1;
  m_skipLineFeed = false;
  qsizetype position = start;
  while (position < size) {
    const char c = bytes[position];
    if (c != '\r' && c != '\n') {
      ++position;
      continue;
    }
    Append(bytes + start, position - start);
    Complete(lines);
    ++position;
    if (c == '\r') {
      if (position < size && bytes[position] == '\n')
        ++position;
      else if (position == size)
        m_skipLineFeed = true;
    }
    start = position;
  }
  Append(bytes + start, size - start);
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

void TPop3LineReader::Complete(QList<QByteArray> &lines)
{
  lines.append(m_partial);
  m_lastLineCut = m_partialCut;
  m_partial.clear();
  m_partialCut = false;
}
