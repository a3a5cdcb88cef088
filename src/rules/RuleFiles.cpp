/*
 * Keeps each rule in an XML file of its own and converts between those files and TRule objects. On
 * loading, ReadRulesList lists the folder and passes each file through ReadRuleFile and
 * ReadRuleText, whose helpers copy elements into fields by element name. On saving, SaveRulesList
 * settles the file names of the whole list before WriteRuleFile writes the first one. FileName on
 * the rule ties the two directions together: loading and a successful save set it, and the next
 * save or DeleteRuleFile uses it to find the file to remove.
 */
#include "rules/RuleFiles.h"

#include "app/DebugLog.h"
#include "app/ProgramFolders.h"
#include "platform/LogPage.h"
#include "rules/NormalizeKeywords.h"
#include "rules/RuleText.h"
#include "rules/TGmXML.h"
#include "rules/TRule.h"
#include "rules/TRulesList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>

#include <cerrno>
#include <vector>

namespace
{

const QString kFileExtension = QStringLiteral(".xml");

void logUnreadableNumber(const QString &path, const TGmXmlNode &node)
{
  LogLine(QStringLiteral("Rule file %1: the value of %2 is not a number and was left out")
              .arg(path, QString::fromUtf8(node.Name)));
}

// AsInteger gives nothing for text that is not a decimal number of 32 bits; the field then keeps
// the value it had, so one bad number costs neither the rule nor its other fields.
template <typename Field> void readNumber(Field &field, const TGmXmlNode &node, const QString &path)
{
  // Byte fields keep the low 8 bits of the number, as they always have.
  if (const std::optional<qint32> value = node.AsInteger())
    field = static_cast<Field>(*value);
  else
    logUnreadableNumber(path, node);
}

// Keywords as base64 of their text. Old files hold it in the Windows code page.
QString decodeBase64Keywords(const TGmXmlNode &node)
{
  const QByteArray encoded = TGmXmlNode::Unescape(node.RawText());
  // Padded base64 comes in groups of four, so a text of 6 characters has been cut off or altered.
  // It gives empty keywords, as illegal characters do below; the rest of the condition is still
  // read.
  if (encoded.size() % 4 != 0)
    return {};
  const QByteArray::FromBase64Result decoded =
      QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded)
    return {};
  return RuleText::Decode(*decoded);
}

// The plain keyword text of the oldest files, with its several ways of writing a line break.
QString decodeLegacyKeywords(const TGmXmlNode &node)
{
  QString text = QString::fromUtf8(node.RawText());
  const QString crlf = QStringLiteral("\r\n");
  text.replace(QStringLiteral("[1]"), crlf);
  // Characters 1 and 2 stand for the two halves of a line break: 2 followed by 1 becomes CR LF.
  text.replace(QChar(1), QChar(u'\n'));
  text.replace(QChar(2), QChar(u'\r'));
  text.replace(QStringLiteral("\x0f!"), QStringLiteral("\n"));
  text.replace(QStringLiteral("\x0f\""), QStringLiteral("\r"));
  text.replace(QStringLiteral("  "), crlf);
  return text;
}

void readCondition(const TGmXmlNode &element, TRule &rule, const QString &path)
{
  auto condition = std::make_unique<TCondition>();
  for (const TGmXmlNode *node : element.Children) {
    const QByteArray &name = node->Name;
    if (name == "CondType")
      readNumber(condition->CondType, *node, path);
    else if (name == "bContains")
      readNumber(condition->bContains, *node, path);
    else if (name == "bAnyone")
      readNumber(condition->bAnyone, *node, path);
    else if (name == "UseList")
      readNumber(condition->UseList, *node, path);
    else if (name == "Base64Substrings")
      condition->Substrings = decodeBase64Keywords(*node);
    else if (name == "Substrings")
      condition->Substrings = decodeLegacyKeywords(*node);
    else if (name == "Size")
      readNumber(condition->Size, *node, path);
  }
  // Elements may come in any order, so this waits until the loop has filled every field the file
  // gives.
  NormalizeKeywords(*condition);
  rule.AddCondition(std::move(condition));
}

