// Feeds arbitrary bytes to the rule file reader. Whatever it reads must survive a write and
// a second read unchanged, and writing it again must give the same bytes.
#include "rules/RuleFiles.h"
#include "rules/TRule.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdlib>

namespace
{

bool sameRule(const TRule &a, const TRule &b)
{
  if (a.Name != b.Name || a.Action != b.Action || (a.Enabled != 0) != (b.Enabled != 0) ||
      (a.AndOperation != 0) != (b.AndOperation != 0) || a.Order != b.Order ||
      a.ConditionCount() != b.ConditionCount())
    return false;
  for (int i = 0; i < a.ConditionCount(); ++i) {
    const TCondition &x = *a.Condition(i);
    const TCondition &y = *b.Condition(i);
    if (x.CondType != y.CondType || x.Substrings != y.Substrings || x.Size != y.Size ||
        x.UseList != y.UseList || x.bContains != y.bContains || x.bAnyone != y.bAnyone)
      return false;
  }
  return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
  const std::unique_ptr<TRule> first = ReadRuleText(input, QStringLiteral("fuzz.xml"));
  if (!first)
    return 0;
  const QByteArray written = RuleFileText(*first);
  const std::unique_ptr<TRule> second = ReadRuleText(written, QStringLiteral("fuzz.xml"));
  if (!second || !sameRule(*first, *second) || RuleFileText(*second) != written)
    std::abort();
  return 0;
}
