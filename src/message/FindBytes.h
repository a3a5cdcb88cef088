#pragma once

#include <QByteArrayView>

#include <cstring>

// Where needle first occurs in text at or after from; -1 where it does not. The same answer
// as QByteArrayView::indexOf, found by looking for the needle's first byte with memchr and
// comparing the rest: for the short needles of mail texts (line ends, encoded-word marks),
// several times faster than the rolling hash Qt uses for them.
inline qsizetype FindBytes(QByteArrayView text, QByteArrayView needle, qsizetype from = 0)
{
  if (from < 0)
    from = qMax<qsizetype>(0, from + text.size());
  if (needle.isEmpty())
    return from <= text.size() ? from : -1;
  if (from > text.size() - needle.size())
    return -1;
  const char *const begin = text.data();
  const char *p = begin + from;
  const char *const last = begin + (text.size() - needle.size()); // the last possible start
  const char first = needle.front();
  const size_t rest = size_t(needle.size() - 1);
  while (p <= last) {
    const void *found = std::memchr(p, first, size_t(last - p) + 1);
    if (found == nullptr)
      return -1;
    p = static_cast<const char *>(found);
    if (std::memcmp(p + 1, needle.data() + 1, rest) == 0)
      return p - begin;
    ++p;
  }
  return -1;
}