void readRuleElement(const TGmXmlNode &node, TRule &rule, const QString &path)
{
  const QByteArray &name = node.Name;
  if (name == "Name") {
    rule.Name = node.AsString();
  } else if (name == "Action") {
    readNumber(rule.Action, node, path);
  } else if (name == "Order") {
    readNumber(rule.Order, node, path);
  } else if (name == "Enabled") {
    readNumber(rule.Enabled, node, path);
  } else if (name == "AndOperation") {
    readNumber(rule.AndOperation, node, path);
  } else if (name == "Conditions") {
    // The names of the children are not looked at: each one becomes a condition, and fields it
    // does not give keep their defaults.
    for (const TGmXmlNode *child : node.Children)
      readCondition(*child, rule, path);
  }
}

// "Name (2).xml", "Name (3).xml", ...: the first that no rule of the list is named after and
// no earlier rule of this save has taken.
QString distinctFileName(const QString &fileName, const QSet<QString> &taken)
{
  const QString stem = fileName.chopped(kFileExtension.size());
  for (int n = 2;; ++n) {
    const QString candidate = QStringLiteral("%1 (%2)%3").arg(stem).arg(n).arg(kFileExtension);
    if (!taken.contains(candidate))
      return candidate;
  }
}

QString absolutePath(const QString &path)
{
  return QFileInfo(path).absoluteFilePath();
}

bool isInFolder(const QString &path, const QString &folder)
{
  return QFileInfo(path).absoluteDir() == QDir(folder);
}

} // namespace

QString RulesFolder(const QString &applicationDataFolder)
{
  QString folder = applicationDataFolder;
  if (!folder.endsWith(u'/'))
    folder += u'/';
  return folder + QStringLiteral("Rules/");
}

QString RuleFileName(const QString &ruleName)
{
  static const QString reserved = QStringLiteral("\"*/:<>?\\|");
  QString fileName;
  fileName.reserve(ruleName.size() + kFileExtension.size());
  for (const QChar c : ruleName) {
    // A "%" in the name is kept as it is, so "a:b" and "a%58b" both give "a%58b.xml";
    // SaveRulesList gives such rules separate files.
    if (reserved.contains(c))
      fileName += u'%' + QString::number(c.unicode());
    else
      fileName += c;
  }
  // An empty name gives ".xml", which Unix treats as hidden; ReadRulesList asks for hidden files
  // and so finds it.
  return fileName + kFileExtension;
}

std::unique_ptr<TRule> ReadRuleFile(const QString &path)
{
  if (!QFileInfo(path).isFile())
    return nullptr;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return nullptr;
  return ReadRuleText(file.readAll(), path);
}

std::unique_ptr<TRule> ReadRuleText(const QByteArray &text, const QString &path)
{
  TGmXML document;
  document.SetText(text);
  if (document.Nodes().Count() == 0)
    return nullptr;
  // Elements stand at the top level without a root. A file with only unknown elements still yields
  // a rule, with default fields.
  auto rule = std::make_unique<TRule>();
  for (const TGmXmlNode *node : document.Nodes())
    readRuleElement(*node, *rule, path);
  rule->FileName = path;
  return rule;
}

void ReadRulesList(TRulesList &rules, const QString &rulesFolder)
{
  DebugLog(QStringLiteral("ReadRulesList"));
  const QFileInfo folderInfo(rulesFolder);
  const int error = !folderInfo.isDir() ? ENOENT : (folderInfo.isReadable() ? 0 : EACCES);
  DebugLog(QStringLiteral("GetLastError = %1").arg(error));
  // Sorted by name so that rules with the same Order come up the same way every time.
  const QStringList files = QDir(rulesFolder)
                                .entryList({QStringLiteral("*") + kFileExtension},
                                           QDir::Files | QDir::Hidden, QDir::Name);
  for (const QString &file : files) {
    DebugLog(QStringLiteral("Found: ") + file);
    if (std::unique_ptr<TRule> rule = ReadRuleFile(QDir(rulesFolder).filePath(file)))
      rules.Add(std::move(rule));
  }
  if (!rules.IsEmpty())
    rules.SortByOrder();
  DebugLog(QStringLiteral("/ReadRulesList"));
}

