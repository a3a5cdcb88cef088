#pragma once

#include <QString>

#include <memory>

class TRule;
class TKeywordMatcher;

// Which test a condition runs. The numbers are stored in rule files.
enum TConditionType : qint32 {
  CondFrom = 0,     // the sender is in the chosen list
  CondTo = 1,       // a recipient is in the chosen list
  CondSubject = 2,  // the subject contains the keywords
  CondSizeMore = 3, // the message is larger than Size
  CondSizeLess = 4, // the message is smaller than Size
};

// Which address list a From or To condition looks in (stored in rule files).
enum TUseList : quint8 { UseWhiteList = 0, UseBlackList = 1 };

// One condition of a rule, owned by that rule. A new condition has every field 0 or empty;
// the places that make one for the user set bContains and bAnyone to 1.
class TCondition
{
public:
  TCondition();
  ~TCondition();
  TCondition(const TCondition &) = delete;
  TCondition &operator=(const TCondition &) = delete;

  qint32 CondType = CondFrom;
  // Subject conditions: the keywords, one per line, CR LF between lines. From and To
  // conditions: the text shown as the condition's value.
  QString Substrings;
  // Size conditions: the limit in kilobytes of 1024 bytes.
  qint64 Size = 0;
  quint8 UseList = UseWhiteList;
  quint8 bContains = 0; // 1 "contains", 0 "does not contain"
  quint8 bAnyone = 0;   // 1 any one keyword suffices, 0 all are needed
  QString DisplayExcerpt;
  qint32 NewCount = 0;
  TRule *Rule = nullptr;

  // The keyword search prepared from Substrings, remade whenever Substrings has changed.
  // A check tests every new message against every rule, so lower-casing and indexing a long
  // keyword list once instead of once per message is what keeps a check fast.
  const TKeywordMatcher &Keywords() const;
  // The same over the last NewCount keywords only (the ones added by the latest quick
  // command), remade whenever Substrings or NewCount has changed.
  const TKeywordMatcher &NewKeywords() const;

private:
  mutable std::unique_ptr<TKeywordMatcher> m_keywords;
  mutable std::unique_ptr<TKeywordMatcher> m_newKeywords;
  mutable QString m_newKeywordsSource;
  mutable qint32 m_newKeywordsCount = 0;
};
