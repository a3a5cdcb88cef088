#pragma once

#include <QByteArrayView>

#include <string_view>

// Where needle first occurs in text at or after from; -1 where it does not. The same answer
// as QByteArrayView::indexOf, found by std::string_view::find, which looks for the needle's
// first byte with memchr and compares the rest: for the short needles of mail texts (line
// ends, encoded-word marks), several times faster than the rolling hash Qt uses for them.
inline qsizetype FindBytes(QByteArrayView text, QByteArrayView needle, qsizetype from = 0)
{
  if (from < 0)
    from = qMax<qsizetype>(0, from + text.size());
  const size_t found =
      std::string_view(text.data(), size_t(text.size()))
          .find(std::string_view(needle.data(), size_t(needle.size())), size_t(from));
  return found == std::string_view::npos ? -1 : qsizetype(found);
}