bool WriteRuleFile(const TRule &rule, const QString &path)
{
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly))
    return false;
  const QByteArray text = RuleFileText(rule);
  if (file.write(text) != text.size()) {
    file.cancelWriting();
    return false;
  }
  // Set on the temporary file, before commit() renames it to path, so the rule file appears with
  // owner-only access from the start.
  file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  return file.commit();
}

QByteArray RuleFileText(const TRule &rule)
{
  TGmXML document;
  document.IncludeHeader = true;
  // This only labels the file: the values are stored as UTF-8, and TGmXML skips the declaration
  // when it reads.
  document.Encoding = QStringLiteral("ISO-8859-1");
  document.AddElement("Name")->SetAsString(rule.Name);
  document.AddElement("Action")->SetAsInteger(rule.Action);
  document.AddElement("AndOperation")->SetAsBoolean(rule.AndOperation != 0);
  document.AddElement("Enabled")->SetAsBoolean(rule.Enabled != 0);
  document.AddElement("Order")->SetAsInteger(rule.Order);
  document.OpenElement("Conditions");
  for (const auto &condition : rule.Conditions()) {
    document.OpenElement("Condition");
    document.AddElement("CondType")->SetAsInteger(condition->CondType);
    document.AddElement("bContains")->SetAsInteger(condition->bContains);
    document.AddElement("bAnyone")->SetAsInteger(condition->bAnyone);
    // Base64 carries the line breaks between keywords unchanged: "a", CR LF, "b" is stored as
    // "YQ0KYg==".
    document.AddElement("Base64Substrings")
        ->SetAsString(QString::fromLatin1(condition->Substrings.toUtf8().toBase64()));
    document.AddElement("UseList")->SetAsInteger(condition->UseList);
    document.AddElement("Size")->SetAsInteger(static_cast<qint32>(condition->Size));
    document.CloseElement();
  }
  document.CloseElement();
  return document.Text();
}

bool SaveRulesList(TRulesList &rules, const QString &rulesFolder)
{
  bool allWritten = true;
  MakePrivateFolder(rulesFolder);
  // Names that rules have a first claim to. With rules "Spam", "Spam" and "Spam (2)", the second
  // cannot take "Spam (2).xml" and becomes "Spam (3).xml", leaving the third its own name.
  QSet<QString> taken;
  for (const auto &rule : rules)
    taken.insert(RuleFileName(rule->Name));
  QSet<QString> used;
  // paths[i] belongs to the i-th rule, so the list must keep its order until the writing loop is
  // done.
  std::vector<QString> paths;
  // Every path this save means to write. If two rules swap names, the old file of one is the new
  // file of the other and must not be removed.
  QSet<QString> targets;
  for (const auto &rule : rules) {
    QString fileName = RuleFileName(rule->Name);
    if (used.contains(fileName))
      fileName = distinctFileName(fileName, taken + used);
    used.insert(fileName);
    paths.push_back(QDir(rulesFolder).filePath(fileName));
    targets.insert(absolutePath(paths.back()));
  }
  for (int i = 0; i < rules.Count(); ++i) {
    TRule &rule = *rules.Items(i);
    const QString &path = paths[size_t(i)];
    if (!WriteRuleFile(rule, path)) {
      LogLine(QStringLiteral("Rule \"%1\" could not be written to %2").arg(rule.Name, path));
      allWritten = false;
      // Skips the removal below and keeps FileName, so a failed write does not also delete the
      // rule's earlier file.
      continue;
    }
    const QString previous = rule.FileName;
    rule.FileName = path;
    // The rule's earlier file (another name, or a name taken since) would come back as a
    // second copy of the rule at the next start.
    if (!previous.isEmpty() && !targets.contains(absolutePath(previous)) &&
        isInFolder(previous, rulesFolder))
      QFile::remove(previous);
  }
  return allWritten;
}

void DeleteRuleFile(TRule &rule)
{
  if (rule.FileName.isEmpty())
    return;
  QFile::remove(rule.FileName);
  // With FileName empty, a later save writes the rule as new and has no earlier file to remove.
  rule.FileName.clear();
}
