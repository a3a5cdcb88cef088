// Prepares program data for the demo mailbox, in the data folder and settings of the user
// running it (HOME and XDG_* as the demo script sets them):
//
//   vantrel_demo_seed [--white NAME EMAIL]... [--black NAME EMAIL]... [--set KEY=NUMBER]...
//
// Gives an empty rule list the White List and Black List rules, adds the list entries (an
// address already on the list is left alone) and writes the numeric settings. Exit status 0
// when everything was stored, 1 when something could not be, 2 for bad arguments.
#include "app/ProgramFolders.h"
#include "app/RunMode.h"
#include "intl/MessageStrings.h"
#include "platform/Registry.h"
#include "rules/BuiltInListRules.h"
#include "rules/RuleFiles.h"
#include "rules/TRulesList.h"
#include "store/TTables.h"

#include <QCoreApplication>

#include <cstdio>

namespace
{

struct TListAddition {
  TAddressList List;
  QString Name;
  QString Email;
};

int Usage(const char *why)
{
  std::fprintf(stderr,
               "vantrel_demo_seed: %s\nusage: vantrel_demo_seed [--white NAME EMAIL]... "
               "[--black NAME EMAIL]... [--set KEY=NUMBER]...\n",
               why);
  return 2;
}

} // namespace

int main(int argc, char **argv)
{
  QCoreApplication app(argc, argv);
  NameApplication();
  const QStringList arguments = QCoreApplication::arguments();

  QList<TListAddition> additions;
  QList<QPair<QString, qint64>> numbers;
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    const QString &option = arguments.at(i);
    if (option == QLatin1String("--white") || option == QLatin1String("--black")) {
      if (i + 2 >= arguments.size())
        return Usage("--white and --black take a name and an address");
      const TAddressList list =
          option == QLatin1String("--white") ? TAddressList::WhiteList : TAddressList::BlackList;
      additions.append({list, arguments.at(i + 1), arguments.at(i + 2)});
      i += 2;
    } else if (option == QLatin1String("--set") && i + 1 < arguments.size()) {
      const QString assignment = arguments.at(++i);
      bool ok = false;
      const qint64 value = assignment.section(QLatin1Char('='), 1).toLongLong(&ok);
      const QString key = assignment.section(QLatin1Char('='), 0, 0);
      if (!ok || key.isEmpty())
        return Usage("--set takes KEY=NUMBER");
      numbers.append({key, value});
    } else {
      return Usage("unknown argument");
    }
  }

  const QString folder = ApplicationDataFolder();
  MessageStrings().fillFromDefaults();
  TRulesList rules;
  ReadRulesList(rules, RulesFolder(folder));
  if (AddBuiltInListRules(rules))
    SaveRulesList(rules, RulesFolder(folder));

  TTables tables(folder);
  if (!tables.OpenTables()) {
    std::fprintf(stderr, "vantrel_demo_seed: cannot open the tables in %s\n", qPrintable(folder));
    return 1;
  }
  for (const TListAddition &addition : additions)
    tables.AppendEntryIfNoEmail(addition.List, addition.Name, addition.Email);
  tables.CloseTables();

  Registry registry;
  for (const auto &[key, value] : numbers)
    registry.writeNumber(key, value);
  registry.sync();
  if (!registry.isWritable()) {
    std::fprintf(stderr, "vantrel_demo_seed: the settings cannot be written\n");
    return 1;
  }
  std::printf("demo data in %s: %d rules, %lld list entries given\n", qPrintable(folder),
              rules.Count(), static_cast<long long>(additions.size()));
  return 0;
}
