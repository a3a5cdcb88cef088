#include "rules/TCondition.h"

#include "rules/TKeywordMatcher.h"

TCondition::TCondition() = default;
TCondition::~TCondition() = default;

const TKeywordMatcher &TCondition::Keywords() const
{
  if (!m_keywords || m_keywords->Source() != Substrings)
    m_keywords = std::make_unique<TKeywordMatcher>(Substrings);
  return *m_keywords;
}
