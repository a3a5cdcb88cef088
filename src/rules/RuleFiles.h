#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

class TRule;
class TRulesList;

// Rules are kept as one small markup file per rule ("<name>.xml") in the folder "Rules" of
// the per-user data folder. The folder is passed in, so tests can point it anywhere.

// "Rules/" inside applicationDataFolder.
QString RulesFolder(const QString &applicationDataFolder);

// The rule's file name: its name with each of  " * / : < > ? \ |  written as "%" and the
// character's code in decimal (a colon becomes %58), then ".xml".
QString RuleFileName(const QString &ruleName);

// Reads every "*.xml" file of the folder into rules (appending) and sorts the list by Order.
// A file that cannot be read or holds no element is left out; start-up always goes on.
void ReadRulesList(TRulesList &rules, const QString &rulesFolder);

// The rule of one file, or nullptr when there is no file or it holds no element.
std::unique_ptr<TRule> ReadRuleFile(const QString &path);

// Writes every rule of the list to its file (creating the folder) and points each rule's
// FileName at it. Two rules whose names lead to the same file get distinct files; a rule
// whose file had another name before loses the old file, so a later start reads each rule
// once. False when some rule could not be written: that rule's file stays as it was.
bool SaveRulesList(TRulesList &rules, const QString &rulesFolder);

// The rule held by the text of a rule file, FileName set to path; nullptr when the text
// holds no element.
std::unique_ptr<TRule> ReadRuleText(const QByteArray &text, const QString &path);

// Replaces the file atomically; false when it could not be written.
bool WriteRuleFile(const TRule &rule, const QString &path);
// The text WriteRuleFile puts into the file.
QByteArray RuleFileText(const TRule &rule);

// Deletes the file at the rule's FileName, if any, and forgets it. A missing file is fine.
void DeleteRuleFile(TRule &rule);
