#include "rules/TCondition.h"

#include "rules/TKeywordMatcher.h"

namespace
{

// Unchanged keywords still share their text with the copy the matcher was made from, so the
// test every message makes is a pointer comparison, not a walk over a long list.
bool sameText(const QString &a, const QString &b)
{
  return a.size() == b.size() && (a.constData() == b.constData() || a == b);
}

} // namespace

TCondition::TCondition() = default;
TCondition::~TCondition() = default;

const TKeywordMatcher &TCondition::Keywords() const
{
  if (!m_keywords || !sameText(m_keywords->Source(), Substrings))
    m_keywords = std::make_unique<TKeywordMatcher>(Substrings);
  return *m_keywords;
}

const TKeywordMatcher &TCondition::NewKeywords() const
{
  const TKeywordMatcher &all = Keywords();
  if (!m_newKeywords || !sameText(m_newKeywordsSource, Substrings) ||
      m_newKeywordsCount != NewCount) {
    m_newKeywords = std::make_unique<TKeywordMatcher>(all.Last(NewCount));
    m_newKeywordsSource = Substrings;
    m_newKeywordsCount = NewCount;
  }
  return *m_newKeywords;
}
