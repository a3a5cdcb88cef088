#include "rules/TKeywordMatcher.h"

#include <QLocale>

#include <climits>
#include <utility>

namespace {
constexpr quint32 kFilterBits = 1u << 16;
}

QStringList TKeywordMatcher::SplitLines(const QString &text)
{
  QStringList lines;
  qsizetype start = 0;
  const qsizetype size = text.size();
  for (qsizetype i = 0; i < size; ++i) {
    const QChar c = text.at(i);
    if (c != u'\r' && c != u'\n')
      continue;
    lines.append(text.mid(start, i - start));
    if (c == u'\r' && i + 1 < size && text.at(i + 1) == u'\n')
      ++i;
    start = i + 1;
  }
  if (start < size)
    lines.append(text.mid(start));
  return lines;
}

TKeywordMatcher::TKeywordMatcher(const QString &substrings) : m_source(substrings)
{
  const QLocale locale;
  for (const QString &line : SplitLines(substrings))
    m_keywords.append(locale.toLower(line));
  buildIndex();
}

TKeywordMatcher::TKeywordMatcher(QStringList lowered) : m_keywords(std::move(lowered))
{
  buildIndex();
}

TKeywordMatcher TKeywordMatcher::Last(int count) const
{
  const qsizetype keep = qBound(qsizetype(0), qsizetype(count), m_keywords.size());
  return TKeywordMatcher(m_keywords.mid(m_keywords.size() - keep));
}

quint32 TKeywordMatcher::pairKey(QChar first, QChar second)
{
  return (quint32(first.unicode()) << 16) | second.unicode();
}

bool TKeywordMatcher::maybePair(quint32 key) const
{
  const quint32 bit = (key ^ (key >> 16) * 40503u) & (kFilterBits - 1);
  return (m_pairFilter[bit / 64] >> (bit % 64)) & 1u;
}

void TKeywordMatcher::buildIndex()
{
  m_pairFilter.assign(kFilterBits / 64, 0);
  for (int i = 0; i < Count(); ++i) {
    const QString &keyword = m_keywords.at(i);
    if (keyword.isEmpty()) {
      m_hasEmpty = true;
    } else if (keyword.size() == 1) {
      m_single[keyword.at(0).unicode()].push_back(i);
    } else {
      const quint32 key = pairKey(keyword.at(0), keyword.at(1));
      m_pairs[key].push_back(i);
      const quint32 bit = (key ^ (key >> 16) * 40503u) & (kFilterBits - 1);
      m_pairFilter[bit / 64] |= quint64(1) << (bit % 64);
    }
  }
}

bool TKeywordMatcher::occursAt(int keyword, QStringView subject, qsizetype pos) const
{
  return subject.mid(pos).startsWith(m_keywords.at(keyword));
}

int TKeywordMatcher::FirstFound(QStringView subject) const
{
  const qsizetype size = subject.size();
  for (qsizetype pos = 0; pos < size; ++pos) {
    int best = INT_MAX;
    if (!m_single.isEmpty()) {
      const auto single = m_single.constFind(subject.at(pos).unicode());
      if (single != m_single.constEnd())
        best = single->front();
    }
    if (pos + 1 < size) {
      const quint32 key = pairKey(subject.at(pos), subject.at(pos + 1));
      const auto pair = maybePair(key) ? m_pairs.constFind(key) : m_pairs.constEnd();
      if (pair != m_pairs.constEnd()) {
        for (const int index : *pair) {
          if (index >= best)
            break;
          if (occursAt(index, subject, pos)) {
            best = index;
            break;
          }
        }
      }
    }
    if (best != INT_MAX)
      return best;
  }
  return -1;
}

bool TKeywordMatcher::AllFound(QStringView subject) const
{
  if (m_hasEmpty)
    return false;
  std::vector<bool> found(size_t(Count()), false);
  int missing = Count();
  const qsizetype size = subject.size();
  for (qsizetype pos = 0; pos < size && missing > 0; ++pos) {
    const auto single = m_single.constFind(subject.at(pos).unicode());
    if (single != m_single.constEnd()) {
      for (const int index : *single)
        if (!found[size_t(index)]) {
          found[size_t(index)] = true;
          --missing;
        }
    }
    if (pos + 1 >= size)
      continue;
    const quint32 key = pairKey(subject.at(pos), subject.at(pos + 1));
    if (!maybePair(key))
      continue;
    const auto pair = m_pairs.constFind(key);
    if (pair == m_pairs.constEnd())
      continue;
    for (const int index : *pair)
      if (!found[size_t(index)] && occursAt(index, subject, pos)) {
        found[size_t(index)] = true;
        --missing;
      }
  }
  return missing == 0;
}
